// SPDX-License-Identifier: MIT
#include "ui/chart/chart_description.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using ardune::ChartType;
using ardune::DecoderState;

// Builds a store with one record for each reception time, in the order given; the k-th record
// holds k on channel 3 and -k on channel 97, so a test can tell which channel a series came from
// (for example {"a", "b"} gives channel 3 the values 1, 2 and channel 97 the values -1, -2).
std::unique_ptr<DecoderState> StoreOf(std::initializer_list<const char*> rxTimes)
{
    auto state = std::make_unique<DecoderState>();
    // The store is cleared before records are added; EmptyStoreHandsNoData shows that a fresh
    // DecoderState describes no data until ClearRecords has run.
    state->ClearRecords();
    double v = 1;
    for (const char* t : rxTimes) {
        // AddRecord's result is dereferenced to get the new record's slot, which then indexes
        // Records.
        const int slot = *state->AddRecord();
        state->Records[static_cast<std::size_t>(slot)].RxTime = t;
        state->Records[static_cast<std::size_t>(slot)].Value[3] = v;
        state->Records[static_cast<std::size_t>(slot)].Value[97] = -v;
        v += 1;
    }
    return state;
}

// The table shows spacing 0 while rows do not exceed limit, and otherwise rows / divisor rounded
// to the nearest whole number with halves going to the even one: 125 / 50 = 2.5 gives 2, 175 / 50
// = 3.5 gives 4, and 60 / 40 = 1.5 gives 2.
TEST(ChartDescription, AxisSpacing)
{
    struct Case {
        int rows, limit, divisor, spacing;
    };
    const Case cases[] = {
        {100, 100, 50, 0}, {101, 100, 50, 2},   {125, 100, 50, 2}, {126, 100, 50, 3}, {174, 100, 50, 3},
        {175, 100, 50, 4}, {1000, 100, 50, 20}, {40, 40, 40, 0},   {41, 40, 40, 1},   {59, 40, 40, 1},
        {60, 40, 40, 2},   {100, 40, 40, 2},    {101, 40, 40, 3},  {140, 40, 40, 4},  {1000, 40, 40, 25},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ardune::AxisLabelSpacing(c.rows, c.limit, c.divisor), c.spacing) << c.rows << "/" << c.limit;
}

// Only the part after the date and its space is kept, so a time with no seconds stays short, and a
// date with nothing after it or an empty string gives an empty label.
TEST(ChartDescription, RowLabelsAreTheTimeOfDay)
{
    EXPECT_EQ(ardune::RowLabel("2026-03-01 14:05:09"), "14:05:09");
    EXPECT_EQ(ardune::RowLabel("2026-03-01 14:05"), "14:05");
    EXPECT_EQ(ardune::RowLabel("2026-03-01 "), "");
    EXPECT_EQ(ardune::RowLabel(""), "");
}

// Two records share a reception time; the duplicate still gets its own row and label, and the time
// span runs from the first record's full time to the last one's.
TEST(ChartDescription, ChannelChartRowsLabelsAndTimeSpan)
{
    const auto state = StoreOf({"2026-03-01 14:05:09", "2026-03-01 14:05:19", "2026-03-01 14:05:19"});
    const auto chart = ardune::DescribeChannelChart(*state, 3, "Payload 3v3 Temp ", true);
    EXPECT_EQ(chart.rows, 3);
    ASSERT_EQ(chart.series.size(), 1u);
    EXPECT_EQ(chart.series[0].legend, "Payload 3v3 Temp ");
    EXPECT_EQ(chart.series[0].values, (std::vector<double>{1, 2, 3}));
    // A single channel carries no colour of its own, while the XYZ chart sets one for each series.
    EXPECT_EQ(chart.series[0].colour, std::nullopt);
    EXPECT_EQ(chart.rowLabels, (std::vector<std::string>{"14:05:09", "14:05:19", "14:05:19"}));
    // Three rows stay within the label limit, so the spacing is 0.
    EXPECT_EQ(chart.labelSpacing, 0);
    EXPECT_EQ(chart.type, ChartType::Bars);
    EXPECT_EQ(chart.drawingValue, 1.0F);
    EXPECT_EQ(chart.timeSpan, "time span: 2026-03-01 14:05:09 -> 2026-03-01 14:05:19");
}

TEST(ChartDescription, LinesHaveTheThickDrawingValue)
{
    // The reception time here is not a date, and the test only checks the chart type and the
    // drawing value.
    const auto state = StoreOf({"a"});
    const auto chart = ardune::DescribeChannelChart(*state, 3, "x", false);
    EXPECT_EQ(chart.type, ChartType::Lines);
    EXPECT_EQ(chart.drawingValue, 30.0F);
}

TEST(ChartDescription, EmptyReceptionTimes)
{
    const auto state = StoreOf({"", "2026-03-01 14:05:09"});
    const auto chart = ardune::DescribeChannelChart(*state, 3, "x", true);
    EXPECT_EQ(chart.rowLabels, (std::vector<std::string>{"", "14:05:09"}));
    // The empty start time stays in the span text, which leaves two spaces before the arrow.
    EXPECT_EQ(chart.timeSpan, "time span:  -> 2026-03-01 14:05:09");
}

TEST(ChartDescription, XyzTripleInItsColoursKeepingTypeAndTimeSpan)
{
    const auto state = StoreOf({"2026-03-01 14:05:09"});
    const auto chart = ardune::DescribeXyzChart(*state, {97, 98, 99}, {"Magn X", "Magn Y", "Magn Z"});
    ASSERT_EQ(chart.series.size(), 3u);
    EXPECT_EQ(chart.series[0].legend, "Magn X");
    EXPECT_EQ(chart.series[2].legend, "Magn Z");
    // Channel 97 holds -v, so the first series of a one-record store is {-1}.
    EXPECT_EQ(chart.series[0].values, std::vector<double>{-1});
    EXPECT_EQ(chart.series[0].colour, (ardune::Rgb{70, 130, 180}));
    EXPECT_EQ(chart.series[1].colour, (ardune::Rgb{34, 139, 34}));
    EXPECT_EQ(chart.series[2].colour, (ardune::Rgb{176, 48, 96}));
    // An XYZ chart leaves type, drawing value and time span unset, whereas a channel chart fills
    // all three.
    EXPECT_EQ(chart.type, std::nullopt);
    EXPECT_EQ(chart.drawingValue, std::nullopt);
    EXPECT_EQ(chart.timeSpan, std::nullopt);
}

TEST(ChartDescription, EmptyStoreHandsNoData)
{
    // The store is never cleared here, and both this uncleared state and the cleared one must
    // describe no data.
    auto unset = std::make_unique<DecoderState>();
    EXPECT_FALSE(ardune::DescribeChannelChart(*unset, 3, "x", true).hasData());
    unset->ClearRecords();
    const auto chart = ardune::DescribeChannelChart(*unset, 3, "x", true);
    EXPECT_FALSE(chart.hasData());
    EXPECT_EQ(chart.timeSpan, std::nullopt);
    EXPECT_FALSE(ardune::DescribeXyzChart(*unset, {91, 92, 93}, {"a", "b", "c"}).hasData());
}

} // namespace
