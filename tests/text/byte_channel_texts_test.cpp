// SPDX-License-Identifier: MIT
#include "text/byte_channel_texts.h"

#include "core/channel_table.h"
#include "core/kiss_reader.h"
#include "text/number_text.h"
#include "text/round_trip_number.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

// The reference text: "%.15G" and then each '.' swapped for the separator, which leaves "E+15"
// untouched. Adding 0.0 turns -0.0 into +0.0, so negative zero is expected as "0", not "-0".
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
    // Of hands back one shared object, so both rounds below use the same texts: the first may make
    // them, and the second must read the kept ones.
    const ardune::ByteChannelTexts& texts = ardune::ByteChannelTexts::Of(ardune::NumberForm::General);
    for (const char separator : {'.', ','}) {
        for (int ch = 0; ch < ardune::kChannelCount; ++ch) {
            // These values are ones no byte scaling gives: 127/2048 + 1e-12 lies just beside a
            // byte value, and NaN and infinity fall outside every range. Each must still match
            // printf.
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
            // Running b from -128 to 255 covers both signed and unsigned bytes, under three
            // scalings: b = -128 gives -0.0625, -4 and -139.
            for (int b = -128; b < 256; ++b) {
                values.push_back(b / 2048.0);
                values.push_back(b / 32.0);
                values.push_back(b / 2.0 - 75);
            }
            // Each value is written twice, so a text made on the first call and the text kept for
            // the second call must both equal printf's.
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

// Each value the decoder gives a channel made from one byte (other than
// whole numbers), from every byte, has its kept text in both forms, and the
// text is the one made each time: the slot description and the decoder agree.
TEST(ByteChannelTexts, EveryDecodedValueIsKept)
{
    const auto state = std::make_unique<ardune::DecoderState>();
    ardune::NullWindowHooks hooks;
    const ardune::ByteChannelTexts& general = ardune::ByteChannelTexts::Of(ardune::NumberForm::General);
    const ardune::ByteChannelTexts& roundTrip = ardune::ByteChannelTexts::Of(ardune::NumberForm::RoundTrip);
    int kept = 0;
    for (int b = 0; b < 256; ++b) {
        // Every one-byte channel's offset is set to the same byte b in a zeroed 263-byte frame, so
        // one decoded frame gives a value for each such channel.
        std::vector<std::uint8_t> frame(263, 0);
        for (const ardune::ChannelDef& def : ardune::ChannelTable) {
            if (def.type == ardune::FieldType::U8 || def.type == ardune::FieldType::S8)
                frame[static_cast<std::size_t>(def.offset)] = static_cast<std::uint8_t>(b);
        }
        // Records are cleared before each frame, so Count stays 1 and the records read below come
        // from this byte alone.
        state->ClearRecords();
        ardune::HandleFrame(*state, hooks, frame);
        ASSERT_EQ(state->Count(), 1);
        for (std::size_t ch = 0; ch < ardune::kByteChannels.size(); ++ch) {
            const ardune::ChannelDef& def = ardune::ChannelTable[ch];
            const bool oneByte = def.type == ardune::FieldType::U8 || def.type == ardune::FieldType::S8;
            // Only fractional one-byte channels need kept texts.
            if (!oneByte || ardune::kChannelShapes[ch] == ardune::NumberShape::Whole)
                continue; // whole numbers are written inline
            const ardune::ByteChannel& c = ardune::kByteChannels[ch];
            // A negative firstEntry means the channel has no kept texts at all, which would make
            // every lookup below fail.
            ASSERT_GE(c.firstEntry, 0) << "channel " << ch << " has no kept texts";
            const double value = state->Records[1].Value[ch];
            char text[ardune::kMaxGeneralTextLength];
            // WriteKept returns nullptr when no text is kept for the value, so a null result here
            // means the decoder made a value the table lacks.
            const char* end = general.WriteKept(text, c, value, ',');
            ASSERT_NE(end, nullptr) << "channel " << ch << " byte " << b;
            EXPECT_EQ(std::string(static_cast<const char*>(text), end), PrintfG15(value, ','));
            // The kept round-trip text must equal what WriteRoundTripNumber makes from scratch for
            // the same value.
            end = roundTrip.WriteKept(text, c, value, ',');
            ASSERT_NE(end, nullptr) << "channel " << ch << " byte " << b;
            char made[ardune::kMaxRoundTripLength];
            EXPECT_EQ(std::string(static_cast<const char*>(text), end),
                      std::string(made, ardune::WriteRoundTripNumber(made, value)));
            ++kept;
        }
    }
    // Without this check, a table in which every channel is skipped would let the test pass with
    // nothing compared.
    EXPECT_GT(kept, 0);
}

} // namespace
