// SPDX-License-Identifier: MIT
#pragma once

#include "core/decoder_state.h"
#include "text/round_trip_number.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace ardune {

class ByteChannelTexts;

// Writes the 100 channel values of a record as the machine-readable outputs
// take them: each value in its round-trip text (WriteRoundTripNumber's bytes)
// after a constant text of its channel (`,"name":`, `,name=`). Made once per
// format and then only read: safe on any thread.
//
// The values are written the quick way their channel allows
// (WriteChannelRoundTripText: whole numbers inline, the kept texts of the
// channels made from one byte); the prefixes are copied in blocks of a fixed
// size.
class ChannelFieldTexts {
public:
    // `prefixes`: the text before each channel's value, at most kMaxPrefixLength
    // characters each (std::invalid_argument otherwise).
    explicit ChannelFieldTexts(const std::array<std::string, kChannelCount>& prefixes);
    ~ChannelFieldTexts();
    ChannelFieldTexts(const ChannelFieldTexts&) = delete;
    ChannelFieldTexts& operator=(const ChannelFieldTexts&) = delete;

    static constexpr std::size_t kMaxPrefixLength = 63;
    // Room that the Write functions need at `out`, whatever the values.
    static constexpr std::size_t kRoom = kChannelCount * (kMaxPrefixLength + 1 + kMaxRoundTripLength) + 64;

    // Every channel: its prefix, then its value, "null" for a value that is
    // not finite. Returns the end of the text.
    char* WriteWithNulls(char* out, std::span<const double, kChannelCount> values) const;
    // The channels with finite values: their prefix and value; the others
    // are left out.
    char* WriteFinite(char* out, std::span<const double, kChannelCount> values) const;

    struct Prefixes; // the kept prefixes, in the .cpp

private:
    std::unique_ptr<const Prefixes> prefixes_;
    const ByteChannelTexts& kept_;
};

} // namespace ardune
