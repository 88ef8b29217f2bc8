// SPDX-License-Identifier: MIT
// The derived channels' summaries in their cache, against summaries worked
// out here from the archive's records by plain arithmetic: two passes over
// hour and day edges, a channel of the record before (pN) and one without
// a value on half the records; frames that come, move and go; another
// archive at the cache's path; what the cache is named after.
#include "derived/derived_summaries.h"

#include "archive/archive.h"
#include "core/utc_time.h"
#include "tests/support/capture_writer.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <tuple>

namespace ardune {
namespace {

using ardune::testing::TempDir;

// 2026-03-01 00:00:00 UTC.
constexpr std::int64_t kDay0 = 1772323200;
constexpr double kGapMinutes = 20;
constexpr double kNoValue = std::numeric_limits<double>::quiet_NaN();

// d1 the CPU voltage doubled, d2 its step from the record before in the
// pass, d3 a root that has no value below 3.5 V.
constexpr const char* kDerivedText = "const MID 3.5\n"
                                     "d1 \"Volts Twice\" V c1 * 2\n"
                                     "d2 \"Volts Step\" V c1 - p1\n"
                                     "d3 \"Root\" - sqrt(c1 - MID)\n";
constexpr int kTwice = kChannelCount, kStep = kChannelCount + 1, kRoot = kChannelCount + 2;

capture::Bytes FrameOf(int n)
{
    capture::TelemetryFields fields;
    fields.raw[1] = 100 + (n * 7) % 40; // 3.125 V to 4.34375 V
    fields.raw[55] = 1000 + n;          // a counter: every frame apart
    return capture::EncodeTelemetryFrame(fields);
}

void AddFrame(archive::Archive& archive, const capture::Bytes& frame, std::int64_t seconds,
              const std::string& station = "DL1ABC")
{
    archive::ImportCounts counts;
    const archive::ReceptionIn reception{SourceKind::Station, station, UtcText(seconds), seconds * 1000};
    ASSERT_TRUE(archive.Add(frame, reception, counts).ok());
    ASSERT_TRUE(archive.Flush().ok());
}

// Pass A from 00:50 over the hour's edge, pass B from 23:35 over the day's.
std::unique_ptr<archive::Archive> TwoPasses(const TempDir& dir)
{
    archive::Status status;
    auto archive = archive::Archive::Open(dir.File("archive.sqlite"), status);
    EXPECT_TRUE(status.ok()) << status.message;
    archive::ImportCounts counts;
    for (int i = 0; i < 200; ++i) {
        for (const std::int64_t seconds : {kDay0 + 3000 + i * 10LL, kDay0 + 86400 - 1500 + i * 10LL}) {
            const int n = static_cast<int>(seconds - kDay0);
            const archive::ReceptionIn reception{SourceKind::Station, "DL1ABC", UtcText(seconds), seconds * 1000};
            EXPECT_TRUE(archive->Add(FrameOf(n), reception, counts).ok());
        }
    }
    EXPECT_TRUE(archive->Flush().ok());
    return archive;
}

// (level, slot, start) -> the summary, as the cache has them.
using Summaries = std::map<std::tuple<int, int, std::int64_t>, archive::Summary>;

// The derived values of every record worked out here, in time order:
// (id, seconds, d1, d2, d3).
struct Expected {
    std::int64_t id = 0, seconds = 0;
    std::array<double, 3> values{};
};

std::vector<Expected> ExpectedValues(archive::Archive& archive)
{
    std::vector<Expected> all;
    double previous = kNoValue;
    std::int64_t previousSeconds = 0;
    const archive::Status status = archive.ForEachTimedValues(
        INT64_MIN, INT64_MAX, [&](std::int64_t id, std::int64_t seconds, const auto& values) {
            const double volts = values[1];
            const bool samePass = !all.empty() && seconds - previousSeconds <= kGapMinutes * 60;
            const double root = volts >= 3.5 ? std::sqrt(volts - 3.5) : kNoValue;
            all.push_back({id, seconds, {volts * 2, samePass ? volts - previous : kNoValue, root}});
            previous = volts;
            previousSeconds = seconds;
        });
    EXPECT_TRUE(status.ok()) << status.message;
    return all;
}

Summaries ExpectedSummaries(const std::vector<Expected>& records)
{
    Summaries summaries;
    for (const Expected& r : records) {
        for (int level : {archive::kHourLevel, archive::kDayLevel}) {
            for (int k = 0; k < 3; ++k) {
                const double v = r.values[static_cast<std::size_t>(k)];
                if (!std::isfinite(v))
                    continue;
                archive::Summary& s = summaries[{level, kChannelCount + k, archive::StretchStart(level, r.seconds)}];
                s.start = archive::StretchStart(level, r.seconds);
                s.min = s.count == 0 ? v : std::min(s.min, v);
                s.max = s.count == 0 ? v : std::max(s.max, v);
                s.sum += v;
                ++s.count;
            }
        }
    }
    return summaries;
}

Summaries CacheSummaries(DerivedSummaries& cache)
{
    Summaries summaries;
    for (int level : {archive::kHourLevel, archive::kDayLevel}) {
        for (int slot : {kTwice, kStep, kRoot}) {
            cache.ForEachSummary(level, slot, INT64_MIN, INT64_MAX, [&](const archive::Summary& s) {
                summaries[{level, slot, s.start}] = s;
            });
        }
    }
    return summaries;
}

void ExpectSame(const Summaries& actual, const Summaries& expected, const std::string& what)
{
    ASSERT_EQ(actual.size(), expected.size()) << what;
    for (const auto& [key, e] : expected) {
        const auto it = actual.find(key);
        ASSERT_NE(it, actual.end()) << what << ": level " << std::get<0>(key) << " slot " << std::get<1>(key) << " at "
                                    << std::get<2>(key);
        const archive::Summary& a = it->second;
        EXPECT_EQ(a.count, e.count) << what << " at " << std::get<2>(key);
        EXPECT_DOUBLE_EQ(a.min, e.min) << what;
        EXPECT_DOUBLE_EQ(a.max, e.max) << what;
        EXPECT_NEAR(a.sum, e.sum, 1e-9 * std::max(1.0, std::abs(e.sum))) << what;
    }
}

// Steps until the cache is up to date (a bound against a loop).
void MakeAll(DerivedSummaries& cache, archive::Archive& archive)
{
    bool more = true;
    for (int steps = 0; more && steps < 10000; ++steps) {
        const archive::Status status = cache.Step(archive, std::chrono::milliseconds(5), more);
        ASSERT_TRUE(status.ok()) << status.message;
    }
    EXPECT_FALSE(more);
    EXPECT_TRUE(cache.UpToDate());
}

DerivedFile Derived()
{
    DerivedFile file = ParseDerived(kDerivedText);
    EXPECT_TRUE(file.problems.empty() && file.error.empty());
    return file;
}

TEST(DerivedSummaries, EqualThoseOfTheRecords)
{
    TempDir dir;
    auto archive = TwoPasses(dir);
    // And a long pass from day 3, so that a wide span is answered from the
    // summaries (more records than kTrendDecodedRecords).
    archive::ImportCounts counts;
    for (int i = 0; i <= archive::kTrendDecodedRecords; ++i) {
        const std::int64_t seconds = kDay0 + 3 * 86400 + i * 10LL;
        const archive::ReceptionIn reception{SourceKind::Station, "DL1ABC", UtcText(seconds), seconds * 1000};
        ASSERT_TRUE(archive->Add(FrameOf(i + 500000), reception, counts).ok());
    }
    ASSERT_TRUE(archive->UpdateTrendSummaries().ok()); // the archive's own, as its keeper makes them
    DerivedSummaries cache(Derived(), kGapMinutes);
    ASSERT_TRUE(cache.Open(dir.File("cache/derived.sqlite"), "the archive").ok());
    MakeAll(cache, *archive);
    const std::vector<Expected> records = ExpectedValues(*archive);
    const Summaries expected = ExpectedSummaries(records);
    ExpectSame(CacheSummaries(cache), expected, "made");
    // The fixture reaches what it is for: hours and days on both sides of
    // the edges, a step at each pass's first record without a value, roots
    // of only some records.
    EXPECT_EQ(expected.count({archive::kHourLevel, kTwice, kDay0}), 1u);
    EXPECT_EQ(expected.count({archive::kDayLevel, kTwice, kDay0 + 86400}), 1u);
    EXPECT_EQ(expected.at({archive::kDayLevel, kStep, kDay0}).count, 199 + 149); // each pass's first has none
    EXPECT_LT(expected.at({archive::kDayLevel, kRoot, kDay0}).count, 200 + 150);
    EXPECT_GT(expected.at({archive::kDayLevel, kRoot, kDay0}).count, 0);

    // The trend of a derived channel through the archive's one query: each
    // record where the span is narrow (the first with its step from the
    // record before, outside the span), bands of the summaries where it is
    // wide.
    archive::TrendRequest narrow{kStep, (kDay0 + 3605) * 1000, (kDay0 + 3700) * 1000, 1000, &cache};
    archive::TrendAnswer answer;
    ASSERT_TRUE(archive->Trend(narrow, answer).ok());
    ASSERT_TRUE(answer.eachRecord);
    std::vector<archive::TrendRecord> wanted;
    for (const Expected& r : records) {
        if (r.seconds >= kDay0 + 3605 && r.seconds <= kDay0 + 3700 && std::isfinite(r.values[1]))
            wanted.push_back({r.seconds * 1000, r.id, r.values[1]});
    }
    ASSERT_EQ(answer.records.size(), wanted.size());
    for (std::size_t i = 0; i < wanted.size(); ++i) {
        EXPECT_EQ(answer.records[i].frameId, wanted[i].frameId);
        EXPECT_DOUBLE_EQ(answer.records[i].value, wanted[i].value);
    }
    // Eight days in 40 columns: bands of the summaries of days.
    archive::TrendRequest wide{kRoot, (kDay0 - 86400) * 1000, (kDay0 + 7 * 86400) * 1000 - 1, 40, &cache};
    ASSERT_TRUE(archive->Trend(wide, answer).ok());
    ASSERT_FALSE(answer.eachRecord);
    std::int64_t count = 0, expectedCount = 0;
    double low = INFINITY, high = -INFINITY, expectedLow = INFINITY, expectedHigh = -INFINITY;
    for (const archive::TrendBand& band : answer.bands) {
        count += band.count;
        low = std::min(low, band.min);
        high = std::max(high, band.max);
    }
    for (const auto& [key, summary] : expected) {
        if (std::get<0>(key) != archive::kDayLevel || std::get<1>(key) != kRoot)
            continue;
        expectedCount += summary.count;
        expectedLow = std::min(expectedLow, summary.min);
        expectedHigh = std::max(expectedHigh, summary.max);
    }
    EXPECT_EQ(count, expectedCount);
    EXPECT_DOUBLE_EQ(low, expectedLow);
    EXPECT_DOUBLE_EQ(high, expectedHigh);
}

TEST(DerivedSummaries, FramesThatComeMoveAndGoMakeTheirHoursAgain)
{
    TempDir dir;
    auto archive = TwoPasses(dir);
    DerivedSummaries cache(Derived(), kGapMinutes);
    ASSERT_TRUE(cache.Open(dir.File("derived.sqlite"), "the archive").ok());
    MakeAll(cache, *archive);
    int fresh = 0;
    const auto check = [&](const std::string& what) {
        cache.ArchiveChanged();
        MakeAll(cache, *archive);
        ExpectSame(CacheSummaries(cache), ExpectedSummaries(ExpectedValues(*archive)), what);
        // As a cache made from nothing.
        DerivedSummaries anew(Derived(), kGapMinutes);
        ASSERT_TRUE(anew.Open(dir.File("fresh-" + std::to_string(++fresh) + ".sqlite"), "the archive").ok());
        MakeAll(anew, *archive);
        ExpectSame(CacheSummaries(cache), CacheSummaries(anew), what + ", as made anew");
    };
    // A record at the end of 00:59: the first record of 01:00 has another
    // record before it.
    AddFrame(*archive, FrameOf(99999), kDay0 + 3595, "LATE1");
    check("a record before an hour's first");
    // Heard earlier by another station, a record moves before its
    // neighbour within its hour: only the order changes.
    AddFrame(*archive, FrameOf(3100), kDay0 + 3085, "EARLY1");
    check("a record moved within its hour");
    // Records of a new pass after the day's last.
    for (int i = 0; i < 30; ++i)
        AddFrame(*archive, FrameOf(200000 + i), kDay0 + 2 * 86400 + 7000 + i * 10);
    check("a new pass");
    std::int64_t removed = 0;
    ASSERT_TRUE(archive->RemoveSource("LATE1", removed).ok());
    ASSERT_EQ(removed, 1);
    ASSERT_TRUE(archive->RemoveSource("EARLY1", removed).ok());
    check("records gone and moved back");
}

TEST(DerivedSummaries, ACacheOfAnotherArchiveStartsOver)
{
    TempDir dir;
    auto archive = TwoPasses(dir);
    {
        DerivedSummaries cache(Derived(), kGapMinutes);
        ASSERT_TRUE(cache.Open(dir.File("derived.sqlite"), "the archive").ok());
        MakeAll(cache, *archive);
        EXPECT_FALSE(CacheSummaries(cache).empty());
    }
    DerivedSummaries again(Derived(), kGapMinutes);
    ASSERT_TRUE(again.Open(dir.File("derived.sqlite"), "the archive").ok());
    EXPECT_FALSE(CacheSummaries(again).empty()); // kept for the same archive
    DerivedSummaries other(Derived(), kGapMinutes);
    ASSERT_TRUE(other.Open(dir.File("derived.sqlite"), "another archive made at its path").ok());
    EXPECT_TRUE(CacheSummaries(other).empty());
}

TEST(DerivedSummaries, TheCacheFollowsWhatTheValuesDependOn)
{
    const std::string base = DerivedContentText(Derived(), kGapMinutes);
    // What does not change a value keeps the cache; what does makes another.
    const struct {
        const char* text;
        double gap;
        bool same;
    } cases[] = {
        {"# a comment\nconst MID 3.5\nd1 \"Volts Twice\" V c1 * 2\nd2 \"Volts Step\" V c1 - p1\n"
         "d3 \"Root\" - sqrt(c1 - MID)   # why\n",
         kGapMinutes, true},
        {"const MID 3.5\nd3 \"Root\" - sqrt(c1 - MID)\nd2 \"Step\" mV c1 - p1 format=0.000\n"
         "d1 \"Twice\" V c1 * 2\n",
         kGapMinutes, true},
        {kDerivedText, 7.5, false},
        {"const MID 3.25\nd1 \"Volts Twice\" V c1 * 2\nd2 \"Volts Step\" V c1 - p1\nd3 \"Root\" - sqrt(c1 - MID)\n",
         kGapMinutes, false},
        {"const MID 3.5\nd1 \"Volts Twice\" V c1 * 3\nd2 \"Volts Step\" V c1 - p1\nd3 \"Root\" - sqrt(c1 - MID)\n",
         kGapMinutes, false},
        {"const MID 3.5\nd1 \"Volts Twice\" V c1 * 2\nd2 \"Volts Step\" V c1 - p1\n", kGapMinutes, false},
    };
    for (const auto& c : cases) {
        const DerivedFile file = ParseDerived(c.text);
        ASSERT_TRUE(file.problems.empty()) << c.text;
        EXPECT_EQ(DerivedContentText(file, c.gap) == base, c.same) << c.text << " gap " << c.gap;
    }
}

} // namespace
} // namespace ardune
