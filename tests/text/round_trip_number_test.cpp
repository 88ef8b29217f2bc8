// SPDX-License-Identifier: MIT
// The round-trip number text of JSON Lines and the line protocol, against
// texts written out by hand and the standard library's shortest texts.
#include "text/round_trip_number.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace {

std::string RoundTrip(double value)
{
    char text[ardune::kMaxRoundTripLength];
    return std::string(text, ardune::WriteRoundTripNumber(text, value));
}

TEST(RoundTripNumber, ShortestExactText)
{
    struct Case {
        double value;
        const char* text;
    };
    const Case cases[] = {
        {0, "0"},
        {-0.0, "0"},
        {4294967295, "4294967295"},
        {-2147483648, "-2147483648"},
        {1000000, "1000000"},
        {9007199254740992, "9007199254740992"}, // 2^53
        {9007199254740994, "9007199254740994"},
        {1e20, "1e+20"},
        {0.5, "0.5"},
        {-62.5, "-62.5"},
        {1.0 / 3, "0.3333333333333333"},
        {0.1 + 0.2, "0.30000000000000004"},
        {1e-7, "1e-07"},
        {-1.5e-5, "-1.5e-05"},
        {9.80661 * -1 / 16777216, "-5.845195055007934e-07"},
        {0.0009765625, "0.0009765625"},
        {123456789.125, "123456789.125"},
        {5e-324, "5e-324"},
        {1.7976931348623157e308, "1.7976931348623157e+308"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RoundTrip(c.value), c.text) << c.text;
}

TEST(RoundTripNumber, ReadsBackExactlyWhateverTheLocale)
{
    const bool german = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
    std::mt19937_64 random(15);
    std::uniform_int_distribution<std::uint64_t> bits;
    for (int i = 0; i < 20000; ++i) {
        double value = std::bit_cast<double>(bits(random));
        if (!std::isfinite(value))
            continue;
        if (i % 2 == 0) // also values of the channels' kind: small binary fractions
            value = static_cast<double>(static_cast<std::int32_t>(bits(random))) / 2048;
        const std::string text = RoundTrip(value);
        EXPECT_EQ(text.find(','), std::string::npos) << text;
        std::setlocale(LC_ALL, "C");
        EXPECT_EQ(std::strtod(text.c_str(), nullptr), value + 0.0) << text;
        if (german)
            std::setlocale(LC_ALL, "de_DE.UTF-8");
    }
    std::setlocale(LC_ALL, "C");
}

TEST(RoundTripNumber, FractionsAsTheStandardLibraryWritesThem)
{
    // Values that are no whole numbers are written as std::to_chars writes
    // the shortest round trip: binary fractions of every size, products of
    // channel fractions, and values that are no binary fractions.
    std::mt19937_64 random(2026);
    std::vector<double> values;
    for (int shift = 1; shift <= 24; ++shift) {
        for (int i = 0; i < 400; ++i) {
            const auto k = static_cast<std::int64_t>(random() >> (i % 60)) * (i % 2 ? 1 : -1);
            values.push_back(std::ldexp(static_cast<double>(k), -shift));
        }
    }
    for (int i = 0; i < 5000; ++i) {
        const double volts = static_cast<double>(random() % 256) / 32;
        const double amps = static_cast<double>(static_cast<std::int8_t>(random() % 256)) / 2048;
        values.push_back(volts * amps * 1000);
        values.push_back(9.80661 * static_cast<std::int32_t>(random()) / 16777216);
        values.push_back(static_cast<double>(random() % 65536) / 0.263449141754521);
    }
    for (const double v : {0.5, 1e-7, 3e-5, 1.5e-5, 0.0001, 0.00048828125, 123456.5, 1e14 + 0.5, 2.5e-10})
        values.push_back(v);
    for (const double value : values) {
        if (value == std::trunc(value))
            continue;
        char expected[64];
        const std::string reference(expected, std::to_chars(std::begin(expected), std::end(expected), value).ptr);
        EXPECT_EQ(RoundTrip(value), reference);
    }
}

TEST(RoundTripNumber, LongBinaryFractionsAsTheStandardLibraryWritesThem)
{
    // Binary fractions k / 2^s (s up to 20) whose exact decimal has more
    // than 15 digits are cut to the shortest text that reads back, 16 or 17
    // digits: the nearest to the exact value, a tie to the even digit, the
    // bound itself only for an even significand.
    std::vector<double> values = {
        113.5101318359375,                   // 16 digits, exact
        -312.6983642578125,                  // 16 digits, exact, negative
        1944.7741928100586,                  // gyroscope (raw / 2^20): cut to 17 digits
        0.1275177001953125,                  // below 1, 16 digits
        std::ldexp(9007199254740991.0, -20), // the largest odd significand: bounds excluded
        std::ldexp(9007199254740991.0, -1),
        std::ldexp(4503599627370497.0, -20), // 2^52 + 1: the smallest odd one
        std::ldexp(3.0, -20),                // 2.86102294921875e-06: exponent form
        std::ldexp(123456789.0, -20),        // 117.737568855285644531... at 2^-20
        std::ldexp(-987654321987.0, -17),
    };
    std::mt19937_64 random(36);
    for (int i = 0; i < 200000; ++i) {
        const int shift = 1 + static_cast<int>(random() % 20);
        const int bits = 34 + static_cast<int>(random() % 20); // 34 to 53 bits
        const auto k = static_cast<std::int64_t>(random() >> (64 - bits)) | 1;
        values.push_back(std::ldexp(static_cast<double>(i % 2 ? k : -k), -shift));
    }
    int wrong = 0;
    for (const double value : values) {
        ASSERT_NE(value, std::trunc(value));
        char expected[64];
        const std::string reference(expected, std::to_chars(std::begin(expected), std::end(expected), value).ptr);
        const std::string text = RoundTrip(value);
        if (text != reference && ++wrong <= 10)
            ADD_FAILURE() << text << " where the standard library writes " << reference;
    }
    EXPECT_EQ(wrong, 0);
}

TEST(RoundTripNumber, ShortestDigitsAsTheStandardLibraryWritesThem)
{
    // Values that are no short binary fractions take the shortest-digits
    // search from 2^-80 to 2^53 and std::to_chars outside: every bit pattern
    // of those magnitudes, decimals that are no binary fractions, the
    // channels' values that are none, and the edges of the kept powers.
    std::vector<double> values = {
        0.1,
        0.3,
        1.0 / 3,
        2.0 / 3,
        0.1 + 0.2,
        1e-5,
        1.2345678901234567e-7,
        123456.789,
        4503599627370495.5,
        std::ldexp(1.5, -80),
        std::ldexp(1.5, -81),
        std::ldexp(1.9999999999999998, -81),
        std::ldexp(1.25, -79),
        std::ldexp(1.0000000000000002, 52),
        9007199254740991.0 / 2,
        0.30000000000000004,
        2.2250738585072014e-308,
        4.9406564584124654e-324,
        std::ldexp(1.0, -40),
        std::ldexp(1.0, -75), // powers of two and subnormals
    };
    std::mt19937_64 random(37);
    for (int i = 0; i < 300000; ++i) {
        const std::uint64_t sign = random() & (std::uint64_t{1} << 63);
        const std::uint64_t significand = random() >> 12;
        const auto biased = static_cast<std::uint64_t>(1023 - 85 + static_cast<int>(random() % 141)); // 2^-85 to 2^55
        values.push_back(std::bit_cast<double>(sign | biased << 52 | significand));
        values.push_back(9.80661 * static_cast<std::int32_t>(random()) / 16777216); // the accelerometers
        values.push_back(static_cast<double>(random() % 65536) / 0.154098381137177);
        values.push_back(static_cast<double>(static_cast<std::int64_t>(random() >> (random() % 64))) /
                         std::pow(10.0, static_cast<int>(random() % 20)));
    }
    int wrong = 0;
    for (const double value : values) {
        if (value == std::trunc(value)) // written as plain digits below 2^53
            continue;
        char expected[64];
        const std::string reference(expected, std::to_chars(std::begin(expected), std::end(expected), value).ptr);
        const std::string text = RoundTrip(value);
        if (text != reference && ++wrong <= 10)
            ADD_FAILURE() << text << " where the standard library writes " << reference;
    }
    EXPECT_EQ(wrong, 0);
}

} // namespace

// The room kMaxRoundTripLength is all a text may touch, the longest texts
// too: a sign, 15 or 16 whole digits and their decimals.
TEST(RoundTripNumber, WritesNothingPastItsRoom)
{
    const double values[] = {-1234567890123456.5, 1234567890123456.5,     -123456789012345.67,    -999999999999999.9,
                             -4503599627370495.5, -1.2345678901234567e-5, -1.2345678901234567e100};
    for (const double value : values) {
        char text[ardune::kMaxRoundTripLength + 16];
        std::fill(std::begin(text), std::end(text), '#');
        const char* const end = ardune::WriteRoundTripNumber(text, value);
        char expected[64];
        const char* const expectedEnd = std::to_chars(std::begin(expected), std::end(expected), value).ptr;
        EXPECT_EQ(std::string(static_cast<const char*>(text), end),
                  std::string(static_cast<const char*>(expected), expectedEnd))
            << value;
        EXPECT_EQ(std::string(text + ardune::kMaxRoundTripLength, std::end(text)), std::string(16, '#')) << value;
    }
}
