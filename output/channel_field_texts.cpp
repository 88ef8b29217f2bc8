// SPDX-License-Identifier: MIT
#include "output/channel_field_texts.h"

#include "core/channel_table.h"
#include "core/number_text.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <utility>
#include <vector>

namespace ardune {

struct ChannelFieldTexts::Tables {
    enum class Way : std::uint8_t { Whole, Byte, General };
    struct Prefix {
        char text[kMaxPrefixLength + 1]; // copied whole, then `length` counted
        std::uint8_t length;
    };
    struct Entry {
        double value; // NaN: no text kept
        char text[23];
        std::uint8_t length;
    };
    struct Channel {
        Way way = Way::General;
        int lowest = 0;     // Byte: the lowest raw value
        int firstEntry = 0; // Byte: its 256 entries
        double scale = 0;   // raw = value * scale + offset
        double offset = 0;
    };
    std::array<Prefix, kChannelCount> prefixes{};
    std::array<Channel, kChannelCount> channels{};
    std::vector<Entry> entries;
};

namespace {

using Tables = ChannelFieldTexts::Tables;

// The text of a value of a channel whose values are usually whole numbers:
// plain digits, as WriteRoundTripNumber writes them.
inline char* WriteWhole(char* out, double value)
{
    const auto n = static_cast<long long>(value);
    if (n < 0)
        *out++ = '-';
    return WriteDigits(out, n < 0 ? 0 - static_cast<std::uint64_t>(n) : static_cast<std::uint64_t>(n));
}

// The value's text the quickest way the channel allows; nullptr when the
// value is not finite.
inline char* WriteFiniteValue(char* out, const Tables& tables, std::size_t channel, double value)
{
    const Tables::Channel& c = tables.channels[channel];
    switch (c.way) {
    case Tables::Way::Whole:
        if (std::abs(value) < 1e15 && value == std::trunc(value)) // false for NaN and infinities
            return WriteWhole(out, value);
        break;
    case Tables::Way::Byte: {
        const double raw = value * c.scale + c.offset;
        if (raw >= c.lowest && raw <= c.lowest + 255) { // false for NaN
            const Tables::Entry& e =
                tables.entries[static_cast<std::size_t>(c.firstEntry + static_cast<int>(raw) - c.lowest)];
            if (e.value == value) { // -0 and 0 share the text "0"; any other value is made below
                std::memcpy(out, e.text, sizeof e.text);
                return out + e.length;
            }
        }
        break;
    }
    case Tables::Way::General:
        break;
    }
    if (!std::isfinite(value))
        return nullptr;
    return WriteRoundTripNumber(out, value);
}

inline char* WritePrefix(char* out, const Tables::Prefix& prefix)
{
    std::memcpy(out, prefix.text, sizeof prefix.text);
    return out + prefix.length;
}

constexpr bool IsByteChannel(std::size_t ch)
{
    const ChannelDef& def = ChannelTable[ch];
    return (def.type == FieldType::U8 || def.type == FieldType::S8) &&
           (def.rule == Rule::Divide || def.rule == Rule::Temperature);
}

// The same as WriteFiniteValue, with the channel's way known when compiled:
// the loop over the channels below has no choice to make at run time.
template <std::size_t Ch>
[[gnu::always_inline]] inline char* WriteFiniteValueOf(char* out, const Tables& tables, double value)
{
    if constexpr (IsByteChannel(Ch)) {
        const Tables::Channel& c = tables.channels[Ch];
        constexpr ChannelDef def = ChannelTable[Ch];
        constexpr double scale = def.rule == Rule::Divide ? def.factor : 2;
        constexpr double offset = def.rule == Rule::Divide ? 0 : 150;
        constexpr int lowest = def.type == FieldType::S8 ? -128 : 0;
        const double raw = value * scale + offset;
        if (raw >= lowest && raw <= lowest + 255) { // false for NaN
            const Tables::Entry& e =
                tables.entries[static_cast<std::size_t>(c.firstEntry + static_cast<int>(raw) - lowest)];
            if (e.value == value) {
                std::memcpy(out, e.text, sizeof e.text);
                return out + e.length;
            }
        }
    } else if constexpr (kChannelShapes[Ch] == NumberShape::Whole) {
        if (std::abs(value) < 1e15 && value == std::trunc(value))
            return WriteWhole(out, value);
    }
    if (!std::isfinite(value))
        return nullptr;
    return WriteRoundTripNumber(out, value);
}

// One channel's prefix and value; a value that is not finite is "null"
// with kNulls, else left out with its prefix.
template <std::size_t Ch, bool kNulls>
[[gnu::always_inline]] inline char* WriteMember(char* out, const Tables& tables, double value)
{
    char* const p = WritePrefix(out, tables.prefixes[Ch]);
    if (char* const end = WriteFiniteValueOf<Ch>(p, tables, value))
        return end;
    if constexpr (kNulls) {
        std::memcpy(p, "null", 4);
        return p + 4;
    } else {
        return out;
    }
}

template <bool kNulls, std::size_t... Ch>
char* WriteMembers(char* out, const Tables& tables, const std::array<double, kChannelCount>& values,
                   std::index_sequence<Ch...>)
{
    ((out = WriteMember<Ch, kNulls>(out, tables, values[Ch])), ...);
    return out;
}

} // namespace

ChannelFieldTexts::ChannelFieldTexts(const std::array<std::string, kChannelCount>& prefixes)
{
    auto tables = std::make_unique<Tables>();
    int entries = 0;
    for (std::size_t ch = 0; ch < kChannelCount; ++ch) {
        if (prefixes[ch].size() > kMaxPrefixLength)
            throw std::invalid_argument("channel prefix too long: " + prefixes[ch]);
        Tables::Prefix& prefix = tables->prefixes[ch];
        std::memcpy(prefix.text, prefixes[ch].data(), prefixes[ch].size());
        prefix.length = static_cast<std::uint8_t>(prefixes[ch].size());

        const ChannelDef& def = ChannelTable[ch];
        Tables::Channel& c = tables->channels[ch];
        const bool oneByte = def.type == FieldType::U8 || def.type == FieldType::S8;
        if (oneByte && (def.rule == Rule::Divide || def.rule == Rule::Temperature)) {
            c.way = Tables::Way::Byte;
            c.scale = def.rule == Rule::Divide ? def.factor : 2;
            c.offset = def.rule == Rule::Divide ? 0 : 150;
            c.lowest = def.type == FieldType::S8 ? -128 : 0;
            c.firstEntry = entries;
            entries += 256;
        } else if (kChannelShapes[ch] == NumberShape::Whole) {
            c.way = Tables::Way::Whole;
        }
    }
    tables->entries.resize(static_cast<std::size_t>(entries));
    for (std::size_t ch = 0; ch < kChannelCount; ++ch) {
        const Tables::Channel& c = tables->channels[ch];
        if (c.way != Tables::Way::Byte)
            continue;
        const ChannelDef& def = ChannelTable[ch];
        for (int i = 0; i < 256; ++i) {
            const double raw = c.lowest + i;
            Tables::Entry& e = tables->entries[static_cast<std::size_t>(c.firstEntry + i)];
            e.value = def.rule == Rule::Divide ? raw / def.factor : raw / 2 - 75; // as the decoder computes
            char text[kMaxRoundTripLength];
            const auto length = static_cast<std::size_t>(WriteRoundTripNumber(text, e.value) - text);
            if (length > sizeof e.text) {
                e.value = std::numeric_limits<double>::quiet_NaN(); // made each time
                continue;
            }
            std::memcpy(e.text, text, length);
            e.length = static_cast<std::uint8_t>(length);
        }
    }
    tables_ = std::move(tables);
}

ChannelFieldTexts::~ChannelFieldTexts() = default;

char* ChannelFieldTexts::WriteWithNulls(char* out, const std::array<double, kChannelCount>& values) const
{
    return WriteMembers<true>(out, *tables_, values, std::make_index_sequence<kChannelCount>());
}

char* ChannelFieldTexts::WriteFinite(char* out, const std::array<double, kChannelCount>& values) const
{
    return WriteMembers<false>(out, *tables_, values, std::make_index_sequence<kChannelCount>());
}

char* ChannelFieldTexts::WriteValue(char* out, int channel, double value) const
{
    if (char* end = WriteFiniteValue(out, *tables_, static_cast<std::size_t>(channel), value))
        return end;
    return WriteRoundTripNumber(out, value); // its contract: finite values only
}

} // namespace ardune
