// SPDX-License-Identifier: MIT
#include "ui/limit_events_window.h"

#include "ui/artwork.h"
#include "ui/limit_palette.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace ardune {
namespace {

enum Column { kRecord, kTime, kChannel, kValue, kChange, kAcknowledge, kColumnCount };

QString Caption(limits::State state)
{
    const std::string_view text = limits::StateCaption(state);
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// A small round mark in the state's colour, outlined so that amber shows on white.
QIcon StateMark(limits::State state)
{
    QPixmap pixmap(12, 12);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(60, 60, 60), 1));
    p.setBrush(SeverityColour(limits::SeverityOf(state)));
    p.drawEllipse(QRectF(1.5, 1.5, 9, 9));
    return QIcon(pixmap);
}

QTableWidgetItem* Item(const QString& text, Qt::Alignment alignment = Qt::AlignLeft)
{
    auto* item = new QTableWidgetItem(text);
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
    table->setSortingEnabled(false); // the order is the order in time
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
    header->setDefaultSectionSize(header->minimumSectionSize()); // FitColumns widens from there
    header->setSectionResizeMode(kChannel, QHeaderView::Stretch);
    header->setHighlightSections(false);
    return table;
}

// Widens the columns that are narrower than their header or contents; a
// column the user widened stays as wide.
void FitColumns(QTableWidget* table)
{
    QHeaderView* header = table->horizontalHeader();
    const QAbstractItemView* view = table;
    for (int column = 0; column < kColumnCount; ++column) {
        if (header->sectionResizeMode(column) != QHeaderView::Interactive)
            continue;
        const int width = std::max(header->sectionSizeHint(column), view->sizeHintForColumn(column));
        if (width > header->sectionSize(column))
            header->resizeSection(column, width);
    }
}

} // namespace

QString LimitEventsWindow::ChangeText(limits::State from, limits::State to)
{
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
    table_ = MakeTable(this);
    table_->installEventFilter(this);
    FitColumns(table_);
    emptyText_ = new QLabel(this);
    emptyText_->setObjectName(QStringLiteral("emptyText"));
    emptyText_->setAlignment(Qt::AlignCenter);
    pages_ = new QStackedWidget(this);
    pages_->addWidget(table_);
    pages_->addWidget(emptyText_);
    auto* keys = new QLabel(QStringLiteral("Double-click or Enter: go to the record and chart the channel.  "
                                           "Space: acknowledge a red channel."),
                            this);
    keys->setEnabled(false); // greyed: a hint, not content

    auto* column = new QVBoxLayout(this);
    column->addWidget(stillOutOnly_);
    column->addWidget(pages_, 1);
    column->addWidget(keys);
    setFocusProxy(table_);
    resize(760, 320);

    connect(stillOutOnly_, &QCheckBox::toggled, this, [this] { applyFilter(); });
    connect(table_, &QTableWidget::cellDoubleClicked, this, [this](int row, int) { activateRow(row); });
    applyFilter();
}

void LimitEventsWindow::setRows(const QVector<LimitEventRow>& rows)
{
    const QScrollBar* bar = table_->verticalScrollBar();
    const bool atEnd = bar->value() == bar->maximum();
    const QVector<LimitEventRow> before = std::exchange(rows_, rows);
    table_->setUpdatesEnabled(false);
    table_->setRowCount(static_cast<int>(rows_.size()));
    for (int row = 0; row < table_->rowCount(); ++row) {
        if (row >= before.size() || before[row] != rows_[row])
            fillRow(row);
    }
    applyFilter();
    FitColumns(table_);
    table_->setUpdatesEnabled(true);
    if (atEnd)
        table_->scrollToBottom();
}

bool LimitEventsWindow::canAcknowledge(int row) const
{
    const LimitEventRow& r = rows_[row];
    return limits::SeverityOf(r.to) == limits::Severity::Red && r.stillOut && !r.acknowledged;
}

void LimitEventsWindow::fillRow(int row)
{
    const LimitEventRow& r = rows_[row];
    table_->setItem(row, kRecord, Item(QString::number(r.record), Qt::AlignRight));
    table_->setItem(row, kTime, Item(r.time));
    QTableWidgetItem* channel = Item(r.caption);
    channel->setToolTip(QStringLiteral("Channel %1: %2").arg(r.channel).arg(r.caption));
    table_->setItem(row, kChannel, channel);
    table_->setItem(row, kValue, Item(r.valueWithUnit, Qt::AlignRight));
    QTableWidgetItem* change = Item(ChangeText(r.from, r.to));
    change->setIcon(StateMark(r.to));
    table_->setItem(row, kChange, change);
    table_->setItem(row, kAcknowledge, Item(r.acknowledged ? QStringLiteral("acknowledged") : QString()));
    if (!canAcknowledge(row)) {
        table_->removeCellWidget(row, kAcknowledge);
    } else if (!table_->cellWidget(row, kAcknowledge)) {
        auto* button = new QPushButton(QStringLiteral("Acknowledge"));
        button->setObjectName(QStringLiteral("acknowledge"));
        button->setFocusPolicy(Qt::NoFocus); // Space on the row does it from the keyboard
        button->setToolTip(QStringLiteral("Acknowledge: no more notifications for this channel until it was "
                                          "nominal again"));
        connect(button, &QPushButton::clicked, this, [this, row] { acknowledgeRow(row); });
        table_->setCellWidget(row, kAcknowledge, button);
    }
}

void LimitEventsWindow::acknowledgeRow(int row)
{
    if (row < 0 || row >= rows_.size() || !canAcknowledge(row))
        return;
    const int channel = rows_[row].channel;
    for (int r = 0; r < rows_.size(); ++r) {
        if (rows_[r].channel == channel && canAcknowledge(r)) {
            rows_[r].acknowledged = true;
            fillRow(r);
        }
    }
    emit acknowledged(channel);
}

void LimitEventsWindow::applyFilter()
{
    const bool stillOutOnly = stillOutOnly_->isChecked();
    int shown = 0;
    for (int row = 0; row < rows_.size(); ++row) {
        const bool hide = stillOutOnly && !rows_[row].stillOut;
        if (table_->isRowHidden(row) != hide)
            table_->setRowHidden(row, hide);
        shown += hide ? 0 : 1;
    }
    if (rows_.isEmpty())
        emptyText_->setText(QStringLiteral("no limit events"));
    else
        emptyText_->setText(QStringLiteral("no channel is still out of limits"));
    pages_->setCurrentWidget(shown > 0 ? static_cast<QWidget*>(table_) : emptyText_);
}

void LimitEventsWindow::activateRow(int row)
{
    if (row >= 0 && row < rows_.size() && !table_->isRowHidden(row))
        emit recordActivated(rows_[row].record, rows_[row].channel);
}

bool LimitEventsWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == table_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            activateRow(table_->currentRow());
            return true;
        }
        if (key == Qt::Key_Space) {
            acknowledgeRow(table_->currentRow());
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace ardune
