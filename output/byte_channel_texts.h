// SPDX-License-Identifier: MIT
#pragma once

#include "core/channel_table.h"
#include "core/number_text.h"

#include <array>
#include <cstdint>

namespace ardune {

// The channels whose values come from one byte of the frame (byte / 2^k,
// byte / 2 - 75), and where their texts are: the value of slot s (0 to 255)
// is (s - offset) * step, and its text is entry firstEntry + s. The scale is
// a power of two, so step = 1 / scale and both products are exact.
struct ByteChannelMapping {
    double scale = 0;
    double step = 0;
    double offset = 0;
    int firstEntry = -1; // -1: no texts
};
inline constexpr std::array<ByteChannelMapping, kChannelCount> kByteChannelMappings = [] {
    std::array<ByteChannelMapping, kChannelCount> mappings{};
    int entries = 0;
    for (std::size_t ch = 0; ch < mappings.size(); ++ch) {
        const ChannelDef& def = ChannelTable[ch];
        const bool oneByte = def.type == FieldType::U8 || def.type == FieldType::S8;
        const double offset = def.type == FieldType::S8 ? 128 : 0;
        if (oneByte && def.rule == Rule::Divide && kChannelShapes[ch] == NumberShape::BinaryFraction)
            mappings[ch] = {def.factor, 1 / def.factor, offset, entries};
        else if (oneByte && def.rule == Rule::Temperature)
            mappings[ch] = {2, 0.5, 150 + offset, entries};
        else
            continue;
        entries += 256;
    }
    return mappings;
}();
// One text: `length` 0 when it is longer than the room here (then it is
// made each time); `point` is the position of its '.', 0 for none.
struct ByteChannelText {
    char text[16];
    std::uint8_t length;
    std::uint8_t point;
};

// The general number texts of the channels above: each has at most 256
// values, whose texts are made when the program is built (make_byte_channel_texts)
// and copied from there. The texts are exactly WriteGeneralNumberText's, for
// any value; the other channels' are made each time.
class ByteChannelTexts {
public:
    explicit ByteChannelTexts(char separator) : separator_(separator) {}
    // Writes the text of `value` of channel `channel` at `out` (room for
    // kMaxGeneralTextLength characters); returns its end.
    char* Write(char* out, int channel, double value) const;

private:
    char separator_;
};

} // namespace ardune
