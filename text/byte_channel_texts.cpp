// SPDX-License-Identifier: MIT
#include "text/byte_channel_texts.h"

#include <algorithm>

namespace ardune {
namespace {

// The text of a slot's value in `form`, with '.' as the decimal point.
char* WriteSlotText(char* out, NumberForm form, double value, NumberShape shape)
{
    if (form == NumberForm::General)
        return WriteGeneralNumberText(out, value, '.', shape);
    return WriteRoundTripNumber(out, value);
}

} // namespace

// Fills the 256 slots of each byte channel. Channels of the same rule share firstEntry, so their
// slots are written more than once, each time with the same text.
ByteChannelTexts::ByteChannelTexts(NumberForm form)
{
    static_assert(kMaxRoundTripLength <= kMaxGeneralTextLength);
    for (std::size_t ch = 0; ch < kByteChannels.size(); ++ch) {
        const ByteChannel& c = kByteChannels[ch];
        // firstEntry below 0 marks a channel that is not a byte channel, so the loop runs no slots
        // for it.
        for (int slot = 0; c.firstEntry >= 0 && slot < 256; ++slot) {
            char text[kMaxGeneralTextLength];
            const char* end = WriteSlotText(text, form, (slot - c.offset) * c.step, kChannelShapes[ch]);
            const auto length = static_cast<std::size_t>(end - text);
            Entry& e = entries_[static_cast<std::size_t>(c.firstEntry + slot)];
            // A text longer than Entry::text keeps length 0 from the zeroed entries_. WriteKept
            // then returns nullptr and the caller makes that text itself.
            if (length > sizeof e.text)
                continue; // length 0: made each time
            std::copy(text, text + length, e.text);
            e.length = static_cast<std::uint8_t>(length);
            const auto point = std::find(text, text + length, '.') - text;
            // Only the general form records where '.' sits, so WriteKept puts the separator there;
            // round-trip texts keep '.'.
            e.point =
                form == NumberForm::General && point < static_cast<long>(length) ? static_cast<std::uint8_t>(point) : 0;
        }
    }
}

// Each function-local static is built once, on its first request, and C++ makes that first build
// thread-safe.
const ByteChannelTexts& ByteChannelTexts::Of(NumberForm form)
{
    if (form == NumberForm::General) {
        static const ByteChannelTexts general(NumberForm::General);
        return general;
    }
    static const ByteChannelTexts roundTrip(NumberForm::RoundTrip);
    return roundTrip;
}

} // namespace ardune
