// SPDX-License-Identifier: MIT
// The Limits window: its rows, the filter, going to a record and acknowledging.
#include "ui/limit_events_window.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using ardune::LimitEventRow;
using ardune::LimitEventsWindow;
using ardune::limits::State;

enum Column { kRecord, kTime, kChannel, kValue, kChange, kAcknowledge };

QVector<LimitEventRow> SomeEvents()
{
    return {
        {12, "2026-12-13 10:00:01", 15, "Bus 3v3 Voltage", "3.62 V", State::Nominal, State::RedHigh, true, false},
        {14, "2026-12-13 10:00:31", 45, "Fuel Gauge 1 Volt", "6.30 V", State::Nominal, State::YellowLow, false, false},
        {20, "2026-12-13 10:03:31", 45, "Fuel Gauge 1 Volt", "6.50 V", State::YellowLow, State::Nominal, false, false},
        {22, "2026-12-13 10:04:31", 3, "Payload 3v3 Temp", "-25", State::YellowLow, State::RedLow, true, true},
        {25, "2026-12-13 10:06:01", 46, "Fuel Gauge 1 Curr", "-2.5 A", State::Nominal, State::YellowLow, true, false},
        {26, "2026-12-13 10:06:31", 16, "Bus 5v Voltage", "4.20 V", State::Nominal, State::RedLow, true, false},
    };
}

QTableWidget& Table(LimitEventsWindow& window)
{
    return *window.findChild<QTableWidget*>(QStringLiteral("events"));
}

QLabel& EmptyText(LimitEventsWindow& window)
{
    return *window.findChild<QLabel*>(QStringLiteral("emptyText"));
}

std::string Text(QTableWidget& table, int row, int column)
{
    const QTableWidgetItem* item = table.item(row, column);
    return item ? item->text().toStdString() : std::string("<no item>");
}

QPushButton* AcknowledgeButton(QTableWidget& table, int row)
{
    return qobject_cast<QPushButton*>(table.cellWidget(row, kAcknowledge));
}

// A shown window of SomeEvents().
struct ShownWindow {
    ShownWindow()
    {
        window.setRows(SomeEvents());
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    LimitEventsWindow window;
};

TEST(LimitEventsWindow, ShowsOneRowPerEventWithTheChangeInWordsAndAMark)
{
    ShownWindow shown;
    LimitEventsWindow& window = shown.window;
    QTableWidget& table = Table(window);
    EXPECT_EQ(window.windowTitle(), "Limits");
    EXPECT_FALSE(window.isModal());
    EXPECT_FALSE(table.isSortingEnabled());
    ASSERT_EQ(table.rowCount(), 6);
    EXPECT_EQ(Text(table, 0, kRecord), "12");
    EXPECT_EQ(Text(table, 0, kTime), "2026-12-13 10:00:01");
    EXPECT_EQ(Text(table, 0, kChannel), "Bus 3v3 Voltage");
    EXPECT_EQ(Text(table, 0, kValue), "3.62 V");

    enum class Cell { Empty, Button, Acknowledged };
    struct Expected {
        const char* change;
        QColor mark;
        Cell acknowledge; // a button only for red channels still out and not acknowledged
    };
    const QColor green(0, 150, 0), amber(255, 176, 0), red(220, 0, 0);
    const Expected expected[] = {
        {"Nominal \u2192 Red high", red, Cell::Button},    {"Nominal \u2192 Yellow low", amber, Cell::Empty},
        {"Yellow low \u2192 Nominal", green, Cell::Empty}, {"Yellow low \u2192 Red low", red, Cell::Acknowledged},
        {"Nominal \u2192 Yellow low", amber, Cell::Empty}, {"Nominal \u2192 Red low", red, Cell::Button},
    };
    for (int row = 0; row < 6; ++row) {
        SCOPED_TRACE(row);
        EXPECT_EQ(Text(table, row, kChange), expected[row].change);
        const QImage mark = table.item(row, kChange)->icon().pixmap(12, 12).toImage();
        EXPECT_EQ(mark.pixelColor(6, 6), expected[row].mark);
        EXPECT_EQ(AcknowledgeButton(table, row) != nullptr, expected[row].acknowledge == Cell::Button);
        EXPECT_EQ(Text(table, row, kAcknowledge),
                  expected[row].acknowledge == Cell::Acknowledged ? "acknowledged" : "");
        // Every text fits its column.
        for (int column : {kRecord, kTime, kValue, kChange}) {
            const QString text = table.item(row, column)->text();
            EXPECT_GT(table.columnWidth(column), table.fontMetrics().horizontalAdvance(text)) << column;
        }
    }
}

TEST(LimitEventsWindow, FilterShowsOnlyTheChannelsStillOutOfLimits)
{
    ShownWindow shown;
    QTableWidget& table = Table(shown.window);
    auto* filter = shown.window.findChild<QCheckBox*>(QStringLiteral("stillOutOnly"));
    ASSERT_NE(filter, nullptr);
    EXPECT_EQ(filter->text().remove('&'), "Still out of limits");

    filter->setChecked(true);
    for (int row = 0; row < 6; ++row)
        EXPECT_EQ(table.isRowHidden(row), !SomeEvents()[row].stillOut) << row;

    // Nothing still out: the window says so in place of an empty table.
    QVector<LimitEventRow> settled = SomeEvents().mid(1, 2);
    shown.window.setRows(settled);
    EXPECT_FALSE(table.isVisible());
    EXPECT_TRUE(EmptyText(shown.window).isVisible());
    EXPECT_EQ(EmptyText(shown.window).text(), "no channel is still out of limits");

    filter->setChecked(false);
    EXPECT_TRUE(table.isVisible());
    EXPECT_FALSE(table.isRowHidden(0));
    EXPECT_FALSE(table.isRowHidden(1));
}

TEST(LimitEventsWindow, SaysSoWhenThereAreNoEvents)
{
    LimitEventsWindow window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_TRUE(EmptyText(window).isVisible());
    EXPECT_EQ(EmptyText(window).text(), "no limit events");
    EXPECT_FALSE(Table(window).isVisible());

    window.setRows(SomeEvents());
    EXPECT_TRUE(Table(window).isVisible());
    window.setRows({});
    EXPECT_EQ(Table(window).rowCount(), 0);
    EXPECT_TRUE(EmptyText(window).isVisible());
    EXPECT_EQ(EmptyText(window).text(), "no limit events");
}

TEST(LimitEventsWindow, DoubleClickOrEnterGoesToTheRecordOfTheRow)
{
    ShownWindow shown;
    QTableWidget& table = Table(shown.window);
    QSignalSpy activated(&shown.window, &LimitEventsWindow::recordActivated);

    const QRect cell = table.visualItemRect(table.item(2, kChannel));
    QTest::mouseClick(table.viewport(), Qt::LeftButton, {}, cell.center()); // a double-click's first click
    QTest::mouseDClick(table.viewport(), Qt::LeftButton, {}, cell.center());
    ASSERT_EQ(activated.size(), 1);
    EXPECT_EQ(activated[0][0].toInt(), 20);
    EXPECT_EQ(activated[0][1].toInt(), 45);

    table.setFocus();
    table.setCurrentCell(4, kTime);
    QTest::keyClick(&table, Qt::Key_Return);
    ASSERT_EQ(activated.size(), 2);
    EXPECT_EQ(activated[1][0].toInt(), 25);
    EXPECT_EQ(activated[1][1].toInt(), 46);
}

TEST(LimitEventsWindow, AcknowledgeByButtonOrSpaceMarksTheRowAcknowledged)
{
    ShownWindow shown;
    QTableWidget& table = Table(shown.window);
    QSignalSpy acknowledged(&shown.window, &LimitEventsWindow::acknowledged);

    QPushButton* button = AcknowledgeButton(table, 0);
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_EQ(acknowledged.size(), 1);
    EXPECT_EQ(acknowledged[0][0].toInt(), 15);
    EXPECT_EQ(AcknowledgeButton(table, 0), nullptr);
    EXPECT_EQ(Text(table, 0, kAcknowledge), "acknowledged");
    EXPECT_TRUE(shown.window.rows()[0].acknowledged);

    // From the keyboard: Space on a red row still out; a yellow row has nothing to acknowledge.
    table.setFocus();
    table.setCurrentCell(4, kRecord);
    QTest::keyClick(&table, Qt::Key_Space);
    EXPECT_EQ(acknowledged.size(), 1);
    table.setCurrentCell(5, kRecord);
    QTest::keyClick(&table, Qt::Key_Space);
    ASSERT_EQ(acknowledged.size(), 2);
    EXPECT_EQ(acknowledged[1][0].toInt(), 16);
    EXPECT_EQ(Text(table, 5, kAcknowledge), "acknowledged");
    QTest::keyClick(&table, Qt::Key_Space); // once only
    EXPECT_EQ(acknowledged.size(), 2);
}

// Rows set again show their new state, whichever rows changed.
TEST(LimitEventsWindow, RowsSetAgainShowTheirNewState)
{
    ShownWindow shown;
    QTableWidget& table = Table(shown.window);
    QVector<LimitEventRow> rows = SomeEvents();
    rows[0].stillOut = false;         // back in limits: nothing to acknowledge
    rows[5].acknowledged = true;      // acknowledged elsewhere
    rows[2].valueWithUnit = "6.55 V"; // the same event, another value
    rows.append(SomeEvents()[0]);     // a new event
    shown.window.setRows(rows);
    ASSERT_EQ(table.rowCount(), 7);
    EXPECT_EQ(AcknowledgeButton(table, 0), nullptr);
    EXPECT_EQ(Text(table, 0, kAcknowledge), "");
    EXPECT_EQ(Text(table, 2, kValue), "6.55 V");
    EXPECT_EQ(AcknowledgeButton(table, 5), nullptr);
    EXPECT_EQ(Text(table, 5, kAcknowledge), "acknowledged");
    EXPECT_NE(AcknowledgeButton(table, 6), nullptr);
    EXPECT_EQ(Text(table, 6, kRecord), "12");

    shown.window.setRows(rows.mid(0, 2));
    EXPECT_EQ(table.rowCount(), 2);
}

// New rows scroll into view when the view showed the newest; a view the
// user scrolled back stays where it is.
TEST(LimitEventsWindow, FollowsTheNewestRowOnlyFromTheEnd)
{
    QVector<LimitEventRow> rows;
    for (int i = 0; i < 60; ++i)
        rows.append(SomeEvents()[i % 6]);
    LimitEventsWindow window;
    window.resize(600, 200);
    window.setRows(rows);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QScrollBar* bar = Table(window).verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), bar->maximum());

    rows.append(SomeEvents()[0]);
    window.setRows(rows);
    EXPECT_EQ(bar->value(), bar->maximum());

    bar->setValue(0);
    rows.append(SomeEvents()[1]);
    window.setRows(rows);
    EXPECT_EQ(bar->value(), 0);
}

} // namespace
