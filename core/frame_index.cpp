// SPDX-License-Identifier: MIT
#include "core/frame_index.h"

#include <algorithm>
#include <cstring>

namespace ardune {
namespace {

constexpr std::uint64_t kMultiplier = 0x9E3779B97F4A7C15ull;
constexpr std::size_t kFirstSlots = 1024;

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
    for (; i + 8 <= frame.size(); i += 8) {
        std::uint64_t word;
        std::memcpy(&word, frame.data() + i, 8);
        h = (h ^ word) * kMultiplier;
        h ^= h >> 29;
    }
    std::uint64_t tail = 0;
    std::memcpy(&tail, frame.data() + i, frame.size() - i);
    return Mix(h ^ tail);
}

std::optional<std::uint32_t> FrameIndex::Find(std::uint64_t hash, std::span<const std::uint8_t> frame)
{
    if (slots_.empty() || frame.size() != frameLength_)
        return std::nullopt;
    const auto tag = static_cast<std::uint32_t>(hash >> 32);
    for (std::size_t i = Home(hash);; i = (i + 1) & (slots_.size() - 1)) {
        const Slot& slot = slots_[i];
        if (slot.frame == 0)
            return std::nullopt;
        if (slot.tag != tag)
            continue;
        const std::uint32_t number = slot.frame - 1;
        const auto bytes = spool_->Read(std::uint64_t{number} * frameLength_, frameLength_);
        if (bytes.size() == frameLength_ && std::equal(bytes.begin(), bytes.end(), frame.begin()))
            return number;
    }
}

bool FrameIndex::Add(std::uint64_t hash, std::span<const std::uint8_t> frame)
{
    if (frame.size() != frameLength_ || count_ == UINT32_MAX - 1)
        return false;
    if (!spool_)
        spool_.emplace();
    if (!spool_->Append(frame))
        return false;
    if ((std::size_t{count_} + 1) * 10 > slots_.size() * 7)
        Grow();
    Place(hash, count_);
    ++count_;
    return true;
}

void FrameIndex::Place(std::uint64_t hash, std::uint32_t frame)
{
    std::size_t i = Home(hash);
    while (slots_[i].frame != 0)
        i = (i + 1) & (slots_.size() - 1);
    slots_[i] = {static_cast<std::uint32_t>(hash >> 32), frame + 1};
}

void FrameIndex::Grow()
{
    std::vector<Slot> old(std::max(kFirstSlots, slots_.size() * 2));
    old.swap(slots_);
    for (const Slot& slot : old) {
        if (slot.frame != 0)
            Place(std::uint64_t{slot.tag} << 32, slot.frame - 1);
    }
}

void FrameIndex::Clear()
{
    slots_ = {};
    count_ = 0;
    spool_.reset();
}

} // namespace ardune
