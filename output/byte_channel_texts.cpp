// SPDX-License-Identifier: MIT
#include "output/byte_channel_texts.h"

#include <cstring>

namespace ardune {
namespace {

constexpr ByteChannelText kTexts[] = {
#include "byte_channel_texts.inc"
};

} // namespace

char* ByteChannelTexts::Write(char* out, int channel, double value) const
{
    const ByteChannelMapping& mapping = kByteChannelMappings[static_cast<std::size_t>(channel)];
    const NumberShape shape = kChannelShapes[static_cast<std::size_t>(channel)];
    if (mapping.firstEntry < 0)
        return WriteGeneralNumberText(out, value, separator_, shape);
    // Maps the value back to its byte slot: for a temperature channel (scale 2, offset 150), 20.5
    // gives position 191.
    const double position = value * mapping.scale + mapping.offset;
    if (!(position >= 0 && position < 256)) // false for NaN too
        return WriteGeneralNumberText(out, value, separator_, shape);
    // Values between slots are caught by the check below: 20.3 gives position 190.6, slot 190,
    // whose value (190 - 150) * 0.5 = 20 differs, so its text is made each time.
    const int slot = static_cast<int>(position);
    const ByteChannelText& entry = kTexts[mapping.firstEntry + slot];
    // Only the slot's own value has its text (-0 and 0 share the text "0").
    if (entry.length == 0 || (slot - mapping.offset) * mapping.step != value)
        return WriteGeneralNumberText(out, value, separator_, shape);
    // The whole 16-byte text is copied at once; the returned end cuts it to its length, and the
    // separator replaces the '.' when there is one.
    std::memcpy(out, entry.text, sizeof entry.text);
    if (entry.point != 0)
        out[entry.point] = separator_;
    return out + entry.length;
}

} // namespace ardune
