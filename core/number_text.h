// SPDX-License-Identifier: MIT
#pragma once

#include "channel_table.h"

#include <string>

namespace ardune {

// The general number text: at most 15 significant digits, no trailing zeros,
// exponent form for very large and very small magnitudes (printf "%.15G"),
// with `separator` as the decimal separator. 3.3125 -> "3.3125", 12 -> "12",
// 1e15 -> "1E+15". Negative zero is written as "0".
std::string GeneralNumberText(double value, char separator);
// Appends the general number text to `out` (no temporary string).
void AppendGeneralNumberText(std::string& out, double value, char separator);
// Writes the general number text at `out`, which has room for
// kMaxGeneralTextLength characters; returns the end of the text.
inline constexpr int kMaxGeneralTextLength = 32;
char* WriteGeneralNumberText(char* out, double value, char separator);

// Fixed-point text with `decimals` digits after the separator ("0.00" is
// decimals 2): 0.256 -> "0.26", -62.5 -> "-62.50". Negative zero is "0.00".
std::string FixedNumberText(double value, int decimals, char separator);

// The text of a value in a channel's display format.
std::string DisplayText(DisplayFormat format, double value, char separator);

} // namespace ardune
