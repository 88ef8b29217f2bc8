// SPDX-License-Identifier: MIT
#include "core/channel_table.h"
#include "output/text_exports.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>

namespace {

using ardune::ChannelTable;

// The TLM texts as the window shows them, with the given value texts.
ardune::TlmChannels Tlm(const std::map<int, std::string>& values)
{
    // Every channel gets its caption and unit from ChannelTable; only the indices in `values` get
    // a value text, and the rest keep their default.
    ardune::TlmChannels channels;
    for (std::size_t i = 0; i < channels.size(); ++i) {
        channels[i].caption = std::string(ChannelTable[i].caption);
        channels[i].unit = std::string(ChannelTable[i].unit);
        const auto it = values.find(static_cast<int>(i));
        if (it != values.end())
            channels[i].value = it->second;
    }
    return channels;
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    // The condition sets `end` to the next CR LF; `start` then skips its two bytes.
    for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
        lines.push_back(text.substr(start, end - start));
    // Text after the last CR LF leaves `start` short of the size.
    EXPECT_EQ(start, text.size()) << "the last line must end with CR LF";
    return lines;
}

TEST(CsvExport, HeaderKeepsTrailingBlanks)
{
    const std::string header = ardune::CsvHeaderLine(ardune::ChannelCaptions());
    EXPECT_EQ(header.substr(0, 74), "time;CPU Current;CPU Voltage;CPU Power;Payload 3v3 Temp ;Payload 3v3 Volt;");
    EXPECT_TRUE(header.ends_with("Magn X;Magn Y;Magn Z;\r\n"));
    // One ';' after "time" and one after each of the 100 captions, the last one included.
    EXPECT_EQ(std::count(header.begin(), header.end(), ';'), 101);
}

TEST(CsvExport, RecordLinesInGeneralNumberText)
{
    auto state = std::make_unique<ardune::DecoderState>();
    state->ClearRecords();
    auto& first = state->Records[static_cast<std::size_t>(*state->AddRecord())];
    first.RxTime = "2026-03-01 14:05:09";
    first.Value[0] = 3.3125;
    first.Value[1] = -62.5;
    first.Value[2] = 12;
    first.Value[99] = 1e15;
    auto& second = state->Records[static_cast<std::size_t>(*state->AddRecord())];
    second.RxTime = "";
    second.Value[5] = 0.5;

    std::string zeros;
    // Channels 3 to 98: the 96 zeros between the values set in the first record.
    for (int i = 0; i < 96; ++i)
        zeros += "0;";
    const std::string csv = ardune::BuildCsv(*state, ardune::ChannelCaptions(), '.');
    const auto lines = Lines(csv);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0] + "\r\n", ardune::CsvHeaderLine(ardune::ChannelCaptions()));
    // Whole numbers carry no decimals, and 1e15 turns into exponent form.
    EXPECT_EQ(lines[1], "2026-03-01 14:05:09;3.3125;-62.5;12;" + zeros + "1E+15;");
    // Channels 0 to 4, then 0.5 in channel 5, then 94 zeros for channels 6 to 99.
    EXPECT_EQ(lines[2], ";0;0;0;0;0;0.5;" + zeros.substr(0, 2 * 94)); // empty reception time
    // The comma replaces only the decimal point; fields are still split by ';'.
    EXPECT_EQ(Lines(ardune::BuildCsv(*state, ardune::ChannelCaptions(), ','))[1],
              "2026-03-01 14:05:09;3,3125;-62,5;12;" + zeros + "1E+15;");
}

TEST(CsvExport, EmptyAndFullStores)
{
    auto state = std::make_unique<ardune::DecoderState>();
    EXPECT_EQ(ardune::BuildCsv(*state, ardune::ChannelCaptions(), '.'),
              ardune::CsvHeaderLine(ardune::ChannelCaptions())); // unset count
    state->ClearRecords();
    EXPECT_EQ(ardune::BuildCsv(*state, ardune::ChannelCaptions(), '.'),
              ardune::CsvHeaderLine(ardune::ChannelCaptions()));
    while (state->AddRecord()) {
    }
    // The loop ends when AddRecord gives no index; the text then holds the header plus 1000 record
    // lines.
    EXPECT_EQ(Lines(ardune::BuildCsv(*state, ardune::ChannelCaptions(), '.')).size(), 1001u);
}

TEST(TlmExport, PadRight)
{
    // Blanks fill up to the width; a longer text stays whole, and a negative width adds nothing.
    EXPECT_EQ(ardune::PadRight("ab", 5), "ab   ");
    EXPECT_EQ(ardune::PadRight("abcde", 5), "abcde");
    EXPECT_EQ(ardune::PadRight("abcdef", 5), "abcdef");
    EXPECT_EQ(ardune::PadRight("", 3), "   ");
    EXPECT_EQ(ardune::PadRight("x", -1), "x");
}

TEST(TlmExport, FixedColumnLines)
{
    const std::string tlm = ardune::BuildTlm(Tlm({{0, "0.02"},
                                                  {1, "3.31"},
                                                  {11, "5.03"},
                                                  {48, "812.30"},
                                                  {54, "3100"},
                                                  {55, "1835000"},
                                                  {91, "0.012"},
                                                  {97, "-2147483648"}}));
    const auto lines = Lines(tlm);
    // A title, a rule of 54 '=' and a blank line, then 50 rows of two channels each for the 100
    // channels.
    ASSERT_EQ(lines.size(), 53u);
    EXPECT_TRUE(lines[0].starts_with("Ardune Telemetry Decoder   "));
    EXPECT_EQ(lines[1], std::string(54, '='));
    EXPECT_EQ(lines[2], "");
    // Each half is a caption of 20, a value of 10 and a unit of 8 characters; " |  " joins them,
    // so the right half starts at 42 and a row has 80 characters.
    EXPECT_EQ(lines[3], "CPU Current         0.02      A        |  CPU Voltage         3.31      V       ");
    EXPECT_EQ(lines[3 + 5].substr(42, 30), "RF Amp Voltage      5.03      "); // channel 11, caption with its blank
    EXPECT_EQ(lines[3 + 24].substr(0, 30), "Fuel Gauge 1 CurrAcc812.30    "); // 20 characters, then the value
    // Channel 54's caption has 21 characters; padding never cuts, so the row grows to 81 and its
    // value starts at 21.
    EXPECT_EQ(lines[3 + 27].size(), 81u);                                     // channels 54 and 55
    EXPECT_EQ(lines[3 + 27].substr(21, 4), "3100");
    EXPECT_EQ(lines[3 + 45].substr(42, 38), "Accel X             0.012     m/s\xB2    ");
    EXPECT_EQ(lines[3 + 48].size(), 81u); // an eleven-character value
    // The literal is split because \x would also take the hex digit C; the right half's unit
    // column starts at 42 + 30 = 72.
    EXPECT_EQ(lines[3 + 1].substr(72, 8), std::string("\xB0"
                                                      "C      ")); // channel 3, unit byte B0
    for (std::size_t i = 3; i < lines.size(); ++i)
        EXPECT_TRUE(lines[i].ends_with("    ")) << i;
}

TEST(TlmExport, EmptyValuesStillGive53Lines)
{
    const auto lines = Lines(ardune::BuildTlm(Tlm({})));
    ASSERT_EQ(lines.size(), 53u);
    EXPECT_EQ(lines[3], "CPU Current                   A        |  CPU Voltage                   V       ");
    // With no value, the overlong caption still shifts the blank value and unit columns by one.
    EXPECT_EQ(lines[3 + 27].substr(0, 21 + 10 + 8), "Long Duration Counter                  ");
}

} // namespace
