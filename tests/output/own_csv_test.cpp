// SPDX-License-Identifier: MIT
#include "output/own_csv.h"
#include "output/text_exports.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

namespace {

// The full header line for the 100 channel captions, as the exports write it, CR LF included.
std::string Header()
{
    return ardune::CsvHeaderLine(ardune::ChannelCaptions());
}

// The header without its CR LF.
std::string HeaderText()
{
    const std::string line = Header();
    // Drops the two-byte CR LF, so the cases below can put other line ends or more text after the
    // captions.
    return line.substr(0, line.size() - 2);
}

// A whole export of one record, with `separator` in its numbers.
std::string Export(char separator)
{
    auto state = std::make_unique<ardune::DecoderState>();
    // The store is emptied before its first AddRecord, as the CSV export tests also do.
    state->ClearRecords();
    auto& record = state->Records[static_cast<std::size_t>(*state->AddRecord())];
    record.RxTime = "2026-03-01 14:05:09";
    record.Value[0] = 3.5;
    return ardune::BuildCsv(*state, ardune::ChannelCaptions(), separator);
}

TEST(OwnCsv, RecognisedByTheWholeFirstLine)
{
    std::string otherCaption = Header();
    // The first ';' ends "time", so the byte after it is the first caption's first letter; XOR
    // 0x20 switches an ASCII letter's case, and that alone must make the line foreign.
    otherCaption[otherCaption.find(';') + 1] ^= 0x20; // the first caption's first letter in the other case
    // Only the exact header counts, followed by CR LF, a lone LF or the end of the text; a byte
    // order mark, a dropped or extra ';' field, or a letter in another case does not.
    const struct {
        std::string head;
        bool ours;
    } cases[] = {
        {Export('.'), true},
        {Export(','), true},
        {Header(), true},
        {HeaderText() + "\n2026-03-01 14:05:09;1;", true},                 // line ends changed by an editor
        {HeaderText(), true},                                              // nothing after the header
        {HeaderText().substr(0, HeaderText().size() - 1) + "\r\n", false}, // a caption's ";" missing
        {HeaderText() + "extra;\r\n", false},
        {"\xEF\xBB\xBF" + Header(), false},
        {otherCaption, false},
        {"time;\r\n", false},
        {"2024-03-10 09:53:03|848A82869E9C60A4A66A64A640E103F0||Station_22\n", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ardune::StartsWithOwnCsvHeader(c.head), c.ours) << c.head.substr(0, 40);
}

TEST(OwnCsv, FileIsJudgedByItsFirstLine)
{
    const ardune::testing::TempDir dir;
    // Binary mode writes the CR LF bytes unchanged on every platform.
    std::ofstream(dir.File("export.csv"), std::ios::binary) << Export(',');
    std::ofstream(dir.File("header-only.csv"), std::ios::binary) << Header();
    std::ofstream(dir.File("short.csv"), std::ios::binary) << "time;";
    std::filesystem::create_directory(dir.File("folder.csv"));
    EXPECT_TRUE(ardune::IsOwnCsvFile(dir.File("export.csv")));
    EXPECT_TRUE(ardune::IsOwnCsvFile(dir.File("header-only.csv")));
    EXPECT_FALSE(ardune::IsOwnCsvFile(dir.File("short.csv")));
    EXPECT_FALSE(ardune::IsOwnCsvFile(dir.File("folder.csv")));
    EXPECT_FALSE(ardune::IsOwnCsvFile(dir.File("missing.csv")));
}

} // namespace
