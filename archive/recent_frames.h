// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace ardune::archive {

// The frames an archive connection met last, with their ids and first times,
// so that the copies other stations heard of the same frames are found
// without a database search. Bytes are compared, never only hashes. A fixed
// number of slots, chosen by the hash: a new frame takes the place of the one
// in its slot.
class RecentFrames {
public:
    struct Entry {
        std::uint64_t hash = 0;
        std::int64_t id = 0; // 0: empty
        std::optional<std::int64_t> firstUtcMs;
        std::vector<std::uint8_t> bytes;
    };

    // `slots` is rounded up to a power of two.
    explicit RecentFrames(std::size_t slots);

    // The entry of `frame` (with hash `hash`), or nullptr.
    Entry* Find(std::uint64_t hash, std::span<const std::uint8_t> frame);
    // Remembers a frame in its slot; returns its entry.
    Entry* Put(std::uint64_t hash, std::int64_t id, std::optional<std::int64_t> firstUtcMs,
               std::span<const std::uint8_t> frame);
    // Forgets everything (another writer may have changed the archive).
    void Clear();

private:
    std::vector<Entry> slots_;
    std::uint64_t mask_ = 0;
};

} // namespace ardune::archive
