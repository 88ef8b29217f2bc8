// SPDX-License-Identifier: MIT
#include "text/number_text.h"

#include <gtest/gtest.h>

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <random>
#include <string_view>
#include <vector>

namespace {

using ardune::DisplayFormat;

struct TextCase {
    DisplayFormat format;
    double value;
    char separator;
    const char* text;
};

TEST(NumberText, DisplayFormats)
{
    const TextCase cases[] = {
        {DisplayFormat::General, 3.3125, '.', "3.3125"},
        {DisplayFormat::General, 3.3125, ',', "3,3125"},
        {DisplayFormat::General, -62.5, '.', "-62.5"},
        {DisplayFormat::General, 12, '.', "12"},
        {DisplayFormat::General, 250, ',', "250"},
        {DisplayFormat::General, -7, '.', "-7"},
        {DisplayFormat::General, 4294967295.0, '.', "4294967295"},
        {DisplayFormat::General, 1e15, '.', "1E+15"},
        {DisplayFormat::General, 1.5e-5, ',', "1,5E-05"},
        {DisplayFormat::General, 0.1 + 0.2, '.', "0.3"},
        {DisplayFormat::General, 123456789012345.0, '.', "123456789012345"},
        {DisplayFormat::General, 1234567890123456.0, '.', "1.23456789012346E+15"},
        {DisplayFormat::General, 1.0 / 2048, '.', "0.00048828125"},
        {DisplayFormat::General, -0.0, '.', "0"},
        {DisplayFormat::Fixed2, 0.256, '.', "0.26"},
        {DisplayFormat::Fixed2, -62.5, '.', "-62.50"},
        {DisplayFormat::Fixed2, 12, ',', "12,00"},
        {DisplayFormat::Fixed2, 0.004, '.', "0.00"},
        {DisplayFormat::Fixed2, -0.0, '.', "0.00"},
        {DisplayFormat::Fixed2, 65535 / 0.154098381137177, '.', "425280.26"},
        {DisplayFormat::Fixed3, 0.5, '.', "0.500"},
        {DisplayFormat::Fixed3, -1.0 / 1048576, '.', "-0.000"},
        {DisplayFormat::Fixed3, 9.80661, ',', "9,807"},
        {DisplayFormat::Fixed3, 1e300, '.', nullptr}, // long text, checked below
    };
    for (const TextCase& c : cases) {
        const std::string text = ardune::DisplayText(c.format, c.value, c.separator);
        if (c.text)
            EXPECT_EQ(text, c.text) << c.value;
        else
            EXPECT_EQ(text.size(), 301u + 4u);
    }
}

// The general text must be printf's %.15G exactly, for every kind of value
// the decoder makes and for arbitrary bit patterns.
TEST(NumberText, GeneralTextIsPrintfG15)
{
    std::mt19937_64 rng(42);
    const auto printfG = [](double v) {
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%.15G", v + 0.0);
        return std::string(buffer);
    };
    std::vector<double> values = {0.0,
                                  1e15,
                                  -1e15,
                                  999999999999999.0,
                                  1e16,
                                  1e-5,
                                  1.5e-5,
                                  0.0001,
                                  123456789012345.6,
                                  5e-324,
                                  1.7976931348623157e308,
                                  0.1,
                                  2.5,
                                  -0.5,
                                  4294967295.0,
                                  -2147483648.0};
    for (double power = 1; power <= 1e16; power *= 10) { // where the digit count changes
        for (const double v : {power - 1, power, power + 1})
            values.insert(values.end(), {v, -v, v / 1024});
    }
    // Binary fractions of every number of decimals and digits: those of at
    // most 15 digits are written from their exact decimal, the longer ones
    // rounded, the smallest in exponent form.
    for (int shift = 1; shift <= 24; ++shift) {
        for (int bits = 1; bits <= 53; ++bits) {
            const auto k = static_cast<double>((rng() >> (64 - bits)) | 1);
            values.insert(values.end(), {std::ldexp(k, -shift), -std::ldexp(k, -shift)});
        }
    }
    for (int i = 0; i < 50000; ++i) {
        const auto raw = static_cast<double>(static_cast<std::int64_t>(rng() % 8589934592ULL) - 4294967296LL);
        values.push_back(raw / 2048);
        values.push_back(raw / 0.263449141754521);
        values.push_back(9.80661 * raw / 16777216);
        values.push_back(raw / 32 * (raw / 2048) * 1000);
        // Products of byte fields: their exact decimals often end in a tie.
        const double a = static_cast<double>(rng() % 256) / 32;
        const double b = static_cast<double>(static_cast<int>(rng() % 256) - 128) / 2048;
        values.push_back(a * b * 1000);
        values.push_back(a * b);
        values.push_back(a * b * 1000 + a * 1000 * b / 7);
        // Any double of the magnitudes the decoder writes positionally.
        const auto mantissa = static_cast<double>(rng() >> 11) / 9007199254740992.0; // [0, 1)
        values.push_back(std::ldexp(0.5 + mantissa / 2, static_cast<int>(rng() % 70) - 20) * (i % 2 ? 1 : -1));
        double bits;
        const std::uint64_t pattern = rng();
        std::memcpy(&bits, &pattern, sizeof bits);
        if (std::isfinite(bits))
            values.push_back(bits);
    }
    for (const double v : values) {
        ASSERT_EQ(ardune::GeneralNumberText(v, '.'), printfG(v)) << v;
        for (const auto shape : {ardune::NumberShape::Whole, ardune::NumberShape::Other}) {
            char text[ardune::kMaxGeneralTextLength];
            char* end = ardune::WriteGeneralNumberText(text, v, '.', shape);
            ASSERT_EQ(std::string(static_cast<char*>(text), end), printfG(v))
                << v << " shape " << static_cast<int>(shape);
        }
    }
}

// The digits of whole numbers, made eight at a time in the lanes of a
// word: every value of each lane (the four-digit halves and their pairs),
// every digit count and random values of every bit length, against
// std::to_chars.
TEST(NumberText, DigitsOfWholeNumbers)
{
    std::mt19937_64 rng(7);
    std::vector<std::uint64_t> values;
    for (std::uint64_t n = 0; n < 100000; ++n)
        values.push_back(n);
    for (std::uint64_t half = 0; half < 10000; ++half) {
        values.push_back(half * 10000 + rng() % 10000);         // the upper half of eight digits
        values.push_back((rng() % 10000) * 10000 + half);       // the lower half
        values.push_back(half * 100000000 + rng() % 100000000); // the digits above the first eight
    }
    for (std::uint64_t power = 1; power <= 100000000000000; power *= 10)
        values.insert(values.end(), {power - 1, power, power + 1, 2 * power - 1});
    values.push_back(999999999999999);
    for (int i = 0; i < 100000; ++i)
        values.push_back((rng() >> (rng() % 64)) % 1000000000000000);
    for (const std::uint64_t n : values) {
        char expected[24];
        const auto r = std::to_chars(std::begin(expected), std::end(expected), n);
        char text[16];
        const char* end = ardune::WriteDigits(text, n);
        ASSERT_EQ(std::string_view(text, static_cast<std::size_t>(end - text)),
                  std::string_view(expected, static_cast<std::size_t>(r.ptr - expected)));
        if (n < 100000000) {
            char eight[9] = {};
            ardune::WriteEightDigits(eight, static_cast<std::uint32_t>(n));
            char padded[16];
            std::snprintf(padded, sizeof padded, "%08llu", static_cast<unsigned long long>(n));
            ASSERT_STREQ(eight, padded);
        }
    }
}

// Values whose shortest form has 16 or 17 digits, rounded to 15 from those
// digits: the exact value must decide where they end on a halfway mark.
TEST(NumberText, SixteenDigitHalfwayMarks)
{
    const auto printfG = [](double v) {
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%.15G", v);
        return std::string(buffer);
    };
    for (const double v : {0.1000000000000005, 1.000000000000005, 123456789012345.5, 2.0000000000000015,
                           0.30000000000000004, 9.999999999999995, 9.9999999999999995, 4.35000000000000050}) {
        for (const auto shape : {ardune::NumberShape::BinaryFraction, ardune::NumberShape::Other}) {
            char text[ardune::kMaxGeneralTextLength];
            char* end = ardune::WriteGeneralNumberText(text, v, '.', shape);
            EXPECT_EQ(std::string(static_cast<char*>(text), end), printfG(v)) << v;
        }
    }
}

// The program's Qt application object sets the C locale from the
// environment; number texts must not follow it.
TEST(NumberText, IndependentOfTheCLocale)
{
    const std::string before = std::setlocale(LC_ALL, nullptr);
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8"))
        GTEST_SKIP() << "locale de_DE.UTF-8 not generated (localedef -i de_DE -f UTF-8 de_DE.UTF-8)";
    const struct {
        DisplayFormat format;
        double value;
        const char* point;
        const char* comma;
    } cases[] = {
        {DisplayFormat::Fixed2, 24.5, "24.50", "24,50"},
        {DisplayFormat::Fixed3, -9.80661, "-9.807", "-9,807"},
        {DisplayFormat::General, 3.3125, "3.3125", "3,3125"},
        {DisplayFormat::General, 48.0 / 0.263449141754521, "182.198354036491", "182,198354036491"},
        {DisplayFormat::General, 1234567890123456.0, "1.23456789012346E+15", "1,23456789012346E+15"},
        {DisplayFormat::General, 1e-300, "1E-300", "1E-300"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ardune::DisplayText(c.format, c.value, '.'), c.point) << c.value;
        EXPECT_EQ(ardune::DisplayText(c.format, c.value, ','), c.comma) << c.value;
    }
    std::setlocale(LC_ALL, before.c_str());
}

TEST(NumberText, AppendKeepsWhatIsThere)
{
    std::string line = "x;";
    ardune::AppendGeneralNumberText(line, 2.5, ',');
    EXPECT_EQ(line, "x;2,5");
}

} // namespace
