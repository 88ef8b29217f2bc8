// SPDX-License-Identifier: MIT
#include "core/disk_budget.h"

#include <gtest/gtest.h>

namespace {

using ardune::DiskBudget;
using ardune::DiskSpace;

constexpr std::uint64_t kTotal = 10'000'000; // margin 200,000, resume above 300,000

// A disk whose free space the test sets, counting how often it is read.
struct FakeDisk {
    std::uint64_t free = 1'000'000;
    int reads = 0;
    ardune::FreeSpaceProbe probe()
    {
        return [this](const std::string&) {
            ++reads;
            return std::optional<DiskSpace>(DiskSpace{free, kTotal});
        };
    }
};

// The budget is what lies above the margin at the last reading; the writer
// pays for its own writes, so a flood between readings cannot cross it.
TEST(DiskBudget, AFloodStopsAtTheMargin)
{
    FakeDisk disk;
    DiskBudget budget(disk.probe());
    budget.SetFolder("/d");
    std::uint64_t written = 0;
    while (budget.Spend(1000)) {
        written += 1000;
        disk.free -= 1000; // the writes themselves take the space
    }
    EXPECT_EQ(written, 800'000u);
    EXPECT_GE(disk.free, ardune::StopWritingBelow(kTotal));
    EXPECT_TRUE(budget.full());
    EXPECT_EQ(budget.FullText(), "disk nearly full (0 MB free)");
    EXPECT_LE(disk.reads, 3); // read once, and again only when spent
    EXPECT_FALSE(budget.Spend(1)) << "stays stopped until the space is back";
}

// A file system gives space in whole blocks: the flood still stops above the
// margin, though the file's last block was opened for a few of its bytes.
TEST(DiskBudget, AFloodStopsAtTheMarginInWholeBlocks)
{
    constexpr std::uint64_t kBlock = 4096;
    std::uint64_t free = 1'000'000 - 1'000'000 % kBlock;
    DiskBudget budget([&free](const std::string&) {
        return std::optional<DiskSpace>(DiskSpace{free, kTotal, kBlock});
    });
    budget.SetFolder("/d");
    std::uint64_t written = 0;
    for (std::uint64_t frame = 1; budget.Spend(frame % 3000); ++frame) {
        const std::uint64_t blocksBefore = (written + kBlock - 1) / kBlock;
        written += frame % 3000;
        free -= ((written + kBlock - 1) / kBlock - blocksBefore) * kBlock; // the blocks the file grew by
    }
    EXPECT_GE(free, ardune::StopWritingBelow(kTotal));
    EXPECT_LT(free, ardune::StopWritingBelow(kTotal) + 3000 + 2 * kBlock) << "and not far above it";
}

// Another writer filling the disk is seen at the next reading; writing
// starts again only above the resume mark.
TEST(DiskBudget, ResumesAboveTheResumeMark)
{
    FakeDisk disk;
    DiskBudget budget(disk.probe());
    budget.SetFolder("/d");
    ASSERT_TRUE(budget.Spend(10));
    disk.free = 150'000;
    EXPECT_FALSE(budget.Refresh());
    EXPECT_TRUE(budget.full());
    const struct {
        std::uint64_t free;
        bool back;
    } steps[] = {{250'000, false}, {300'000, false}, {300'001, true}};
    for (const auto& step : steps) {
        disk.free = step.free;
        EXPECT_EQ(budget.SpaceBack(), step.back) << step.free;
    }
    EXPECT_TRUE(budget.Spend(100'001));
    disk.free -= 100'001;
    EXPECT_FALSE(budget.Spend(1)) << "only 100,001 bytes lay above the margin";
}

TEST(DiskBudget, UnknownSpaceIsNoLimit)
{
    DiskBudget budget([](const std::string&) { return std::optional<DiskSpace>(); });
    budget.SetFolder("/nowhere");
    EXPECT_TRUE(budget.Spend(1'000'000'000'000));
    EXPECT_TRUE(budget.Refresh());
}

// The free-space marks: 2 % or 500 MB to stop, whichever is smaller; that
// plus 1 % or 100 MB to start again.
TEST(DiskBudget, Marks)
{
    const struct {
        std::uint64_t total, stop, resume;
    } cases[] = {
        {10'000'000, 200'000, 300'000},
        {1'000'000'000'000, 500'000'000, 600'000'000},
        {20'000'000'000, 400'000'000, 500'000'000},
        {5'000'000'000, 100'000'000, 150'000'000},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ardune::StopWritingBelow(c.total), c.stop) << c.total;
        EXPECT_EQ(ardune::ResumeWritingAbove(c.total), c.resume) << c.total;
    }
}

} // namespace
