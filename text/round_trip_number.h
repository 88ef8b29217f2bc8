// SPDX-License-Identifier: MIT
#pragma once

namespace ardune {

// Room that WriteRoundTripNumber needs.
inline constexpr int kMaxRoundTripLength = 32;

// Writes the shortest decimal text that reads back as exactly `value`, as
// JSON and the InfluxDB line protocol take numbers: "." as the decimal point
// whatever the locale, whole numbers below 2^53 as plain digits ("4294967295"),
// the others in the shorter of plain and exponent form ("0.0009765625",
// "1.5e-07"). Zero is "0" whatever its sign. `value` must be finite.
// Returns the end of the text.
char* WriteRoundTripNumber(char* out, double value);

} // namespace ardune
