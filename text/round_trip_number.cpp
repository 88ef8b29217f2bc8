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

// 5^0 to 5^20, and for each the largest odd number whose product with it
// stays below 10^15 (15 digits).
constexpr int kFractionMaxShift = 20;
constexpr std::uint64_t kFractionDigitsLimit = 1'000'000'000'000'000;
constexpr auto kFractionPowersOf5 = [] {
    std::array<std::uint64_t, kFractionMaxShift + 1> p{};
    p[0] = 1;
    for (std::size_t i = 1; i < p.size(); ++i)
        p[i] = p[i - 1] * 5;
    return p;
}();
constexpr auto kFractionLargestOdd = [] {
    std::array<std::uint64_t, kFractionMaxShift + 1> p{};
    for (std::size_t i = 0; i < p.size(); ++i)
        p[i] = (kFractionDigitsLimit - 1) / kFractionPowersOf5[i];
    return p;
}();

// Most channel values are binary fractions (raw / 2048, raw / 32, their
// products): v = k / 2^s exactly, the decimal k * 5^s / 10^s. When that has
// at most 15 significant digits, they are the shortest that read back as v
// (decimals of 15 digits lie further apart than neighbouring doubles), so
// they are written without the general shortest search, in the form that
// std::to_chars would choose: the shorter of plain and exponent form, plain
// on a tie. `v` is no whole number. Returns nullptr for other values.
char* WriteBinaryFraction(char* out, double v)
{
    const double scaled = v * 1048576.0; // 2^20, exact
    if (!(std::abs(scaled) < 9007199254740992.0) || scaled != std::trunc(scaled))
        return nullptr;
    const auto k = static_cast<long long>(scaled);
    const std::uint64_t magnitude = k < 0 ? 0 - static_cast<std::uint64_t>(k) : static_cast<std::uint64_t>(k);
    const int shift =
        kFractionMaxShift - std::min(std::countr_zero(magnitude), kFractionMaxShift); // at least 1: v is not whole
    const std::uint64_t odd = magnitude >> (kFractionMaxShift - shift);
    if (odd > kFractionLargestOdd[static_cast<std::size_t>(shift)])
        return nullptr;
    const std::uint64_t m = odd * kFractionPowersOf5[static_cast<std::size_t>(shift)]; // the digits, no trailing zero
    const int n = DigitCount(m);
    const int exponent = n - 1 - shift; // of the first digit
    const int plainLength = exponent >= 0 ? n + 1 : n + 1 - exponent;
    const int exponentLength = n + (n > 1 ? 1 : 0) + (exponent <= -100 || exponent >= 100 ? 5 : 4);
    if (k < 0)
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
