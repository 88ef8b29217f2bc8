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
            // The decimals sixteen bytes at once (whole >= 1: the 17th digit
            // too) where that stays inside the room, a sign before `out`
            // counted; after 15 or 16 whole digits, only the decimals.
            if (whole + 1 + 16 <= kMaxRoundTripLength - 1)
                std::memcpy(out + whole + 1, text + whole, 16);
            else
                std::memcpy(out + whole + 1, text + whole, static_cast<std::size_t>(n - whole));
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

// A binary fraction of at most 15 significant digits, m / 10^shift: they
// are the shortest that read back as v (decimals of 15 digits lie further apart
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

__extension__ typedef unsigned __int128 Product128; // GCC and Clang

inline constexpr auto kPowersOf10To19 = [] {
    std::array<std::uint64_t, 20> p{};
    p[0] = 1;
    for (std::size_t i = 1; i < p.size(); ++i)
        p[i] = p[i - 1] * 10;
    return p;
}();

// The shortest decimal that reads back as a double, found by the method of
// R. Giulietti's "The Schubfach way to render doubles": the double's
// rounding interval scaled by a power of ten 10^-k whose 126-bit
// approximation from above (g) is kept; the products rounded to odd decide,
// exactly, which of the decimals next to v * 10^-k and v * 10^-(k + 1) lie
// within the interval. Of two, the nearer to v, a tie to the even one: the
// text std::to_chars writes.
namespace shortest {

// floor(10^i * 2^(125 - floor(log2 10^i))) + 1 for i = 0 to 40, as its
// upper and lower 63 bits: the values of |v| from 2^-80 to 2^53.
struct Power {
    std::uint64_t high;
    std::uint64_t low;
};
inline constexpr Power kPowers[] = {
    {0x4000000000000000, 0x0000000000000001}, // 10^0
    {0x5000000000000000, 0x0000000000000001}, // 10^1
    {0x6400000000000000, 0x0000000000000001}, // 10^2
    {0x7D00000000000000, 0x0000000000000001}, // 10^3
    {0x4E20000000000000, 0x0000000000000001}, // 10^4
    {0x61A8000000000000, 0x0000000000000001}, // 10^5
    {0x7A12000000000000, 0x0000000000000001}, // 10^6
    {0x4C4B400000000000, 0x0000000000000001}, // 10^7
    {0x5F5E100000000000, 0x0000000000000001}, // 10^8
    {0x7735940000000000, 0x0000000000000001}, // 10^9
    {0x4A817C8000000000, 0x0000000000000001}, // 10^10
    {0x5D21DBA000000000, 0x0000000000000001}, // 10^11
    {0x746A528800000000, 0x0000000000000001}, // 10^12
    {0x48C2739500000000, 0x0000000000000001}, // 10^13
    {0x5AF3107A40000000, 0x0000000000000001}, // 10^14
    {0x71AFD498D0000000, 0x0000000000000001}, // 10^15
    {0x470DE4DF82000000, 0x0000000000000001}, // 10^16
    {0x58D15E1762800000, 0x0000000000000001}, // 10^17
    {0x6F05B59D3B200000, 0x0000000000000001}, // 10^18
    {0x4563918244F40000, 0x0000000000000001}, // 10^19
    {0x56BC75E2D6310000, 0x0000000000000001}, // 10^20
    {0x6C6B935B8BBD4000, 0x0000000000000001}, // 10^21
    {0x43C33C1937564800, 0x0000000000000001}, // 10^22
    {0x54B40B1F852BDA00, 0x0000000000000001}, // 10^23
    {0x69E10DE76676D080, 0x0000000000000001}, // 10^24
    {0x422CA8B0A00A4250, 0x0000000000000001}, // 10^25
    {0x52B7D2DCC80CD2E4, 0x0000000000000001}, // 10^26
    {0x6765C793FA10079D, 0x0000000000000001}, // 10^27
    {0x409F9CBC7C4A04C2, 0x1000000000000001}, // 10^28
    {0x50C783EB9B5C85F2, 0x5400000000000001}, // 10^29
    {0x64F964E68233A76F, 0x2900000000000001}, // 10^30
    {0x7E37BE2022C0914B, 0x1340000000000001}, // 10^31
    {0x4EE2D6D415B85ACE, 0x7C08000000000001}, // 10^32
    {0x629B8C891B267182, 0x5B0A000000000001}, // 10^33
    {0x7B426FAB61F00DE3, 0x31CC800000000001}, // 10^34
    {0x4D0985CB1D3608AE, 0x0F1FD00000000001}, // 10^35
    {0x604BE73DE4838AD9, 0x52E7C40000000001}, // 10^36
    {0x785EE10D5DA46D90, 0x07A1B50000000001}, // 10^37
    {0x4B3B4CA85A86C47A, 0x04C5112000000001}, // 10^38
    {0x5E0A1FD271287598, 0x45F6556800000001}, // 10^39
    {0x758CA7C70D7292FE, 0x5773EAC200000001}, // 10^40
};
inline constexpr int kMaxPower = static_cast<int>(std::size(kPowers)) - 1;

constexpr int FloorLog10Pow2(int e) // floor(log10 2^e), |e| up to 1700
{
    return static_cast<int>((e * 661971961083LL) >> 41);
}
constexpr int FloorLog2Pow10(int e) // floor(log2 10^e), |e| up to 1233
{
    return static_cast<int>((e * 913124641741LL) >> 38);
}

// g * cp / 2^127 rounded to odd (its lowest bit set when it is no whole
// number), for g = high * 2^63 + low.
inline std::uint64_t RoundToOdd(const Power& g, std::uint64_t cp)
{
    constexpr std::uint64_t kMask63 = (std::uint64_t{1} << 63) - 1;
    const auto x1 = static_cast<std::uint64_t>((Product128{g.low} * cp) >> 64);
    const Product128 y = Product128{g.high} * cp;
    const auto y0 = static_cast<std::uint64_t>(y);
    const auto y1 = static_cast<std::uint64_t>(y >> 64);
    const std::uint64_t z = (y0 >> 1) + x1;
    return (y1 + (z >> 63)) | (((z & kMask63) + kMask63) >> 63);
}

// The shortest decimal of a normal double v = c * 2^q (c with its leading
// bit, not a power of two): digits * 10^exponent. False when q is outside
// the kept powers.
inline bool Decimal(std::uint64_t c, int q, std::uint64_t& digits, int& exponent)
{
    const int k = FloorLog10Pow2(q);
    if (-k < 0 || -k > kMaxPower)
        return false;
    const Power& g = kPowers[-k];
    const int h = q + FloorLog2Pow10(-k) + 2; // 1 to 4
    const std::uint64_t out = c & 1;          // an odd c: the bounds do not read back
    const std::uint64_t cb = c << 2;
    const std::uint64_t vb = RoundToOdd(g, cb << h);
    const std::uint64_t vbl = RoundToOdd(g, (cb - 2) << h);
    const std::uint64_t vbr = RoundToOdd(g, (cb + 2) << h);
    exponent = k;
    const std::uint64_t s = vb >> 2;
    if (s >= 100) {
        const std::uint64_t sp10 = s / 10 * 10;
        const std::uint64_t tp10 = sp10 + 10;
        const bool upin = vbl + out <= sp10 << 2;
        const bool wpin = (tp10 << 2) + out <= vbr;
        if (upin != wpin) {
            digits = upin ? sp10 : tp10;
            return true;
        }
    }
    const std::uint64_t t = s + 1;
    const bool uin = vbl + out <= s << 2;
    const bool win = (t << 2) + out <= vbr;
    if (uin != win) {
        digits = uin ? s : t;
        return true;
    }
    const auto cmp = static_cast<std::int64_t>(vb - ((s + t) << 1));
    digits = cmp < 0 || (cmp == 0 && (s & 1) == 0) ? s : t;
    return true;
}

} // namespace shortest

// The shortest round-trip text of a value that is no whole number, below
// 2^53 in magnitude and from 2^-80 up, not a power of two; nullptr for
// others.
char* WriteShortestDecimal(char* out, double v)
{
    const auto bits = std::bit_cast<std::uint64_t>(v);
    const auto biased = static_cast<int>((bits >> 52) & 0x7FF);
    const std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
    if (biased == 0 || fraction == 0) // subnormal, a power of two (its lower gap is narrower)
        return nullptr;
    std::uint64_t digits = 0;
    int exponent = 0;
    if (!shortest::Decimal(fraction | (std::uint64_t{1} << 52), biased - 1075, digits, exponent))
        return nullptr;
    while (digits % 10 == 0) { // of a multiple of 10^(k + 1)
        digits /= 10;
        ++exponent;
    }
    const int n = digits < kPowersOf10To19[15] ? DigitCount(digits) : digits < kPowersOf10To19[16] ? 16 : 17;
    const int first = exponent + n - 1; // the power of ten of the first digit
    if (first >= n - 1)
        return nullptr; // a whole number: not reached for values that are none
    char text[32] = {};
    if (n == 17) {
        const std::uint64_t lead = digits / kPowersOf10To19[16];
        text[0] = static_cast<char>('0' + lead);
        const DigitsWord word = SixteenDigitsWord(digits - lead * kPowersOf10To19[16]);
        std::memcpy(text + 1, &word, sizeof word);
    } else {
        const DigitsWord word = SixteenDigitsWord(digits) >> (8 * (16 - n));
        std::memcpy(text, &word, sizeof word);
    }
    if (bits >> 63 != 0)
        *out++ = '-';
    return WriteLaidOutDigits(out, text, n, first);
}

} // namespace

char* WriteRoundTripNumber(char* out, double value)
{
    constexpr double kExactWholeLimit = 9007199254740992.0; // 2^53
    constexpr long long kFifteenDigitsWhole = 1'000'000'000'000'000;
    constexpr int kMaxShift = detail::kFractionMaxShift;
    if (value == 0) {
        *out = '0';
        return out + 1;
    }
    // Below 2^33, whole numbers and the binary fractions k / 2^s (s up to
    // 20) of most channels are told by one conversion of value * 2^20.
    if (const double scaled = value * 1048576.0; std::abs(scaled) < kExactWholeLimit) { // 2^20: exact
        const auto k = static_cast<long long>(scaled);
        if (static_cast<double>(k) == scaled) {
            const std::uint64_t magnitude = k < 0 ? 0 - static_cast<std::uint64_t>(k) : static_cast<std::uint64_t>(k);
            const int zeros = std::countr_zero(magnitude); // not 0: value is not
            const int shift = kMaxShift - std::min(zeros, kMaxShift);
            const std::uint64_t odd = magnitude >> (kMaxShift - shift);
            if (shift == 0 || odd <= detail::kFractionLargestOdd[static_cast<std::size_t>(shift)]) {
                if (k < 0)
                    *out++ = '-';
                return shift == 0 ? WriteDigits(out, odd)
                                  : WriteShortBinaryFraction(
                                        out, odd * detail::kFractionPowersOf5[static_cast<std::size_t>(shift)], shift);
            }
            // More than 15 digits: cut to the shortest that reads back.
        }
    } else if (std::abs(value) < kExactWholeLimit && value == std::trunc(value)) {
        const auto n = static_cast<long long>(value);
        if (n <= -kFifteenDigitsWhole || n >= kFifteenDigitsWhole)
            return std::to_chars(out, out + kMaxRoundTripLength, n).ptr;
        return WriteWhole(out, n);
    }
    if (char* end = WriteShortestDecimal(out, value))
        return end;
    // Without a format or precision, to_chars writes the shortest round-trip
    // text, in the "C" locale's form.
    return std::to_chars(out, out + kMaxRoundTripLength, value).ptr;
}

} // namespace ardune
