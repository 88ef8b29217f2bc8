// SPDX-License-Identifier: MIT
#pragma once

#include "core/line_spool.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace ardune {

// The distinct frames of a load, to find the copies of a frame heard before.
// Every frame has the same length. A flat open-addressing table holds, for
// each distinct frame, 32 bits of its hash and its number (0, 1, 2, ... in
// the order added): 8 bytes a slot, filled to at most 70 %, so at most 23
// bytes a frame and 35 while the table grows. The frames' bytes go to an
// unnamed spool file (kept in memory up to LineSpool::kBufferSize), and a
// hash only names candidates: the bytes read back decide.
class FrameIndex {
public:
    explicit FrameIndex(std::size_t frameLength) : frameLength_(frameLength) {}

    // The hash of `frame` (frameLength bytes) that Find and Add take.
    static std::uint64_t Hash(std::span<const std::uint8_t> frame);

    // The number of the frame added earlier with the same bytes, if any.
    // `hash` is Hash(frame).
    std::optional<std::uint32_t> Find(std::uint64_t hash, std::span<const std::uint8_t> frame);
    // Adds `frame`, which Find did not find, as frame number size(). False
    // (and the frame not added) when the spool cannot take its bytes.
    bool Add(std::uint64_t hash, std::span<const std::uint8_t> frame);

    // Frames added since the last Clear.
    std::uint32_t size() const { return count_; }
    // Forgets every frame; the spool file is given back.
    void Clear();
    // Bytes the table holds now (the spool's buffers aside).
    std::size_t TableBytes() const { return slots_.capacity() * sizeof(Slot); }
    // Why the spool failed; empty while it has not.
    std::string error() const { return spool_ ? spool_->error() : std::string(); }

private:
    struct Slot {
        std::uint32_t tag = 0;   // the hash's upper 32 bits
        std::uint32_t frame = 0; // frame number + 1; 0: empty
    };
    void Grow();
    void Place(std::uint64_t hash, std::uint32_t frame);
    // The home slot comes from the tag alone, so the table grows without
    // reading a frame again.
    std::size_t Home(std::uint64_t hash) const { return static_cast<std::size_t>(hash >> 32) & (slots_.size() - 1); }

    std::size_t frameLength_;
    std::vector<Slot> slots_; // a power of two, or empty
    std::uint32_t count_ = 0;
    std::optional<LineSpool> spool_;
};

} // namespace ardune
