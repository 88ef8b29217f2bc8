// SPDX-License-Identifier: MIT
#pragma once

#include "decoder_state.h"

#include <array>
#include <cstdint>
#include <vector>

namespace ardune {

// The general number texts of the channels whose values come from one byte
// of the frame (byte / 2^k, byte / 2 - 75): each has at most 256 values, so
// their texts are kept once made and copied after that. The texts are
// exactly WriteGeneralNumberText's, for any value; the other channels' are
// made each time.
class ByteChannelTexts {
public:
    explicit ByteChannelTexts(char separator);
    char separator() const { return separator_; }
    // Writes the text of `value` of channel `channel` at `out` (room for
    // kMaxGeneralTextLength characters); returns its end.
    char* Write(char* out, int channel, double value);

private:
    struct Entry {
        double value;
        char text[15];
        std::uint8_t length;
    };
    struct Mapping {
        double scale = 0; // slot = value * scale + offset, 0 to 255
        double offset = 0;
        int firstEntry = -1; // -1: not kept
    };

    char separator_;
    std::array<Mapping, kChannelCount> mappings_{};
    std::vector<Entry> entries_;
};

} // namespace ardune
