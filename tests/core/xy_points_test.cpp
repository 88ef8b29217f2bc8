// SPDX-License-Identifier: MIT
// The Qt-free model of the X-Y plot and the pass overlay: points from
// records, their passes and colours, the thinning to cells, the overlay's
// seconds since each pass's first readable time.
#include "core/pass_overlay.h"
#include "core/xy_points.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace {

using ardune::TelemetryRecord;

// Drives the X-Y point and overlay builders with records from XyRecord, whose values sit in slots
// 3 and 7, and checks the free functions for pass colours, thinning and pass choice. The builders
// take records one at a time with 1-based record numbers and split passes wherever receive times
// jump by more than their gap argument. kNoXyValue, a quiet NaN, marks a value as missing.
constexpr double kNoXyValue = std::numeric_limits<double>::quiet_NaN();

// A record received at `rxTime` with `a` in slot 3 and `b` in slot 7.
TelemetryRecord XyRecord(const std::string& rxTime, double a, double b = 0)
{
    TelemetryRecord record;
    record.RxTime = rxTime;
    record.Value[3] = a;
    record.Value[7] = b;
    return record;
}

TEST(XyPoints, OnePointPerRecordWithBothValuesInItsPass)
{
    // Times step by 10 seconds within pass 0, then jump by 60 and then by 30 minutes, each beyond
    // the gap limit, giving three passes.
    const std::vector<TelemetryRecord> records = {
        XyRecord("2026-03-01 14:00:00", 1, 10),
        XyRecord("2026-03-01 14:00:10", kNoXyValue, 11), // no X: no point, still in pass 0
        XyRecord("2026-03-01 14:00:20", 2, std::numeric_limits<double>::infinity()),
        XyRecord("not a time", 3, 13),           // stays in the pass before, without seconds
        XyRecord("2026-03-01 15:00:00", -4, 14), // 60 minutes later: pass 1
        XyRecord("2026-03-01 15:30:00", 5, 15),  // 30 minutes later: pass 2
    };
    // Arguments are the X slot, the Y slot and the gap limit between records of one pass.
    ardune::XyPointBuilder builder(3, 7, 20);
    for (std::size_t i = 0; i < records.size(); ++i)
        builder.Add(records[i], static_cast<int>(i) + 1);
    // Records 2 (NaN X) and 3 (infinite Y) yield no point, leaving 4 of 6, yet recordCount still
    // counts all six.
    ASSERT_EQ(builder.points().size(), 4u);
    EXPECT_EQ(builder.passCount(), 3);
    EXPECT_EQ(builder.recordCount(), 6);
    struct Want {
        double x, y;
        int record, pass;
        bool timed;
    };
    // Untimed record 4 joins pass 0: without a readable time it cannot open a new pass.
    const Want want[] = {{1, 10, 1, 0, true}, {3, 13, 4, 0, false}, {-4, 14, 5, 1, true}, {5, 15, 6, 2, true}};
    for (std::size_t i = 0; i < 4; ++i) {
        const ardune::XyPoint& p = builder.points()[i];
        EXPECT_EQ(p.x, want[i].x) << i;
        EXPECT_EQ(p.y, want[i].y) << i;
        EXPECT_EQ(p.record, want[i].record) << i;
        EXPECT_EQ(p.pass, want[i].pass) << i;
        EXPECT_EQ(std::isfinite(p.seconds), want[i].timed) << i;
    }
    // Seconds are the receive time read as UTC and counted from the Unix epoch, 1772373600 for the
    // first record.
    EXPECT_EQ(builder.points()[0].seconds, 1772373600.0);
    // Reset drops points and passes, so the next record starts again at pass 0.
    builder.Reset();
    builder.Add(records[4], 1);
    EXPECT_EQ(builder.passCount(), 1);
    EXPECT_EQ(builder.points().at(0).pass, 0);
}

TEST(XyPoints, TheNewestTenPassesHaveColoursTheRestAreGrey)
{
    struct Case {
        int pass, passCount, rank;
    };
    // Rank counts back from the newest pass as passCount - 1 - pass: pass 2 of 12 is 9, while pass
    // 1 of 12 would be 10 and so gets -1.
    const Case cases[] = {{0, 1, 0}, {4, 5, 0}, {0, 5, 4}, {11, 12, 0}, {2, 12, 9}, {1, 12, -1}, {0, 12, -1}};
    for (const Case& c : cases)
        EXPECT_EQ(ardune::PassColourRank(c.pass, c.passCount), c.rank) << c.pass << " of " << c.passCount;
    // Only the passes beyond the ten coloured ones are mentioned: 11 leaves 1 (singular) and 25
    // leaves 15.
    EXPECT_EQ(ardune::EarlierPassesText(10), "");
    EXPECT_EQ(ardune::EarlierPassesText(11), "1 earlier pass");
    EXPECT_EQ(ardune::EarlierPassesText(25), "15 earlier passes");
}

TEST(XyPoints, ThinningKeepsOnePointPerOccupiedCellAndEveryOutlier)
{
    std::vector<ardune::XyPoint> points;
    // A dense cloud in cell (0, 0) of a 10 x 10 grid over [0, 10]^2 ...
    for (int i = 0; i < 1000; ++i)
        points.push_back({0.1 + i * 0.0005, 0.2, kNoXyValue, i + 1, 0});
    // ... a lone point far out in the last cell, one on the upper edge, one
    // outside the grid, and a later point in the cloud's cell.
    points.push_back({9.99, 9.99, kNoXyValue, 1001, 0});
    // x = 10 lies on the grid's upper edge and counts in the last cell.
    points.push_back({10, 5, kNoXyValue, 1002, 0});
    // x = 11 lies outside the grid and is not kept.
    points.push_back({11, 5, kNoXyValue, 1003, 0});
    // A later point in cell (0, 0) replaces all 1000 cloud points as that cell's kept point.
    points.push_back({0.5, 0.5, kNoXyValue, 1004, 1});
    // The grid reads xmin, xmax, ymin, ymax, columns, rows; the result is ascending indices into
    // points: 1000 (the lone far point), 1001 (the edge point) and 1003, the last point seen in
    // cell (0, 0).
    const std::vector<std::size_t> kept = ardune::ThinToCells(points, {0, 10, 0, 10, 10, 10});
    EXPECT_EQ(kept, (std::vector<std::size_t>{1000, 1001, 1003}));           // the newest of the cloud's cell
    EXPECT_TRUE(ardune::ThinToCells(points, {0, 0, 0, 10, 10, 10}).empty()); // no width: nothing
    // A grid as fine as the points keeps them all.
    std::vector<ardune::XyPoint> line;
    for (int i = 0; i < 50; ++i)
        line.push_back({i + 0.5, 0.5, kNoXyValue, i + 1, 0});
    // Each of the 50 points sits at the centre of its own cell in a 50 by 1 grid over [0, 50] x
    // [0, 1].
    EXPECT_EQ(ardune::ThinToCells(line, {0, 50, 0, 1, 50, 1}).size(), 50u);
}

// One overlay scenario: the records fed, then for each pass the expected seconds and record
// numbers, aligned by index.
struct OverlayCase {
    const char* what;
    std::vector<TelemetryRecord> fed;
    // Per pass: its points' seconds since its first readable time, and their records.
    std::vector<std::vector<double>> seconds;
    std::vector<std::vector<int>> numbers;
};

TEST(PassOverlay, SecondsSinceEachPassFirstReadableTime)
{
    // An impossible calendar day counts as unreadable, like an empty or garbage string. A pass's
    // clock starts at its first readable time even when that record has no value. A time before
    // the pass's start gives negative seconds, -10 here, without opening a new pass.
    const std::vector<OverlayCase> cases = {
        {"two passes",
         {XyRecord("2026-03-01 14:00:05", 1), XyRecord("2026-03-01 14:00:15", 2), XyRecord("2026-03-01 14:01:05", 3),
          XyRecord("2026-03-01 16:00:00", 4), XyRecord("2026-03-01 16:00:30", 5)},
         {{0, 10, 60}, {0, 30}},
         {{1, 2, 3}, {4, 5}}},
        {"a record without a readable time is left out, its pass kept",
         {XyRecord("2026-03-01 14:00:05", 1), XyRecord("", 2), XyRecord("2026-03-01 14:00:25", 3),
          XyRecord("2026-02-30 14:00:30", 4)},
         {{0, 20}},
         {{1, 3}}},
        {"a pass that starts without a readable time counts from its first readable one",
         {XyRecord("garbage", 1), XyRecord("2026-03-01 14:00:05", 2), XyRecord("2026-03-01 14:00:07", 3)},
         {{0, 2}},
         {{2, 3}}},
        {"a first readable time without a value still starts the clock",
         {XyRecord("2026-03-01 14:00:00", kNoXyValue), XyRecord("2026-03-01 14:00:09", 2),
          XyRecord("2026-03-02 09:00:00", kNoXyValue), XyRecord("2026-03-02 09:00:00", 7)},
         {{9}, {0}},
         {{2}, {4}}},
        {"a pass going back in time over midnight",
         {XyRecord("2026-03-01 23:59:50", 1), XyRecord("2026-03-02 00:00:10", 2), XyRecord("2026-03-01 23:59:40", 3)},
         {{0, 20, -10}},
         {{1, 2, 3}}},
    };
    for (const OverlayCase& c : cases) {
        // The overlay reads slot 3 only, with the same gap limit of 20 as the point builder.
        ardune::PassOverlayBuilder builder(3, 20);
        for (std::size_t i = 0; i < c.fed.size(); ++i)
            builder.Add(c.fed[i], static_cast<int>(i) + 1);
        // Curve count and order must match the passes, and each curve carries its own pass index.
        ASSERT_EQ(builder.curves().size(), c.seconds.size()) << c.what;
        for (std::size_t pass = 0; pass < c.seconds.size(); ++pass) {
            EXPECT_EQ(builder.curves()[pass].pass, static_cast<int>(pass)) << c.what;
            EXPECT_EQ(builder.curves()[pass].seconds, c.seconds[pass]) << c.what << ", pass " << pass;
            EXPECT_EQ(builder.curves()[pass].records, c.numbers[pass]) << c.what << ", pass " << pass;
        }
    }
}

TEST(PassOverlay, ChosenPassesTheLastOnesOrAList)
{
    using List = std::optional<std::vector<int>>;
    struct Case {
        int passCount, last;
        List list;
        std::vector<int> chosen;
    };
    // Without a list, the last `last` passes are chosen, clamped to those that exist. A list holds
    // 1-based pass numbers that are turned 0-based, deduplicated and sorted, with out-of-range
    // ones dropped: 5, 1, 1, 9, 0 over 5 passes gives 0 and 4.
    const Case cases[] = {
        {25, 10, std::nullopt, {15, 16, 17, 18, 19, 20, 21, 22, 23, 24}},
        {3, 10, std::nullopt, {0, 1, 2}},
        {3, 0, std::nullopt, {}},
        {5, 10, List(std::vector<int>{5, 1, 1, 9, 0}), {0, 4}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ardune::ChosenPasses(c.passCount, c.last, c.list), c.chosen) << c.passCount << "/" << c.last;

    struct Text {
        const char* text;
        List list;
    };
    // Items split on commas or blanks, with empty items skipped, and a-b ranges expand
    // inclusively. Empty text, zero, negatives, reversed or open ranges, other separators, letters
    // and an oversized range all give no list at all, never a partial one.
    const Text texts[] = {
        {"3", List(std::vector<int>{3})},
        {"1, 3-5 9", List(std::vector<int>{1, 3, 4, 5, 9})},
        {" 2,,4 ", List(std::vector<int>{2, 4})},
        {"", std::nullopt},
        {"0", std::nullopt},
        {"-3", std::nullopt},
        {"5-3", std::nullopt},
        {"1;2", std::nullopt},
        {"2-", std::nullopt},
        {"1-999999", std::nullopt},
        {"x", std::nullopt},
    };
    for (const Text& t : texts)
        EXPECT_EQ(ardune::ParsePassList(t.text), t.list) << '"' << t.text << '"';
}

} // namespace
