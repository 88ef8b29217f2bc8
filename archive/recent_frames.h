// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

namespace ardune::archive {

// The frames an archive connection met last, with their ids and first times,
// so that the copies other stations heard of the same frames are found
// without a database search. Bytes are compared, never only hashes. Bounded:
// the oldest entry makes room for a new one.
class RecentFrames {
public:
    struct Entry {
        std::uint64_t hash = 0;
        std::int64_t id = 0;
        std::optional<std::int64_t> firstUtcMs;
        std::vector<std::uint8_t> bytes;
    };

    explicit RecentFrames(std::size_t capacity) : ring_(capacity) {}

    // The entry of `frame` (with hash `hash`), or nullptr.
    Entry* Find(std::uint64_t hash, std::span<const std::uint8_t> frame);
    // Remembers a frame, forgetting the oldest one when full; returns its
    // entry (nullptr when the capacity is 0).
    Entry* Put(std::uint64_t hash, std::int64_t id, std::optional<std::int64_t> firstUtcMs,
               std::span<const std::uint8_t> frame);
    // Forgets everything (another writer may have changed the archive).
    void Clear();

private:
    std::vector<Entry> ring_;
    std::size_t next_ = 0;
    std::unordered_map<std::uint64_t, std::size_t> slots_;
};

} // namespace ardune::archive
