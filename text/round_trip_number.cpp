// SPDX-License-Identifier: MIT
#include "text/round_trip_number.h"

#include "text/number_text.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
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

// A binary fraction of at most 15 significant digits (SplitExactDecimal):
// they are the shortest that read back as v
// (decimals of 15 digits lie further apart than neighbouring doubles), so
// they are written without the general shortest search, in the form that
// std::to_chars would choose: the shorter of plain and exponent form, plain
// on a tie. `v` is no whole number. Returns nullptr for other values.
char* WriteBinaryFraction(char* out, double v)
{
    ExactDecimal decimal{};
    if (!SplitExactDecimal(v, decimal))
        return nullptr;
    const std::uint64_t m = decimal.digits;
    const int shift = decimal.decimals;
    const int n = DigitCount(m);
    const int exponent = n - 1 - shift; // of the first digit
    const int plainLength = exponent >= 0 ? n + 1 : n + 1 - exponent;
    const int exponentLength = n + (n > 1 ? 1 : 0) + (exponent <= -100 || exponent >= 100 ? 5 : 4);
    if (decimal.negative)
        *out++ = '-';
    // The n digits in the first bytes of a word, the first digit first;
    // stored sixteen bytes at a time, what lies past the text not counting
    // (at most 32 bytes past `out`, the room WriteRoundTripNumber has).
    const DigitsWord digits = SixteenDigitsWord(m) >> (8 * (16 - n));
    if (plainLength <= exponentLength) {
        if (exponent >= 0) { // n > exponent + 1: there are decimals
            const int whole = exponent + 1;
            std::memcpy(out, &digits, sizeof digits);
            out[whole] = '.';
            const DigitsWord decimals = digits >> (8 * whole);
            std::memcpy(out + whole + 1, &decimals, sizeof decimals);
            return out + n + 1;
        }
        std::memcpy(out, "0.00000", 8); // at most four zeros after the point on this side
        out += 1 - exponent;
        std::memcpy(out, &digits, sizeof digits);
        return out + n;
    }
    char text[16];
    std::memcpy(text, &digits, sizeof text);
    *out++ = text[0];
    if (n > 1) {
        *out++ = '.';
        out = std::copy(text + 1, text + n, out);
    }
    return WriteExponent(out, exponent);
}

} // namespace

char* WriteRoundTripNumber(char* out, double value)
{
    constexpr double kExactWholeLimit = 9007199254740992.0; // 2^53
    constexpr long long kFifteenDigitsWhole = 1'000'000'000'000'000;
    if (value == 0) {
        *out = '0';
        return out + 1;
    }
    if (std::abs(value) < kExactWholeLimit && value == std::trunc(value)) {
        const auto n = static_cast<long long>(value);
        if (n <= -kFifteenDigitsWhole || n >= kFifteenDigitsWhole)
            return std::to_chars(out, out + kMaxRoundTripLength, n).ptr;
        if (n < 0)
            *out++ = '-';
        return WriteDigits(out, n < 0 ? 0 - static_cast<std::uint64_t>(n) : static_cast<std::uint64_t>(n));
    }
    if (char* end = WriteBinaryFraction(out, value))
        return end;
    // Without a format or precision, to_chars writes the shortest round-trip
    // text, in the "C" locale's form.
    return std::to_chars(out, out + kMaxRoundTripLength, value).ptr;
}

} // namespace ardune
