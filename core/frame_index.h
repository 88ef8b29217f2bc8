// SPDX-License-Identifier: MIT
#pragma once

#include "core/line_spool.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace ardune {

// The distinct frames of a load, to find the copies of a frame heard before.
// Every frame has the same length. Flat open-addressing tables hold, for each
// distinct frame, 32 bits of its hash and its number (0, 1, 2, ... in the
// order added): 8 bytes a slot. The frames are spread over 64 such tables by
// their hash, each filled to at most 80 % and grown by a quarter at a time,
// one table at a time: from 10 to 12.5 bytes a frame, and never much more
// while a table grows. The frames' bytes go to an unnamed spool file (kept
// in memory up to LineSpool::kBufferSize), and a hash only names candidates:
// the bytes read back decide.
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
    // Bytes the tables hold now (the spool's buffers aside).
    std::size_t TableBytes() const;
    // Why the spool failed; empty while it has not.
    std::string error() const { return spool_ ? spool_->error() : std::string(); }

private:
    struct Slot {
        std::uint32_t tag = 0;   // the hash's upper 32 bits
        std::uint32_t frame = 0; // frame number + 1; 0: empty
    };
    // Zeroed slots in pages of their own, given back to the system when
    // freed: a grown table's old slots leave no hole in the heap.
    class Slots {
    public:
        Slots() = default;
        explicit Slots(std::size_t count);
        ~Slots();
        Slots(Slots&& other) noexcept : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0))
        {}
        Slots& operator=(Slots&& other) noexcept;
        std::size_t size() const { return size_; }
        bool empty() const { return size_ == 0; }
        Slot& operator[](std::size_t i) { return data_[i]; }
        const Slot& operator[](std::size_t i) const { return data_[i]; }
        const Slot* begin() const { return data_; }
        const Slot* end() const { return data_ + size_; }

    private:
        Slot* data_ = nullptr;
        std::size_t size_ = 0;
    };
    // The table of a tag: its upper kTableBits bits.
    static constexpr int kTableBits = 6;
    struct Table {
        Slots places; // any size, or none
        std::size_t filled = 0;
    };
    static Table& TableOf(std::vector<Table>& tables, std::uint32_t tag) { return tables[tag >> (32 - kTableBits)]; }
    // The home slot comes from the tag alone (its bits below the table's,
    // scaled to the table's size), so a table grows without reading a frame
    // again.
    static std::size_t Home(std::uint32_t tag, std::size_t size)
    {
        constexpr int kRest = 32 - kTableBits;
        return static_cast<std::size_t>((std::uint64_t{tag & ((1u << kRest) - 1)} * size) >> kRest);
    }
    static void Place(Table& table, std::uint32_t tag, std::uint32_t frame);
    static void Grow(Table& table);

    std::size_t frameLength_;
    std::vector<Table> tables_; // 2^kTableBits, or empty
    std::uint32_t count_ = 0;
    std::optional<LineSpool> spool_;
};

} // namespace ardune
