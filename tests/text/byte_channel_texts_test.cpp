// SPDX-License-Identifier: MIT
#include "text/byte_channel_texts.h"

#include "core/channel_table.h"
#include "text/number_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

namespace {

std::string PrintfG15(double v, char separator)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.15G", v + 0.0);
    std::string text(buffer);
    for (char& c : text) {
        if (c == '.')
            c = separator;
    }
    return text;
}

// Every byte of every channel, written twice (the texts are made on first
// use, then kept), and values no byte gives, beside printf's %.15G.
TEST(ByteChannelTexts, SameAsPrintfMadeOrKept)
{
    const ardune::ByteChannelTexts& texts = ardune::ByteChannelTexts::Of(ardune::NumberForm::General);
    for (const char separator : {'.', ','}) {
        for (int ch = 0; ch < ardune::kChannelCount; ++ch) {
            std::vector<double> values = {0.0,
                                          -0.0,
                                          0.5 / 2048,
                                          1e300,
                                          -1e-7,
                                          300.0,
                                          -75.25,
                                          127.0 / 2048 + 1e-12,
                                          std::numeric_limits<double>::quiet_NaN(),
                                          std::numeric_limits<double>::infinity()};
            for (int b = -128; b < 256; ++b) {
                values.push_back(b / 2048.0);
                values.push_back(b / 32.0);
                values.push_back(b / 2.0 - 75);
            }
            for (int round = 0; round < 2; ++round) {
                for (const double v : values) {
                    char text[ardune::kMaxGeneralTextLength];
                    char* end = ardune::WriteChannelGeneralText(text, texts, ch, v, separator);
                    ASSERT_EQ(std::string(static_cast<char*>(text), end), PrintfG15(v, separator))
                        << "channel " << ch << " value " << v << " round " << round;
                }
            }
        }
    }
}

} // namespace
