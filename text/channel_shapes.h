// SPDX-License-Identifier: MIT
// What the number texts know of each channel's values, derived when compiling
// from the channel table and its rules (ChannelRuleValue): the usual shape of
// the values, and for the channels made from one byte, their 256 values.
#pragma once

#include "core/channel_table.h"
#include "text/number_text.h"

#include <algorithm>
#include <array>

namespace ardune {

// A channel made from one byte whose values are whole multiples of a power
// of two `step`: slot s (0 to 255) holds the value (s - offset) * step, and a
// slot's value v gives back the slot as v * scale + offset. Both products are
// exact. `firstEntry` is where its 256 kept texts begin (the same place for
// the channels of the same rule), -1 for every other channel.
struct ByteChannel {
    double scale = 0; // 1 / step
    double step = 0;
    double offset = 0;
    int firstEntry = -1;
};

namespace detail {

// 1, 2, 4, ... up to 2^20: the binary fractions that the number text writes
// the quick way.
constexpr bool IsPowerOfTwo(double f)
{
    if (f < 1 || f > 1048576)
        return false;
    while (f > 1)
        f /= 2;
    return f == 1;
}

// A field rule as value = raw * step + base.
struct FieldLine {
    double step;
    double base;
};
constexpr FieldLine FieldLineOf(const ChannelDef& def)
{
    const double base = ChannelRuleValue(def, 0);
    return {ChannelRuleValue(def, 1) - base, base};
}

constexpr NumberShape FieldShape(const ChannelDef& def)
{
    const FieldLine line = FieldLineOf(def);
    if (line.step == 1 && line.base == 0)
        return NumberShape::Whole;
    if (line.step > 0 && IsPowerOfTwo(1 / line.step) &&
        line.base / line.step == static_cast<long long>(line.base / line.step))
        return NumberShape::BinaryFraction;
    return NumberShape::Other;
}

constexpr std::array<NumberShape, kChannelCount> ChannelShapes()
{
    std::array<NumberShape, kChannelCount> shapes{};
    for (std::size_t ch = 0; ch < shapes.size(); ++ch) {
        const ChannelDef& def = ChannelTable[ch];
        if (def.type != FieldType::None) {
            shapes[ch] = FieldShape(def);
            continue;
        }
        // Sums and products of binary fractions are binary fractions.
        const bool other = shapes[static_cast<std::size_t>(def.a)] == NumberShape::Other ||
                           shapes[static_cast<std::size_t>(def.b)] == NumberShape::Other;
        shapes[ch] = other ? NumberShape::Other : NumberShape::BinaryFraction;
    }
    return shapes;
}

} // namespace detail

// The usual shape of each channel's values, from the way they are made.
inline constexpr std::array<NumberShape, kChannelCount> kChannelShapes = detail::ChannelShapes();

namespace detail {

// The byte channel of a one-byte field whose values are binary fractions,
// checked slot by slot against the rule; none for other channels.
constexpr ByteChannel ByteChannelOf(const ChannelDef& def, NumberShape shape)
{
    const bool oneByte = def.type == FieldType::U8 || def.type == FieldType::S8;
    if (!oneByte || shape != NumberShape::BinaryFraction)
        return {};
    const FieldLine line = FieldLineOf(def);
    const double lowest = def.type == FieldType::S8 ? -128 : 0; // the raw number of slot 0
    const ByteChannel c{1 / line.step, line.step, 0 - lowest - line.base / line.step};
    for (int s = 0; s < 256; ++s) {
        if ((s - c.offset) * c.step != ChannelRuleValue(def, lowest + s))
            return {};
    }
    return c;
}

constexpr std::array<ByteChannel, kChannelCount> ByteChannels()
{
    std::array<ByteChannel, kChannelCount> channels{};
    int entries = 0;
    for (std::size_t ch = 0; ch < channels.size(); ++ch) {
        ByteChannel& c = channels[ch];
        c = ByteChannelOf(ChannelTable[ch], kChannelShapes[ch]);
        if (c.step == 0)
            continue;
        for (std::size_t earlier = 0; earlier < ch && c.firstEntry < 0; ++earlier) {
            if (channels[earlier].firstEntry >= 0 && channels[earlier].step == c.step &&
                channels[earlier].offset == c.offset)
                c.firstEntry = channels[earlier].firstEntry;
        }
        if (c.firstEntry < 0) {
            c.firstEntry = entries;
            entries += 256;
        }
    }
    return channels;
}

} // namespace detail

// The channels made from one byte, by channel number.
inline constexpr std::array<ByteChannel, kChannelCount> kByteChannels = detail::ByteChannels();
// The number of their slots: 256 for each rule, shared by the channels of
// the same rule (their values and texts are the same), so that the texts
// of the 37 byte channels stay in the processor's first-level cache.
inline constexpr int kByteChannelSlots = [] {
    int slots = 0;
    for (const ByteChannel& c : kByteChannels)
        slots = c.firstEntry < 0 ? slots : std::max(slots, c.firstEntry + 256);
    return slots;
}();

} // namespace ardune
