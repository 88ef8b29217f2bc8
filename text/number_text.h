// SPDX-License-Identifier: MIT
#pragma once

#include "core/channel_table.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

namespace ardune {

// The general number text: at most 15 significant digits, no trailing zeros,
// exponent form for very large and very small magnitudes (printf "%.15G"),
// with `separator` as the decimal separator. 3.3125 -> "3.3125", 12 -> "12",
// 1e15 -> "1E+15". Negative zero is written as "0".
std::string GeneralNumberText(double value, char separator);
// Appends the general number text to `out` (no temporary string).
void AppendGeneralNumberText(std::string& out, double value, char separator);
inline constexpr int kMaxGeneralTextLength = 32;

// What values of a channel usually are; it only decides which way to the
// text is tried first, never the text.
enum class NumberShape : unsigned char {
    Whole,          // whole numbers
    BinaryFraction, // k / 2^s with s up to 20
    Other,
};
namespace detail {
inline constexpr std::array<std::uint64_t, 16> kPowersOf10 = [] {
    std::array<std::uint64_t, 16> p{};
    p[0] = 1;
    for (std::size_t i = 1; i < p.size(); ++i)
        p[i] = p[i - 1] * 10;
    return p;
}();
} // namespace detail

// The eight decimal digits of n (below 10^8, leading zeros included) as the
// bytes of a word in memory order, the first digit first, on a little-endian
// machine. All eight are made at once in the lanes of one 64-bit word: two
// halves of four digits, each split into two pairs, each pair into two
// digits, a multiply and a shift dividing every lane by 100 or by 10 (exact
// below 10^4 and 10^2).
inline std::uint64_t EightDigitsWord(std::uint32_t n)
{
    static_assert(std::endian::native == std::endian::little);
    const std::uint32_t high = n / 10000;
    std::uint64_t v = high | (std::uint64_t{n - high * 10000} << 32);
    const std::uint64_t hundreds = ((v * 10486) >> 20) & 0x0000007F0000007F;
    v = hundreds | ((v - hundreds * 100) << 16);
    const std::uint64_t tens = ((v * 103) >> 10) & 0x000F000F000F000F;
    return (tens | ((v - tens * 10) << 8)) + 0x3030303030303030; // '0' in every byte
}

// Exactly eight decimal digits of n (below 10^8) at `out`, leading zeros
// included.
inline void WriteEightDigits(char* out, std::uint32_t n)
{
    const std::uint64_t word = EightDigitsWord(n);
    std::memcpy(out, &word, sizeof word);
}

// The number of decimal digits of n (below 10^15; 1 for 0): from the bit
// length (log10 2 ~ 1233 / 4096), then corrected.
inline int DigitCount(std::uint64_t n)
{
    const int guess = static_cast<int>(std::bit_width(n | 1) * 1233) >> 12;
    return guess + ((n | 1) >= detail::kPowersOf10[static_cast<std::size_t>(guess)] ? 1 : 0);
}

__extension__ typedef unsigned __int128 DigitsWord; // GCC and Clang

// The sixteen decimal digits of n (below 10^16, leading zeros included) as
// the bytes of a 128-bit word in memory order, the first digit first: the
// text's bytes are shifted in a register (bytes written in two halves and
// read back across them would wait for the stores).
inline DigitsWord SixteenDigitsWord(std::uint64_t n)
{
    const std::uint64_t high = n / 100000000;
    return DigitsWord{EightDigitsWord(static_cast<std::uint32_t>(high))} |
           DigitsWord{EightDigitsWord(static_cast<std::uint32_t>(n - high * 100000000))} << 64;
}

// The decimal digits of n (below 10^15) at `out`, which has room for 16
// characters (what lies past the digits does not count); returns their end.
// All sixteen digits are made, leading zeros included, and the significant
// ones stored at once: no branch on the number of digits.
inline char* WriteDigits(char* out, std::uint64_t n)
{
    if (n < 100000000) { // most whole numbers of the channels: one word of eight
        const int count = DigitCount(n);
        const std::uint64_t digits = EightDigitsWord(static_cast<std::uint32_t>(n)) >> (8 * (8 - count));
        std::memcpy(out, &digits, sizeof digits);
        return out + count;
    }
    if (n < 10000000000) { // 9 or 10 digits (the fields of four bytes): one or two, then a word of eight
        const auto high = static_cast<std::uint32_t>(n / 100000000);
        const std::uint64_t low = EightDigitsWord(static_cast<std::uint32_t>(n - std::uint64_t{high} * 100000000));
        const bool two = high >= 10;
        out[0] = static_cast<char>('0' + (two ? high / 10 : high));
        out[1] = static_cast<char>('0' + high % 10); // written over by the word when there is one digit
        out += two ? 2 : 1;
        std::memcpy(out, &low, sizeof low);
        return out + 8;
    }
    const int count = DigitCount(n);
    const DigitsWord digits = SixteenDigitsWord(n) >> (8 * (16 - count));
    std::memcpy(out, &digits, sizeof digits);
    return out + count;
}

namespace detail {
// 5^0 to 5^20, and for each the largest odd number whose product with it
// stays below 10^15 (15 digits).
inline constexpr int kFractionMaxShift = 20;
inline constexpr auto kFractionPowersOf5 = [] {
    std::array<std::uint64_t, kFractionMaxShift + 1> p{};
    p[0] = 1;
    for (std::size_t i = 1; i < p.size(); ++i)
        p[i] = p[i - 1] * 5;
    return p;
}();
inline constexpr auto kFractionLargestOdd = [] {
    std::array<std::uint64_t, kFractionMaxShift + 1> p{};
    for (std::size_t i = 0; i < p.size(); ++i)
        p[i] = (kPowersOf10[15] - 1) / kFractionPowersOf5[i];
    return p;
}();
} // namespace detail

// A value that is no whole number as an exact decimal of at most 15
// significant digits: (negative ? -1 : 1) * digits / 10^decimals.
struct ExactDecimal {
    bool negative;
    std::uint64_t digits; // below 10^15, its last digit not 0
    int decimals;         // 1 to 20
};

// Most channel values are binary fractions (raw / 2048, raw / 32, their
// products): v = k / 2^s exactly with s up to 20, the decimal k * 5^s /
// 10^s. Gives that decimal when `v` (no whole number) is such a fraction and
// it has at most 15 significant digits; false otherwise.
inline bool SplitExactDecimal(double v, ExactDecimal& decimal)
{
    using namespace detail;
    const double scaled = v * 1048576.0; // 2^20, exact
    if (!(std::abs(scaled) < 9007199254740992.0))
        return false;
    const auto k = static_cast<long long>(scaled);
    if (static_cast<double>(k) != scaled)
        return false;
    const std::uint64_t magnitude = k < 0 ? 0 - static_cast<std::uint64_t>(k) : static_cast<std::uint64_t>(k);
    const int shift = kFractionMaxShift - std::min(std::countr_zero(magnitude), kFractionMaxShift);
    const std::uint64_t odd = magnitude >> (kFractionMaxShift - shift);
    if (shift == 0 || odd > kFractionLargestOdd[static_cast<std::size_t>(shift)])
        return false;
    decimal = {k < 0, odd * kFractionPowersOf5[static_cast<std::size_t>(shift)], shift};
    return true;
}

// Whether `value` is a whole number below 10^15 in magnitude (false for NaN
// and infinities), given in `whole` (0 for -0); the test is two conversions,
// where std::trunc takes a dozen instructions without SSE4.1.
inline bool SplitWhole(double value, long long& whole)
{
    if (!(std::abs(value) < 1e15))
        return false;
    whole = static_cast<long long>(value);
    return static_cast<double>(whole) == value;
}

// The digits of a whole number below 10^15 in magnitude, after "-" when it
// is negative; returns the end.
inline char* WriteWhole(char* out, long long n)
{
    if (n < 0)
        *out++ = '-';
    return WriteDigits(out, n < 0 ? 0 - static_cast<std::uint64_t>(n) : static_cast<std::uint64_t>(n));
}

// Writes the general number text at `out`, which has room for
// kMaxGeneralTextLength characters; returns the end of the text. Whole
// numbers of whole-number channels are written inline; the rest here:
char* WriteGeneralNumberTextSlowly(char* out, double value, char separator, NumberShape shape);
inline char* WriteGeneralNumberText(char* out, double value, char separator,
                                    NumberShape shape = NumberShape::BinaryFraction)
{
    if (long long n = 0; shape == NumberShape::Whole && SplitWhole(value, n))
        return WriteWhole(out, n);
    return WriteGeneralNumberTextSlowly(out, value, separator, shape);
}

// Fixed-point text with `decimals` digits after the separator ("0.00" is
// decimals 2): 0.256 -> "0.26", -62.5 -> "-62.50". Negative zero is "0.00".
std::string FixedNumberText(double value, int decimals, char separator);

// The text of a value in a channel's display format.
std::string DisplayText(DisplayFormat format, double value, char separator);

} // namespace ardune
