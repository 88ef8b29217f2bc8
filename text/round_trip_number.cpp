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

// The shorter of plain and exponent form, plain on a tie, as std::to_chars
// chooses: the lengths of `n` significant digits whose first has the power
// of ten `exponent`, without the sign.
bool PlainIsShorter(int n, int exponent)
{
    const int plainLength = exponent >= 0 ? n + 1 : n + 1 - exponent;
    const int exponentLength = n + (n > 1 ? 1 : 0) + (exponent <= -100 || exponent >= 100 ? 5 : 4);
    return plainLength <= exponentLength;
}

// Writes the `n` digits that lie in the first bytes of `text` (room for 32
// bytes is read), the first of the power of ten `exponent`, in plain or
// exponent form (PlainIsShorter). The value is no whole number: in plain
// form there are decimals. Returns the end.
char* WriteLaidOutDigits(char* out, const char* text, int n, int exponent)
{
    if (PlainIsShorter(n, exponent)) {
        if (exponent >= 0) { // n > exponent + 1: there are decimals
            const int whole = exponent + 1;
            std::memcpy(out, text, 16);
            out[whole] = '.';
            std::memcpy(out + whole + 1, text + whole, 16); // whole >= 1: the 17th digit too
            return out + n + 1;
        }
        std::memcpy(out, "0.00000", 8); // at most four zeros after the point on this side
        out += 1 - exponent;
        std::memcpy(out, text, 17);
        return out + n;
    }
    *out++ = text[0];
    if (n > 1) {
        *out++ = '.';
        out = std::copy(text + 1, text + n, out);
    }
    return WriteExponent(out, exponent);
}

// A value that is no whole number as a binary fraction: (negative ? -1 : 1)
// * odd / 2^shift, `odd` odd and below 2^53, shift 1 to 20.
struct BinaryFraction {
    bool negative;
    std::uint64_t odd;
    int shift;
};

// The binary fraction of `v` (no whole number) when it is one; false
// otherwise.
bool SplitBinaryFraction(double v, BinaryFraction& fraction)
{
    constexpr int kMaxShift = detail::kFractionMaxShift;
    const double scaled = v * 1048576.0; // 2^20, exact
    if (!(std::abs(scaled) < 9007199254740992.0) || scaled != std::trunc(scaled))
        return false;
    const auto k = static_cast<long long>(scaled);
    const std::uint64_t magnitude = k < 0 ? 0 - static_cast<std::uint64_t>(k) : static_cast<std::uint64_t>(k);
    const int shift = kMaxShift - std::min(std::countr_zero(magnitude), kMaxShift);
    if (shift == 0)
        return false;
    fraction = {k < 0, magnitude >> (kMaxShift - shift), shift};
    return true;
}

// A binary fraction of at most 15 significant digits: they are the
// shortest that read back as v (decimals of 15 digits lie further apart
// than neighbouring doubles), so they are written without a search.
char* WriteShortBinaryFraction(char* out, std::uint64_t m, int shift)
{
    const int n = DigitCount(m);
    const int exponent = n - 1 - shift; // of the first digit
    // The n digits in the first bytes of a word, the first digit first;
    // stored sixteen bytes at a time, what lies past the text not counting
    // (at most 32 bytes past `out`, the room WriteRoundTripNumber has).
    const DigitsWord digits = SixteenDigitsWord(m) >> (8 * (16 - n));
    if (PlainIsShorter(n, exponent)) {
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
    char text[32] = {};
    std::memcpy(text, &digits, sizeof digits);
    return WriteLaidOutDigits(out, text, n, exponent);
}

__extension__ typedef unsigned __int128 Exact128; // GCC and Clang

inline constexpr auto kPowersOf10To19 = [] {
    std::array<std::uint64_t, 20> p{};
    p[0] = 1;
    for (std::size_t i = 1; i < p.size(); ++i)
        p[i] = p[i - 1] * 10;
    return p;
}();

// The number of decimal digits of `n` (16 to 38).
int DigitCount128(Exact128 n)
{
    int count = 16;
    Exact128 limit = Exact128{kPowersOf10To19[16]};
    while (n >= limit) {
        limit *= 10;
        ++count;
    }
    return count;
}

// A binary fraction of more than 15 significant digits (up to 30: odd
// below 2^53 times 5^20). The exact decimal has all of them; the shortest
// text that reads back has 16 or 17 (or 15 and fewer, left to the general
// search), and of those, the nearest to the exact value, a tie to the even
// last digit, as std::to_chars writes it. A decimal reads back as v when it
// lies within half the gap between v and its neighbouring doubles; for
// v = odd / 2^shift that half gap is 2^(e - 53), e = bit_width(odd) - 1 -
// shift, which in units of the exact decimal's last digit (10^-shift) is
// 5^shift / 2^(54 - bit_width(odd)). A decimal never lies on the bound (a
// distance times 2^(54 - bit_width(odd)) is even, 5^shift odd), so whether
// the bound reads back (it does for an even significand) does not matter.
// Returns nullptr when the text is not one of these.
char* WriteLongBinaryFraction(char* out, const BinaryFraction& fraction)
{
    const std::uint64_t fivePower = detail::kFractionPowersOf5[static_cast<std::size_t>(fraction.shift)];
    const Exact128 exact = Exact128{fraction.odd} * fivePower;
    const int n = DigitCount128(exact);
    const int halfGapShift = 54 - std::bit_width(fraction.odd); // 1 to 53
    // Whether a decimal `distance` last digits of the exact decimal away
    // reads back as v (distance below 10^15: no overflow).
    const auto readsBack = [&](std::uint64_t distance) { return (Exact128{distance} << halfGapShift) < fivePower; };
    // The exact decimal cut to 17 digits: exact = cut * unit + rest.
    std::uint64_t cut = 0;
    std::uint64_t unit = 1;
    std::uint64_t rest = 0;
    if (n >= 17) {
        unit = kPowersOf10To19[static_cast<std::size_t>(n - 17)];
        cut = static_cast<std::uint64_t>(exact / unit);
        rest = static_cast<std::uint64_t>(exact - Exact128{cut} * unit);
    } else { // 16 digits: one more as a zero
        cut = static_cast<std::uint64_t>(exact) * 10;
    }
    // The nearest decimals of 15, 16 and 17 digits, the shortest first that
    // reads back.
    std::uint64_t digits[3];
    bool fits[3];
    for (int i = 2; i >= 0; --i) {
        const bool up = 2 * rest > unit || (2 * rest == unit && (cut & 1) != 0);
        digits[i] = cut + (up ? 1 : 0);
        fits[i] = readsBack(up ? unit - rest : rest);
        if (i > 0) { // one digit fewer
            rest += (cut % 10) * unit;
            cut /= 10;
            unit *= 10;
        }
    }
    if (fits[0])
        return nullptr; // 15 digits or fewer: rare, left to the general search
    const int chosen = fits[1] ? 1 : 2;
    if (!fits[chosen])
        return nullptr;
    const std::uint64_t d = digits[chosen];
    const int length = 15 + chosen;
    if (d % 10 == 0 || d >= kPowersOf10To19[static_cast<std::size_t>(length)])
        return nullptr; // a shorter decimal would have read back: not reached
    char text[32] = {};
    if (length == 17) {
        const std::uint64_t first = d / kPowersOf10To19[16];
        text[0] = static_cast<char>('0' + first);
        const DigitsWord word = SixteenDigitsWord(d - first * kPowersOf10To19[16]);
        std::memcpy(text + 1, &word, sizeof word);
    } else {
        const DigitsWord word = SixteenDigitsWord(d);
        std::memcpy(text, &word, sizeof word);
    }
    if (fraction.negative)
        *out++ = '-';
    return WriteLaidOutDigits(out, text, length, n - 1 - fraction.shift);
}

// A binary fraction (SplitBinaryFraction) in the form std::to_chars would
// choose for it. `v` is no whole number. Returns nullptr for other values.
char* WriteBinaryFraction(char* out, double v)
{
    BinaryFraction fraction{};
    if (!SplitBinaryFraction(v, fraction))
        return nullptr;
    if (fraction.odd > detail::kFractionLargestOdd[static_cast<std::size_t>(fraction.shift)])
        return WriteLongBinaryFraction(out, fraction);
    if (fraction.negative)
        *out++ = '-';
    return WriteShortBinaryFraction(
        out, fraction.odd * detail::kFractionPowersOf5[static_cast<std::size_t>(fraction.shift)], fraction.shift);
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
