// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <cstddef>

namespace ardune {

// Slots 0..Size of the record store, indexed like an array, with a cheap way
// to drop the oldest record: the slots form a ring, so moving every record
// down by one slot is a change of the ring's start, never a copy of records.
// Slot 0 is a slot of its own outside the ring.
template <typename Record, std::size_t Size> class RecordSlots {
public:
    Record& operator[](std::size_t slot) { return slots_[Physical(slot)]; }
    const Record& operator[](std::size_t slot) const { return slots_[Physical(slot)]; }
    static constexpr std::size_t size() { return Size + 1; }

    // Slot n + 1 becomes slot n for n = 1..Size-1, and the old slot 1 becomes
    // slot Size (to be overwritten by the caller). Slot 0 stays.
    void RotateDown() { start_ = (start_ + 1) % Size; }

private:
    std::size_t Physical(std::size_t slot) const { return slot == 0 ? 0 : 1 + (slot - 1 + start_) % Size; }

    std::array<Record, Size + 1> slots_{};
    std::size_t start_ = 0;
};

} // namespace ardune
