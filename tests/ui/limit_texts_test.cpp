// SPDX-License-Identifier: MIT
// The texts and chart shapes of the limits, from a limit table and records.
#include "ui/chart/chart_description.h"
#include "ui/chart/chart_limits.h"
#include "ui/limit_event_log.h"
#include "ui/limit_texts.h"
#include "ui/red_limit_alerts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <span>

namespace {

namespace limits = ardune::limits;
using limits::State;

// Infinite bounds let the outermost bands reach beyond any value: a red band below red low runs
// from minus infinity, and one above red high runs to plus infinity.
constexpr double kInf = std::numeric_limits<double>::infinity();

// Builds a table with three channels of different shapes: channel 15 has all four limits in the
// order red low, yellow low, yellow high, red high; channel 45 has only the two low limits;
// channel 54 has only the two high limits.
limits::LimitTable BusTable()
{
    limits::LimitTable table;
    table.channels[15] = limits::ChannelLimits{3.00, 3.15, 3.45, 3.60};
    table.channels[45] = limits::ChannelLimits{6.00, 6.40, std::nullopt, std::nullopt};
    table.channels[54] = limits::ChannelLimits{std::nullopt, std::nullopt, 1000, 1234.5};
    return table;
}

// The tool tip is empty while the value is within limits. A value equal to a limit stays on the
// milder side: 3.6 on channel 15 equals the red high limit and is still yellow, so red needs a
// value strictly above it.
TEST(LimitTexts, ToolTipNamesStateValueAndLimit)
{
    struct Case {
        int channel;
        double value;
        char separator;
        const char* tip;
    };
    // The value and the limit use the channel's display format. Channel 15 shows two decimals and
    // "V", so 3.625 reads "3.62". Channel 54 shows neither decimals nor a unit, so its value
    // appears as 1234.6. The separator argument only swaps the decimal point.
    const Case cases[] = {
        {15, 3.3, '.', ""},
        {15, 3.625, '.', "Red high: 3.62 V, above 3.60 V"},
        {15, 3.6, '.', "Yellow high: 3.60 V, above 3.45 V"},
        {15, 3.625, ',', "Red high: 3,62 V, above 3,60 V"},
        {45, 6.3, '.', "Yellow low: 6.30 V, below 6.40 V"},
        {45, 5.5, '.', "Red low: 5.50 V, below 6.00 V"},
        {54, 1234.6, '.', "Red high: 1234.6, above 1234.5"},
        {3, 99, '.', ""}, // no limits
    };
    // Each case reads the same table; channel 3 is absent from it, so its tip is empty whatever
    // the value.
    const limits::LimitTable table = BusTable();
    // A failing case prints its channel and value to show which row broke.
    for (const Case& c : cases)
        EXPECT_EQ(ardune::LimitToolTip(table, c.channel, c.value, c.separator).toStdString(), c.tip)
            << c.channel << " " << c.value;
}

// A limit is written in the channel's two-decimal format when that loses nothing. 3.145 would
// round to 3.15 that way, so it keeps all three decimals. The separator only replaces the point,
// so -2 with ',' gives "-2,00".
TEST(LimitTexts, LimitInTheDisplayFormatUnlessItWouldRound)
{
    EXPECT_EQ(ardune::LimitText(15, 3.6, '.'), "3.60");
    EXPECT_EQ(ardune::LimitText(15, 3.145, '.'), "3.145");
    EXPECT_EQ(ardune::LimitText(15, -2, ','), "-2,00");
}

// Only each channel's state after the last record counts. Red channels come first in the list of
// names, and each name carries its state in brackets.
TEST(LimitTexts, OutOfLimitsCountsAndNamesTheChannels)
{
    struct Case {
        std::vector<double> bus, fuel; // the records' values, in order
        const char* text;
        const char* names;
    };
    const Case cases[] = {
        {{3.3}, {7.0}, "all channels within limits", ""},
        {{3.5}, {7.0}, "1 channel out of limits", "Out of limits: Bus 3v3 Voltage (Yellow high)"},
        {{3.7}, {7.0}, "1 channel out of limits (1 red)", "Out of limits: Bus 3v3 Voltage (Red high)"},
        {{3.5, 3.7},
         {5.0, 5.0},
         "2 channels out of limits (2 red)",
         "Out of limits: Bus 3v3 Voltage (Red high), Fuel Gauge 1 Volt (Red low)"},
        // Red first, whatever the channel numbers.
        {{3.5},
         {5.0},
         "2 channels out of limits (1 red)",
         "Out of limits: Fuel Gauge 1 Volt (Red low), Bus 3v3 Voltage (Yellow high)"},
        // Back in limits by the last record.
        {{3.7, 3.3}, {7.0, 7.0}, "all channels within limits", ""},
    };
    // Channel 54 has limits in the table but the case records never leave it out of limits, so
    // only channels 15 and 45 appear.
    const limits::LimitTable table = BusTable();
    // Caption 45 ends in a blank, yet the expected names show a single space before the bracket,
    // so OutOfLimitsNames trims captions before use.
    std::array<QString, ardune::kChannelCount> captions;
    captions[15] = "Bus 3v3 Voltage";
    captions[45] = "Fuel Gauge 1 Volt ";
    for (const Case& c : cases) {
        // The records vector is sized before any pointer is taken and never resized afterwards, so
        // the pointers stay valid while the log reads them.
        std::vector<ardune::TelemetryRecord> records(c.bus.size());
        std::vector<const ardune::TelemetryRecord*> pointers;
        for (std::size_t i = 0; i < records.size(); ++i) {
            records[i].Value[15] = c.bus[i];
            records[i].Value[45] = c.fuel[i];
            pointers.push_back(&records[i]);
        }
        // A fresh log per case keeps the states of one case out of the next; Rebuild walks the
        // pointers in order.
        ardune::LimitEventLog log;
        log.Rebuild(&table, pointers);
        // The message carries the last bus value, the one that decides that channel's state.
        EXPECT_EQ(ardune::OutOfLimitsText(log.outOfLimits()).toStdString(), c.text) << c.bus.back();
        EXPECT_EQ(ardune::OutOfLimitsNames(log.outOfLimits(), log, captions).toStdString(), c.names) << c.bus.back();
    }
}

// The first text counts the channels that have limits (3 in BusTable) and names the file's path.
// Each problem's text is appended after "; ". Only a problem whose third field is false makes the
// outcome a failure; true marks a warning.
TEST(LimitTexts, ReadOutcomeNamesTheFileAndItsBadLines)
{
    limits::LimitTable table = BusTable();
    table.path = "/home/op/limits.conf";
    EXPECT_EQ(ardune::ReadOutcomeText(table).text.toStdString(), "limits of 3 channels from /home/op/limits.conf");
    EXPECT_FALSE(ardune::ReadOutcomeText(table).failure);
    table.problems.push_back({7, "line 7: channel 15 listed again", true});
    EXPECT_FALSE(ardune::ReadOutcomeText(table).failure); // a warning only
    table.problems.push_back({9, "line 9: not a number: x", false});
    const ardune::LimitsReadText read = ardune::ReadOutcomeText(table);
    EXPECT_EQ(read.text.toStdString(), "limits of 3 channels from /home/op/limits.conf; line 7: channel 15 listed "
                                       "again; line 9: not a number: x");
    EXPECT_TRUE(read.failure);
    // A table whose file could not be read carries only an error, and the outcome is a failure
    // whose text quotes that error.
    limits::LimitTable unread;
    unread.error = "/x: Is a directory";
    EXPECT_EQ(ardune::ReadOutcomeText(unread).text.toStdString(), "limits file not read: /x: Is a directory");
    EXPECT_TRUE(ardune::ReadOutcomeText(unread).failure);
}

// A band is {from, to, severity} with 1 for yellow and 2 for red. A mark is one limit and the
// state it starts. When a red limit is missing, the yellow band on that side runs out to infinity.
// With only yellow low 2 set, for example, the band is (-inf, 2, 1). Empty limits give no bands
// and no marks.
TEST(LimitChart, BandsAndMarksOfTheLimitsThatAreSet)
{
    using ardune::LimitBand;
    using ardune::LimitMark;
    struct Case {
        limits::ChannelLimits limits;
        std::vector<LimitBand> bands;
        std::vector<LimitMark> marks;
    };
    const Case cases[] = {
        {{1, 2, 8, 9},
         {{-kInf, 1, 2}, {1, 2, 1}, {8, 9, 1}, {9, kInf, 2}},
         {{1, State::RedLow}, {2, State::YellowLow}, {8, State::YellowHigh}, {9, State::RedHigh}}},
        {{std::nullopt, 2, std::nullopt, 9},
         {{-kInf, 2, 1}, {9, kInf, 2}},
         {{2, State::YellowLow}, {9, State::RedHigh}}},
        {{1, std::nullopt, 8, std::nullopt},
         {{-kInf, 1, 2}, {8, kInf, 1}},
         {{1, State::RedLow}, {8, State::YellowHigh}}},
        {{}, {}, {}},
    };
    // Bands and marks both come from the same limits, so they are checked together per case.
    for (const Case& c : cases) {
        EXPECT_EQ(ardune::LimitBands(c.limits), c.bands);
        EXPECT_EQ(ardune::LimitMarks(c.limits), c.marks);
    }
}

// Labels for limits outside the shown range use a lower-case state name and the limit in the
// channel's format. They end with an up arrow when the third argument is true and a down arrow
// when it is false; channel 54 has no unit.
TEST(LimitChart, EdgeLabelsNameTheLimitAndWhereItLies)
{
    EXPECT_EQ(ardune::EdgeLabelText({3.6, State::RedHigh}, 15, true, '.'), "red high 3.60 V \u2191");
    EXPECT_EQ(ardune::EdgeLabelText({6.4, State::YellowLow}, 45, false, ','), "yellow low 6,40 V \u2193");
    EXPECT_EQ(ardune::EdgeLabelText({1234.5, State::RedHigh}, 54, true, '.'), "red high 1234.5 \u2191");
}

// The chart gets one mark series per severity. Each series holds a record's value only where that
// record is in that severity and NaN elsewhere, so it lines up index by index with the records.
TEST(LimitChart, DescriptionsMarkTheRecordsOutOfLimits)
{
    auto state = std::make_unique<ardune::DecoderState>();
    state->ClearRecords();
    const double bus[] = {3.3, 3.5, 3.7, 2.9};
    for (const double v : bus) {
        // AddRecord gives the new record's index through an optional-like value; it is taken as
        // present here because the store starts empty.
        auto& record = state->Records[static_cast<std::size_t>(*state->AddRecord())];
        record.Value[15] = v;
        // Channel 92 gets each bus value minus 3 (0.3, 0.5, 0.7, -0.1) for the triple chart below.
        record.Value[92] = v - 3;
    }
    const limits::LimitTable table = BusTable();
    // NaN stands for records that have no mark in a series.
    const double n = std::nan("");
    // NaN never equals itself, so two series count as the same when each pair of entries is equal
    // or both entries are NaN.
    const auto same = [](const std::vector<double>& a, const std::vector<double>& b) {
        if (a.size() != b.size())
            return false;
        for (std::size_t i = 0; i < a.size(); ++i) {
            if (!(a[i] == b[i] || (std::isnan(a[i]) && std::isnan(b[i]))))
                return false;
        }
        return true;
    };

    // Bus values 3.3, 3.5, 3.7 and 2.9 are nominal, yellow high, red high and red low. The yellow
    // series therefore holds only 3.5. The red series holds both 3.7 (above 3.60) and 2.9 (below
    // 3.00), since it covers highs and lows alike.
    const auto chart = ardune::DescribeChannelChart(*state, 15, "Bus 3v3 Voltage", true, &table);
    ASSERT_TRUE(chart.limits.has_value());
    EXPECT_EQ(chart.limits->redHigh, 3.60);
    ASSERT_EQ(chart.marks.size(), 2u);
    EXPECT_EQ(chart.marks[0].severity, 1);
    EXPECT_TRUE(same(chart.marks[0].values, {n, 3.5, n, n}));
    EXPECT_EQ(chart.marks[1].severity, 2);
    EXPECT_TRUE(same(chart.marks[1].values, {n, n, 3.7, 2.9}));

    // Without limits for the channel, or without a table: nothing added.
    for (const auto& plain : {ardune::DescribeChannelChart(*state, 3, "T", true, &table),
                              ardune::DescribeChannelChart(*state, 15, "Bus 3v3 Voltage", true)}) {
        // A channel missing from the table and a missing table give the same result: no limits and
        // no mark series.
        EXPECT_FALSE(plain.limits.has_value());
        EXPECT_TRUE(plain.marks.empty());
    }

    // A triple: marks for every series once one has limits, no bands.
    limits::LimitTable y = table;
    // Only Y, channel 92, gets a limit: red above 0.5. Of its values 0.3, 0.5, 0.7 and -0.1, only
    // 0.7 is above it, and 0.5 on the limit is still nominal.
    y.channels[92] = limits::ChannelLimits{std::nullopt, std::nullopt, std::nullopt, 0.5};
    // With three series and two severities there are six marks, ordered series by series and
    // yellow before red. Index 3 is therefore Y's yellow marks and index 4 is Y's red marks. X and
    // Z have no limits yet still get their empty pairs.
    const auto xyz = ardune::DescribeXyzChart(*state, {91, 92, 93}, {"X", "Y", "Z"}, &y);
    EXPECT_FALSE(xyz.limits.has_value());
    ASSERT_EQ(xyz.marks.size(), 6u);
    EXPECT_EQ(xyz.marks[4].series, 1u);
    EXPECT_EQ(xyz.marks[4].severity, 2);
    EXPECT_TRUE(same(xyz.marks[4].values, {n, n, 3.7 - 3, n}));
    EXPECT_TRUE(same(xyz.marks[3].values, {n, n, n, n}));
}

// Both channels turn yellow above 5 and red above 10. With persist 2, channel 55 changes state
// only once a new state has held for two records in a row, so its first red alert comes one record
// after channel 54's. A channel alerts again only after it has been nominal or acknowledged.
TEST(RedLimitAlerts, OncePerChannelUntilNominalOrAcknowledged)
{
    limits::LimitTable table;
    table.channels[54] = limits::ChannelLimits{std::nullopt, std::nullopt, 5, 10};
    table.channels[55] = limits::ChannelLimits{std::nullopt, std::nullopt, 5, 10};
    table.channels[55]->persist = 2;
    struct Step {
        double a, b;      // channels 54 and 55
        bool acknowledge; // 54, before the record
        std::vector<int> alerts;
    };
    const Step steps[] = {
        {11, 11, false, {54}}, {12, 12, false, {55}},                       // 55 after two records
        {7, 7, false, {}},     {11, 11, false, {}},                         // yellow between: no new alert
        {3, 3, false, {}},     {11, 3, false, {54}},                        // nominal between: again
        {12, 3, true, {}},     {7, 3, false, {}},     {11, 3, false, {54}}, // acknowledged: again
    };
    // The alerts follow the events the log adds for each record.
    ardune::LimitEventLog log;
    // Fed record by record, as while live.
    ardune::RedLimitAlerts alerts;
    // Feed returns how many events this record added. Those are the last entries of events(), and
    // only they are given to Follow, which returns the events that raise an alert.
    const auto feed = [&](const ardune::TelemetryRecord& record) {
        const std::size_t added = log.Feed(record);
        const std::vector<limits::Event>& events = log.events();
        return alerts.Follow(std::span(events).last(added));
    };
    // The log needs the table before the first Feed; both are reset together so states and alerts
    // start over at the same point.
    log.Reset(&table);
    alerts.Reset();
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        // Acknowledging channel 54 while it is red brings no alert for that record, but the next
        // time it turns red it alerts again, as it would after a nominal record.
        if (steps[i].acknowledge)
            alerts.Acknowledge(54);
        ardune::TelemetryRecord record;
        record.Value[54] = steps[i].a;
        record.Value[55] = steps[i].b;
        std::vector<int> channels;
        for (const limits::Event& e : feed(record))
            channels.push_back(e.channel);
        EXPECT_EQ(channels, steps[i].alerts) << "record " << i;
    }
    // After both resets the log starts from no state, so 54 at 11 is a new red event and alerts,
    // even though it ended the steps red.
    log.Reset(&table); // a new connection: the red channel alerts again
    alerts.Reset();
    ardune::TelemetryRecord red;
    red.Value[54] = 11;
    EXPECT_EQ(feed(red).size(), 1u);
}

// One log for the Limits window and the alerts: a load gives the events of
// the store, live records add theirs, and the events of records the store
// dropped leave it.
TEST(LimitEventLog, KeepsTheEventsOfTheRecordsInTheStore)
{
    // Channel 54 turns yellow above 5 and red above 10.
    limits::LimitTable table;
    table.channels[54] = limits::ChannelLimits{std::nullopt, std::nullopt, 5, 10};
    const auto record = [](double value) {
        ardune::TelemetryRecord r;
        r.Value[54] = value;
        return r;
    };
    // Values 1, 11, 3 and 7 give nominal, red, nominal and yellow, so events occur at records 1, 2
    // and 3 and none at record 0.
    const std::vector<ardune::TelemetryRecord> batch = {record(1), record(11), record(3), record(7)};
    std::vector<const ardune::TelemetryRecord*> pointers;
    for (const auto& r : batch)
        pointers.push_back(&r);
    ardune::LimitEventLog log;
    // Rebuild computes the events of the whole store at once, as a file load does.
    log.Rebuild(&table, pointers);
    // Collects the record index of each event in the log's order.
    const auto positions = [&log] {
        std::vector<std::size_t> at;
        for (const limits::Event& e : log.events())
            at.push_back(e.record);
        return at;
    };
    // As the whole batch's events.
    const std::vector<limits::Event> whole = limits::EventsOf(table, pointers);
    ASSERT_EQ(log.events().size(), whole.size());
    for (std::size_t i = 0; i < whole.size(); ++i) {
        EXPECT_EQ(log.events()[i].record, whole[i].record) << i;
        EXPECT_EQ(log.events()[i].to, whole[i].to) << i;
    }
    EXPECT_EQ(positions(), (std::vector<std::size_t>{1, 2, 3}));
    // The log also keeps each channel's current state: 7 left channel 54 yellow.
    EXPECT_EQ(log.state(54), limits::State::YellowHigh);

    // Live: two records more, the store holding the newest three of six.
    EXPECT_EQ(log.Feed(record(8)), 0u);
    EXPECT_EQ(log.Feed(record(12)), 1u);
    // Dropping the three oldest records removes the event at record 1. Events keep their indices
    // in the whole session (3 and 5), and firstInStore gives the offset to the store's own
    // numbering.
    log.DropOlderThan(3);
    EXPECT_EQ(log.firstInStore(), 3u);
    EXPECT_EQ(positions(), (std::vector<std::size_t>{3, 5})); // the store's records 1 and 3
    EXPECT_EQ(log.state(54), limits::State::RedHigh);

    // Without limits: no events.
    log.Rebuild(nullptr, pointers);
    EXPECT_TRUE(log.events().empty());
    EXPECT_EQ(log.firstInStore(), 0u);
}

} // namespace
