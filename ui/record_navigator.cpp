// SPDX-License-Identifier: MIT
#include "ui/record_navigator.h"

#include "ui/latin1.h"
#include "ui/record_search.h"

#include <QAction>
#include <QCoreApplication>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>

namespace ardune {
namespace {

constexpr int kPageRecords = 10;

} // namespace

QString RunGoToDialog(QWidget* parent, const QString& prompt)
{
    bool ok = false;
    const QString text =
        QInputDialog::getText(parent, QStringLiteral("Go to Record"), prompt, QLineEdit::Normal, QString(), &ok);
    return ok ? text : QString();
}

RecordNavigator::RecordNavigator(QMainWindow* window, QScrollBar* scrollBar, const DecoderState& state,
                                 QWidget* keepKeys)
    : QObject(window), window_(window), scrollBar_(scrollBar), state_(state), keepKeys_(keepKeys),
      goToDialog_(RunGoToDialog)
{
    addMenu();

    tip_ = new QLabel(scrollBar_->parentWidget());
    tip_->setObjectName(QStringLiteral("ThumbTip"));
    tip_->setTextFormat(Qt::PlainText); // reception times come from files
    tip_->setStyleSheet(QStringLiteral("QLabel { background: rgb(255, 255, 225); color: black;"
                                       " border: 1px solid rgb(118, 118, 118); padding: 1px 4px; }"));
    tip_->hide();
    connect(scrollBar_, &QScrollBar::sliderMoved, this, &RecordNavigator::showThumbTip);
    connect(scrollBar_, &QScrollBar::sliderReleased, tip_, &QWidget::hide);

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
    QAction* info = window_->findChild<QAction*>(QStringLiteral("MnuInfo"));
    if (info && bar->actions().contains(info))
        bar->insertMenu(info, menu);
    else
        bar->addMenu(menu);
}

void RecordNavigator::Step(int delta)
{
    const int target = static_cast<int>(std::clamp(static_cast<long long>(scrollBar_->value()) + delta,
                                                   static_cast<long long>(scrollBar_->minimum()),
                                                   static_cast<long long>(scrollBar_->maximum())));
    scrollBar_->setValue(target);
}

void RecordNavigator::GoToRecord()
{
    const QString prompt = QStringLiteral("Record number (1 to %1) or time of day (hh:mm:ss):").arg(state_.Count());
    const QString text = goToDialog_(window_, prompt);
    if (!text.isNull())
        GoTo(text);
}

bool RecordNavigator::GoTo(const QString& text)
{
    const RecordSearch found = FindRecord(state_, text.toLatin1().toStdString());
    if (found.record == 0) {
        emit message(QStringLiteral("Go to Record: ") + Latin1(found.error));
        return false;
    }
    scrollBar_->setValue(found.record);
    return true;
}

bool RecordNavigator::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return QObject::eventFilter(watched, event);
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || widget->window() != window_ || widget == keepKeys_ || keepKeys_->isAncestorOf(widget) ||
        qobject_cast<QMenuBar*>(widget))
        return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return false;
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
        scrollBar_->setValue(scrollBar_->minimum());
        return true;
    case Qt::Key_End:
        scrollBar_->setValue(scrollBar_->maximum());
        return true;
    default:
        return false;
    }
}

// Beside the thumb, above the scroll bar, inside the window.
void RecordNavigator::showThumbTip(int position)
{
    const auto slot = static_cast<std::size_t>(std::clamp(position, 1, kMaxRecords));
    tip_->setText(QStringLiteral("#%1  ").arg(position) + Latin1(state_.Records[slot].RxTime));
    tip_->adjustSize();
    QStyleOptionSlider option;
    option.initFrom(scrollBar_);
    option.orientation = scrollBar_->orientation();
    option.minimum = scrollBar_->minimum();
    option.maximum = scrollBar_->maximum();
    option.sliderPosition = position;
    option.sliderValue = scrollBar_->value();
    option.pageStep = scrollBar_->pageStep();
    option.singleStep = scrollBar_->singleStep();
    const QRect thumb =
        scrollBar_->style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, scrollBar_);
    const QPoint centre = scrollBar_->mapTo(tip_->parentWidget(), thumb.center());
    const int x = std::clamp(centre.x() - tip_->width() / 2, 0, tip_->parentWidget()->width() - tip_->width());
    const int y = scrollBar_->geometry().top() - tip_->height() - 2;
    tip_->move(x, std::max(0, y));
    tip_->show();
    tip_->raise();
}

} // namespace ardune
