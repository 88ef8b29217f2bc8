// SPDX-License-Identifier: MIT
#include "ui/limit_events_window.h"

#include "ui/artwork.h"
#include "ui/limit_palette.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <map>
#include <numeric>
#include <utility>

namespace ardune {
namespace {

// The table's columns in display order; kColumnCount is their count and the default case of
// Before, so sorting falls back to the record order.
enum Column { kRecord, kTime, kChannel, kValue, kChange, kAcknowledge, kColumnCount };

QString Caption(limits::State state)
{
    const std::string_view text = limits::StateCaption(state);
    // StateCaption gives UTF-8 text, so it is converted with its length instead of relying on a
    // terminating zero.
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QTableWidgetItem* Item(const QString& text, Qt::Alignment alignment = Qt::AlignLeft)
{
    auto* item = new QTableWidgetItem(text);
    // Selectable and enabled but not editable, so a double-click reaches cellDoubleClicked instead
    // of opening an editor.
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    item->setTextAlignment(alignment | Qt::AlignVCenter);
    return item;
}

QTableWidget* MakeTable(QWidget* parent)
{
    auto* table = new QTableWidget(0, kColumnCount, parent);
    table->setObjectName(QStringLiteral("events"));
    table->setHorizontalHeaderLabels({QStringLiteral("Record"), QStringLiteral("Time"), QStringLiteral("Channel"),
                                      QStringLiteral("Value"), QStringLiteral("Change"),
                                      QStringLiteral("Acknowledge")});
    table->setSortingEnabled(false); // sorted by the window itself: rows keep their index in rows_
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setTabKeyNavigation(false); // Tab leaves the table; arrows move in it
    table->setWordWrap(false);
    table->verticalHeader()->hide();
    // Interactive, widened by FitColumns: kept fitted to the contents by the
    // header itself, each cell set would measure the whole column again.
    QHeaderView* header = table->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::Interactive);
    // Every interactive column starts at the header's minimum width, so FitColumns sees each one
    // as too narrow and widens it to its header or contents.
    header->setDefaultSectionSize(header->minimumSectionSize()); // FitColumns widens from there
    // The channel column gives way in a narrow window (its caption whole in the
    // tooltip), so the Acknowledge buttons stay in sight beside the laptop-wide main window.
    header->setSectionResizeMode(kChannel, QHeaderView::Stretch);
    header->setHighlightSections(false);
    header->setSectionsClickable(true);
    header->setSortIndicatorShown(true);
    // Starts in the record ascending order, the one in which sortRows leaves rows in their arrival
    // order.
    header->setSortIndicator(kRecord, Qt::AscendingOrder);
    return table;
}

// Widens the columns that are narrower than their header or contents; a
// column the user widened stays as wide.
void FitColumns(QTableWidget* table)
{
    QHeaderView* header = table->horizontalHeader();
    const QAbstractItemView* view = table;
    for (int column = 0; column < kColumnCount; ++column) {
        // The stretched channel column is skipped; resizing it by hand would fight the Stretch
        // mode.
        if (header->sectionResizeMode(column) != QHeaderView::Interactive)
            continue;
        // The wider of the header's caption and the widest cell; a section is only ever grown
        // here, never shrunk.
        const int width = std::max(header->sectionSizeHint(column), view->sizeHintForColumn(column));
        if (width > header->sectionSize(column))
            header->resizeSection(column, width);
    }
}

// The number a "3.62 V" or "-2,50 A" starts with (either decimal separator).
double LeadingNumber(const QString& text)
{
    QString number = text.section(QLatin1Char(' '), 0, 0);
    number.replace(QLatin1Char(','), QLatin1Char('.'));
    // Only the text before the first space counts; text that does not parse, such as an empty
    // value, gives 0 and sorts with zero values.
    return number.toDouble();
}

// Whether `a` comes before `b` in `column`'s ascending order (ties: false).
bool Before(const LimitEventRow& a, const LimitEventRow& b, int column)
{
    switch (column) {
    case kTime:
        return a.time < b.time;
    case kChannel:
        // Captions are compared without case; two channels with the same caption are then ordered
        // by channel number, so the order is always the same.
        return a.caption.compare(b.caption, Qt::CaseInsensitive) < 0 ||
               (a.caption.compare(b.caption, Qt::CaseInsensitive) == 0 && a.channel < b.channel);
    case kValue:
        return LeadingNumber(a.valueWithUnit) < LeadingNumber(b.valueWithUnit);
    case kChange:
        // Ordered first by the severity reached, then by the target state itself, so states of the
        // same severity stay grouped.
        return std::pair(limits::SeverityOf(a.to), a.to) < std::pair(limits::SeverityOf(b.to), b.to);
    case kAcknowledge:
        return a.acknowledged < b.acknowledged;
    default:
        return a.record < b.record;
    }
}

QComboBox* MakeFilter(const QString& name, const QString& tip, QWidget* parent)
{
    auto* box = new QComboBox(parent);
    box->setObjectName(name);
    box->setToolTip(tip);
    // The box widens to its longest entry, which changes as channels are added to the channel
    // filter.
    box->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    return box;
}

} // namespace

QString LimitEventsWindow::ChangeText(limits::State from, limits::State to)
{
    // For example "Nominal → Red" with the captions StateCaption gives; the arrow is U+2192.
    return Caption(from) + QStringLiteral(" \u2192 ") + Caption(to);
}

LimitEventsWindow::LimitEventsWindow(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("Limits"));
    setWindowTitle(QStringLiteral("Limits"));
    setWindowIcon(AppIcon());

    stillOutOnly_ = new QCheckBox(QStringLiteral("&Still out of limits"), this);
    stillOutOnly_->setObjectName(QStringLiteral("stillOutOnly"));
    stillOutOnly_->setToolTip(QStringLiteral("Show only the events of channels that are still out of limits"));
    channelFilter_ =
        MakeFilter(QStringLiteral("channelFilter"), QStringLiteral("Show the events of one channel"), this);
    // Item data -1 means no filter; applyFilter compares only data of 0 or more.
    channelFilter_->addItem(QStringLiteral("All channels"), -1);
    severityFilter_ =
        MakeFilter(QStringLiteral("severityFilter"), QStringLiteral("Show the changes to one severity"), this);
    severityFilter_->addItem(QStringLiteral("All changes"), -1);
    // The item data is the Severity value as an int, compared by applyFilter with SeverityOf of
    // each row's target state.
    severityFilter_->addItem(QStringLiteral("To red"), static_cast<int>(limits::Severity::Red));
    severityFilter_->addItem(QStringLiteral("To yellow"), static_cast<int>(limits::Severity::Yellow));
    severityFilter_->addItem(QStringLiteral("Back to nominal"), static_cast<int>(limits::Severity::Nominal));
    count_ = new QLabel(this);
    count_->setObjectName(QStringLiteral("eventCount"));
    table_ = MakeTable(this);
    // The window filters the table's keys itself so that Enter and Space act on the current row;
    // see eventFilter.
    table_->installEventFilter(this);
    // Sizes the columns to their headers while the table is still empty.
    FitColumns(table_);
    emptyText_ = new QLabel(this);
    emptyText_->setObjectName(QStringLiteral("emptyText"));
    emptyText_->setAlignment(Qt::AlignCenter);
    pages_ = new QStackedWidget(this);
    pages_->addWidget(table_);
    // The stack shows either the table or the empty text; applyFilter chooses which.
    pages_->addWidget(emptyText_);
    auto* keys = new QLabel(QStringLiteral("Double-click or Enter: go to the record and chart the channel.  "
                                           "Space: acknowledge a red channel.  Escape: close."),
                            this);
    keys->setEnabled(false); // greyed: a hint, not content
    keys->setWordWrap(true);

    auto* filters = new QHBoxLayout;
    filters->addWidget(stillOutOnly_);
    filters->addWidget(channelFilter_);
    filters->addWidget(severityFilter_);
    filters->addStretch(1);
    filters->addWidget(count_);
    auto* column = new QVBoxLayout(this);
    column->addLayout(filters);
    column->addWidget(pages_, 1);
    column->addWidget(keys);
    // Focus given to the window goes to the table, so the keys work as soon as the window is
    // raised.
    setFocusProxy(table_);
    resize(760, 320);

    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, &QWidget::close);
    connect(stillOutOnly_, &QCheckBox::toggled, this, [this] { applyFilter(); });
    connect(channelFilter_, &QComboBox::currentIndexChanged, this, [this] { applyFilter(); });
    connect(severityFilter_, &QComboBox::currentIndexChanged, this, [this] { applyFilter(); });
    connect(table_, &QTableWidget::cellDoubleClicked, this, [this](int row, int) { activateRow(row); });
    // A click on a header makes the window sort its own rows and refill the table, because the
    // table's own sorting is off.
    connect(table_->horizontalHeader(), &QHeaderView::sortIndicatorChanged, this,
            [this](int section, Qt::SortOrder order) {
                sortColumn_ = section;
                sortOrder_ = order;
                showAll();
            });
    // Sets the count and empty text for no rows, so the window shows the empty page from the
    // start.
    applyFilter();
}

void LimitEventsWindow::setRows(const QVector<LimitEventRow>& rows)
{
    const QScrollBar* bar = table_->verticalScrollBar();
    // Whether the view was at its end before the rows change; an empty table counts as at the end,
    // because its value and maximum are both 0.
    const bool atEnd = bar->value() == bar->maximum();
    rows_ = rows;
    showAll();
    // Only in the arrival order do new rows come last, so only then does the view follow them
    // down.
    if (atEnd && sortColumn_ == kRecord && sortOrder_ == Qt::AscendingOrder)
        table_->scrollToBottom();
}

// Sorts, then sets the rows of the table that show something else now.
void LimitEventsWindow::showAll()
{
    // Turning updates off stops a repaint for each cell set; they are turned on again at the end.
    table_->setUpdatesEnabled(false);
    sortRows();
    table_->setRowCount(static_cast<int>(rows_.size()));
    // shown_ holds what each view row shows now; a row whose content did not change after sorting
    // is not set again.
    shown_.resize(rows_.size());
    for (int row = 0; row < table_->rowCount(); ++row) {
        // A row without an item is new since the last call, so it must be filled even if shown_
        // compares equal by default.
        if (shown_[row] != rowAt(row) || !table_->item(row, kRecord))
            fillRow(row);
    }
    fillChannelFilter();
    // The filter runs again after the sort, because a view row may show a different event now and
    // its hidden state must follow.
    applyFilter();
    FitColumns(table_);
    table_->setUpdatesEnabled(true);
}

void LimitEventsWindow::sortRows()
{
    order_.resize(rows_.size());
    // The identity order: view row n shows rows_[n] until a sort changes it.
    std::iota(order_.begin(), order_.end(), 0);
    if (sortColumn_ == kRecord && sortOrder_ == Qt::AscendingOrder)
        return; // the order in time, as the rows come
    const int column = sortColumn_;
    const bool descending = sortOrder_ == Qt::DescendingOrder;
    // A stable sort starting from the identity leaves equal rows in record order; descending swaps
    // the arguments instead of reversing, so ties keep that order.
    std::stable_sort(order_.begin(), order_.end(), [this, column, descending](int a, int b) {
        return descending ? Before(rows_[b], rows_[a], column) : Before(rows_[a], rows_[b], column);
    });
}

// The channel filter lists the channels of the rows, by caption, and keeps
// the channel chosen while it has rows.
void LimitEventsWindow::fillChannelFilter()
{
    // The map orders entries by channel number; emplace keeps the first caption met for each
    // channel.
    std::map<int, QString> channels;
    for (const LimitEventRow& row : rows_)
        channels.emplace(row.channel, row.caption);
    // The filter lists the same channels as before (its first item is "All channels"), so it is
    // left alone and the user's choice and the list stay put.
    if (static_cast<int>(channels.size()) == channelFilter_->count() - 1) {
        bool same = true;
        for (int i = 1; i < channelFilter_->count() && same; ++i)
            same = channels.count(channelFilter_->itemData(i).toInt()) == 1;
        if (same)
            return;
    }
    const int chosen = channelFilter_->currentData().toInt();
    // The box is refilled without signals; showAll runs applyFilter itself after this.
    const QSignalBlocker quiet(channelFilter_);
    channelFilter_->clear();
    channelFilter_->addItem(QStringLiteral("All channels"), -1);
    for (const auto& [channel, caption] : channels)
        channelFilter_->addItem(QStringLiteral("%1 (%2)").arg(caption).arg(channel), channel);
    // findData gives -1 when the chosen channel has no rows any more, and then "All channels" is
    // chosen.
    channelFilter_->setCurrentIndex(std::max(0, channelFilter_->findData(chosen)));
}

bool LimitEventsWindow::canAcknowledge(int viewRow) const
{
    const LimitEventRow& r = rowAt(viewRow);
    // Only a change to red of a channel still out of limits, not yet acknowledged, can be
    // acknowledged.
    return limits::SeverityOf(r.to) == limits::Severity::Red && r.stillOut && !r.acknowledged;
}

void LimitEventsWindow::fillRow(int row)
{
    const LimitEventRow& r = rowAt(row);
    // Remembers what this view row shows, for the comparison in showAll.
    shown_[row] = r;
    table_->setItem(row, kRecord, Item(QString::number(r.record), Qt::AlignRight));
    table_->setItem(row, kTime, Item(r.time));
    QTableWidgetItem* channel = Item(r.caption);
    channel->setToolTip(QStringLiteral("Channel %1: %2").arg(r.channel).arg(r.caption));
    table_->setItem(row, kChannel, channel);
    table_->setItem(row, kValue, Item(r.valueWithUnit, Qt::AlignRight));
    QTableWidgetItem* change = Item(ChangeText(r.from, r.to));
    change->setIcon(SeverityMark(limits::SeverityOf(r.to)));
    table_->setItem(row, kChange, change);
    table_->setItem(row, kAcknowledge, Item(r.acknowledged ? QStringLiteral("acknowledged") : QString()));
    if (!canAcknowledge(row)) {
        // Removing the button leaves the "acknowledged" text or an empty cell; a row that already
        // has a button keeps it.
        table_->removeCellWidget(row, kAcknowledge);
    } else if (!table_->cellWidget(row, kAcknowledge)) {
        auto* button = new QPushButton(QStringLiteral("Acknowledge"));
        button->setObjectName(QStringLiteral("acknowledge"));
        button->setFocusPolicy(Qt::NoFocus); // Space on the row does it from the keyboard
        button->setToolTip(QStringLiteral("Acknowledge: no more notifications for this channel until it was "
                                          "nominal again"));
        // The button's row, wherever sorting has put it since.
        connect(button, &QPushButton::clicked, this,
                [this, button] { acknowledgeRow(table_->indexAt(button->pos()).row()); });
        table_->setCellWidget(row, kAcknowledge, button);
    }
}

void LimitEventsWindow::acknowledgeRow(int row)
{
    // A row of -1 (no current row), one out of range, or one that cannot be acknowledged does
    // nothing.
    if (row < 0 || row >= rows_.size() || !canAcknowledge(row))
        return;
    const int channel = rowAt(row).channel;
    // Acknowledges every row of the channel that can be acknowledged, not just the one clicked,
    // and then signals the channel once.
    for (int r = 0; r < rows_.size(); ++r) {
        if (rowAt(r).channel == channel && canAcknowledge(r)) {
            // The mark is written on the event at order_[r], the one view row r shows, then the
            // row is shown again.
            rows_[order_[r]].acknowledged = true;
            fillRow(r);
        }
    }
    emit acknowledged(channel);
}

void LimitEventsWindow::applyFilter()
{
    const bool stillOutOnly = stillOutOnly_->isChecked();
    const int channel = channelFilter_->currentData().toInt();
    const int severity = severityFilter_->currentData().toInt();
    int shown = 0;
    for (int row = 0; row < rows_.size(); ++row) {
        const LimitEventRow& r = rowAt(row);
        // A row is hidden if it fails any one of the three filters; -1 in a box turns that filter
        // off.
        const bool hide = (stillOutOnly && !r.stillOut) || (channel >= 0 && r.channel != channel) ||
                          (severity >= 0 && static_cast<int>(limits::SeverityOf(r.to)) != severity);
        // setRowHidden is only called when the state changes, so an unchanged row costs nothing.
        if (table_->isRowHidden(row) != hide)
            table_->setRowHidden(row, hide);
        shown += hide ? 0 : 1;
    }
    const auto all = static_cast<int>(rows_.size());
    // Shows "1 event" or "5 events" when nothing is hidden, else "3 of 5 events".
    count_->setText(shown == all ? QStringLiteral("%1 %2").arg(all).arg(all == 1 ? "event" : "events")
                                 : QStringLiteral("%1 of %2 events").arg(shown).arg(all));
    if (rows_.isEmpty())
        emptyText_->setText(QStringLiteral("no limit events"));
    else if (stillOutOnly && channel < 0 && severity < 0)
        emptyText_->setText(QStringLiteral("no channel is still out of limits"));
    else
        emptyText_->setText(QStringLiteral("no events of this choice"));
    // The table stays in view only while at least one row is visible.
    pages_->setCurrentWidget(shown > 0 ? static_cast<QWidget*>(table_) : emptyText_);
}

void LimitEventsWindow::activateRow(int row)
{
    // currentRow() is -1 when no row is current, and a hidden row can still be current, so both
    // are ignored.
    if (row >= 0 && row < rows_.size() && !table_->isRowHidden(row))
        emit recordActivated(rowAt(row).record, rowAt(row).channel);
}

bool LimitEventsWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == table_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            activateRow(table_->currentRow());
            // Returning true keeps the table from acting on the key as well.
            return true;
        }
        if (key == Qt::Key_Space) {
            acknowledgeRow(table_->currentRow());
            return true;
        }
    }
    // Every other event and widget go to the default handling.
    return QWidget::eventFilter(watched, event);
}

BesidePlacement PlaceBeside(const QRect& main, const QSize& wanted, int minWidth, const QRect& available)
{
    BesidePlacement out{main, {}};
    int right = available.right() - main.right();
    int left = main.left() - available.left();
    // The side with more room is used; when both sides have equal room, the right one is chosen.
    const bool onRight = right >= left;
    const int room = std::max(right, left);
    if (room < minWidth) { // make room: the main window moves towards the other side, as far as wanted
        // Example: available 0 to 1919, main 200 to 1399, wanted 760 wide, minWidth 600: right
        // room 520, left 200, shift min(240, 200) = 200, so main moves to 0 to 1199 and the window
        // gets 720 px at x 1200.
        const int shift = std::min(wanted.width() - room, onRight ? left : right);
        // A wanted width below the room gives a negative shift, clamped to 0 so the main window
        // does not move.
        out.main.translate(onRight ? -std::max(0, shift) : std::max(0, shift), 0);
        right = available.right() - out.main.right();
        left = out.main.left() - available.left();
    }
    // The window's width never goes below 0 and never goes past the room left on its side.
    const int width = std::max(0, std::min(wanted.width(), onRight ? right : left));
    const int height = std::min(wanted.height(), available.height());
    // The top follows the main window but stays inside the available area, so the whole height
    // fits there.
    const int top = std::clamp(out.main.top(), available.top(), available.bottom() + 1 - height);
    // QRect's right() is the last pixel, so the window starts one pixel after the main window or
    // ends right before it.
    const int x = onRight ? out.main.right() + 1 : out.main.left() - width;
    out.limits = QRect(x, top, width, height);
    return out;
}

} // namespace ardune
