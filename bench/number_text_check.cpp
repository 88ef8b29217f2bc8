// SPDX-License-Identifier: MIT
// The general number text against printf's %.15G over many random doubles
// (10 million by default), with '.' and ',' as the separator: the
// magnitudes the decoder writes positionally, channel-like binary fractions
// and arbitrary bit patterns. Prints the count checked and every mismatch;
// the exit status is 1 when there was one.
//   number_text_check [COUNT] [SEED]
#include "text/number_text.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

int main(int argc, char** argv)
{
    const long long count = argc > 1 ? std::atoll(argv[1]) : 10'000'000;
    std::mt19937_64 rng(argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 2026);
    long long checked = 0;
    long long wrong = 0;
    const auto check = [&](double v) {
        if (!std::isfinite(v))
            return;
        char expected[64];
        std::snprintf(expected, sizeof expected, "%.15G", v + 0.0);
        for (const char separator : {'.', ','}) {
            std::string want = expected;
            for (char& c : want)
                c = c == '.' ? separator : c;
            const std::string got = ardune::GeneralNumberText(v, separator);
            if (got != want && ++wrong <= 20)
                std::printf("%.17g: %s, printf %s\n", v, got.c_str(), want.c_str());
        }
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
    return wrong == 0 ? 0 : 1;
}
