// SPDX-License-Identifier: MIT
#include "channel_number_texts.h"

#include "channel_table.h"
#include "round_trip_number.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>

namespace ardune {
namespace {

struct Entry {
    double value = 0;
    std::uint8_t length = 0;
    char text[kMaxRoundTripLength];
};

// raw = value * scale + offset for the channel's 256 byte values.
struct ByteChannel {
    bool kept = false;
    double scale = 0;
    double offset = 0;
    int lowest = 0;
    std::array<Entry, 256> entries{};
};

using ByteChannels = std::array<ByteChannel, kChannelCount>;

std::unique_ptr<ByteChannels> MakeByteChannels()
{
    auto channels = std::make_unique<ByteChannels>();
    for (int ch = 0; ch < kChannelCount; ++ch) {
        const ChannelDef& def = ChannelTable[static_cast<std::size_t>(ch)];
        ByteChannel& c = (*channels)[static_cast<std::size_t>(ch)];
        const bool oneByte = def.type == FieldType::U8 || def.type == FieldType::S8;
        if (!oneByte || (def.rule != Rule::Divide && def.rule != Rule::Temperature))
            continue;
        c.kept = true;
        c.scale = def.rule == Rule::Divide ? def.factor : 2;
        c.offset = def.rule == Rule::Divide ? 0 : 150;
        c.lowest = def.type == FieldType::S8 ? -128 : 0;
        for (int i = 0; i < 256; ++i) {
            const double raw = c.lowest + i;
            Entry& e = c.entries[static_cast<std::size_t>(i)];
            e.value = def.rule == Rule::Divide ? raw / def.factor : raw / 2 - 75; // as the decoder computes
            e.length = static_cast<std::uint8_t>(WriteRoundTripNumber(e.text, e.value) - e.text);
        }
    }
    return channels;
}

} // namespace

char* WriteChannelNumber(char* out, int channel, double value)
{
    static const std::unique_ptr<ByteChannels> channels = MakeByteChannels();
    const ByteChannel& c = (*channels)[static_cast<std::size_t>(channel)];
    if (c.kept) {
        const double raw = value * c.scale + c.offset;
        if (raw >= c.lowest && raw <= c.lowest + 255) {
            const Entry& e = c.entries[static_cast<std::size_t>(static_cast<int>(raw) - c.lowest)];
            if (e.value == value) // any other value is made below
                return std::copy(e.text, e.text + e.length, out);
        }
    }
    return WriteRoundTripNumber(out, value);
}

} // namespace ardune
