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

// A record followed, not fed, is the record before the next one fed within
// its pass; it gets no values of its own. After Reset it is forgotten.
TEST(DerivedStream, AFollowedRecordIsTheRecordBeforeTheNextFed)
{
    const DerivedFile file = ParseDerived("d1 \"Step\" - c0 - p0\n");
    ASSERT_TRUE(file.problems.empty());
    struct Case {
        const char* what;
        const char* followed; // its time; nullptr: none followed
        const char* fed;
        double step; // NaN: no value
    };
    const Case cases[] = {
        {"one pass", "2026-03-01 10:00:00", "2026-03-01 10:00:10", 4},
        {"followed without a time", "", "2026-03-01 10:00:10", 4},
        {"after a gap", "2026-03-01 10:00:00", "2026-03-01 10:20:01", NAN},
        {"nothing followed", nullptr, "2026-03-01 10:00:10", NAN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DerivedStream stream(file, 20);
        TelemetryRecord earlier = StreamRecord("2026-03-01 10:00:05", 100);
        stream.Feed(earlier);
        stream.Reset(); // what was fed before is forgotten
        const TelemetryRecord before = StreamRecord(c.followed ? c.followed : "", 3);
        if (c.followed)
            stream.Follow(before);
        TelemetryRecord record = StreamRecord(c.fed, 7);
        stream.Feed(record);
        if (std::isnan(c.step))
            EXPECT_TRUE(std::isnan(record.Value[kChannelCount])) << record.Value[kChannelCount];
        else
            EXPECT_EQ(record.Value[kChannelCount], c.step);
        EXPECT_TRUE(std::isnan(before.Value[kChannelCount]));
    }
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
