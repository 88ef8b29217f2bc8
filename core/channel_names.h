// SPDX-License-Identifier: MIT
// The channel names of the machine-readable outputs (JSON Lines, InfluxDB
// fields, the Kaitai Struct description). Published names: never change one.
#pragma once

#include "core/decoder_state.h"

#include <array>
#include <string>
#include <string_view>

namespace ardune {

// The name rule, applied to a caption:
//  1. a leading "+" becomes the word "pos", a leading "-" the word "neg";
//  2. letters are lower-cased; every run of other characters than letters and
//     digits separates two words; words are joined with "_";
//  3. a name that would start with a digit takes its last word to the front.
// "+X Temp" -> "pos_x_temp", "/data free " -> "data_free",
// "1 Min Load " -> "load_1_min", "Digipeats /hour" -> "digipeats_hour".
std::string ChannelNameOf(std::string_view caption);

// The names of the 100 channels by channel number: the rule applied to the
// captions of the channel table. Unique, and each a valid identifier
// (a lower-case letter first, then lower-case letters, digits and "_").
const std::array<std::string, kChannelCount>& ChannelNames();

} // namespace ardune
