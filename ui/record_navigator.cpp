// SPDX-License-Identifier: MIT
#include "ui/record_navigator.h"

#include "ui/chart/chart_viewport.h"
#include "ui/latin1.h"
#include "ui/record_search.h"

#include <QAction>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace ardune {
namespace {

// Page Up and Page Down move this many records through Step, which clamps, so near either end the
// move stops at the scroll bar's first or last value.
constexpr int kPageRecords = 10;

// The status line after a move: the record and its reception time, and the
// moment a time of day was taken as.
QString FoundText(const DecoderState& state, const QString& entry, const RecordSearch& found)
{
    // Records is indexed by the record number itself, as in showThumbTip, and acceptGoToEntry only
    // calls this once found.record is non-zero.
    QString text = QStringLiteral("Go to Record: record %1").arg(found.record);
    const std::string& rxTime = state.Records[static_cast<std::size_t>(found.record)].RxTime;
    // A record without a reception time gets no ", received" part, leaving just "Go to Record:
    // record 42".
    if (!rxTime.empty())
        text += QStringLiteral(", received ") + Latin1(rxTime);
    // takenAs is filled only when the entry was a time of day, so the trimmed entry is shown
    // beside the full moment it was read as.
    if (!found.takenAs.empty())
        text += QStringLiteral(" (") + entry.trimmed() + QStringLiteral(" taken as ") + Latin1(found.takenAs) +
                QLatin1Char(')');
    return text;
}

} // namespace

void FitRecordCounter(QLineEdit* counter, QWidget* left)
{
    // QLineEdit keeps 2 pixels each side of its text, inside its margins.
    constexpr int kLineEditTextMargin = 2;
    const QString widest = QStringLiteral("#%1 / %1").arg(kMaxRecords);
    const QMargins margins = counter->contentsMargins() + counter->textMargins();
    // The 2 pixels of inner text padding on each side, the contents and text margins on both sides
    // and one spare pixel are added to the text's width. For example, a text advance of 80 with
    // margins of 1 on each side gives 80 + 4 + 2 + 1 = 87, so a counter 70 wide grows by 17.
    const int needed = counter->fontMetrics().horizontalAdvance(widest) + 2 * kLineEditTextMargin + margins.left() +
                       margins.right() + 1;
    const int grow = needed - counter->width();
    // A counter that is already wide enough is left as it is, so this never shrinks it.
    if (grow <= 0)
        return;
    // Only the left edge moves, and `left` loses the same width, so the two widgets stay side by
    // side without overlapping.
    counter->setGeometry(counter->geometry().adjusted(-grow, 0, 0, 0));
    left->resize(left->width() - grow, left->height());
}

RecordNavigator::RecordNavigator(QMainWindow* window, QScrollBar* scrollBar, const DecoderState& state,
                                 QWidget* keepKeys, ChartViewport* chart)
    : QObject(window), window_(window), scrollBar_(scrollBar), state_(state), keepKeys_(keepKeys), chart_(chart)
{
    // addMenu creates goTo_, which RecordsChanged uses, so this order is required.
    addMenu();
    RecordsChanged();

    // The tip is a child of the scroll bar's parent so that showThumbTip can place it above the
    // bar in that widget's coordinates. It stays hidden until the thumb is dragged and is hidden
    // again on release.
    tip_ = new QLabel(scrollBar_->parentWidget());
    tip_->setObjectName(QStringLiteral("ThumbTip"));
    tip_->setTextFormat(Qt::PlainText); // reception times come from files
    tip_->setStyleSheet(QStringLiteral("QLabel { background: rgb(255, 255, 225); color: black;"
                                       " border: 1px solid rgb(118, 118, 118); padding: 1px 4px; }"));
    tip_->hide();
    connect(scrollBar_, &QScrollBar::sliderMoved, this, &RecordNavigator::showThumbTip);
    connect(scrollBar_, &QScrollBar::sliderReleased, tip_, &QWidget::hide);

    // The filter is installed application-wide, so it sees key presses before any widget does;
    // eventFilter then keeps only those meant for this window.
    QCoreApplication::instance()->installEventFilter(this);
}

// "Record" stands before "Info", the command at the end of the menu bar.
void RecordNavigator::addMenu()
{
    QMenuBar* bar = window_->menuBar();
    auto* menu = new QMenu(QStringLiteral("Record"), bar);
    menu->setObjectName(QStringLiteral("MnuRecord"));
    goTo_ = menu->addAction(QStringLiteral("Go to Record\u2026"));
    goTo_->setObjectName(QStringLiteral("MnuGoToRecord"));
    goTo_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_G));
    connect(goTo_, &QAction::triggered, this, &RecordNavigator::GoToRecord);
    // The enabled state is checked again each time the menu opens, so it is current even if no
    // caller reported a change in the store.
    connect(menu, &QMenu::aboutToShow, this, &RecordNavigator::RecordsChanged);
    QAction* info = window_->findChild<QAction*>(QStringLiteral("MnuInfo"));
    // The menu is inserted before "Info" only when that action is really on the bar; otherwise it
    // is appended at the end.
    if (info && bar->actions().contains(info))
        bar->insertMenu(info, menu);
    else
        bar->addMenu(menu);
}

void RecordNavigator::RecordsChanged()
{
    goTo_->setEnabled(state_.Count() > 0);
}

void RecordNavigator::Step(int delta)
{
    // The sum is widened to long long so that value + delta cannot overflow int, then clamped to
    // the bar's own range. For example, value 995 with delta 10 and maximum 1000 gives 1000.
    moveTo(static_cast<int>(std::clamp(static_cast<long long>(scrollBar_->value()) + delta,
                                       static_cast<long long>(scrollBar_->minimum()),
                                       static_cast<long long>(scrollBar_->maximum()))));
}

void RecordNavigator::moveTo(int record)
{
    scrollBar_->setValue(record);
    // setValue keeps the value within the bar's range, so the chart is panned to the value read
    // back rather than to `record`.
    bringIntoView(scrollBar_->value());
}

// A zoomed chart that does not show the record is panned to it, the record
// in the middle of a view of the same width.
void RecordNavigator::bringIntoView(int record)
{
    if (!chart_ || !chart_->hasData() || chart_->isWhole())
        return;
    const auto row = static_cast<std::size_t>(record - 1);
    if (record < 1 || row >= chart_->keys().size() || std::isnan(chart_->keys()[row]))
        return; // not on the chart (a record without reception time on the time axis)
    const double key = chart_->keys()[row];
    const KeyRange range = chart_->range();
    // The chart is panned only when the key lies outside the current range, and the width is kept.
    // For example, range 100..200 with key 350 becomes 300..400.
    if (!range.contains(key))
        chart_->SetRange({key - range.size() / 2, key + range.size() / 2});
}

void RecordNavigator::GoToRecord()
{
    if (state_.Count() == 0)
        return;
    // The dialog is built on first use and then reused; each opening refreshes the count in the
    // prompt and clears an old error.
    if (!goToDialog_)
        buildGoToDialog();
    goToPrompt_->setText(QStringLiteral("Record number (1 to %1), time of day (hh:mm or hh:mm:ss) or date and "
                                        "time (YYYY-MM-DD hh:mm or YYYY-MM-DD hh:mm:ss):")
                             .arg(state_.Count()));
    goToError_->clear();
    goToError_->hide();
    // The previous entry stays in the field, but because it is all selected, typing replaces it.
    goToField_->selectAll();
    goToField_->setFocus();
    // open() returns at once; the outcome arrives through acceptGoToEntry or the dialog's reject.
    goToDialog_->open();
}

void RecordNavigator::buildGoToDialog()
{
    goToDialog_ = new QDialog(window_);
    goToDialog_->setObjectName(QStringLiteral("GoToRecordDialog"));
    goToDialog_->setWindowTitle(QStringLiteral("Go to Record"));
    auto* layout = new QVBoxLayout(goToDialog_);
    goToPrompt_ = new QLabel(goToDialog_);
    goToField_ = new QLineEdit(goToDialog_);
    goToField_->setObjectName(QStringLiteral("GoToRecordText"));
    goToError_ = new QLabel(goToDialog_);
    goToError_->setObjectName(QStringLiteral("GoToRecordError"));
    goToError_->setTextFormat(Qt::PlainText); // the entry is repeated in it
    goToError_->setStyleSheet(QStringLiteral("QLabel { color: rgb(139, 0, 0); }"));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, goToDialog_);
    for (QWidget* w : std::initializer_list<QWidget*>{goToPrompt_, goToField_, goToError_, buttons})
        layout->addWidget(w);
    // Ok goes to acceptGoToEntry instead of straight to accept, so an entry that finds nothing can
    // keep the dialog open.
    connect(buttons, &QDialogButtonBox::accepted, this, &RecordNavigator::acceptGoToEntry);
    connect(buttons, &QDialogButtonBox::rejected, goToDialog_, &QDialog::reject);
}

void RecordNavigator::acceptGoToEntry()
{
    const QString entry = goToField_->text();
    // The entry is read as 8-bit text, and the record now shown on the scroll bar is the base from
    // which a time of day is counted.
    const RecordSearch found = FindRecord(state_, entry.toLatin1().toStdString(), scrollBar_->value());
    if (found.record == 0) {
        goToError_->setText(Latin1(found.error));
        goToError_->show();
        goToField_->selectAll();
        goToField_->setFocus();
        return;
    }
    goToError_->clear();
    goToError_->hide();
    goToDialog_->accept();
    // The scroll bar is moved only after the dialog has closed, and it may pan the chart; the
    // status text follows.
    moveTo(found.record);
    emit message(FoundText(state_, entry, found));
}

bool RecordNavigator::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return QObject::eventFilter(watched, event);
    auto* widget = qobject_cast<QWidget*>(watched);
    // Key presses are left alone when they are meant for another window such as the Go to Record
    // dialog, for keepKeys_ or anything inside it, or for the menu bar, so those keep their own
    // key handling.
    if (!widget || widget->window() != window_ || widget == keepKeys_ || keepKeys_->isAncestorOf(widget) ||
        qobject_cast<QMenuBar*>(widget))
        return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    // Only unmodified keys are handled. The keypad modifier is masked out so keypad arrows, Home
    // and End count, while Ctrl+Left and similar pass through.
    if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return false;
    // Returning true consumes the key, so the focused widget never receives it.
    return handleKey(key->key());
}

bool RecordNavigator::handleKey(int key)
{
    switch (key) {
    case Qt::Key_Left:
        Step(-1);
        return true;
    case Qt::Key_Right:
        Step(1);
        return true;
    case Qt::Key_PageUp:
        Step(-kPageRecords);
        return true;
    case Qt::Key_PageDown:
        Step(kPageRecords);
        return true;
    case Qt::Key_Home:
        moveTo(scrollBar_->minimum());
        return true;
    case Qt::Key_End:
        moveTo(scrollBar_->maximum());
        return true;
    default:
        return false;
    }
}

// Beside the thumb, above the scroll bar, inside the window.
void RecordNavigator::showThumbTip(int position)
{
    // The position is clamped to 1..kMaxRecords before it indexes Records, while the text shows
    // the unclamped position.
    const auto slot = static_cast<std::size_t>(std::clamp(position, 1, kMaxRecords));
    tip_->setText(QStringLiteral("#%1  ").arg(position) + Latin1(state_.Records[slot].RxTime));
    tip_->adjustSize();
    QStyleOptionSlider option;
    option.initFrom(scrollBar_);
    option.orientation = scrollBar_->orientation();
    option.minimum = scrollBar_->minimum();
    option.maximum = scrollBar_->maximum();
    // The thumb rectangle is computed for the position being dragged rather than for the bar's
    // value, so the tip follows the thumb during the drag.
    option.sliderPosition = position;
    option.sliderValue = scrollBar_->value();
    option.pageStep = scrollBar_->pageStep();
    option.singleStep = scrollBar_->singleStep();
    const QRect thumb =
        scrollBar_->style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, scrollBar_);
    const QPoint centre = scrollBar_->mapTo(tip_->parentWidget(), thumb.center());
    // The tip is centred on the thumb and kept inside the parent. For example, with a parent 800
    // wide, a tip 120 wide and a thumb centre at 790, x becomes 680.
    const int x = std::clamp(centre.x() - tip_->width() / 2, 0, tip_->parentWidget()->width() - tip_->width());
    const int y = scrollBar_->geometry().top() - tip_->height() - 2;
    tip_->move(x, std::max(0, y));
    tip_->show();
    // raise keeps sibling widgets from covering the tip.
    tip_->raise();
}

} // namespace ardune
