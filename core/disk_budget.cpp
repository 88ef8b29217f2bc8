// SPDX-License-Identifier: MIT
#include "core/disk_budget.h"

#include <algorithm>
#include <sys/statvfs.h>

namespace ardune {
namespace {

constexpr std::uint64_t kMegabyte = 1000 * 1000;

} // namespace

// Free bytes are f_bavail and total bytes are f_blocks, each multiplied by the fragment size
// f_frsize, which is also the block unit. A failing statvfs gives nothing.
std::optional<DiskSpace> StatvfsFreeSpace(const std::string& folder)
{
    struct statvfs fs {};
    if (::statvfs(folder.c_str(), &fs) != 0)
        return std::nullopt;
    return DiskSpace{std::uint64_t(fs.f_bavail) * fs.f_frsize, std::uint64_t(fs.f_blocks) * fs.f_frsize,
                     std::uint64_t(fs.f_frsize)};
}

std::uint64_t StopWritingBelow(std::uint64_t totalBytes)
{
    // For 10 GB total, 10 GB / 50 = 200 MB, which is below 500 MB, so the margin is 200 MB. From
    // 25 GB up, the margin is 500 MB.
    return std::min(totalBytes / 50, 500 * kMegabyte);
}

std::uint64_t ResumeWritingAbove(std::uint64_t totalBytes)
{
    // For 10 GB total, this is 200 MB + 100 MB = 300 MB. The gap above the stop mark keeps a
    // refused writer from starting again at once.
    return StopWritingBelow(totalBytes) + std::min(totalBytes / 100, 100 * kMegabyte);
}

void DiskBudget::SetFolder(std::string folder)
{
    folder_ = std::move(folder);
    read_ = false;
    full_ = false;
}

void DiskBudget::Read()
{
    space_ = probe_ ? probe_(folder_) : std::nullopt;
    read_ = true;
    if (!space_) {
        budget_ = 0;
        return;
    }
    const std::uint64_t margin = StopWritingBelow(space_->totalBytes);
    budget_ = space_->freeBytes > margin ? space_->freeBytes - margin : 0;
}

bool DiskBudget::Spend(std::uint64_t bytes)
{
    if (full_)
        return false;
    // Blocks are given whole: the bytes written so far may have filled the
    // last one, so these may take a new one beyond their count.
    const std::uint64_t room = bytes + (space_ ? space_->blockBytes : 0);
    // The space is read only on first use, or when the remaining budget cannot cover this write
    // plus a block, so a run of small writes mostly just counts down.
    if (!read_ || room > budget_)
        Read();
    if (!space_)
        return true; // the space is unknown: nothing to guard
    if (bytes + space_->blockBytes > budget_) {
        full_ = true;
        return false;
    }
    // Only the bytes are taken; the block served only as a reserve for the check.
    budget_ -= bytes;
    return true;
}

bool DiskBudget::Refresh()
{
    if (full_)
        return false;
    Read();
    // Unlike Spend, this marks full only when the free space itself is below the margin, not when
    // the counted budget runs low.
    if (space_ && space_->freeBytes < StopWritingBelow(space_->totalBytes))
        full_ = true;
    return !full_;
}

bool DiskBudget::SpaceBack()
{
    Read();
    if (space_ && space_->freeBytes <= ResumeWritingAbove(space_->totalBytes))
        return false;
    full_ = false;
    return true;
}

std::string DiskBudget::FullText() const
{
    return "disk nearly full (" + std::to_string(freeBytes() / kMegabyte) + " MB free)";
}

} // namespace ardune
