// SPDX-License-Identifier: MIT
// The derived-channels file: what is kept, what is named as a bad line, and
// what refuses the whole file.
#include "derived/derived_file.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace ardune {
namespace {

// The example a team starts from: every kind of line.
constexpr const char* kTeamFile = "# ardune derived 1\n"
                                  "# id  \"name\"                 unit  expression\n"
                                  "d1    \"Solar Power Total\"    mW    c31 + c35 + c39 + c43\n"
                                  "d2    \"Magn Field\"           nT    sqrt(c97^2 + c98^2 + c99^2)\n"
                                  "d3    \"Battery 1 Power\"      W     c45 * c46          # channel 47 in W\n"
                                  "d4    \"CPU Busy\"             %     100 * (1 - (c58 - p58) / (c55 + c56 + c57 + "
                                  "c58 - p55 - p56 - p57 - p58))\n"
                                  "const CAPACITY_MAH 1800\n"
                                  "d5    \"Battery 1 Charge\"     %     100 * c48 / CAPACITY_MAH\n";

// Feeds derived-channel definitions to ParseDerived as text and to ReadDerivedFile through files
// on disk, then checks the DerivedFile that comes back. A bad line goes into problems as "file:
// line L, column C: message" and is left out, together with any later line that uses it, while the
// rest is kept. A fault in the whole file fills error instead and keeps nothing. Lines count from
// 1 including the header, comments and blanks, and columns count characters from 1. IdsOf and
// Joined reduce results to forms EXPECT_EQ can compare and print.
std::vector<int> IdsOf(const DerivedFile& file)
{
    std::vector<int> ids;
    for (const DerivedChannel& channel : file.channels)
        ids.push_back(channel.id);
    return ids;
}

// Ends every line with a newline, so an empty list gives "" and a failure prints the problems one
// per line.
std::string Joined(const std::vector<std::string>& lines)
{
    std::string all;
    for (const std::string& line : lines)
        all += line + "\n";
    return all;
}

TEST(DerivedFile, TheTeamsExampleIsReadWhole)
{
    // With no name given, problems are prefixed with derived.conf, as the later cases show.
    const DerivedFile file = ParseDerived(kTeamFile);
    EXPECT_EQ(file.error, "");
    EXPECT_EQ(Joined(file.problems), "");
    ASSERT_EQ(IdsOf(file), (std::vector<int>{1, 2, 3, 4, 5}));
    // Channels keep file order, so index 2 is d3.
    const DerivedChannel& battery = file.channels[2];
    EXPECT_EQ(battery.name, "Battery 1 Power");
    EXPECT_EQ(battery.unit, "W");
    EXPECT_EQ(battery.expression, "c45 * c46"); // the comment and the blanks before it gone
    EXPECT_EQ(battery.line, 5);
    // A line without format= gets the two-decimal default.
    EXPECT_EQ(battery.format, DisplayFormat::Fixed2);
    EXPECT_EQ(file.channels[1].expression, "sqrt(c97^2 + c98^2 + c99^2)");
    EXPECT_EQ(file.channels[4].unit, "%");
    ASSERT_EQ(file.constants.size(), 1u);
    EXPECT_EQ(file.constants[0].first, "CAPACITY_MAH");
    EXPECT_EQ(file.constants[0].second, 1800);
    // Only d4 reads p-references, so only it is marked as using the previous record.
    for (const DerivedChannel& channel : file.channels)
        EXPECT_EQ(channel.usesPrevious, channel.id == 4) << channel.id;
    EXPECT_TRUE(file.UsesPrevious());
    // A unit of '-' means no unit.
    EXPECT_FALSE(ParseDerived("d1 \"A\" - c1\n").UsesPrevious());
}

TEST(DerivedFile, LineEndsCommentsFormatsAndUnits)
{
    // A UTF-8 BOM, CRLF endings, tabs, leading blanks and a comment after the version header are
    // all accepted.
    const DerivedFile file = ParseDerived("\xEF\xBB\xBF# ardune derived 1   # the header may carry a comment\r\n"
                                          "\r\n"
                                          "\td1\t\"No #1 \xC3\xA9t\xC3\xA9\"\t-\tc1 + 1\tformat=0.000\r\n"
                                          "d2 \"Two\" \xC2\xB0"
                                          "C c2 format=general # comment after the format\r\n"
                                          "  d3 \"Three\" kB/s c3 * 2 format=0.00\r\n"
                                          "const HALF 0.5\r\n"
                                          "d4 \"Four\" - HALF * d3 # the const and a channel before\r\n"
                                          "d5 \"Transitive\" - d4 + 1\n");
    EXPECT_EQ(Joined(file.problems), "");
    ASSERT_EQ(IdsOf(file), (std::vector<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(file.channels[0].name, "No #1 \xC3\xA9t\xC3\xA9"); // '#' inside the quotes is the name's
    EXPECT_EQ(file.channels[0].unit, "");
    EXPECT_EQ(file.channels[0].expression, "c1 + 1");
    // format=0.000 gives Fixed3, format=general gives General and format=0.00 gives Fixed2.
    EXPECT_EQ(file.channels[0].format, DisplayFormat::Fixed3);
    EXPECT_EQ(file.channels[1].unit, "\xC2\xB0"
                                     "C");
    EXPECT_EQ(file.channels[1].format, DisplayFormat::General);
    EXPECT_EQ(file.channels[2].unit, "kB/s");
    EXPECT_EQ(file.channels[2].format, DisplayFormat::Fixed2);
    EXPECT_EQ(file.channels[3].expression, "HALF * d3");
    EXPECT_EQ(file.channels[3].line, 7);
    // d5 reaches d4 and d3, but none of them reads a p-reference.
    EXPECT_FALSE(file.UsesPrevious());
    // 31 characters of two bytes and one of one are a name of 32 characters.
    std::string longName;
    for (int i = 0; i < 31; ++i)
        longName += "\xC3\xA9";
    longName += "A";
    // The limit counts characters, so these 63 bytes of 32 characters pass, while the 33-character
    // name below fails.
    EXPECT_EQ(IdsOf(ParseDerived("d1 \"" + longName + "\" - 1\n")), std::vector<int>{1});
    // A channel reading one that reads a record before has no value at a pass's start either.
    EXPECT_TRUE(ParseDerived("d1 \"A\" - p1\nd2 \"B\" - d1 + 1\n").channels[1].usesPrevious);
}

TEST(DerivedFile, EachBadLineIsNamedAndLeftOut)
{
    struct Case {
        std::string text;
        std::vector<std::string> problems;
        std::vector<int> kept;
    };
    // 33 characters, one over the limit.
    const std::string longName(33, 'x');
    // Columns are 1-based characters: in d1 "A" mW c100, the expression starts at 11, after d1, a
    // blank, the three-character quoted name, a blank, mW and a blank. A repeated id is named and
    // dropped while the first line stays. Each line using a left-out one is left out in turn, so
    // the chain d1, d2, d3 loses all three. JSON names come out lower-case with runs of other
    // characters joined by one underscore, so "CPU  power" and "sun-a" collide.
    const Case cases[] = {
        // Channels and ids.
        {"d1 \"A\" mW c100 + 1\nd2 \"B\" mW c99\n", {"derived.conf: line 1, column 11: unknown channel c100"}, {2}},
        {"d1 \"A\" mW c2 - p100\n", {"derived.conf: line 1, column 16: unknown channel p100"}, {}},
        {"d1 \"A\" mW c01\n", {"derived.conf: line 1, column 11: unknown channel c01"}, {}},
        {"d1 \"A\" mW d7 + 1\nd7 \"B\" mW 2\n", {"derived.conf: line 1, column 11: d7 used before its line"}, {7}},
        {"d1 \"A\" mW d9\n", {"derived.conf: line 1, column 11: d9 is not defined"}, {}},
        {"d1 \"A\" mW d1 + 1\n", {"derived.conf: line 1, column 11: d1 uses itself"}, {}},
        {"d1 \"A\" mW d0\n", {"derived.conf: line 1, column 11: unknown derived channel d0 (d1 to d50)"}, {}},
        {"d3 \"A\" mW 1\n  d3 \"B\" mW 2\n", {"derived.conf: line 2, column 3: duplicate id d3"}, {3}},
        {"d51 \"A\" mW 1\n", {"derived.conf: line 1, column 1: bad id d51 (d1 to d50)"}, {}},
        {"d07 \"A\" mW 1\n", {"derived.conf: line 1, column 1: bad id d07 (d1 to d50)"}, {}},
        {"c1 \"A\" mW 1\n", {"derived.conf: line 1, column 1: bad id c1 (d1 to d50)"}, {}},
        // A channel reading a left-out one is left out too, and named.
        {"d1 \"A\" mW c1 +* 2\nd2 \"B\" mW d1 * 2\nd3 \"C\" mW d2\n",
         {"derived.conf: line 1, column 15: Unexpected operator \"*\"",
          "derived.conf: line 2, column 11: uses d1, which was left out (line 1)",
          "derived.conf: line 3, column 11: uses d2, which was left out (line 2)"},
         {}},
        // Names.
        {"d1 A mW 1\n", {"derived.conf: line 1, column 4: expected a name in double quotes"}, {}},
        {"d1 \"A mW 1\n", {"derived.conf: line 1, column 4: name without its closing quote"}, {}},
        {"d1 \"\" mW 1\n", {"derived.conf: line 1, column 4: empty name"}, {}},
        {"d1 \"" + longName + "\" mW 1\n",
         {"derived.conf: line 1, column 4: name \"" + longName + "\" longer than 32 characters"},
         {}},
        {"d1 \"A\tB\" mW 1\n", {"derived.conf: line 1, column 4: control character in the name"}, {}},
        {"d1 \"A\xFF\" mW 1\n", {"derived.conf: line 1, column 4: name is not UTF-8"}, {}},
        {"d1 \"!!!\" mW 1\n",
         {"derived.conf: line 1, column 4: name \"!!!\" has no ASCII letter or digit for its JSON name"},
         {}},
        {"d1 \"\xC3\xA9\xC3\xA9\" mW 1\n",
         {"derived.conf: line 1, column 4: name \"\xC3\xA9\xC3\xA9\" has no ASCII letter or digit for its JSON name"},
         {}},
        {"d1 \"CPU  power\" mW 1\n",
         {"derived.conf: line 1, column 4: name \"CPU  power\" has the JSON name cpu_power of channel 2"},
         {}},
        {"d1 \"Sun A\" mW 1\nd2 \"sun-a\" mW 2\n",
         {"derived.conf: line 2, column 4: name \"sun-a\" has the JSON name sun_a of d1"},
         {1}},
        {"d1 \"A\"mW 1\n", {"derived.conf: line 1, column 7: expected a blank after the name"}, {}},
        // Units, expressions and formats; columns count characters, not bytes.
        {"d1 \"A\"\n", {"derived.conf: line 1, column 7: expected a unit after the name ('-' for none)"}, {}},
        {"d1 \"A\" m\"W 1\n", {"derived.conf: line 1, column 8: bad unit m\"W"}, {}},
        {"d1 \"A\" \xFF 1\n", {"derived.conf: line 1, column 8: bad unit \xFF"}, {}},
        {"d1 \"A\" m\x01W 1\n", {"derived.conf: line 1, column 8: bad unit m\x01W"}, {}},
        {"d1 \"A\" mW   # nothing to compute\n", {"derived.conf: line 1, column 13: expected an expression"}, {}},
        {"d1 \"A\" mW format=0.000\n",
         {"derived.conf: line 1, column 11: expected an expression before the format"},
         {}},
        {"d1 \"A\" mW c1 format=0.0\n",
         {"derived.conf: line 1, column 14: unknown format 0.0 (0.00, 0.000 or general)"},
         {}},
        {"d1 \"\xC3\xA9"
         "A\" mW c1 +\n",
         {"derived.conf: line 1, column 16: Unexpected end of expression"},
         {}},
        // muParser's grammar, less assignments and several results.
        {"d1 \"A\" mW c1 = 3\n", {"derived.conf: line 1, column 14: assignment (=) is not allowed"}, {}},
        {"d1 \"A\" mW c1, c2\n",
         {"derived.conf: line 1, column 13: several results (a comma outside a function's arguments)"},
         {}},
        {"d1 \"A\" mW (1, 2)\n", {"derived.conf: line 1, column 17: Function arguments used without a function"}, {}},
        {"d1 \"A\" mW foo(1)\n", {"derived.conf: line 1, column 11: Unexpected token \"foo\""}, {}},
        {"d1 \"A\" mW 2 * _pi\n", {"derived.conf: line 1, column 15: _pi is not offered: define it with const"}, {}},
        {"d1 \"A\" mW _e\n", {"derived.conf: line 1, column 11: _e is not offered: define it with const"}, {}},
        // Constants.
        {"d1 \"A\" mW K * 2\nconst K 3\n", {"derived.conf: line 1, column 11: K used before its line"}, {}},
        {"const c5 1\n", {"derived.conf: line 1, column 7: bad const name c5: a channel's name"}, {}},
        {"const d77 1\n", {"derived.conf: line 1, column 7: bad const name d77: a channel's name"}, {}},
        {"const sin 1\n", {"derived.conf: line 1, column 7: bad const name sin: a function's name"}, {}},
        {"const 1A 1\n", {"derived.conf: line 1, column 7: bad const name 1A"}, {}},
        {"const K 1,8\n", {"derived.conf: line 1, column 9: bad const value 1,8"}, {}},
        {"const K nan\n", {"derived.conf: line 1, column 9: bad const value nan"}, {}},
        {"const K 1\nconst K 2\nd1 \"A\" - K\n",
         {"derived.conf: line 2, column 7: bad const name K: defined before"},
         {1}},
        {"const K\n", {"derived.conf: line 1, column 7: expected a name and a value after const"}, {}},
        {"const K 1 2\n", {"derived.conf: line 1, column 11: unexpected 2 after the const's value"}, {}},
        {"const K 1x\nd1 \"A\" - K\n",
         {"derived.conf: line 1, column 9: bad const value 1x",
          "derived.conf: line 2, column 10: uses K, which was left out (line 1)"},
         {}},
    };
    // None of these faults refuses the file: error stays empty and only the named lines are
    // dropped.
    for (const Case& c : cases) {
        const DerivedFile file = ParseDerived(c.text);
        EXPECT_EQ(file.error, "") << c.text;
        EXPECT_EQ(file.problems, c.problems) << c.text;
        EXPECT_EQ(IdsOf(file), c.kept) << c.text;
    }
}

// The ids of lines left out, for a user of the file that names channels
// (a limits line on d2) to say why d2 is missing.
TEST(DerivedFile, LeftOutIdsAreListedWithTheirLines)
{
    const DerivedFile file = ParseDerived("d1 \"A\" mW c1\n"
                                          "d2 \"B\" mW c1 +\n"
                                          "d1 \"C\" mW c2\n" // a later line of d1, which stays defined
                                          "d60 \"D\" mW 1\n"
                                          "\n"
                                          "d4 \"E\" mW d2 * 2\n");
    ASSERT_EQ(file.leftOut.size(), 2u);
    EXPECT_EQ(file.leftOut[0].id, 2);
    EXPECT_EQ(file.leftOut[0].line, 2);
    EXPECT_EQ(file.leftOut[1].id, 4);
    EXPECT_EQ(file.leftOut[1].line, 6);
    EXPECT_EQ(IdsOf(file), (std::vector<int>{1}));
}

// Names the CSV header writes in ISO 8859-1: with DerivedNames::Latin1 a
// character from U+0100 on makes a bad line; U+00FF is the last one kept.
TEST(DerivedFile, Latin1NamesWhenAsked)
{
    // d4 only uses d2, so in Latin-1 mode it falls along with d2.
    const std::string text = "d1 \"T\xC3\xBF\" - c1\n"     // U+00FF
                             "d2 \"Temp \xC4\x80\" - c2\n" // U+0100
                             "d3 \"Volt \xE2\x82\xAC\" - c3\n"
                             "d4 \"x\" - d2\n";
    // Without the mode argument, all four lines are kept.
    const DerivedFile utf8 = ParseDerived(text);
    EXPECT_EQ(IdsOf(utf8), (std::vector<int>{1, 2, 3, 4}));
    const DerivedFile latin1 = ParseDerived(text, "derived.conf", DerivedNames::Latin1);
    EXPECT_EQ(IdsOf(latin1), (std::vector<int>{1}));
    EXPECT_EQ(latin1.problems,
              (std::vector<std::string>{
                  "derived.conf: line 2, column 4: name \"Temp \xC4\x80\" has a character beyond ISO 8859-1, which "
                  "the CSV header cannot write",
                  "derived.conf: line 3, column 4: name \"Volt \xE2\x82\xAC\" has a character beyond ISO 8859-1, "
                  "which the CSV header cannot write",
                  "derived.conf: line 4, column 10: uses d2, which was left out (line 2)"}));
}

TEST(DerivedFile, ProblemsNameTheFileAndStopBeingListedAfterAHundred)
{
    std::string text;
    // Every line gives the same bad-const-name problem.
    for (int i = 0; i < 150; ++i)
        text += "const 1A 1\n";
    const DerivedFile file = ParseDerived(text, "team.conf");
    // The first 100 problems are listed and the remaining 50 are summed up in one last entry,
    // making 101.
    ASSERT_EQ(file.problems.size(), 101u);
    EXPECT_EQ(file.problems.front(), "team.conf: line 1, column 7: bad const name 1A");
    EXPECT_EQ(file.problems.back(), "team.conf: 50 more problems not listed");
}

TEST(DerivedFile, WholeFileRefusals)
{
    std::string fifty;
    // Builds d1 to d50, one per line, the most the file may hold.
    for (int k = 1; k <= 50; ++k)
        fifty += "d" + std::to_string(k) + " \"Channel " + std::to_string(k) + "\" - c1 + " + std::to_string(k) + "\n";
    // A 51st channel line refuses the whole file even though its id repeats d1, so the limit
    // counts lines, not distinct ids.
    const std::string fiftyOne = fifty + "d1 \"One more\" - 1\n";
    const std::string header = "# ardune derived 1\n";
    std::string oneMegabyte = header + "d1 \"A\" - 1\n";
    // Pads with '#' so the text is exactly kMaxDerivedFileBytes: size s, plus max - s - 1 padding
    // bytes, plus the newline.
    oneMegabyte += std::string(kMaxDerivedFileBytes - oneMegabyte.size() - 1, '#') + "\n";
    struct Case {
        std::string text;
        std::string error; // "" = read
        std::size_t channels;
    };
    // One byte past the limit, an unknown version and a missing version each refuse the file; only
    // the first line is read as the version header, so a later one is an ordinary comment.
    const Case cases[] = {
        {fifty, "", 50},
        {fiftyOne, "derived.conf: 51 channels, more than 50", 0},
        {oneMegabyte, "", 1},
        {oneMegabyte + " ", "derived.conf: larger than 1 MB", 0},
        {"# ardune derived 2\nd1 \"A\" - 1\n",
         "derived.conf: format version 2 is not read (this program reads version 1)", 0},
        {"# ardune derived\nd1 \"A\" - 1\n",
         "derived.conf: no format version after \"# ardune derived\" (this program reads version 1)", 0},
        {"# ardune derived 1\r\nd1 \"A\" - 1\r\n", "", 1},
        {"d1 \"A\" - 1\n# ardune derived 2 (only the first line is the header)\n", "", 1},
    };
    for (const Case& c : cases) {
        const DerivedFile file = ParseDerived(c.text);
        EXPECT_EQ(file.error, c.error) << c.text.substr(0, 60);
        EXPECT_EQ(file.channels.size(), c.channels) << c.text.substr(0, 60);
        // A refused file also keeps no problems or constants, not only no channels.
        if (!c.error.empty()) {
            EXPECT_TRUE(file.problems.empty() && file.constants.empty());
        }
    }
}

TEST(DerivedFile, ReadFromDisk)
{
    testing::TempDir dir;
    // Binary mode writes the bytes unchanged, NULs and line endings included; the full path is
    // returned for the checks.
    const auto write = [&dir](const std::string& name, const std::string& bytes) {
        std::ofstream(dir.File(name), std::ios::binary) << bytes;
        return dir.File(name);
    };
    const std::string team = write("team.conf", std::string(kTeamFile) + "d6 \"Bad\" - c100\n");
    const DerivedFile file = ReadDerivedFile(team);
    EXPECT_EQ(file.error, "");
    EXPECT_EQ(file.path, team);
    EXPECT_EQ(file.channels.size(), 5u);
    // Problems name the file by its last path component, while path keeps the full path; column 12
    // is where c100 starts.
    EXPECT_EQ(file.problems, std::vector<std::string>{"team.conf: line 9, column 12: unknown channel c100"});

    const std::string missing = dir.File("missing.conf");
    // A missing file and a directory both fail with an error prefixed by the full path; the reason
    // after the prefix is not compared.
    EXPECT_TRUE(ReadDerivedFile(missing).error.starts_with(missing + ": ")) << ReadDerivedFile(missing).error;
    EXPECT_TRUE(ReadDerivedFile(dir.path().string()).error.starts_with(dir.path().string() + ": "));
    const std::string binary = write("binary.conf", std::string("d1 \"A\" - 1\n\0\1", 13));
    // The first control byte is named by value and 0-based offset: the text before it is 11 bytes
    // long.
    EXPECT_EQ(ReadDerivedFile(binary).error, binary + ": not a text file (control byte 0 at offset 11)");
    const std::string big = write("big.conf", std::string(kMaxDerivedFileBytes + 1, '\n'));
    // kMaxDerivedFileBytes + 1 newlines are refused on size alone and give no channels.
    const DerivedFile refused = ReadDerivedFile(big);
    // Here the error names the full path, as the read errors do.
    EXPECT_EQ(refused.error, big + ": larger than 1 MB");
    EXPECT_TRUE(refused.channels.empty());
}

} // namespace
} // namespace ardune
