// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace ardune {

struct DiskSpace {
    std::uint64_t freeBytes = 0;
    std::uint64_t totalBytes = 0;
    // The unit the file system gives space in: a write may take one more
    // than its bytes (the block it opens at the end of its file).
    std::uint64_t blockBytes = 0;
};
// The space of the file system that holds `folder`; nothing when unknown.
using FreeSpaceProbe = std::function<std::optional<DiskSpace>(const std::string& folder)>;
// FreeSpaceProbe through statvfs (the space an unprivileged writer may use).
std::optional<DiskSpace> StatvfsFreeSpace(const std::string& folder);

// The margin every writer leaves free: 2 % of the file system or 500 MB,
// whichever is smaller.
std::uint64_t StopWritingBelow(std::uint64_t totalBytes);
// Writing starts again above the margin plus 1 % or 100 MB, whichever is
// smaller.
std::uint64_t ResumeWritingAbove(std::uint64_t totalBytes);

// What a writer may still put into one folder's file system before the
// margin, counted down as it writes. The free space is read again whenever
// the budget is spent (and whenever Refresh asks), so however fast the
// writes come, they never cross the margin between two readings.
class DiskBudget {
public:
    explicit DiskBudget(FreeSpaceProbe probe = StatvfsFreeSpace) : probe_(std::move(probe)) {}

    // The folder written to; its space is read at the next Spend.
    void SetFolder(std::string folder);
    const std::string& folder() const { return folder_; }

    // Before writing `bytes` to the end of one file: true when they fit
    // above the margin with the block they may open, and then they are
    // taken from the budget. False when they would cross it
    // (nothing taken); full() holds from then until SpaceBack.
    bool Spend(std::uint64_t bytes);
    // Reads the free space again (a regular look, or another writer's
    // share of the same disk); false, and full() from then, when it is
    // below the margin.
    bool Refresh();
    // After a refusal: reads again and tells whether the space is above the
    // resume mark; if so the budget is open again.
    bool SpaceBack();

    bool full() const { return full_; }
    // The free bytes of the last reading (for "N MB free").
    std::uint64_t freeBytes() const { return space_ ? space_->freeBytes : 0; }
    // "disk nearly full (N MB free)".
    std::string FullText() const;

private:
    void Read();

    FreeSpaceProbe probe_;
    std::string folder_;
    std::optional<DiskSpace> space_; // nothing: unknown, no limit
    std::uint64_t budget_ = 0;
    bool read_ = false;
    bool full_ = false;
};

} // namespace ardune
