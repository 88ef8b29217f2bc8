// SPDX-License-Identifier: MIT
#pragma once

#include "core/channel_table.h"

#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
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
inline constexpr char kDigitPairs[] = "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
                                      "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
                                      "8081828384858687888990919293949596979899";
inline constexpr std::array<std::uint64_t, 16> kPowersOf10 = [] {
    std::array<std::uint64_t, 16> p{};
    p[0] = 1;
    for (std::size_t i = 1; i < p.size(); ++i)
        p[i] = p[i - 1] * 10;
    return p;
}();
} // namespace detail

// Exactly eight decimal digits of n (below 10^8) at `out`, leading zeros
// included: four pairs made side by side rather than one after another.
inline void WriteEightDigits(char* out, std::uint32_t n)
{
    const std::uint32_t high = n / 10000;
    const std::uint32_t low = n - high * 10000;
    const std::uint32_t pairs[4] = {high / 100, high % 100, low / 100, low % 100};
    for (std::size_t i = 0; i < 4; ++i) {
        out[2 * i] = detail::kDigitPairs[pairs[i] * 2];
        out[2 * i + 1] = detail::kDigitPairs[pairs[i] * 2 + 1];
    }
}

// The decimal digits of n (below 10^15) at `out`; returns their end.
inline char* WriteDigits(char* out, std::uint64_t n)
{
    if (n >= 100000000) { // the last eight digits apart from the first ones
        const std::uint64_t first = n / 100000000;
        char* p = WriteDigits(out, first);
        WriteEightDigits(p, static_cast<std::uint32_t>(n - first * 100000000));
        return p + 8;
    }
    // Digits from the bit length (log10 2 ~ 1233 / 4096), then corrected.
    const int guess = static_cast<int>(std::bit_width(n | 1) * 1233) >> 12;
    const int count = guess + ((n | 1) >= detail::kPowersOf10[static_cast<std::size_t>(guess)] ? 1 : 0);
    char* p = out + count;
    while (n >= 100) {
        const auto pair = static_cast<std::size_t>(n % 100) * 2;
        n /= 100;
        p -= 2;
        p[0] = detail::kDigitPairs[pair];
        p[1] = detail::kDigitPairs[pair + 1];
    }
    if (n >= 10) {
        p[-2] = detail::kDigitPairs[n * 2];
        p[-1] = detail::kDigitPairs[n * 2 + 1];
    } else {
        p[-1] = static_cast<char>('0' + n);
    }
    return out + count;
}

// Writes the general number text at `out`, which has room for
// kMaxGeneralTextLength characters; returns the end of the text. Whole
// numbers of whole-number channels are written inline; the rest here:
// A value v = k / 2^20 with k a whole number below 2^53, written as
// v = (negative ? -1 : 1) * odd / 2^shift with `shift` the smallest such
// (0 to 20; odd is odd unless v is whole). Most channel values are such
// binary fractions (raw / 2048, raw / 32, their products).
struct BinaryFraction {
    bool negative;
    std::uint64_t odd;
    int shift;
};
std::optional<BinaryFraction> SplitBinaryFraction(double v);
// odd * 5^shift: the decimal digits of the fraction, which has exactly
// `shift` decimals; nothing when that overflows 64 bits.
std::optional<std::uint64_t> DecimalDigits(const BinaryFraction& f);

char* WriteGeneralNumberTextSlowly(char* out, double value, char separator, NumberShape shape);
inline char* WriteGeneralNumberText(char* out, double value, char separator,
                                    NumberShape shape = NumberShape::BinaryFraction)
{
    if (shape == NumberShape::Whole && std::abs(value) < 1e15 && value == std::trunc(value)) {
        const auto n = static_cast<long long>(value);
        if (n < 0)
            *out++ = '-';
        return WriteDigits(out, n < 0 ? 0 - static_cast<std::uint64_t>(n) : static_cast<std::uint64_t>(n));
    }
    return WriteGeneralNumberTextSlowly(out, value, separator, shape);
}

// Fixed-point text with `decimals` digits after the separator ("0.00" is
// decimals 2): 0.256 -> "0.26", -62.5 -> "-62.50". Negative zero is "0.00".
std::string FixedNumberText(double value, int decimals, char separator);

// The text of a value in a channel's display format.
std::string DisplayText(DisplayFormat format, double value, char separator);

} // namespace ardune
