// SPDX-License-Identifier: MIT
// The mission trend's curves and texts, from hand-made answers.
#include "ui/trend/trend_plot.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using ardune::TrendCurves;
using ardune::archive::TrendAnswer;
using ardune::archive::TrendBand;
using ardune::archive::TrendRecord;

// Expected value of a break in a line; ExpectSame compares it as NaN, never by value.
constexpr double kN = std::numeric_limits<double>::quiet_NaN();
// 2026-03-01 00:00:00 UTC.
constexpr std::int64_t kT0 = 1772323200000LL;

// Builds a summarised answer whose count is the sum of its bands' counts; eachRecord keeps its
// default.
TrendAnswer Bands(std::vector<TrendBand> bands)
{
    TrendAnswer answer;
    answer.bands = std::move(bands);
    for (const TrendBand& b : answer.bands)
        answer.count += b.count;
    return answer;
}

// Builds a record-by-record answer; the count is taken from records before the vector is moved
// into the answer.
TrendAnswer Records(std::vector<TrendRecord> records)
{
    TrendAnswer answer;
    answer.eachRecord = true;
    answer.count = static_cast<std::int64_t>(records.size());
    answer.records = std::move(records);
    return answer;
}

// Seconds after kT0, as the curves' keys.
double S(double seconds)
{
    // Answers keep times in milliseconds, curves in seconds: S(25) is kT0 / 1000 + 25, the key of
    // a point 25 s after kT0.
    return static_cast<double>(kT0) / 1000 + seconds;
}

// NaN equal to NaN, so that breaks compare.
void ExpectSame(const std::vector<double>& actual, const std::vector<double>& expected, const char* what)
{
    // A size mismatch stops the check before the loop indexes, so neither vector is read past its
    // end.
    ASSERT_EQ(actual.size(), expected.size()) << what;
    for (std::size_t i = 0; i < actual.size(); ++i) {
        // Only the expected side decides: a NaN where a number is expected still fails
        // EXPECT_DOUBLE_EQ.
        if (std::isnan(expected[i]))
            EXPECT_TRUE(std::isnan(actual[i])) << what << " [" << i << "] = " << actual[i];
        else
            EXPECT_DOUBLE_EQ(actual[i], expected[i]) << what << " [" << i << "]";
    }
}

// A 100 s span drawn 10 columns wide: columns of 10 s.
TEST(TrendCurves, BoxesFillTheirColumnsAndTheLineBreaksAtEmptyOnes)
{
    using ardune::TrendBox;
    // Each band is {from ms, to ms, count, min, max, mean}; each box is {from s, to s, low, high}
    // and takes the band's min and max, while the line takes the band's mean at its column's
    // centre.
    struct Case {
        const char* name;
        TrendAnswer answer;
        std::vector<TrendBox> boxes;
        std::vector<double> lineKeys, lineValues;
    };
    // Boxes snap outward to column edges (21 to 22 s becomes 20 to 30 s) but stop at the next
    // band's column (5 to 35 s becomes 0 to 30 s when a band lies in 30 to 40 s; 9 to 11 s ends at
    // 10 s). An empty column puts a NaN at its centre, S(15), so the line breaks there; adjacent
    // columns give no break.
    const std::vector<Case> cases = {
        {"nothing", Bands({}), {}, {}, {}},
        {"a band filling its column",
         Bands({{kT0 + 20000, kT0 + 30000, 4, -1, 5, 2}}),
         {{S(20), S(30), -1, 5}},
         {S(25)},
         {2}},
        {"a record's band widened to its column",
         Bands({{kT0 + 21000, kT0 + 22000, 1, 3, 3, 3}}),
         {{S(20), S(30), 3, 3}},
         {S(25)},
         {3}},
        {"neighbouring columns joined",
         Bands({{kT0 + 1000, kT0 + 4000, 3, 1, 3, 2}, {kT0 + 12000, kT0 + 13000, 2, 0, 9, 4.5}}),
         {{S(0), S(10), 1, 3}, {S(10), S(20), 0, 9}},
         {S(5), S(15)},
         {2, 4.5}},
        {"an empty column between breaks the line",
         Bands({{kT0 + 1000, kT0 + 2000, 3, 1, 3, 2}, {kT0 + 25000, kT0 + 26000, 1, 7, 7, 7}}),
         {{S(0), S(10), 1, 3}, {S(20), S(30), 7, 7}},
         {S(5), S(15), S(25)},
         {2, kN, 7}},
        {"a summary wider than a column covers every column it touches",
         Bands({{kT0 + 5000, kT0 + 35000, 99, -4, 4, 0}}),
         {{S(0), S(40), -4, 4}},
         {S(20)},
         {0}},
        {"... up to the next band's column",
         Bands({{kT0 + 5000, kT0 + 35000, 99, -4, 4, 0}, {kT0 + 36000, kT0 + 37000, 1, 1, 1, 1}}),
         {{S(0), S(30), -4, 4}, {S(30), S(40), 1, 1}},
         {S(15), S(35)},
         {0, 1}},
        {"a band a little past its column stops at the next band's",
         Bands({{kT0 + 9000, kT0 + 11000, 2, 1, 2, 1.5}, {kT0 + 12000, kT0 + 13000, 1, 5, 5, 5}}),
         {{S(0), S(10), 1, 2}, {S(10), S(20), 5, 5}},
         {S(5), S(15)},
         {1.5, 5}},
        {"the last column ends with the span",
         Bands({{kT0 + 99000, kT0 + 100000, 1, 1, 1, 1}}),
         {{S(90), S(100), 1, 1}},
         {S(95)},
         {1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The span kT0 to kT0 + 99999 ms is drawn as 100 s, so its ten columns are 10 s each and
        // the last one ends at S(100).
        const TrendCurves curves = ardune::TrendCurvesOf(c.answer, kT0, kT0 + 99999, 10);
        EXPECT_FALSE(curves.eachRecord);
        // The box count is checked first so the loop below never indexes past the result.
        ASSERT_EQ(curves.boxes.size(), c.boxes.size());
        for (std::size_t i = 0; i < c.boxes.size(); ++i) {
            EXPECT_DOUBLE_EQ(curves.boxes[i].from, c.boxes[i].from) << i;
            EXPECT_DOUBLE_EQ(curves.boxes[i].to, c.boxes[i].to) << i;
            // Exact equality: the expected lows and highs are the bands' own mins and maxes.
            EXPECT_EQ(curves.boxes[i].low, c.boxes[i].low) << i;
            EXPECT_EQ(curves.boxes[i].high, c.boxes[i].high) << i;
        }
        ExpectSame(curves.lineKeys, c.lineKeys, "line keys");
        ExpectSame(curves.lineValues, c.lineValues, "line values");
    }
}

TEST(TrendCurves, RecordsJoinedAndBrokenBetweenPasses)
{
    struct Case {
        const char* name;
        std::vector<TrendRecord> records;
        std::vector<double> keys, values;
    };
    // The break between passes sits halfway across the gap: (20 + 5400) / 2 = 2710 s after kT0. A
    // 30 s pause, three times the 10 s step, does not break the line.
    const std::vector<Case> cases = {
        {"one record", {{kT0, 1, 4}}, {S(0)}, {4}},
        {"a pass", {{kT0, 1, 4}, {kT0 + 10000, 2, 5}, {kT0 + 20000, 3, 6}}, {S(0), S(10), S(20)}, {4, 5, 6}},
        {"two passes 90 minutes apart",
         {{kT0, 1, 4}, {kT0 + 10000, 2, 5}, {kT0 + 20000, 3, 6}, {kT0 + 5400000, 4, 1}, {kT0 + 5410000, 5, 2}},
         {S(0), S(10), S(20), S(2710), S(5400), S(5410)},
         {4, 5, 6, kN, 1, 2}},
        {"a pause of three records' time stays joined",
         {{kT0, 1, 4}, {kT0 + 10000, 2, 5}, {kT0 + 40000, 3, 6}, {kT0 + 50000, 4, 7}},
         {S(0), S(10), S(40), S(50)},
         {4, 5, 6, 7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // 6000 s over 600 columns gives columns of 10 s, the records' own spacing.
        const TrendCurves curves = ardune::TrendCurvesOf(Records(c.records), kT0, kT0 + 6000000, 600);
        EXPECT_TRUE(curves.eachRecord);
        EXPECT_TRUE(curves.boxes.empty());
        ExpectSame(curves.lineKeys, c.keys, "keys");
        ExpectSame(curves.lineValues, c.values, "values");
    }
}

// The points the line cannot join to a neighbour, marked on their own:
// a pass within one column, a lone record between passes.
TEST(TrendCurves, LonePointsAreThoseWithoutNeighbours)
{
    struct Case {
        const char* name;
        TrendAnswer answer;
        std::vector<double> keys, values;
    };
    // A point is lone when it has no joined neighbour: the single band, both bands around an empty
    // column, the band at 45 s after the pair at 5 and 15 s, and the record 90 minutes after its
    // pass. Neighbouring columns give no lone point.
    const std::vector<Case> cases = {
        {"nothing", Bands({}), {}, {}},
        {"a single band", Bands({{kT0 + 20000, kT0 + 30000, 4, -1, 5, 2}}), {S(25)}, {2}},
        {"neighbouring columns",
         Bands({{kT0 + 1000, kT0 + 4000, 3, 1, 3, 2}, {kT0 + 12000, kT0 + 13000, 2, 0, 9, 4.5}}),
         {},
         {}},
        {"two bands with an empty column between",
         Bands({{kT0 + 1000, kT0 + 2000, 3, 1, 3, 2}, {kT0 + 25000, kT0 + 26000, 1, 7, 7, 7}}),
         {S(5), S(25)},
         {2, 7}},
        {"a lone band after two joined ones",
         Bands({{kT0 + 1000, kT0 + 2000, 3, 1, 3, 2},
                {kT0 + 11000, kT0 + 12000, 3, 1, 3, 3},
                {kT0 + 45000, kT0 + 46000, 1, 6, 6, 6}}),
         {S(45)},
         {6}},
        {"one record", Records({{kT0, 1, 4}}), {S(0)}, {4}},
        {"a pass, then a lone record 90 minutes later",
         Records({{kT0, 1, 4}, {kT0 + 10000, 2, 5}, {kT0 + 20000, 3, 6}, {kT0 + 5400000, 4, 1}}),
         {S(5400)},
         {1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The same 100 s span and ten columns as the box test; the record at S(5400) lies past
        // this span's end yet is still expected as a lone point.
        const TrendCurves curves = ardune::TrendCurvesOf(c.answer, kT0, kT0 + 99999, 10);
        ExpectSame(curves.loneKeys, c.keys, "keys");
        ExpectSame(curves.loneValues, c.values, "values");
    }
}

TEST(TrendCurves, ValueAxisHoldsBandsAndLine)
{
    // No curves, or only empty ones, leave no value range to fit, so the result is empty.
    EXPECT_FALSE(ardune::FitTrendValues({}));
    EXPECT_FALSE(ardune::FitTrendValues({TrendCurves{}}));

    // The band's single high record sets the top, not the means.
    const TrendCurves bands = ardune::TrendCurvesOf(Bands({{kT0, kT0 + 10000, 1000, 2, 250, 3}}), kT0, kT0 + 10000, 1);
    const TrendCurves records = ardune::TrendCurvesOf(Records({{kT0, 1, -10}}), kT0, kT0 + 10000, 1);
    // Together the curves span -10 to 250; 5 % of that width of 260, which is 13, pads each end.
    const auto both = ardune::FitTrendValues({bands, records});
    ASSERT_TRUE(both);
    EXPECT_DOUBLE_EQ(both->lower, -10 - 13);
    EXPECT_DOUBLE_EQ(both->upper, 250 + 13);

    // A single value has no width to pad, so it gets 1 either side: -10 becomes -11 to -9.
    const auto flat = ardune::FitTrendValues({records});
    ASSERT_TRUE(flat);
    EXPECT_DOUBLE_EQ(flat->lower, -11);
    EXPECT_DOUBLE_EQ(flat->upper, -9);
}

TEST(TrendTexts, ValuesForASpreadsheet)
{
    // Channel 1 "CPU Voltage" (V), channel 3 "Payload 3v3 Temp " (degrees C,
    // byte B0); a decimal comma.
    const std::vector<ardune::TrendChannelAnswer> answers = {
        {1, Bands({{kT0, kT0 + 1500, 2, 3.25, 3.3125, 3.28125}})},
        {3, Records({{kT0 + 61001, 7, -12.5}})},
    };
    // Channels come in the given order, each with caption and unit, a header, tab-separated rows
    // and a blank line after; band rows list Min, Mean, Max although bands hold min, max, mean,
    // the caption's trailing blank is dropped, and every time keeps its milliseconds.
    EXPECT_EQ(ardune::TrendValuesText(answers, ','),
              "CPU Voltage (V)\n"
              "From\tTo\tCount\tMin\tMean\tMax\n"
              "2026-03-01 00:00:00.000\t2026-03-01 00:00:01.500\t2\t3,25\t3,28125\t3,3125\n"
              "\n"
              "Payload 3v3 Temp (\xB0"
              "C)\n"
              "Time\tValue\n"
              "2026-03-01 00:01:01.001\t-12,5\n");
}

TEST(TrendTexts, ReadOuts)
{
    // The values in the channel's display format, the mean too; times
    // without milliseconds unless there are some, the end of a span without
    // its date on the same day.
    EXPECT_EQ(ardune::TrendBandText(1, {kT0, kT0 + 90000, 9, 3.25, 3.3, 3.28125}, '.'),
              "CPU Voltage\n"
              "2026-03-01 00:00:00 to 00:01:30 UTC\n"
              "9 records\n"
              "max 3.30 V\n"
              "mean 3.28 V\n"
              "min 3.25 V");
    // This span starts 1.5 s before midnight and ends two dates later, so both ends get their date
    // and only the start shows milliseconds; a count of 1 takes the singular.
    EXPECT_EQ(ardune::TrendBandText(1, {kT0 - 1500, kT0 + 86400000, 1, 3.25, 3.25, 3.25}, ','),
              "CPU Voltage\n"
              "2026-02-28 23:59:58.500 to 2026-03-02 00:00:00 UTC\n"
              "1 record\n"
              "max 3,25 V\n"
              "mean 3,25 V\n"
              "min 3,25 V");
    // 5 ms after kT0 keeps its milliseconds; the value takes two decimals and the decimal comma.
    EXPECT_EQ(ardune::TrendRecordText(3, {kT0 + 5, 7, -12.5}, ','), "Payload 3v3 Temp\n"
                                                                    "2026-03-01 00:00:00.005 UTC\n"
                                                                    "-12,50 \xB0"
                                                                    "C");
    EXPECT_EQ(ardune::TrendRecordText(3, {kT0, 7, 30}, '.'), "Payload 3v3 Temp\n"
                                                             "2026-03-01 00:00:00 UTC\n"
                                                             "30.00 \xB0"
                                                             "C");
    // Times before 1970 round down: -1 ms is the last millisecond of 1969, not midnight.
    EXPECT_EQ(ardune::TrendTimeText(-1), "1969-12-31 23:59:59.999");
    EXPECT_EQ(ardune::TrendShortTimeText(-1), "1969-12-31 23:59:59.999");
    // The short form drops milliseconds only when they are zero.
    EXPECT_EQ(ardune::TrendShortTimeText(-1000), "1969-12-31 23:59:59");
    // The axis: dates over weeks, minutes over hours, seconds below.
    EXPECT_STREQ(ardune::TrendAxisFormat(182 * 86400.0), "yyyy-MM-dd");
    EXPECT_STREQ(ardune::TrendAxisFormat(3 * 86400.0), "yyyy-MM-dd\nHH:mm");
    EXPECT_STREQ(ardune::TrendAxisFormat(600.0), "yyyy-MM-dd\nHH:mm:ss");
}

// Limits as in samples/limits.conf for the Bus 3v3 Voltage: red below 3.00,
// yellow below 3.15, yellow above 3.45, red above 3.60.
const ardune::limits::ChannelLimits kBusLimits{3.00, 3.15, 3.45, 3.60};

TEST(TrendLimits, PartsOfBoxesBeyondTheLimits)
{
    using ardune::TrendBox;
    using ardune::TrendLimitBox;
    struct Case {
        const char* what;
        TrendBox box;
        std::vector<TrendLimitBox> parts;
    };
    // A box wholly between the yellow limits, used again below to show that such boxes add no
    // part.
    const TrendBox in{0, 1, 3.2, 3.4};
    // A value on a yellow limit is nominal and one on a red limit only yellow, since a part begins
    // strictly beyond a limit. A box splits into up to four parts, red low, yellow low, yellow
    // high and red high, each clipped to the box and to its band between limits.
    const std::vector<Case> cases = {
        {"inside", in, {}},
        {"touching the yellow limits", {0, 1, 3.15, 3.45}, {}},
        {"one record on the red limit: yellow", {0, 1, 3.6, 3.6}, {{{0, 1, 3.6, 3.6}, 1}}},
        {"one record on the yellow limit: nominal", {0, 1, 3.45, 3.45}, {}},
        {"up to the red limit", {0, 1, 3.3, 3.6}, {{{0, 1, 3.45, 3.6}, 1}}},
        {"a single high record far beyond", {2, 3, 3.3, 7.8}, {{{2, 3, 3.45, 3.6}, 1}, {{2, 3, 3.6, 7.8}, 2}}},
        {"low side", {0, 1, 2.5, 3.3}, {{{0, 1, 2.5, 3.0}, 2}, {{0, 1, 3.0, 3.15}, 1}}},
        {"both sides",
         {0, 1, 2.9, 3.7},
         {{{0, 1, 2.9, 3.0}, 2}, {{0, 1, 3.0, 3.15}, 1}, {{0, 1, 3.45, 3.6}, 1}, {{0, 1, 3.6, 3.7}, 2}}},
        {"wholly in the red", {0, 1, 3.7, 3.9}, {{{0, 1, 3.7, 3.9}, 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case is one box on its own.
        EXPECT_EQ(ardune::TrendLimitBoxes({c.box}, kBusLimits), c.parts);
    }
    // A side without a red limit (RF Amp Temp: yellow above 33 only).
    const ardune::limits::ChannelLimits yellowOnly{{}, {}, 33, {}};
    EXPECT_EQ(ardune::TrendLimitBoxes({{0, 1, 20, 52}}, yellowOnly), (std::vector<TrendLimitBox>{{{0, 1, 33, 52}, 1}}));
    // In box order.
    EXPECT_EQ(ardune::TrendLimitBoxes({in, {1, 2, 3.3, 3.7}, in, {3, 4, 3.5, 3.5}}, kBusLimits),
              (std::vector<TrendLimitBox>{{{1, 2, 3.45, 3.6}, 1}, {{1, 2, 3.6, 3.7}, 2}, {{3, 4, 3.5, 3.5}, 1}}));
}

// Values 3.3 inside, 3.5 yellow, 2.5 red below 3.00, 3.6 on the red limit and so yellow, 7.8 red;
// the long gap before the last record puts a NaN break in the line, which lands in neither group.
TEST(TrendLimits, RecordsBeyondTheLimits)
{
    // Yellow records, then red ones; the breaks between passes left out.
    const TrendCurves records = ardune::TrendCurvesOf(Records({{kT0, 1, 3.3},
                                                               {kT0 + 10000, 2, 3.5},
                                                               {kT0 + 20000, 3, 2.5},
                                                               {kT0 + 30000, 4, 3.6},
                                                               {kT0 + 999000, 5, 7.8}}),
                                                      kT0, kT0 + 999000, 1000);
    // Points come grouped by severity, yellow first, each group in time order.
    const std::vector<ardune::TrendLimitPoints> points = ardune::TrendLimitPointsOf(records, kBusLimits);
    ASSERT_EQ(points.size(), 2U);
    EXPECT_EQ(points[0].severity, 1);
    ExpectSame(points[0].keys, {S(10), S(30)}, "yellow keys");
    ExpectSame(points[0].values, {3.5, 3.6}, "yellow values");
    EXPECT_EQ(points[1].severity, 2);
    ExpectSame(points[1].keys, {S(20), S(999)}, "red keys");
    ExpectSame(points[1].values, {2.5, 7.8}, "red values");
    // All inside: none; bands: their boxes say it.
    EXPECT_TRUE(
        ardune::TrendLimitPointsOf(ardune::TrendCurvesOf(Records({{kT0, 1, 3.3}}), kT0, kT0, 10), kBusLimits).empty());
    // Band curves give no points even though this band reaches 2 to 5, beyond both red limits.
    EXPECT_TRUE(ardune::TrendLimitPointsOf(
                    ardune::TrendCurvesOf(Bands({{kT0, kT0 + 10000, 9, 2, 5, 3}}), kT0, kT0 + 10000, 1), kBusLimits)
                    .empty());
}

TEST(TrendTexts, NearestItem)
{
    // All values are zero: only the times decide which item is nearest.
    const TrendAnswer bands = Bands({{kT0, kT0 + 10000, 1, 0, 0, 0}, {kT0 + 50000, kT0 + 60000, 1, 0, 0, 0}});
    const TrendAnswer records = Records({{kT0, 1, 0}, {kT0 + 10000, 2, 0}, {kT0 + 50000, 3, 0}});
    struct Case {
        std::int64_t at;
        int band, record;
    };
    // Bands at 0 to 10 s and 50 to 60 s part at 30 s, midway between one's end and the next's
    // start; records at 0, 10 and 50 s part at 5 s and 30 s, and at exactly 5 s the earlier record
    // wins. Times before the first or after the last item pick that item.
    for (const Case& c : std::vector<Case>{{kT0 - 99999, 0, 0},
                                           {kT0 + 5000, 0, 0},
                                           {kT0 + 9999, 0, 1},
                                           {kT0 + 29000, 0, 1},
                                           {kT0 + 31000, 1, 2},
                                           {kT0 + 55000, 1, 2},
                                           {kT0 + 999999, 1, 2}}) {
        SCOPED_TRACE(c.at - kT0);
        EXPECT_EQ(ardune::NearestTrendItem(bands, c.at), c.band);
        EXPECT_EQ(ardune::NearestTrendItem(records, c.at), c.record);
    }
    // With nothing to point at, the index is -1.
    EXPECT_EQ(ardune::NearestTrendItem(Bands({}), kT0), -1);
    EXPECT_EQ(ardune::NearestTrendItem(Records({}), kT0), -1);
}

} // namespace
