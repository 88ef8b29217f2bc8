// SPDX-License-Identifier: MIT
#include "round_trip_number.h"

#include <charconv>
#include <cmath>

namespace ardune {

char* WriteRoundTripNumber(char* out, double value)
{
    constexpr double kExactWholeLimit = 9007199254740992.0; // 2^53
    if (value == 0) {
        *out = '0';
        return out + 1;
    }
    if (std::abs(value) < kExactWholeLimit && value == std::trunc(value))
        return std::to_chars(out, out + kMaxRoundTripLength, static_cast<long long>(value)).ptr;
    // Without a format or precision, to_chars writes the shortest round-trip
    // text, in the "C" locale's form.
    return std::to_chars(out, out + kMaxRoundTripLength, value).ptr;
}

} // namespace ardune
