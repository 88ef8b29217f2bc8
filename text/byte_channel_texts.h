// SPDX-License-Identifier: MIT
#pragma once

#include "text/channel_shapes.h"
#include "text/number_text.h"
#include "text/round_trip_number.h"

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

namespace ardune {

// The two number texts of the outputs.
enum class NumberForm : unsigned char {
    General,   // WriteGeneralNumberText: the CSV (and the window)
    RoundTrip, // WriteRoundTripNumber: JSON Lines and the line protocol
};

// The texts of the 256 values of each channel made from one byte
// (kByteChannels) in one form, made once and then copied: over a third of a
// record's channels are such channels, and copying a text is several times
// quicker than making it (record_lines_bench). Read only after construction:
// safe on any thread.
class ByteChannelTexts {
public:
    // Makes the texts of every slot of every byte channel.
    explicit ByteChannelTexts(NumberForm form);
    // The texts of `form`, made on first use; safe on any thread.
    static const ByteChannelTexts& Of(NumberForm form);

    // When `value` is one of the 256 values of byte channel `c`, writes its
    // text at `out` (room for 16 characters) with `separator` for the
    // decimal point of the general form, and returns its end; otherwise
    // (other channels, other values, NaN) returns nullptr and writes nothing
    // that counts. -0 is written as 0's text.
    char* WriteKept(char* out, const ByteChannel& c, double value, char separator) const;

private:
    struct Entry {
        char text[14];
        std::uint8_t length; // 0: longer than the room here, made each time
        std::uint8_t point;  // position of the general form's '.', 0 for none
    };
    static_assert(sizeof(Entry) == 16);
    std::array<Entry, kByteChannelSlots> entries_{};
};

inline char* ByteChannelTexts::WriteKept(char* out, const ByteChannel& c, double value, char separator) const
{
    if (c.firstEntry < 0)
        return nullptr;
    const double position = value * c.scale + c.offset;
    if (!(position >= 0 && position < 256)) // false for NaN too
        return nullptr;
    const int slot = static_cast<int>(position);
    const Entry& e = entries_[static_cast<std::size_t>(c.firstEntry + slot)];
    if (e.length == 0 || (slot - c.offset) * c.step != value) // only the slot's own value has its text
        return nullptr;
    std::memcpy(out, &e, sizeof e); // the whole entry in one copy: the bytes after the text do not count
    if (e.point != 0)
        out[e.point] = separator;
    return out + e.length;
}

// The general number text of `value` of channel Ch: exactly
// WriteGeneralNumberText's, for any value, the quickest way the channel
// allows (whole-number channels inline, byte channels from `kept`, which
// holds the General form), chosen when compiling. `out` has room for
// kMaxGeneralTextLength characters; returns the end of the text.
template <std::size_t Ch>
[[gnu::always_inline]] inline char* WriteChannelGeneralText(char* out, const ByteChannelTexts& kept, double value,
                                                            char separator)
{
    if constexpr (kByteChannels[Ch].firstEntry >= 0) {
        if (char* end = kept.WriteKept(out, kByteChannels[Ch], value, separator))
            return end;
    }
    return WriteGeneralNumberText(out, value, separator, kChannelShapes[Ch]);
}

namespace detail {
using ChannelTextWriter = char* (*)(char*, const ByteChannelTexts&, double, char);
template <std::size_t... Ch>
constexpr std::array<ChannelTextWriter, kChannelCount> ChannelGeneralTextWriters(std::index_sequence<Ch...>)
{
    return {&WriteChannelGeneralText<Ch>...};
}
inline constexpr std::array<ChannelTextWriter, kChannelCount> kChannelGeneralTextWriters =
    ChannelGeneralTextWriters(std::make_index_sequence<kChannelCount>());
} // namespace detail

// The same for a channel known only when running (0 to kChannelCount - 1).
inline char* WriteChannelGeneralText(char* out, const ByteChannelTexts& kept, int channel, double value, char separator)
{
    return detail::kChannelGeneralTextWriters[static_cast<std::size_t>(channel)](out, kept, value, separator);
}

// The round-trip text of `value` of channel Ch: exactly WriteRoundTripNumber's,
// the quickest way the channel allows (whole-number channels inline, byte
// channels from `kept`, which holds the RoundTrip form). `out` has room for
// kMaxRoundTripLength characters. Returns the end of the text, or nullptr
// and writes nothing that counts when `value` is not finite.
template <std::size_t Ch>
[[gnu::always_inline]] inline char* WriteChannelRoundTripText(char* out, const ByteChannelTexts& kept, double value)
{
    if constexpr (kByteChannels[Ch].firstEntry >= 0) {
        if (char* end = kept.WriteKept(out, kByteChannels[Ch], value, '.'))
            return end;
    } else if constexpr (kChannelShapes[Ch] == NumberShape::Whole) {
        if (long long n = 0; SplitWhole(value, n)) // false for NaN and infinities
            return WriteWhole(out, n);
    }
    if (!std::isfinite(value))
        return nullptr;
    return WriteRoundTripNumber(out, value);
}

} // namespace ardune
