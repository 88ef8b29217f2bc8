// SPDX-License-Identifier: MIT
#include "text/round_trip_number.h"

#include "text/number_text.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>

namespace ardune {
namespace {

// Writes the exponent part as printf's %e does: "e", a sign, two digits at
// least.
char* WriteExponent(char* out, int exponent)
{
    *out++ = 'e';
    *out++ = exponent < 0 ? '-' : '+';
    const int e = exponent < 0 ? -exponent : exponent;
    if (e >= 100)
        *out++ = static_cast<char>('0' + e / 100);
    *out++ = static_cast<char>('0' + e / 10 % 10);
    *out++ = static_cast<char>('0' + e % 10);
    return out;
}

// Most channel values are binary fractions (raw / 2048, raw / 32, their
// products): v = k / 2^s exactly, the decimal k * 5^s / 10^s. When that has
// at most 15 significant digits, they are the shortest that read back as v
// (decimals of 15 digits lie further apart than neighbouring doubles), so
// they are written without the general shortest search, in the form that
// std::to_chars would choose: the shorter of plain and exponent form, plain
// on a tie. Returns nullptr for other values.
char* WriteBinaryFraction(char* out, double v)
{
    const auto fraction = SplitBinaryFraction(v);
    const auto decimal = fraction ? DecimalDigits(*fraction) : std::nullopt;
    if (!decimal || *decimal >= 1'000'000'000'000'000) // odd times 5^shift has no trailing zero: more than 15 digits
        return nullptr;
    const std::uint64_t m = *decimal;
    const int shift = fraction->shift;
    const bool negative = fraction->negative;
    char digits[24];
    const int n = static_cast<int>(WriteDigits(digits, m) - digits);
    const int exponent = n - 1 - shift; // of the first digit
    const int plainLength = exponent >= 0 ? n + 1 : n + 1 - exponent;
    const int exponentLength = n + (n > 1 ? 1 : 0) + (exponent <= -100 || exponent >= 100 ? 5 : 4);
    if (negative)
        *out++ = '-';
    if (plainLength <= exponentLength) {
        if (exponent >= 0) {
            out = std::copy(digits, digits + exponent + 1, out);
            *out++ = '.';
            return std::copy(digits + exponent + 1, digits + n, out);
        }
        *out++ = '0';
        *out++ = '.';
        out = std::fill_n(out, -exponent - 1, '0');
        return std::copy(digits, digits + n, out);
    }
    *out++ = digits[0];
    if (n > 1) {
        *out++ = '.';
        out = std::copy(digits + 1, digits + n, out);
    }
    return WriteExponent(out, exponent);
}

} // namespace

char* WriteRoundTripNumber(char* out, double value)
{
    constexpr double kExactWholeLimit = 9007199254740992.0; // 2^53
    if (value == 0) {
        *out = '0';
        return out + 1;
    }
    if (std::abs(value) < kExactWholeLimit && value == std::trunc(value))
        return std::to_chars(out, out + kMaxRoundTripLength, static_cast<long long>(value)).ptr;
    if (char* end = WriteBinaryFraction(out, value))
        return end;
    // Without a format or precision, to_chars writes the shortest round-trip
    // text, in the "C" locale's form.
    return std::to_chars(out, out + kMaxRoundTripLength, value).ptr;
}

} // namespace ardune
