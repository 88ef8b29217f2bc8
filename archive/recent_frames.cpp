// SPDX-License-Identifier: MIT
#include "archive/recent_frames.h"

#include <algorithm>

namespace ardune::archive {

RecentFrames::Entry* RecentFrames::Find(std::uint64_t hash, std::span<const std::uint8_t> frame)
{
    const auto it = slots_.find(hash);
    if (it == slots_.end())
        return nullptr;
    Entry& entry = ring_[it->second];
    return std::ranges::equal(entry.bytes, frame) ? &entry : nullptr;
}

RecentFrames::Entry* RecentFrames::Put(std::uint64_t hash, std::int64_t id, std::optional<std::int64_t> firstUtcMs,
                                       std::span<const std::uint8_t> frame)
{
    if (ring_.empty())
        return nullptr;
    Entry& entry = ring_[next_];
    if (entry.id != 0) {
        const auto old = slots_.find(entry.hash);
        if (old != slots_.end() && old->second == next_)
            slots_.erase(old);
    }
    entry.hash = hash;
    entry.id = id;
    entry.firstUtcMs = firstUtcMs;
    entry.bytes.assign(frame.begin(), frame.end());
    slots_[hash] = next_;
    next_ = (next_ + 1) % ring_.size();
    return &entry;
}

void RecentFrames::Clear()
{
    for (Entry& entry : ring_)
        entry.id = 0;
    slots_.clear();
    next_ = 0;
}

} // namespace ardune::archive
