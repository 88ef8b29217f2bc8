// SPDX-License-Identifier: MIT
// The general number text against printf's %.15G over many random doubles
// (10 million by default), with '.' and ',' as the separator: the
// magnitudes the decoder writes positionally, channel-like binary fractions
// and arbitrary bit patterns; then, channel by channel as the CSV writes
// them, every value a field of one or two bytes can give and every product
// of two such fields (the power channels), and a million random sums of two
// products. Then the round-trip text (JSON Lines, the line protocol) against
// std::to_chars's shortest text, over as many random binary fractions of
// every size (most of more than 15 digits), products of channel fractions,
// values that are none and bit patterns. Prints the counts checked and
// every mismatch; the exit status is 1 when there was one.
//   number_text_check [COUNT] [SEED]
#include "text/byte_channel_texts.h"
#include "text/number_text.h"
#include "text/round_trip_number.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <utility>

namespace {

// Compares the text `write(v, separator)` makes with printf's %.15G, with
// '.' and ',' as the separator; counts the mismatches in `wrong` and prints
// the first 20, after `what`.
template <typename Write> void CompareWithPrintf(double v, const std::string& what, long long& wrong, Write write)
{
    char expected[64];
    std::snprintf(expected, sizeof expected, "%.15G", v + 0.0);
    for (const char separator : {'.', ','}) {
        std::string want = expected;
        for (char& c : want)
            c = c == '.' ? separator : c;
        const std::string got = write(v, separator);
        if (got != want && ++wrong <= 20)
            std::printf("%s%.17g: %s, printf %s\n", what.c_str(), v, got.c_str(), want.c_str());
    }
}

} // namespace

int main(int argc, char** argv)
{
    const long long count = argc > 1 ? std::atoll(argv[1]) : 10'000'000;
    std::mt19937_64 rng(argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 2026);
    long long checked = 0;
    long long wrong = 0;
    const auto check = [&](double v) {
        if (!std::isfinite(v))
            return;
        CompareWithPrintf(v, "", wrong, ardune::GeneralNumberText);
        ++checked;
    };
    for (long long i = 0; i < count; i += 3) {
        const auto mantissa = static_cast<double>(rng() >> 11) / 9007199254740992.0; // [0, 1)
        check(std::ldexp(0.5 + mantissa / 2, static_cast<int>(rng() % 90) - 40) * (i % 2 ? 1 : -1));
        const auto raw = static_cast<double>(static_cast<std::int64_t>(rng() % 8589934592ULL) - 4294967296LL);
        check(raw / static_cast<double>(std::uint64_t{1} << (rng() % 21)) * (rng() % 2 ? 1 : 1000));
        double bits;
        const std::uint64_t pattern = rng();
        std::memcpy(&bits, &pattern, sizeof bits);
        check(bits);
    }
    std::printf("%lld doubles checked against %%.15G with '.' and ',': %lld mismatches\n", checked, wrong);

    // Channel by channel: the kept texts of the byte channels, whole
    // numbers inline and the rest, as AppendCsvRecordLine writes them.
    const ardune::ByteChannelTexts& kept = ardune::ByteChannelTexts::Of(ardune::NumberForm::General);
    long long channelChecked = 0;
    long long channelWrong = 0;
    const auto checkChannel = [&](std::size_t ch, double v) {
        CompareWithPrintf(v, "channel " + std::to_string(ch) + ": ", channelWrong, [&](double x, char separator) {
            char text[ardune::kMaxGeneralTextLength];
            const char* end = ardune::WriteChannelGeneralText(text, kept, static_cast<int>(ch), x, separator);
            return std::string(static_cast<const char*>(text), end);
        });
        ++channelChecked;
    };
    // The raw values of a field of at most two bytes, none for others.
    const auto rawRange = [](const ardune::ChannelDef& def) -> std::pair<int, int> {
        switch (def.type) {
        case ardune::FieldType::U8:
            return {0, 255};
        case ardune::FieldType::S8:
            return {-128, 127};
        case ardune::FieldType::U16:
            return {0, 65535};
        default:
            return {0, -1};
        }
    };
    const auto valueOf = [](const ardune::ChannelDef& def, int raw) {
        return ardune::ChannelRuleValue(def, static_cast<double>(raw));
    };
    for (std::size_t ch = 0; ch < ardune::kChannelCount; ++ch) {
        const ardune::ChannelDef& def = ardune::ChannelTable[ch];
        const auto [low, high] = rawRange(def);
        for (int raw = low; raw <= high; ++raw)
            checkChannel(ch, valueOf(def, raw));
        if (def.type != ardune::FieldType::None)
            continue;
        const ardune::ChannelDef& a = ardune::ChannelTable[static_cast<std::size_t>(def.a)];
        const ardune::ChannelDef& b = ardune::ChannelTable[static_cast<std::size_t>(def.b)];
        const auto [aLow, aHigh] = rawRange(a);
        const auto [bLow, bHigh] = rawRange(b);
        for (int ra = aLow; ra <= aHigh; ++ra) { // every product of two fields
            for (int rb = bLow; rb <= bHigh; ++rb)
                checkChannel(ch, ardune::ChannelRuleValue(def, 0, valueOf(a, ra), valueOf(b, rb)));
        }
        if (aLow <= aHigh || a.type != ardune::FieldType::None)
            continue;
        // A sum of two products: random operands of its operands.
        const auto operand = [&](const ardune::ChannelDef& product) {
            const ardune::ChannelDef& x = ardune::ChannelTable[static_cast<std::size_t>(product.a)];
            const ardune::ChannelDef& y = ardune::ChannelTable[static_cast<std::size_t>(product.b)];
            const auto [xLow, xHigh] = rawRange(x);
            const auto [yLow, yHigh] = rawRange(y);
            const int rx = xLow + static_cast<int>(rng() % static_cast<std::uint64_t>(xHigh - xLow + 1));
            const int ry = yLow + static_cast<int>(rng() % static_cast<std::uint64_t>(yHigh - yLow + 1));
            return ardune::ChannelRuleValue(product, 0, valueOf(x, rx), valueOf(y, ry));
        };
        for (int i = 0; i < 1'000'000; ++i) {
            const double va = operand(a);
            checkChannel(ch, ardune::ChannelRuleValue(def, 0, va, operand(b)));
        }
    }
    std::printf("%lld channel values (every field of one or two bytes, every product of two) checked: %lld "
                "mismatches\n",
                channelChecked, channelWrong);

    long long roundTripChecked = 0;
    long long roundTripWrong = 0;
    const auto checkRoundTrip = [&](double v) {
        if (!std::isfinite(v))
            return;
        char expected[64];
        const std::string want(expected, std::to_chars(expected, expected + sizeof expected, v).ptr);
        char made[ardune::kMaxRoundTripLength];
        const std::string got(made, ardune::WriteRoundTripNumber(made, v));
        if (got != want && v != 0 && ++roundTripWrong <= 20)
            std::printf("round trip %.17g: %s, to_chars %s\n", v, got.c_str(), want.c_str());
        ++roundTripChecked;
    };
    for (long long i = 0; i < count; i += 4) {
        const int shift = 1 + static_cast<int>(rng() % 24);
        const auto k = static_cast<std::int64_t>(rng() >> (11 + rng() % 40)) * (i % 8 ? 1 : -1);
        checkRoundTrip(std::ldexp(static_cast<double>(k), -shift));
        const double volts = static_cast<double>(rng() % 65536) / 32;
        const double amps = static_cast<double>(static_cast<std::int16_t>(rng() % 65536)) / 2048;
        checkRoundTrip(volts * amps * (i % 3 ? 1000 : 1));
        checkRoundTrip(9.80661 * static_cast<double>(static_cast<std::int32_t>(rng())) / 16777216);
        checkRoundTrip(std::bit_cast<double>(rng()));
    }
    std::printf("%lld doubles checked against std::to_chars's shortest text: %lld mismatches\n", roundTripChecked,
                roundTripWrong);
    return wrong == 0 && channelWrong == 0 && roundTripWrong == 0 ? 0 : 1;
}
