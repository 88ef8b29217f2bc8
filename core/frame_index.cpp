// SPDX-License-Identifier: MIT
#include "core/frame_index.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <sys/mman.h>

namespace ardune {
namespace {

constexpr std::uint64_t kMultiplier = 0x9E3779B97F4A7C15ull;
constexpr std::size_t kFirstSlots = 512; // a table's first size: a page

// Folds the high bits into the low ones by xor-shifts and multiplies, so the tag taken from the
// upper 32 bits depends on the whole running hash.
std::uint64_t Mix(std::uint64_t h)
{
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDull;
    h ^= h >> 33;
    h *= 0xC4CEB9FE1A85EC53ull;
    return h ^ (h >> 33);
}

} // namespace

std::uint64_t FrameIndex::Hash(std::span<const std::uint8_t> frame)
{
    std::uint64_t h = frame.size() * kMultiplier;
    std::size_t i = 0;
    // Whole 8-byte words are read with memcpy, which has no alignment needs.
    for (; i + 8 <= frame.size(); i += 8) {
        std::uint64_t word;
        std::memcpy(&word, frame.data() + i, 8);
        h = (h ^ word) * kMultiplier;
        h ^= h >> 29;
    }
    std::uint64_t tail = 0;
    // The last 0 to 7 bytes fill the first bytes of a zeroed word; when none are left, nothing is
    // copied.
    std::memcpy(&tail, frame.data() + i, frame.size() - i);
    return Mix(h ^ tail);
}

FrameIndex::Slots::Slots(std::size_t count)
{
    void* pages = ::mmap(nullptr, count * sizeof(Slot), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (pages == MAP_FAILED)
        throw std::bad_alloc();
    data_ = static_cast<Slot*>(pages); // zeroed: every slot empty
    size_ = count;
}

FrameIndex::Slots::~Slots()
{
    if (data_)
        ::munmap(data_, size_ * sizeof(Slot));
}

FrameIndex::Slots& FrameIndex::Slots::operator=(Slots&& other) noexcept
{
    // The old pages move into a local, so they are unmapped when it leaves scope, after the
    // other's pages are taken.
    Slots gone(std::move(*this));
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    return *this;
}

std::optional<std::uint32_t> FrameIndex::Find(std::uint64_t hash, std::span<const std::uint8_t> frame)
{
    if (tables_.empty() || frame.size() != frameLength_)
        return std::nullopt;
    const auto tag = static_cast<std::uint32_t>(hash >> 32);
    const Slots& places = TableOf(tables_, tag).places;
    if (places.empty())
        return std::nullopt;
    // Linear probing starts at the home slot and wraps at the end. An empty slot ends the search,
    // and there is always one, since Add keeps each table at most 80 % full.
    for (std::size_t i = Home(tag, places.size());; i = i + 1 == places.size() ? 0 : i + 1) {
        const Slot& slot = places[i];
        if (slot.frame == 0)
            return std::nullopt;
        if (slot.tag != tag)
            continue;
        const std::uint32_t number = slot.frame - 1;
        // Frames are appended in number order, so with 263-byte frames frame 2 starts at byte 526.
        // Only equal bytes decide; a matching tag with other bytes goes on probing.
        const auto bytes = spool_->Read(std::uint64_t{number} * frameLength_, frameLength_);
        if (bytes.size() == frameLength_ && std::equal(bytes.begin(), bytes.end(), frame.begin()))
            return number;
    }
}

bool FrameIndex::Add(std::uint64_t hash, std::span<const std::uint8_t> frame)
{
    // The cap keeps number + 1, the stored value, from wrapping to 0, which marks an empty slot.
    if (frame.size() != frameLength_ || count_ == UINT32_MAX - 1)
        return false;
    if (!spool_)
        spool_.emplace();
    // The bytes are appended before a slot is placed, so a failed append leaves no slot naming
    // bytes the spool lacks.
    if (!spool_->Append(frame))
        return false;
    if (tables_.empty())
        tables_.resize(std::size_t{1} << kTableBits);
    const auto tag = static_cast<std::uint32_t>(hash >> 32);
    Table& table = TableOf(tables_, tag);
    // The table grows before the slot that would pass 80 %. An empty table goes to 512 slots; a
    // table of 512 holds 409 frames, and the 410th grows it to 640.
    if ((table.filled + 1) * 5 > table.places.size() * 4)
        Grow(table);
    Place(table, tag, count_);
    ++count_;
    return true;
}

void FrameIndex::Place(Table& table, std::uint32_t tag, std::uint32_t frame)
{
    Slots& places = table.places;
    std::size_t i = Home(tag, places.size());
    while (places[i].frame != 0)
        i = i + 1 == places.size() ? 0 : i + 1;
    places[i] = {tag, frame + 1};
    ++table.filled;
}

void FrameIndex::Grow(Table& table)
{
    // Sizes go 512, 640, 800 and so on. The old slots stay until rehashed and are unmapped when
    // `old` leaves scope, so only one table is ever doubled up.
    Slots old =
        std::exchange(table.places, Slots(std::max(kFirstSlots, table.places.size() + table.places.size() / 4)));
    table.filled = 0;
    for (const Slot& slot : old) {
        if (slot.frame != 0)
            Place(table, slot.tag, slot.frame - 1);
    }
}

std::size_t FrameIndex::TableBytes() const
{
    std::size_t count = 0;
    for (const Table& table : tables_)
        count += table.places.size();
    return count * sizeof(Slot);
}

void FrameIndex::Clear()
{
    // Swapping with an empty vector destroys every table, unmapping its slots, and also frees the
    // vector's own storage, which clear() would keep.
    std::vector<Table>().swap(tables_);
    count_ = 0;
    spool_.reset();
}

} // namespace ardune
