// SPDX-License-Identifier: MIT
// The pure side of exploring a chart: views, labels, value axis, texts, and
// finding a record by number or time.
#include "ui/chart/chart_view.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

using ardune::ChartDescription;
using ardune::KeyRange;
using ardune::RowSpan;

// A chart of `rows` rows with hand-made labels, as the Part's rule sets them
// up for one channel (limit 100, divisor 50) or a triple (40, 40).
ChartDescription Chart(int rows, bool triple = false)
{
    ChartDescription chart;
    chart.rows = rows;
    chart.series.resize(triple ? 3 : 1);
    chart.spacingLimit = triple ? 40 : 100;
    chart.spacingDivisor = triple ? 40 : 50;
    for (int i = 1; i <= rows; ++i)
        chart.rowLabels.push_back("L" + std::to_string(i));
    return chart;
}

std::vector<int> Every(int first, int last, int step)
{
    std::vector<int> rows;
    for (int r = first; r <= last; r += step)
        rows.push_back(r);
    return rows;
}

TEST(ChartView, ReceptionTimes)
{
    struct Case {
        const char* text;
        std::optional<std::int64_t> seconds;
    };
    const Case cases[] = {
        {"1970-01-01 00:00:00", 0},
        {"2026-03-01 14:05:09", 1772373909}, // date -u -d '2026-03-01 14:05:09' +%s
        {"2024-02-29 23:59:59", 1709251199},
        {"2026-03-01T14:05:09", 1772373909},
        {"2026-03-01 14:05:09.123 UTC", 1772373909},
        {"2025-02-29 00:00:00", std::nullopt},
        {"2026-13-01 00:00:00", std::nullopt},
        {"2026-03-01 24:00:00", std::nullopt},
        {"2026-03-01 14:05", std::nullopt},
        {"2026/03/01 14:05:09", std::nullopt},
        {"2026-03-01 14:5:099", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ardune::ParseReceptionTime(c.text), c.seconds) << c.text;
}

TEST(ChartView, WholeViewIsThePartsChart)
{
    EXPECT_EQ(ardune::WholeRange(ardune::RecordKeys(1000)), (KeyRange{0.5, 1000.5}));
    EXPECT_EQ(ardune::VisibleRows({0.5, 1000.5}, 1000), (RowSpan{1, 1000}));
    // The Part's spacing: every 20th of 1000 single rows, every 25th of a
    // triple, every 2nd of 101 rows, automatic up to the limit.
    EXPECT_EQ(ardune::LabelledRows(Chart(1000), {1, 1000}), Every(1, 1000, 20));
    EXPECT_EQ(ardune::LabelledRows(Chart(1000, true), {1, 1000}), Every(1, 1000, 25));
    EXPECT_EQ(ardune::LabelledRows(Chart(101), {1, 101}), Every(1, 101, 2));
    EXPECT_EQ(ardune::LabelledRows(Chart(50), {1, 50}), Every(1, 50, 1));
    EXPECT_EQ(ardune::LabelledRows(Chart(100), {1, 100}), Every(1, 100, 2));
}

TEST(ChartView, LabelsFollowTheRuleForTheVisibleRows)
{
    struct Case {
        bool triple;
        RowSpan visible;
        std::vector<int> rows;
    };
    const Case cases[] = {
        {false, {101, 300}, Every(101, 300, 4)}, // 200 rows: 200 / 50 = 4
        {false, {102, 301}, Every(105, 301, 4)}, // labels keep their rows while panning
        {false, {500, 624}, Every(501, 624, 2)}, // 125 rows: 2.5, to the even 2
        {false, {10, 39}, Every(10, 39, 1)},     // 30 rows: automatic, every row
        {false, {1, 80}, Every(1, 80, 2)},       // 80 rows: automatic, at most 50 labels
        {true, {1, 60}, Every(1, 60, 2)},        // triple: 60 / 40 = 1.5, to the even 2
        {true, {200, 240}, Every(200, 240, 1)},  // 41 rows: 1
        {false, {5, 4}, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ardune::LabelledRows(Chart(1000, c.triple), c.visible), c.rows)
            << c.visible.first << ".." << c.visible.last;
    }
}

TEST(ChartView, ZoomPanAndFit)
{
    const KeyRange whole{0.5, 1000.5};
    // Zooming keeps the key under the pointer where it is.
    const KeyRange in = ardune::ZoomRange(whole, 250.5, 0.5, whole, 5);
    EXPECT_DOUBLE_EQ(in.lower, 125.5);
    EXPECT_DOUBLE_EQ(in.upper, 625.5);
    EXPECT_EQ(ardune::ZoomRange(in, 250.5, 2.0, whole, 5), whole);
    EXPECT_EQ(ardune::ZoomRange(in, 250.5, 4.0, whole, 5), whole); // never beyond the whole view
    // Never narrower than the smallest view, never outside the whole view.
    EXPECT_EQ(ardune::ZoomRange({10.5, 20.5}, 1.0, 0.01, whole, 5), (KeyRange{0.5, 5.5}));
    EXPECT_EQ(ardune::PanRange({100.5, 200.5}, -150, whole), (KeyRange{0.5, 100.5}));
    EXPECT_EQ(ardune::PanRange({100.5, 200.5}, 900, whole), (KeyRange{900.5, 1000.5}));
    EXPECT_EQ(ardune::PanRange({100.5, 200.5}, 10, whole), (KeyRange{110.5, 210.5}));
    EXPECT_EQ(ardune::VisibleRows({110.2, 210.7}, 1000), (RowSpan{111, 210}));
}

TEST(ChartView, ValueAxisFitsTheVisibleData)
{
    ChartDescription chart = Chart(5);
    chart.series[0].values = {18450, 18600, 18807, 18700, 5};
    const auto keys = ardune::RecordKeys(5);
    // Lines: lowest to highest value of the rows in view, 5 % each side.
    const auto lines = ardune::FitValueRange(chart, keys, {0.5, 4.5}, false);
    ASSERT_TRUE(lines);
    EXPECT_DOUBLE_EQ(lines->lower, 18450 - 17.85);
    EXPECT_DOUBLE_EQ(lines->upper, 18807 + 17.85);
    // Bars stand on zero.
    const auto bars = ardune::FitValueRange(chart, keys, {0.5, 4.5}, true);
    ASSERT_TRUE(bars);
    EXPECT_DOUBLE_EQ(bars->lower, -18807 * 0.05);
    EXPECT_DOUBLE_EQ(bars->upper, 18807 * 1.05);
    // All equal: 5 % of the value, at least 1.
    const auto flat = ardune::FitValueRange(chart, keys, {1.6, 2.4}, false);
    ASSERT_TRUE(flat);
    EXPECT_DOUBLE_EQ(flat->lower, 18600 - 930);
    const auto small = ardune::FitValueRange(chart, keys, {4.6, 5.4}, false);
    ASSERT_TRUE(small);
    EXPECT_DOUBLE_EQ(small->upper, 6);
    EXPECT_FALSE(ardune::FitValueRange(chart, keys, {5.6, 9}, false));
}

TEST(ChartView, TimeKeysShowTheGapsAndLeaveOutUnreadableTimes)
{
    ChartDescription chart = Chart(5);
    chart.rowTimes = {"2026-03-01 14:05:00", "2026-03-01 14:05:10", "", "2026-03-01 15:40:00", "2026-03-01 15:40:10"};
    const auto keys = ardune::TimeKeys(chart);
    EXPECT_EQ(ardune::KeylessRows(keys), 1);
    EXPECT_TRUE(std::isnan(keys[2]));
    EXPECT_EQ(keys[1] - keys[0], 10);
    EXPECT_EQ(keys[3] - keys[1], 5690);
    EXPECT_EQ(ardune::TypicalStep(keys), 10); // the median gap, not the pass gap
    const KeyRange whole = ardune::WholeRange(keys);
    EXPECT_EQ(whole.lower, keys[0] - 5);
    EXPECT_EQ(whole.upper, keys[4] + 5);
    EXPECT_EQ(ardune::NearestRow(keys, keys[3] - 100), 4);
    EXPECT_EQ(ardune::NearestRow(keys, keys[1] + 1000), 2);
    EXPECT_EQ(ardune::NearestRow({std::nan("")}, 3), 0);
}

// A line on the time axis breaks in the middle of every gap wider than five
// times the median spacing of the records in view.
TEST(ChartView, LineBreaksAtGapsWiderThanFiveTypicalSteps)
{
    const double nan = std::nan("");
    const KeyRange all{-1e9, 1e9};
    struct Case {
        const char* what;
        std::vector<double> keys;
        KeyRange range;
        std::vector<double> breaks;
    };
    const std::vector<Case> cases = {
        {"even spacing", {0, 10, 20, 30}, all, {}},
        {"two passes", {0, 10, 20, 30, 5000, 5010, 5020}, all, {2515}},
        {"five steps is no gap", {0, 10, 20, 70, 80}, all, {}},
        {"a bit more is", {0, 10, 20, 71, 81}, all, {45.5}},
        {"out of order, unreadable times left out", {5010, nan, 0, 10, 5000, 20}, all, {2510}},
        {"three passes", {0, 10, 20, 1000, 1010, 1020, 9000, 9010}, all, {510, 5010}},
        // Zoomed in on the wide spacing of the second pass its gaps are no
        // longer wide: the median of the records in view counts.
        {"in view", {0, 1, 2, 3, 4, 100, 200, 300}, {90, 310}, {}},
        {"whole", {0, 1, 2, 3, 4, 100, 200, 300}, all, {52, 150, 250}},
        {"one record in view: the step of them all", {0, 10, 20, 1000}, {15, 25}, {510}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ardune::LineBreaks(c.keys, c.range), c.breaks) << c.what;
}

TEST(ChartView, ReadoutInTheDisplayFormatWithUnit)
{
    ChartDescription chart = Chart(2, true);
    chart.rowTimes = {"2026-03-01 14:05:09", "2026-03-01 14:05:19"};
    const char* captions[] = {"Magn X", "Magn Y", "Magn Z"};
    for (int i = 0; i < 3; ++i) {
        chart.series[static_cast<std::size_t>(i)].legend = captions[i];
        chart.series[static_cast<std::size_t>(i)].channel = 97 + i;
        chart.series[static_cast<std::size_t>(i)].values = {1.0 * i, -1286601019.0};
    }
    EXPECT_EQ(ardune::ReadoutText(chart, 2, ','),
              "#2  2026-03-01 14:05:19\nMagn X: -1286601019 nT\nMagn Y: -1286601019 nT\nMagn Z: -1286601019 nT");

    ChartDescription single = Chart(1);
    single.rowTimes = {"<b>x</b>"};
    single.series[0] = {"Payload 3v3 Temp ", std::nullopt, {24.5}, 3};
    EXPECT_EQ(ardune::ReadoutText(single, 1, ','), "#1  <b>x</b>\nPayload 3v3 Temp: 24,50 \xB0"
                                                   "C");
    single.series[0] = {"Gyro X", std::nullopt, {0.5}, 94};
    EXPECT_EQ(ardune::ReadoutText(single, 1, '.', 3),
              "#1  <b>x</b>\nGyro X: 0.500 \xB0/s\n3 records without a readable time left out");
}

ardune::Reception Station(const char* name)
{
    return {ardune::SourceKind::Station, name, "2026-03-01 14:05:09"};
}
ardune::Reception File(const char* path)
{
    return {ardune::SourceKind::File, path, "2026-03-01 14:05:09"};
}

TEST(ChartView, ReceptionsLineNamesStationsAndFileCopies)
{
    using ardune::Reception;
    const Reception server{ardune::SourceKind::Server, "localhost:8001", ""};
    struct Case {
        std::vector<Reception> receptions;
        std::int64_t count;
        std::string line;
    };
    const Case cases[] = {
        {{}, 0, ""},
        // Once: the station named; a file or a server alone is no news.
        {{Station("A")}, 1, "heard by station A"},
        {{File("/data/a.kss")}, 1, ""},
        {{server}, 1, ""},
        {{Station("SP-1: Station 22 KO04hr"), Station("B")}, 2, "heard by 2 stations: SP-1: Station 22 KO04hr, B"},
        {{Station("A"), Station("B")}, 20, "heard by 20 stations: A, B, \u2026"},
        {{File("/data/pass 1/a.kss"), File("b.kss")}, 2, "received 2 times (a.kss, b.kss)"},
        {{File(""), File("/data/a.kss"), File("/data/a.kss")},
         5,
         "received 5 times (standard input, a.kss, a.kss, \u2026)"},
        {{server, File("/data/a.kss")}, 2, "received 2 times (localhost:8001, a.kss)"},
        // Both kinds: the stations first, whatever the order of the receptions.
        {{File("/data/a.kss"), Station("A"), Station("B")}, 3, "received 3 times: stations A, B; a.kss"},
        {{Station("A"), File("")}, 4, "received 4 times: stations A; standard input, \u2026"},
        {{}, 3, "received 3 times (\u2026)"},
        // UTF-8 where it is valid, else ISO 8859-1; control characters as "?".
        {{Station("\xD0\xA1\xD1\x82\xD0\xB0\xD0\xBD\xD1\x86\xD0\xB8\xD1\x8F 7"), Station("M\xFCnchen")},
         2,
         "heard by 2 stations: \xD0\xA1\xD1\x82\xD0\xB0\xD0\xBD\xD1\x86\xD0\xB8\xD1\x8F 7, M\xC3\xBCnchen"},
        {{Station("A\tB\x7F"), Station("\xC2\x85x"), Station("\x85\xE9")},
         3,
         "heard by 3 stations: A?B?, ?x, ?\xC3\xA9"},
        // Not UTF-8: an overlong "/", a surrogate, a sequence cut short.
        {{Station("\xC0\xAF"), Station("\xED\xA0\x80"), Station("\xE2\x82")},
         3,
         "heard by 3 stations: \xC3\x80\xC2\xAF, \xC3\xAD\xC2\xA0?, \xC3\xA2?"},
        {{File("/data/\xE9t\xE9.kss"), File("/data/\xF0\x9F\x9B\xB0.kss")},
         2,
         "received 2 times (\xC3\xA9t\xC3\xA9.kss, \xF0\x9F\x9B\xB0.kss)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ardune::ReceptionsLine(c.receptions, c.count), c.line) << c.line;
}

// The read-out in UTF-8: as ever for a record received once, the receptions
// below the first line otherwise.
TEST(ChartView, ReadoutListsTheReceptionsOfARecordHeardMoreThanOnce)
{
    ChartDescription chart = Chart(3);
    chart.rowTimes = {"2026-03-01 14:05:09", "2026-03-01 14:05:19", "2026-03-01 14:05:29"};
    chart.series[0] = {"Payload 3v3 Temp ", std::nullopt, {24.5, 25, 26}, 3};
    chart.receptionRows = {{2, {Station("A"), Station("B")}, 2}, {3, {File("/x/a.kss"), File("b.kss")}, 2}};
    EXPECT_EQ(ardune::ReadoutUtf8(chart, 1, ','), "#1  2026-03-01 14:05:09\nPayload 3v3 Temp: 24,50 \xC2\xB0"
                                                  "C");
    EXPECT_EQ(ardune::ReadoutUtf8(chart, 2, ',', 1), "#2  2026-03-01 14:05:19\nheard by 2 stations: A, B\n"
                                                     "Payload 3v3 Temp: 25,00 \xC2\xB0"
                                                     "C\n1 records without a readable time left out");
    chart.series.clear();
    EXPECT_EQ(ardune::ReadoutUtf8(chart, 3, '.'), "#3  2026-03-01 14:05:29\nreceived 2 times (a.kss, b.kss)");
}

TEST(ChartView, ValuesForASpreadsheet)
{
    ChartDescription chart = Chart(4);
    chart.rowTimes = {"2026-03-01 14:05:09", "2026-03-01 14:05:19", "2026-03-01 14:05:29", "2026-03-01 14:05:39"};
    chart.series[0] = {"CPU Current", std::nullopt, {0.09521484375, 0.1015625, 1e15, -2.5}, 0};
    EXPECT_EQ(ardune::ValuesText(chart, ardune::RecordKeys(4), {1.5, 3.5}, ','),
              "Record\tReception time\tCPU Current (A)\n"
              "2\t2026-03-01 14:05:19\t0,1015625\n"
              "3\t2026-03-01 14:05:29\t1E+15\n");
    ChartDescription triple = Chart(1, true);
    triple.rowTimes = {""};
    triple.series[0] = {"Accel X", std::nullopt, {0.5}, 91};
    triple.series[1] = {"Accel Y", std::nullopt, {-0.25}, 92};
    triple.series[2] = {"Long Duration Counter", std::nullopt, {7}, 54};
    EXPECT_EQ(ardune::ValuesText(triple, ardune::RecordKeys(1), {0.5, 1.5}, '.'),
              "Record\tReception time\tAccel X (m/s\xB2)\tAccel Y (m/s\xB2)\tLong Duration Counter\n"
              "1\t\t0.5\t-0.25\t7\n");
}

// The dates of the axis and of a saved chart's title.
TEST(ChartView, DatesOfTheRows)
{
    EXPECT_EQ(ardune::RowDate("2026-03-01 14:05:09"), "2026-03-01");
    for (const char* none : {"", "14:05:09", "2026-3-01 14:05", "20x6-03-01 14:05:09"})
        EXPECT_EQ(ardune::RowDate(none), "") << none;

    ChartDescription chart = Chart(4);
    chart.rowTimes = {"2026-03-01 23:59:50", "no time", "2026-03-01 23:59:59", "2026-03-02 00:00:09"};
    EXPECT_TRUE(ardune::SpansDays(chart));
    const std::vector<double> keys = ardune::RecordKeys(4);
    EXPECT_EQ(ardune::DateSpanText(chart, keys, {0.5, 4.5}), "2026-03-01 to 2026-03-02");
    EXPECT_EQ(ardune::DateSpanText(chart, keys, {0.5, 3.5}), "2026-03-01");
    EXPECT_EQ(ardune::DateSpanText(chart, keys, {1.5, 2.5}), ""); // no date in view
    chart.rowTimes.pop_back();
    EXPECT_FALSE(ardune::SpansDays(chart));

    std::vector<std::string> labels = {"23:59:50", "?", "23:59:59", "00:00:09", "00:00:19"};
    ardune::AddDates(labels, {"2026-03-01", "", "2026-03-01", "2026-03-02", "2026-03-02"});
    EXPECT_EQ(labels,
              (std::vector<std::string>{"2026-03-01 23:59:50", "?", "23:59:59", "2026-03-02 00:00:09", "00:00:19"}));
}

std::unique_ptr<ardune::DecoderState> Store(std::initializer_list<const char*> times)
{
    auto state = std::make_unique<ardune::DecoderState>();
    state->ClearRecords();
    for (const char* t : times)
        state->Records[static_cast<std::size_t>(*state->AddRecord())].RxTime = t;
    return state;
}

// What the read-out and the views need travels with the description.
TEST(ChartView, DescriptionsCarryChannelsTimesAndTheirSpacingRule)
{
    const auto state = Store({"2026-03-01 14:05:09", "x"});
    const ChartDescription single = ardune::DescribeChannelChart(*state, 3, "Payload 3v3 Temp ", true);
    EXPECT_EQ(single.series[0].channel, 3);
    EXPECT_EQ(single.rowTimes, (std::vector<std::string>{"2026-03-01 14:05:09", "x"}));
    EXPECT_EQ(single.spacingLimit, 100);
    EXPECT_EQ(single.spacingDivisor, 50);
    const ChartDescription triple = ardune::DescribeXyzChart(*state, {97, 98, 99}, {"Magn X", "Magn Y", "Magn Z"});
    EXPECT_EQ(triple.series[2].channel, 99);
    EXPECT_EQ(triple.rowTimes.size(), 2u);
    EXPECT_EQ(triple.spacingLimit, 40);
    EXPECT_EQ(triple.spacingDivisor, 40);
}

// A record heard by a single station is listed to name it; one read once
// from a file is not.
TEST(ChartView, DescriptionsCarryTheRecordsHeardMoreThanOnceOrByAStation)
{
    const auto state = Store({"2026-03-01 14:05:09", "2026-03-01 14:05:19", "2026-03-01 14:05:29"});
    state->Records[1].Receptions = {Station("A")};
    state->Records[1].ReceptionCount = 1;
    state->Records[2].Receptions = {File("/data/a.kss")};
    state->Records[2].ReceptionCount = 1;
    state->Records[3].Receptions = {Station("A"), Station("B")};
    state->Records[3].ReceptionCount = 40;
    for (const ChartDescription& chart : {ardune::DescribeChannelChart(*state, 3, "Payload 3v3 Temp ", false),
                                          ardune::DescribeXyzChart(*state, {97, 98, 99}, {"X", "Y", "Z"})}) {
        ASSERT_EQ(chart.receptionRows.size(), 2u);
        EXPECT_EQ(chart.receptionRows[0].row, 1);
        EXPECT_EQ(ardune::ReadoutUtf8(chart, 1, '.').substr(0, 43), "#1  2026-03-01 14:05:09\nheard by station A\n");
        EXPECT_EQ(chart.receptionRows[1].row, 3);
        EXPECT_EQ(chart.receptionRows[1].count, 40);
        EXPECT_EQ(chart.receptionRows[1].receptions.size(), 2u);
        EXPECT_EQ(chart.receptionRows[1].receptions[1].source, "B");
    }
}

} // namespace
