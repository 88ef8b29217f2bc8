// SPDX-License-Identifier: MIT
#include "text/number_text.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <string_view>

namespace ardune {
namespace {

// 5^0 to 5^21, all below 2^64: the decimal digits of binary fractions.
constexpr auto kPowersOf5 = [] {
    std::array<std::uint64_t, 22> p{};
    p[0] = 1;
    for (std::size_t i = 1; i < p.size(); ++i)
        p[i] = p[i - 1] * 5;
    return p;
}();

// Adding +0.0 turns -0.0 into +0.0 and leaves every other value alone, so a
// zero product of a negative current never shows as "-0".
double WithoutNegativeZero(double value)
{
    return value + 0.0;
}

// Writes the decimal digits `digits` (no dot, no trailing zeros) with the
// decimal exponent `exponent` of the first digit as printf's %G does:
// positional from 1E-4 up to below 1E+15, else d.dddE+XX.
char* FormatLikeG(char* out, bool negative, std::string_view digits, int exponent, char separator)
{
    if (negative)
        *out++ = '-';
    const auto n = static_cast<int>(digits.size());
    if (exponent < -4 || exponent >= 15) {
        *out++ = digits[0];
        if (n > 1) {
            *out++ = separator;
            out = std::copy(digits.begin() + 1, digits.end(), out);
        }
        *out++ = 'E';
        *out++ = exponent < 0 ? '-' : '+';
        const int e = exponent < 0 ? -exponent : exponent;
        if (e >= 100)
            *out++ = static_cast<char>('0' + e / 100);
        *out++ = static_cast<char>('0' + e / 10 % 10);
        *out++ = static_cast<char>('0' + e % 10);
        return out;
    }
    if (exponent < 0) {
        *out++ = '0';
        *out++ = separator;
        out = std::fill_n(out, -exponent - 1, '0');
        return std::copy(digits.begin(), digits.end(), out);
    }
    for (int i = 0; i <= exponent; ++i)
        *out++ = i < n ? digits[static_cast<std::size_t>(i)] : '0';
    if (n > exponent + 1) {
        *out++ = separator;
        out = std::copy(digits.begin() + exponent + 1, digits.end(), out);
    }
    return out;
}

// Rounds the exact decimal digits first[0..n) to 15 significant digits as
// printf does: to nearest, an exact half to the even digit. `first` has a
// free character in front of it for a carry out of the top digit.
void RoundToFifteenDigits(char*& first, int& n, int& exponent)
{
    const char next = first[15];
    bool beyondHalf = false;
    for (int i = 16; i < n; ++i)
        beyondHalf = beyondHalf || first[i] != '0';
    const bool up = next > '5' || (next == '5' && (beyondHalf || (first[14] - '0') % 2 == 1));
    n = 15;
    if (!up)
        return;
    int i = 14;
    while (i >= 0 && first[i] == '9')
        first[i--] = '0';
    if (i >= 0) {
        ++first[i];
    } else { // 999...9 became 1000...0
        *--first = '1';
        ++exponent;
    }
}

// The general text from the shortest digits that read back as `v` (v is
// normal and not zero). With at most 15 of them they are what %.15G rounds
// to, since 15-digit decimals lie more than four binary steps apart. With
// more, they lie within half a step of v, so rounding them to 15 digits
// gives what rounding v's exact value gives, except when they sit exactly on
// a halfway mark (16 digits ending in 5): a halfway mark strictly between
// them and v would itself be a shorter or closer form. Returns nullptr in
// that one case.
char* WriteShortest(char* out, double v, char separator)
{
    char sci[40];
    const auto r = std::to_chars(std::begin(sci), std::end(sci), v, std::chars_format::scientific);
    const char* p = sci;
    const bool negative = *p == '-';
    if (negative)
        ++p;
    char digits[24];
    char* first = digits + 1; // room for a carry out of the top digit
    int n = 0;
    for (; p != r.ptr && *p != 'e'; ++p) {
        if (*p != '.')
            first[n++] = *p;
    }
    if (p == r.ptr || n > 17)
        return nullptr;
    int exponent = 0;
    std::from_chars(p + 1 + (p[1] == '+' ? 1 : 0), r.ptr, exponent);
    if (n > 15) {
        if (n == 16 && first[15] == '5')
            return nullptr;
        RoundToFifteenDigits(first, n, exponent);
        while (n > 1 && first[n - 1] == '0')
            --n;
    }
    return FormatLikeG(out, negative, std::string_view(first, static_cast<std::size_t>(n)), exponent, separator);
}

// 10^-5 to 10^15 as doubles (those below 1 the nearest doubles): where the
// decimal exponent of a value most likely is.
constexpr auto kPowersOf10Double = [] {
    std::array<double, 21> p{};
    p[5] = 1;
    for (std::size_t i = 6; i < p.size(); ++i)
        p[i] = p[i - 1] * 10;
    for (std::size_t i = 5; i > 0; --i)
        p[i - 1] = p[i] / 10;
    return p;
}();

// Writes the `n` significant digits of `digits` (the first in its lowest
// byte, '0' characters up to the sixteenth where the text has zeros before
// the separator), the first of decimal exponent `exponent` (-4 to 14), as
// %.15G writes them without an exponent: "0.000ddd", "ddd" or "ddd.dd";
// returns the end. Sixteen characters are stored at a time, what lies past
// the text not counting: `p` has room for kMaxGeneralTextLength (32).
char* LayOutDigits(char* p, const DigitsWord& digits, int n, int exponent, char separator)
{
    if (exponent < 0) { // 0.000ddd
        std::memcpy(p, "0.000", 5);
        p[1] = separator;
        p += 1 - exponent;
        std::memcpy(p, &digits, sizeof digits);
        return p + n;
    }
    const int whole = exponent + 1;
    std::memcpy(p, &digits, sizeof digits);
    if (n <= whole) // the zeros past the last significant digit are whole ones
        return p + whole;
    p[whole] = separator; // whole is 14 at most here: the store ends at p + 32
    const DigitsWord decimals = digits >> (8 * whole);
    std::memcpy(p + whole + 1, &decimals, sizeof decimals);
    return p + n + 1;
}

// The general text of a normal v from 1E-5 up to below 1E+15 from its exact
// value: v = m * 2^e (m below 2^53), so v * 10^k = m * 5^k * 2^(e + k), a
// whole number times a power of two, exact in 128 bits for k up to 21.
// Rounded to a whole number (to nearest, an exact half to even) with k such
// that it has 15 digits, it holds the 15 significant digits %.15G writes;
// the exponent is that of the rounded value, as %G takes it. Only a multiply
// and shifts: every channel's values but whole numbers and the byte
// channels' kept texts are written here. Returns nullptr for other values.
char* WriteFifteenDigits(char* out, double v, char separator)
{
    __extension__ typedef unsigned __int128 Wide;     // GCC and Clang
    constexpr std::uint64_t kLow = 100000000000000;   // 10^14
    constexpr std::uint64_t kHigh = 1000000000000000; // 10^15
    const double a = std::abs(v);
    if (!(a >= 1e-5 && a < 1e15))
        return nullptr;
    const auto bits = std::bit_cast<std::uint64_t>(a);
    const int e = static_cast<int>(bits >> 52) - 1075; // a is normal here
    const std::uint64_t m = (bits & ((std::uint64_t{1} << 52) - 1)) | (std::uint64_t{1} << 52);
    // floor(log10 a) is log10(2) * floor(log2 a) rounded down, or one more;
    // the powers of ten say which, but for values right at one of them,
    // which the rounding below sets right.
    int exponent = ((e + 52) * 1233) >> 12;
    if (exponent < 14 && a >= kPowersOf10Double[static_cast<std::size_t>(exponent + 6)])
        ++exponent;
    int k = 14 - exponent;
    std::uint64_t q = 0;
    for (int tries = 0;; ++tries) {
        if (tries == 3 || k < 0 || k >= static_cast<int>(kPowersOf5.size()))
            return nullptr;
        const Wide n = Wide{m} * kPowersOf5[static_cast<std::size_t>(k)];
        const int shift = -(e + k);
        if (shift <= 0) {
            q = static_cast<std::uint64_t>(n << -shift); // below 2^64: compared below
        } else if (shift < 128) {
            q = static_cast<std::uint64_t>(n >> shift);
            const Wide rest = n - (Wide{q} << shift);
            const Wide half = Wide{1} << (shift - 1);
            q += rest > half || (rest == half && (q & 1) != 0) ? 1 : 0;
        }
        if (q >= kHigh) { // one digit too many (or 999... rounded up): a power of ten less
            --k;
        } else if (q < kLow) {
            ++k;
        } else {
            break;
        }
    }
    exponent = 14 - k;
    // The 15 digits in the first 15 bytes of `digits`, the last one zero.
    // The text's '0' digits made zero bytes, those at its end are counted
    // from the top.
    const DigitsWord digits = SixteenDigitsWord(q) >> 8;
    const DigitsWord zeros = digits ^ (SixteenDigitsWord(0) >> 8);
    const auto top = static_cast<std::uint64_t>(zeros >> 64);
    const int n =
        16 - (top != 0 ? std::countl_zero(top) : 64 + std::countl_zero(static_cast<std::uint64_t>(zeros))) / 8;
    if (exponent < -4) {
        char text[16];
        std::memcpy(text, &digits, sizeof text);
        return FormatLikeG(out, v < 0, std::string_view(text, static_cast<std::size_t>(n)), exponent, separator);
    }
    char* p = out;
    if (v < 0)
        *p++ = '-';
    return LayOutDigits(p, digits, n, exponent, separator);
}

// The general text of an exact decimal of at most 15 significant digits
// (SplitExactDecimal): what %.15G writes, those digits, without rounding;
// laid out from the digits in a register as WriteFifteenDigits does.
// Returns nullptr for values below 1E-4, which take the exponent form.
char* WriteExactDecimal(char* out, const ExactDecimal& decimal, char separator)
{
    const int n = DigitCount(decimal.digits);
    const int exponent = n - 1 - decimal.decimals; // of the first digit; below 14
    if (exponent < -4)
        return nullptr;
    if (decimal.negative)
        *out++ = '-';
    // Below 14, the exponent leaves decimals: no zero past the digits is written.
    return LayOutDigits(out, SixteenDigitsWord(decimal.digits) >> (8 * (16 - n)), n, exponent, separator);
}

} // namespace

char* WriteGeneralNumberTextSlowly(char* out, double value, char separator, NumberShape shape)
{
    // The CSV writes 100 of these per record, so this avoids printf: whole
    // numbers print as their digits; other values from their exact or
    // shortest digits; the few left through std::to_chars with 15 digits,
    // which writes what %.15g writes. `shape` only says whether whole
    // numbers are tried first.
    const double v = WithoutNegativeZero(value);
    if (long long n = 0; shape != NumberShape::Other && SplitWhole(v, n))
        return WriteWhole(out, n);
    if (v == 0) {
        *out = '0';
        return out + 1;
    }
    if (ExactDecimal decimal{}; shape == NumberShape::BinaryFraction && SplitExactDecimal(v, decimal)) {
        if (char* end = WriteExactDecimal(out, decimal, separator))
            return end;
    }
    if (std::isnormal(v)) { // subnormals have fewer digits than they show
        if (char* end = WriteFifteenDigits(out, v, separator))
            return end;
        if (char* end = WriteShortest(out, v, separator))
            return end;
    }
    char* const end = std::to_chars(out, out + kMaxGeneralTextLength, v, std::chars_format::general, 15).ptr;
    for (char* c = out; c != end; ++c) {
        if (*c == '.')
            *c = separator;
        else if (*c >= 'a' && *c <= 'z')
            *c = static_cast<char>(*c - 'a' + 'A'); // 1E+15, INF, NAN as %G writes them
    }
    return end;
}

void AppendGeneralNumberText(std::string& out, double value, char separator)
{
    char buffer[kMaxGeneralTextLength];
    out.append(buffer, WriteGeneralNumberText(buffer, value, separator));
}

std::string GeneralNumberText(double value, char separator)
{
    std::string text;
    AppendGeneralNumberText(text, value, separator);
    return text;
}

std::string FixedNumberText(double value, int decimals, char separator)
{
    // std::to_chars writes what printf's %.*f writes in the "C" locale,
    // whatever locale the program has set.
    const double v = WithoutNegativeZero(value);
    const int precision = std::max(decimals, 0);
    std::string text(static_cast<std::size_t>(std::numeric_limits<double>::max_exponent10 + precision + 8), '\0');
    char* const end = std::to_chars(text.data(), text.data() + text.size(), v, std::chars_format::fixed, precision).ptr;
    text.resize(static_cast<std::size_t>(end - text.data()));
    if (separator != '.')
        std::replace(text.begin(), text.end(), '.', separator);
    return text;
}

std::string DisplayText(DisplayFormat format, double value, char separator)
{
    switch (format) {
    case DisplayFormat::Fixed2:
        return FixedNumberText(value, 2, separator);
    case DisplayFormat::Fixed3:
        return FixedNumberText(value, 3, separator);
    case DisplayFormat::General:
        break;
    }
    return GeneralNumberText(value, separator);
}

} // namespace ardune
