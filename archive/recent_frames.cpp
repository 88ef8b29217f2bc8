// SPDX-License-Identifier: MIT
#include "archive/recent_frames.h"

#include <algorithm>
#include <bit>

namespace ardune::archive {

// Rounds up to a power of two so that a hash's low bits choose the slot: 100 slots become 128
// (mask 127), and 0 becomes 1.
RecentFrames::RecentFrames(std::size_t slots) : slots_(std::bit_ceil(std::max<std::size_t>(slots, 1)))
{
    mask_ = slots_.size() - 1;
}

RecentFrames::Entry* RecentFrames::Find(std::uint64_t hash, std::span<const std::uint8_t> frame)
{
    Entry& entry = slots_[hash & mask_];
    // An id of 0 marks an empty slot; a matching hash is only a hint, so the bytes must match too.
    return entry.id != 0 && entry.hash == hash && std::ranges::equal(entry.bytes, frame) ? &entry : nullptr;
}

RecentFrames::Entry* RecentFrames::Put(std::uint64_t hash, std::int64_t id, std::optional<std::int64_t> firstUtcMs,
                                       std::span<const std::uint8_t> frame)
{
    // Whatever frame held this slot is replaced, so an entry pointer returned earlier for it now
    // sees the new frame.
    Entry& entry = slots_[hash & mask_];
    entry.hash = hash;
    entry.id = id;
    entry.firstUtcMs = firstUtcMs;
    entry.bytes.assign(frame.begin(), frame.end());
    return &entry;
}

void RecentFrames::Clear()
{
    // Only ids are reset; Find then treats every slot as empty.
    for (Entry& entry : slots_)
        entry.id = 0;
}

} // namespace ardune::archive
