// SPDX-License-Identifier: MIT
#include "output/channel_field_texts.h"

#include "text/byte_channel_texts.h"

#include <cstring>
#include <stdexcept>
#include <utility>

namespace ardune {

struct ChannelFieldTexts::Prefixes {
    struct Prefix {
        char text[kMaxPrefixLength + 1]; // copied whole, then `length` counted
        std::uint8_t length;
    };
    std::array<Prefix, kChannelCount> of{};
};

namespace {

using Prefix = ChannelFieldTexts::Prefixes::Prefix;

inline char* WritePrefix(char* out, const Prefix& prefix)
{
    std::memcpy(out, prefix.text, sizeof prefix.text);
    return out + prefix.length;
}

// One channel's prefix and value; a value that is not finite is "null"
// with kNulls, else left out with its prefix.
template <std::size_t Ch, bool kNulls>
[[gnu::always_inline]] inline char* WriteMember(char* out, const Prefix& prefix, const ByteChannelTexts& kept,
                                                double value)
{
    char* const p = WritePrefix(out, prefix);
    if (char* const end = WriteChannelRoundTripText<Ch>(p, kept, value))
        return end;
    if constexpr (kNulls) {
        std::memcpy(p, "null", 4);
        return p + 4;
    } else {
        return out;
    }
}

// The channels in table order, each with its way known when compiled: the
// loop has no choice to make at run time.
template <bool kNulls, std::size_t... Ch>
char* WriteMembers(char* out, const ChannelFieldTexts::Prefixes& prefixes, const ByteChannelTexts& kept,
                   std::span<const double, kChannelCount> values, std::index_sequence<Ch...>)
{
    ((out = WriteMember<Ch, kNulls>(out, prefixes.of[Ch], kept, values[Ch])), ...);
    return out;
}

} // namespace

ChannelFieldTexts::ChannelFieldTexts(const std::array<std::string, kChannelCount>& prefixes)
    : kept_(ByteChannelTexts::Of(NumberForm::RoundTrip))
{
    auto kept = std::make_unique<Prefixes>();
    for (std::size_t ch = 0; ch < kChannelCount; ++ch) {
        if (prefixes[ch].size() > kMaxPrefixLength)
            throw std::invalid_argument("channel prefix too long: " + prefixes[ch]);
        Prefix& prefix = kept->of[ch];
        std::memcpy(prefix.text, prefixes[ch].data(), prefixes[ch].size());
        prefix.length = static_cast<std::uint8_t>(prefixes[ch].size());
    }
    prefixes_ = std::move(kept);
}

ChannelFieldTexts::~ChannelFieldTexts() = default;

char* ChannelFieldTexts::WriteWithNulls(char* out, std::span<const double, kChannelCount> values) const
{
    return WriteMembers<true>(out, *prefixes_, kept_, values, std::make_index_sequence<kChannelCount>());
}

char* ChannelFieldTexts::WriteFinite(char* out, std::span<const double, kChannelCount> values) const
{
    return WriteMembers<false>(out, *prefixes_, kept_, values, std::make_index_sequence<kChannelCount>());
}

} // namespace ardune
