// SPDX-License-Identifier: MIT
// A sequence of records through the derived channels: passes, the record
// before, starting over; and the channel list a file makes.
#include "derived/derived_stream.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace ardune {
namespace {

TelemetryRecord StreamRecord(const std::string& time, double c0)
{
    TelemetryRecord record;
    record.RxTime = time;
    record.Value.fill(std::nan(""));
    record.Telemetry().front() = c0;
    return record;
}

TEST(DerivedStream, ReadsTheRecordBeforeWithinAPassAndStartsOver)
{
    const DerivedFile file = ParseDerived("d2 \"Step\" - c0 - p0\nd1 \"Twice\" V 2 * c0 format=general\n");
    ASSERT_TRUE(file.problems.empty());
    DerivedStream stream(file, 20);
    struct Step {
        const char* time;
        double c0;
        double step; // NaN: no value
    };
    const std::vector<Step> steps = {
        {"2026-03-01 10:00:00", 5, NAN},               // a pass's first record
        {"2026-03-01 10:01:00", 7, 2},    {"", 10, 3}, // no readable time: same pass
        {"2026-03-01 10:30:00", 11, NAN},              // 29 minutes after the last readable time
        {"2026-03-01 10:31:00", 8, -3},
    };
    for (const Step& step : steps) {
        TelemetryRecord record = StreamRecord(step.time, step.c0);
        stream.Feed(record);
        SCOPED_TRACE(step.time);
        EXPECT_EQ(record.Value[kChannelCount], 2 * step.c0); // d1
        if (std::isnan(step.step))
            EXPECT_TRUE(std::isnan(record.Value[kChannelCount + 1]));
        else
            EXPECT_EQ(record.Value[kChannelCount + 1], step.step);
        EXPECT_TRUE(std::isnan(record.Value[kChannelCount + 2])); // d3 is not defined
    }
    stream.Reset();
    TelemetryRecord again = StreamRecord("2026-03-01 10:32:00", 9);
    stream.Feed(again);
    EXPECT_TRUE(std::isnan(again.Value[kChannelCount + 1]));
}

TEST(DerivedStream, TheFileMakesTheChannelList)
{
    const ChannelList list =
        ChannelListOf(ParseDerived("d3 \"Magn Field\" nT sqrt(c97^2 + c98^2) format=0.000\nd1 \"Sum\" - c1 + c2\n"));
    ASSERT_EQ(list.size(), static_cast<std::size_t>(kChannelCount + 2));
    const ListedChannel* field = list.Find("d3");
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->index, kChannelCount + 2);
    EXPECT_EQ(field->caption, "Magn Field");
    EXPECT_EQ(field->unit, "nT");
    EXPECT_EQ(field->format, DisplayFormat::Fixed3);
    EXPECT_EQ(field->tooltip, "sqrt(c97^2 + c98^2)");
    EXPECT_EQ(list.Find("d1")->unit, "");
}

} // namespace
} // namespace ardune
