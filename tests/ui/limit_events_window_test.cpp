// SPDX-License-Identifier: MIT
// The Limits window: its rows, the filter, going to a record and acknowledging.
#include "ui/limit_events_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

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

    // Beside a laptop-wide main window the window gets about 630 pixels: the
    // channel column gives way, the Acknowledge buttons stay in sight.
    window.resize(633, window.height());
    QApplication::processEvents();
    const QPushButton* button = AcknowledgeButton(table, 0);
    ASSERT_NE(button, nullptr);
    EXPECT_LE(table.columnViewportPosition(kAcknowledge) + table.columnWidth(kAcknowledge), table.viewport()->width());
    EXPECT_GE(table.columnWidth(kAcknowledge), button->sizeHint().width());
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

// The records of the rows the table shows, top to bottom, hidden ones left out.
std::vector<int> ShownRecords(QTableWidget& table)
{
    std::vector<int> records;
    for (int row = 0; row < table.rowCount(); ++row) {
        if (!table.isRowHidden(row))
            records.push_back(std::stoi(Text(table, row, kRecord)));
    }
    return records;
}

// A click on a header sorts by that column (again: the other way); the
// rows keep going to their own record and acknowledging their own channel.
TEST(LimitEventsWindow, HeaderClicksSortTheRows)
{
    ShownWindow shown;
    QTableWidget& table = Table(shown.window);
    QHeaderView* header = table.horizontalHeader();
    EXPECT_EQ(ShownRecords(table), (std::vector<int>{12, 14, 20, 22, 25, 26}));
    struct Case {
        int column;
        std::vector<int> ascending; // records, ties in time order
    };
    const Case cases[] = {
        {kChannel, {12, 26, 25, 14, 20, 22}}, // Bus 3v3, Bus 5v, Fuel 1 Curr, Fuel 1 Volt ×2, Payload: by caption
        {kValue, {22, 25, 12, 26, 14, 20}},   // -25, -2.5, 3.62, 4.20, 6.30, 6.50: by the number
        {kChange, {20, 14, 25, 22, 26, 12}},  // nominal, yellow low ×2, red low ×2, red high
        {kRecord, {12, 14, 20, 22, 25, 26}},
    };
    // Sorts by `column` in `order`: a click on a new column keeps the order,
    // on the sorted column turns it round.
    const auto sortBy = [&header](int column, Qt::SortOrder order) {
        const QPoint at(header->sectionViewportPosition(column) + 5, header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
        if (header->sortIndicatorOrder() != order)
            QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.column);
        sortBy(c.column, Qt::AscendingOrder);
        EXPECT_EQ(ShownRecords(table), c.ascending);
        sortBy(c.column, Qt::DescendingOrder);
        std::vector<int> descending = ShownRecords(table);
        std::reverse(descending.begin(), descending.end());
        if (c.column == kRecord) { // no ties
            EXPECT_EQ(descending, c.ascending);
        }
    }
    // Sorted by channel, the first row is Bus 3v3 Voltage's: Enter goes to its record.
    sortBy(kChannel, Qt::AscendingOrder);
    ASSERT_EQ(Text(table, 0, kChannel), "Bus 3v3 Voltage");
    QSignalSpy activated(&shown.window, &LimitEventsWindow::recordActivated);
    QSignalSpy acknowledged(&shown.window, &LimitEventsWindow::acknowledged);
    table.setFocus();
    table.setCurrentCell(0, kTime);
    QTest::keyClick(&table, Qt::Key_Return);
    ASSERT_EQ(activated.size(), 1);
    EXPECT_EQ(activated[0][0].toInt(), 12);
    const int busFiveVolt = 1; // Bus 5v Voltage, red low, still out
    ASSERT_EQ(Text(table, busFiveVolt, kChannel), "Bus 5v Voltage");
    QTest::mouseClick(AcknowledgeButton(table, busFiveVolt), Qt::LeftButton);
    ASSERT_EQ(acknowledged.size(), 1);
    EXPECT_EQ(acknowledged[0][0].toInt(), 16);
    EXPECT_EQ(Text(table, busFiveVolt, kAcknowledge), "acknowledged");
}

// The filters by channel and by severity, with the still-out one, and the
// count of the events shown.
TEST(LimitEventsWindow, FiltersByChannelAndSeverityAndCountsTheEvents)
{
    ShownWindow shown;
    QTableWidget& table = Table(shown.window);
    auto* channel = shown.window.findChild<QComboBox*>(QStringLiteral("channelFilter"));
    auto* severity = shown.window.findChild<QComboBox*>(QStringLiteral("severityFilter"));
    auto* still = shown.window.findChild<QCheckBox*>(QStringLiteral("stillOutOnly"));
    auto* count = shown.window.findChild<QLabel*>(QStringLiteral("eventCount"));
    ASSERT_TRUE(channel && severity && still && count);
    EXPECT_EQ(count->text(), "6 events");
    // The channels of the rows, each once, in channel order.
    QStringList channels;
    for (int i = 0; i < channel->count(); ++i)
        channels << channel->itemText(i);
    EXPECT_EQ(channels, QStringList({"All channels", "Payload 3v3 Temp (3)", "Bus 3v3 Voltage (15)",
                                     "Bus 5v Voltage (16)", "Fuel Gauge 1 Volt (45)", "Fuel Gauge 1 Curr (46)"}));
    struct Case {
        int channel; // -1: all
        const char* severity;
        bool stillOut;
        std::vector<int> records;
        const char* count;
    };
    const Case cases[] = {
        {-1, "To red", false, {12, 22, 26}, "3 of 6 events"},
        {45, "All changes", false, {14, 20}, "2 of 6 events"},
        {45, "Back to nominal", false, {20}, "1 of 6 events"},
        {-1, "To yellow", true, {25}, "1 of 6 events"},
        {45, "To red", false, {}, "0 of 6 events"},
        {-1, "All changes", false, {12, 14, 20, 22, 25, 26}, "6 events"},
    };
    for (const Case& c : cases) {
        channel->setCurrentIndex(channel->findData(c.channel));
        severity->setCurrentText(QString::fromUtf8(c.severity));
        still->setChecked(c.stillOut);
        EXPECT_EQ(ShownRecords(table), c.records) << c.channel << c.severity;
        EXPECT_EQ(count->text().toStdString(), c.count) << c.channel << c.severity;
        EXPECT_EQ(EmptyText(shown.window).isVisible(), c.records.empty());
    }
    // New rows keep the channel chosen.
    channel->setCurrentIndex(channel->findData(46));
    QVector<LimitEventRow> rows = SomeEvents();
    rows.append(SomeEvents()[4]);
    shown.window.setRows(rows);
    EXPECT_EQ(channel->currentData().toInt(), 46);
    EXPECT_EQ(ShownRecords(table), (std::vector<int>{25, 25}));
    EXPECT_EQ(count->text(), "2 of 7 events");
}

TEST(LimitEventsWindow, EscapeClosesIt)
{
    ShownWindow shown;
    shown.window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&shown.window));
    Table(shown.window).setFocus();
    QTest::keyClick(&Table(shown.window), Qt::Key_Escape);
    EXPECT_FALSE(shown.window.isVisible());
}

// Beside the main window and never over it, inside the screen: on the side
// with more room; where neither has enough, the main window moves aside.
TEST(LimitsWindowPlacement, BesideTheMainWindowNeverOverIt)
{
    struct Case {
        const char* what;
        QRect screen, main;
        QRect limits;  // expected
        QRect mainNow; // expected
    };
    const QSize wanted(780, 760);
    constexpr int kMin = 520;
    const QRect small(0, 0, 1366, 768), large(0, 0, 1920, 1080);
    const Case cases[] = {
        {"centred on 1366x768: the main window moves left", small, QRect(316, 0, 733, 768), QRect(733, 0, 633, 760),
         QRect(0, 0, 733, 768)},
        {"at the left of 1366x768", small, QRect(0, 0, 733, 768), QRect(733, 0, 633, 760), QRect(0, 0, 733, 768)},
        {"at the right of 1366x768: left of it", small, QRect(633, 0, 733, 768), QRect(0, 0, 633, 760),
         QRect(633, 0, 733, 768)},
        {"centred on 1920x1080", large, QRect(593, 100, 733, 768), QRect(1326, 100, 594, 760),
         QRect(593, 100, 733, 768)},
        {"low on the screen: moved up to fit", large, QRect(100, 600, 733, 400), QRect(833, 320, 780, 760),
         QRect(100, 600, 733, 400)},
        {"a screen with a panel at the left", QRect(48, 0, 1318, 740), QRect(48, 0, 733, 740), QRect(781, 0, 585, 740),
         QRect(48, 0, 733, 740)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ardune::BesidePlacement p = ardune::PlaceBeside(c.main, wanted, kMin, c.screen);
        EXPECT_EQ(p.limits, c.limits);
        EXPECT_EQ(p.main, c.mainNow);
        EXPECT_FALSE(p.limits.intersects(p.main));
        EXPECT_TRUE(c.screen.contains(p.limits));
        EXPECT_TRUE(c.screen.contains(p.main));
    }
}

} // namespace
