// SPDX-License-Identifier: MIT
// The limits file, the state of a value against limits, and the events of a
// sequence of records.
#include "core/limits.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>

namespace ardune::limits {
namespace {

void WriteFile(const std::string& path, const std::string& bytes)
{
    // Binary mode writes the bytes exactly as given, including the control and high bytes that the
    // file tests depend on.
    std::ofstream(path, std::ios::binary) << bytes;
}

// The limits of channel 15 given by one line of the file ("15 " + `line`).
ChannelLimits LimitsOf(const std::string& line)
{
    // The "15 " prefix and the newline make `line` the four limits, plus any options, of channel
    // 15.
    const LimitTable table = ParseLimits("15 " + line + "\n");
    // The streamed message, and with it front(), is only evaluated when the expectation fails,
    // which is when problems is not empty.
    EXPECT_TRUE(table.problems.empty()) << line << ": " << table.problems.front().text;
    EXPECT_TRUE(table.channels[15].has_value()) << line;
    // A default ChannelLimits lets the calling loop go on after a reported failure.
    return table.channels[15].value_or(ChannelLimits{});
}

TEST(Limits, StateOfEachValueAgainstItsLimits)
{
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    constexpr double kInf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* limits; // red_low yellow_low yellow_high red_high
        double value;
        State expected;
    };
    // Worked boundaries for 3.00 3.15 3.45 3.60: a value equal to a limit falls in the inner
    // range. So 3.00 is yellow low, 3.15 and 3.45 are nominal, 3.60 is yellow high, and only
    // values past 3.00 or 3.60 are red. NaN passes no comparison and stays nominal.
    const Case cases[] = {
        // All four: each limit belongs to the range inside it.
        {"3.00 3.15 3.45 3.60", 2.99, State::RedLow},
        {"3.00 3.15 3.45 3.60", 3.00, State::YellowLow},
        {"3.00 3.15 3.45 3.60", 3.10, State::YellowLow},
        {"3.00 3.15 3.45 3.60", 3.15, State::Nominal},
        {"3.00 3.15 3.45 3.60", 3.30, State::Nominal},
        {"3.00 3.15 3.45 3.60", 3.45, State::Nominal},
        {"3.00 3.15 3.45 3.60", 3.46, State::YellowHigh},
        {"3.00 3.15 3.45 3.60", 3.60, State::YellowHigh},
        {"3.00 3.15 3.45 3.60", 3.61, State::RedHigh},
        {"3.00 3.15 3.45 3.60", kInf, State::RedHigh},
        {"3.00 3.15 3.45 3.60", -kInf, State::RedLow},
        {"3.00 3.15 3.45 3.60", kNaN, State::Nominal},
        // Negative limits.
        {"-20 -10 45 60", -20, State::YellowLow},
        {"-20 -10 45 60", -20.5, State::RedLow},
        {"-20 -10 45 60", -10, State::Nominal},
        // No limits at all.
        {"- - - -", -1e300, State::Nominal},
        {"- - - -", 1e300, State::Nominal},
        // Only a low side, as "46 -3.0 -2.0 - -".
        {"-3.0 -2.0 - -", -2.0, State::Nominal},
        {"-3.0 -2.0 - -", -2.5, State::YellowLow},
        {"-3.0 -2.0 - -", -3.01, State::RedLow},
        {"-3.0 -2.0 - -", 1e9, State::Nominal},
        // A side without yellow goes from nominal to red; its red limit is nominal.
        {"1 - 5 6", 1.0, State::Nominal},
        {"1 - 5 6", 0.99, State::RedLow},
        {"1 - 5 6", 6.0, State::YellowHigh},
        {"- 2 - 8", 8.0, State::Nominal},
        {"- 2 - 8", 8.01, State::RedHigh},
        {"- 2 - 8", 1.99, State::YellowLow},
        // Beyond red is red whatever the yellow limits say.
        {"- 2 5 6", 100, State::RedHigh},
        {"0 1 - -", -100, State::RedLow},
        // Only yellow limits: never red.
        {"- 2 5 -", 1e9, State::YellowHigh},
        {"- 2 5 -", -1e9, State::YellowLow},
        // One good value (a status channel): yellow on both sides, red limits equal.
        {"- 1 1 -", 1, State::Nominal},
        {"- 1 1 -", 0, State::YellowLow},
        {"4 - - 4", 4, State::Nominal},
        {"4 - - 4", 5, State::RedHigh},
    };
    for (const Case& c : cases) {
        const ChannelLimits limits = LimitsOf(c.limits);
        // States are compared through StateName so that a failing case shows names, while the
        // streamed limits and value identify the case.
        EXPECT_EQ(StateName(Classify(limits, c.value)), StateName(c.expected)) << c.limits << " @ " << c.value;
    }
}

TEST(Limits, NamesCaptionsAndSeverities)
{
    struct Case {
        State state;
        const char* name;
        const char* caption;
        Severity severity;
    };
    // The five states each have a lower-case name, a caption and a severity, and the low and high
    // sides of a colour share one severity.
    const Case cases[] = {
        {State::Nominal, "nominal", "Nominal", Severity::Nominal},
        {State::YellowLow, "yellow_low", "Yellow low", Severity::Yellow},
        {State::YellowHigh, "yellow_high", "Yellow high", Severity::Yellow},
        {State::RedLow, "red_low", "Red low", Severity::Red},
        {State::RedHigh, "red_high", "Red high", Severity::Red},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(StateName(c.state), c.name);
        EXPECT_EQ(StateCaption(c.state), c.caption);
        EXPECT_EQ(SeverityOf(c.state), c.severity);
    }
}

TEST(Limits, TableOfTheRequestFormat)
{
    // The text mixes comment lines, CRLF endings, tabs, leading blanks, a blank line, a plus sign,
    // exponent notation, a persist option, trailing comments and a last line without a newline.
    // All of it must parse without a problem.
    const LimitTable table = ParseLimits("# ardune limits 1\n"
                                         "# channel  red_low  yellow_low  yellow_high  red_high  [persist=N]\r\n"
                                         "15         3.00     3.15        3.45         3.60   # Bus 3v3 Voltage (V)\n"
                                         "\n"
                                         "45\t6.00\t6.40\t8.40\t8.50\tpersist=2\t# Fuel Gauge 1 Volt (V)\r\n"
                                         "   3  -20 -10 +45 6e1\n"
                                         "46 -3.0 -2.0 - -");
    EXPECT_TRUE(table.problems.empty());
    EXPECT_TRUE(table.error.empty());
    EXPECT_FALSE(table.Empty());
    ASSERT_TRUE(table.channels[15] && table.channels[45] && table.channels[3] && table.channels[46]);
    EXPECT_EQ(table.channels[15]->redLow, 3.00);
    EXPECT_EQ(table.channels[15]->redHigh, 3.60);
    // Without a persist option, persist is 1.
    EXPECT_EQ(table.channels[15]->persist, 1);
    EXPECT_EQ(table.channels[45]->persist, 2);
    EXPECT_EQ(table.channels[3]->yellowHigh, 45);
    EXPECT_EQ(table.channels[3]->redHigh, 60);
    // "-" leaves a limit unset, so channel 46 has no high side at all.
    EXPECT_FALSE(table.channels[46]->yellowHigh || table.channels[46]->redHigh);
    EXPECT_FALSE(table.channels[0].has_value());
    EXPECT_EQ(table.StateOf(15, 3.7), State::RedHigh);
    // Channel 0 has no line and 100 is no channel a line can name, so both classify as nominal
    // whatever the value.
    EXPECT_EQ(table.StateOf(0, 1e300), State::Nominal); // no limits for it
    EXPECT_EQ(table.StateOf(100, 1e300), State::Nominal);
}

TEST(Limits, ByteOrderMarkBeforeTheFirstLine)
{
    const LimitTable table = ParseLimits("\xEF\xBB\xBF"
                                         "15 3.00 3.15 3.45 3.60\n");
    EXPECT_TRUE(table.problems.empty());
    EXPECT_TRUE(table.channels[15]);
}

TEST(Limits, EmptyTables)
{
    EXPECT_TRUE(ParseLimits("").Empty());
    EXPECT_TRUE(ParseLimits("# ardune limits 1\n# nothing yet\n").Empty());
    // A line of four "-" is valid but sets no limit, so the table stays empty and no problem is
    // logged.
    EXPECT_TRUE(ParseLimits("15 - - - -\n").Empty());
    EXPECT_TRUE(ParseLimits("15 - - - -\n").problems.empty());
}

TEST(Limits, BadLinesAreSkippedAndNamedWithTheirNumber)
{
    struct Case {
        const char* line;
        const char* problem; // what the problem says after "line 3: "
    };
    // The cases cover channels 100 and -1 and non-integers, red limits equal to or inside their
    // yellow limit on either side, and a low limit above a high one among whichever are set. They
    // also cover non-finite, overflowing, comma, hex and suffixed numbers, wrong field counts,
    // persist outside 1 to 100000 or another option name, and any token after persist.
    const Case cases[] = {
        {"100 1 2 3 4", "unknown channel 100"},
        {"-1 1 2 3 4", "unknown channel -1"},
        {"x 1 2 3 4", "unknown channel x"},
        {"1.5 1 2 3 4", "unknown channel 1.5"},
        {"7 3.15 3.15 3.45 3.60", "red limit 3.15 inside yellow limit 3.15"},
        {"7 3.2 3.15 3.45 3.60", "red limit 3.2 inside yellow limit 3.15"},
        {"7 3.00 3.15 3.45 3.45", "red limit 3.45 inside yellow limit 3.45"},
        {"7 3.00 3.15 3.45 3.40", "red limit 3.40 inside yellow limit 3.45"},
        {"7 - 5 4 -", "low limit 5 above high limit 4"},
        {"7 6 - - 4", "low limit 6 above high limit 4"},
        {"7 6 - 5 -", "low limit 6 above high limit 5"},
        {"7 nan 1 2 3", "not a number: nan"},
        {"7 0 1 2 inf", "not a number: inf"},
        {"7 0 1 2 -INFINITY", "not a number: -INFINITY"},
        {"7 0 1 2 1e400", "not a number: 1e400"},
        {"7 0 1,5 2 3", "not a number: 1,5"},
        {"7 0 0x1 2 3", "not a number: 0x1"},
        {"7 0 1 2 3V", "not a number: 3V"},
        {"7 0 1 2", "expected a channel and four limits, found 4 fields"},
        {"7", "expected a channel and four limits, found 1 fields"},
        {"7 0 1 2 3 persist=0", "expected persist=N (N from 1 to 100000), found persist=0"},
        {"7 0 1 2 3 persist=two", "expected persist=N (N from 1 to 100000), found persist=two"},
        {"7 0 1 2 3 hold=2", "expected persist=N (N from 1 to 100000), found hold=2"},
        {"7 0 1 2 3 persist=2 extra", "unexpected extra"},
    };
    for (const Case& c : cases) {
        const LimitTable table = ParseLimits("# ardune limits 1\n15 3.00 3.15 3.45 3.60\n" + std::string(c.line) +
                                             "   # a comment\n16 - - - 9\n");
        ASSERT_EQ(table.problems.size(), 1u) << c.line;
        EXPECT_EQ(table.problems[0].line, 3) << c.line;
        EXPECT_EQ(table.problems[0].text, "line 3: " + std::string(c.problem));
        // A bad line is an error, not a warning, and its channel 7 gets no limits.
        EXPECT_FALSE(table.problems[0].warning);
        EXPECT_FALSE(table.channels[7].has_value()) << c.line;
        EXPECT_TRUE(table.channels[15] && table.channels[16]) << "the other lines apply: " << c.line;
    }
}

TEST(Limits, DecimalPointInEveryLocale)
{
    // The current locale is saved so it can be restored. The test is skipped where the German
    // locale, whose decimal separator is a comma, is not installed.
    const std::string before = std::setlocale(LC_ALL, nullptr);
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8"))
        GTEST_SKIP() << "locale de_DE.UTF-8 not generated";
    const LimitTable point = ParseLimits("15 3.00 3.15 3.45 3.60\n");
    const LimitTable comma = ParseLimits("15 3,00 3,15 3,45 3,60\n");
    // The locale is restored before any ASSERT can return early, so later tests run in the saved
    // locale.
    std::setlocale(LC_ALL, before.c_str());
    ASSERT_TRUE(point.channels[15]);
    // The point still reads as a decimal point under this locale, and the comma form gives one
    // problem.
    EXPECT_EQ(point.channels[15]->yellowLow, 3.15);
    EXPECT_EQ(comma.problems.size(), 1u);
}

TEST(Limits, ChannelListedTwiceLaterLineWins)
{
    const LimitTable table = ParseLimits("15 3.00 3.15 3.45 3.60\n"
                                         "15 1 2 3 4 persist=3\n"
                                         "15 9 8 7 6\n"); // bad: does not replace line 2
    ASSERT_EQ(table.problems.size(), 2u);
    EXPECT_TRUE(table.problems[0].warning);
    EXPECT_EQ(table.problems[0].line, 2);
    EXPECT_EQ(table.problems[0].text, "line 2: channel 15 listed again (first on line 1), this line applies");
    EXPECT_FALSE(table.problems[1].warning);
    EXPECT_EQ(table.problems[1].line, 3);
    ASSERT_TRUE(table.channels[15]);
    EXPECT_EQ(table.channels[15]->redLow, 1);
    EXPECT_EQ(table.channels[15]->persist, 3);
}

// A list with the derived channels d2 and d5 (slots 101 and 104).
ChannelList DerivedTwoAndFive()
{
    // Derived channel n takes slot 99 + n (2 goes to 101, 5 to 104), whatever order they are added
    // in.
    ChannelList list;
    list.AddDerived(5, "Heat Flow", "W", DisplayFormat::Fixed2);
    list.AddDerived(2, "Bus Power", "mW", DisplayFormat::General);
    return list;
}

TEST(Limits, DerivedChannelLinesNeedTheChannelInTheList)
{
    const ChannelList derived = DerivedTwoAndFive();
    struct Case {
        const char* id;
        const ChannelList* list;
        int slot;            // set by the line, or -1
        const char* problem; // the bad line's text after "line 2: ", or ""
    };
    // "d05" and "007" accept leading zeros, "D2" fails on the upper-case letter, and d1 and d51
    // are not in the list. The plain telemetry list has no derived channels, so every d-name is
    // unknown there.
    const Case cases[] = {
        {"d2", &derived, 101, ""},
        {"d05", &derived, 104, ""},
        {"7", &derived, 7, ""},
        {"007", &derived, 7, ""},
        {"d1", &derived, -1, "unknown channel d1"},
        {"d51", &derived, -1, "unknown channel d51"},
        {"D2", &derived, -1, "unknown channel D2"},
        {"d2", &ChannelList::Telemetry(), -1, "unknown channel d2"},
        {"d", &ChannelList::Telemetry(), -1, "unknown channel d"},
    };
    for (const Case& c : cases) {
        const LimitTable table = ParseLimits("15 3.00 3.15 3.45 3.60\n" + std::string(c.id) + " 1 2 3 4\n", *c.list);
        SCOPED_TRACE(c.id);
        EXPECT_TRUE(table.channels[15]);
        if (c.slot >= 0) {
            EXPECT_TRUE(table.problems.empty());
            ASSERT_TRUE(table.channels[static_cast<std::size_t>(c.slot)]);
            EXPECT_EQ(table.channels[static_cast<std::size_t>(c.slot)]->yellowHigh, 3);
            // 3.5 lies between yellow_high 3 and red_high 4, so the slot classifies as yellow
            // high.
            EXPECT_EQ(table.StateOf(c.slot, 3.5), State::YellowHigh);
        } else {
            ASSERT_EQ(table.problems.size(), 1u);
            EXPECT_EQ(table.problems[0].text, "line 2: " + std::string(c.problem));
            EXPECT_FALSE(table.problems[0].warning);
            // After a rejected line, only channel 15's limits exist.
            EXPECT_EQ(std::count_if(table.channels.begin(), table.channels.end(), [](const auto& l) { return l; }), 1);
        }
    }

    const LimitTable again = ParseLimits("d5 1 2 3 4\nd05 - - 3 4\n", derived);
    ASSERT_EQ(again.problems.size(), 1u);
    EXPECT_EQ(again.problems[0].text, "line 2: channel d5 listed again (first on line 1), this line applies");
    EXPECT_TRUE(again.problems[0].warning);
    ASSERT_TRUE(again.channels[104]);
    EXPECT_FALSE(again.channels[104]->redLow);
}

TEST(LimitsFile, ReadsDerivedChannelsOfTheList)
{
    const ardune::testing::TempDir dir;
    const std::string path = dir.File("limits.conf");
    WriteFile(path, "# ardune limits 1\nd2 - - 500 600 persist=2\n");
    const LimitTable table = ReadLimitsFile(path, DerivedTwoAndFive());
    EXPECT_TRUE(table.problems.empty());
    ASSERT_TRUE(table.channels[101]);
    EXPECT_EQ(table.channels[101]->persist, 2);
    // Read without the list, "d2" is an unknown channel and gives one problem.
    EXPECT_EQ(ReadLimitsFile(path).problems.size(), 1u);
}

TEST(Limits, ManyBadLinesEndWithACount)
{
    std::string text = "15 3.00 3.15 3.45 3.60\n";
    for (int i = 0; i < 250; ++i)
        text += "not a limits line\n";
    const LimitTable table = ParseLimits(text);
    ASSERT_EQ(table.problems.size(), 101u);
    EXPECT_EQ(table.problems[99].line, 101);
    EXPECT_EQ(table.problems[100].text, "line 102: and 150 more problems not listed");
    EXPECT_TRUE(table.channels[15]);
}

TEST(LimitsFile, ReadsAFile)
{
    const testing::TempDir dir;
    const std::string path = dir.File("limits.conf");
    WriteFile(path, "# ardune limits 1\n15 3.00 3.15 3.45 3.60 # Bus 3v3 Voltage (\xB0"
                    "C)\n16 x\n");
    const LimitTable table = ReadLimitsFile(path);
    EXPECT_EQ(table.error, "");
    EXPECT_EQ(table.path, path);
    EXPECT_TRUE(table.channels[15]);
    ASSERT_EQ(table.problems.size(), 1u);
    EXPECT_EQ(table.problems[0].line, 3);
}

TEST(LimitsFile, UnreadableFilesAreAnErrorNamingFileAndReason)
{
    const testing::TempDir dir;
    const std::string binary = dir.File("capture.kss");
    // The explicit length 15 keeps the embedded NUL. After the first line's 11 bytes, the high
    // byte at offset 11 passes and byte 0 at offset 12 is the first control byte reported.
    WriteFile(binary, std::string("15 1 2 3 4\n\xC0\x00\x86\xA2", 15));
    const std::string control = dir.File("control.txt");
    // The escape byte 27 sits at offset 11, right after the first line's 11 bytes.
    WriteFile(control, "15 1 2 3 4\n\x1B[0m\n");
    struct Case {
        std::string path;
        std::string reason;
    };
    const Case cases[] = {
        {dir.path().string(), std::strerror(EISDIR)},
        {dir.File("missing.conf"), std::strerror(ENOENT)},
        {binary, "not a text file (control byte 0 at offset 12)"},
        {control, "not a text file (control byte 27 at offset 11)"},
        {"/dev/null", "not a regular file"},
    };
    for (const Case& c : cases) {
        const LimitTable table = ReadLimitsFile(c.path);
        // An unreadable file gives "path: reason" as the error, no problems and no limits, not
        // even from its valid first line.
        EXPECT_EQ(table.error, c.path + ": " + c.reason);
        EXPECT_TRUE(table.Empty()) << c.path;
        EXPECT_TRUE(table.problems.empty()) << c.path;
    }
}

TEST(LimitsFile, HugeFileStopsAfterOneMegabyte)
{
    const testing::TempDir dir;
    const std::string path = dir.File("huge.conf");
    const std::string line = "# padding padding padding padding padding padding padding padding padding\n";
    std::string text = "15 3.00 3.15 3.45 3.60\n";
    // Padding lines are added while they still end at least 100 bytes short of 1 MiB.
    while (text.size() + line.size() < 1024 * 1024 - 100)
        text += line;
    // The "- 2" pays for the "#" and the newline, so the text ends at exactly 1048571 bytes.
    text += "#" + std::string(1024 * 1024 - 5 - text.size() - 2, ' ') + "\n"; // up to 5 bytes before the mark
    const int linesBefore = static_cast<int>(std::count(text.begin(), text.end(), '\n'));
    text += "16 3.00 3.15 3.45 3.60\n"; // crosses the 1 MB mark: not read
    // Another 512 KiB makes the file run well past the limit.
    text += std::string(512 * 1024, 'x');
    WriteFile(path, text);
    const LimitTable table = ReadLimitsFile(path);
    EXPECT_EQ(table.error, "");
    EXPECT_TRUE(table.channels[15]);
    EXPECT_FALSE(table.channels[16]);
    ASSERT_EQ(table.problems.size(), 1u);
    // The cut is reported as a problem, not an error, on the first line not fully read.
    EXPECT_EQ(table.problems[0].line, linesBefore + 1);
    EXPECT_EQ(table.problems[0].text,
              "line " + std::to_string(linesBefore + 1) + ": file larger than 1 MB, read stopped here");
}

// Records whose channel 15 holds the given values (other channels 0).
std::vector<TelemetryRecord> Records(std::initializer_list<double> values)
{
    std::vector<TelemetryRecord> records;
    for (const double v : values) {
        records.emplace_back();
        records.back().Value[15] = v;
    }
    return records;
}

// The pointers refer into `files`, which must outlive the batch. Their order is the batch order,
// and an event's record number is the position in it.
std::vector<const TelemetryRecord*> Pointers(const std::vector<std::vector<TelemetryRecord>>& files)
{
    std::vector<const TelemetryRecord*> batch;
    for (const auto& file : files)
        for (const TelemetryRecord& record : file)
            batch.push_back(&record);
    return batch;
}

// Each event becomes record:channel:value:from>to with a trailing space, and std::to_string prints
// the value with six decimals.
std::string Describe(const std::vector<Event>& events)
{
    std::string text;
    for (const Event& e : events)
        text += std::to_string(e.record) + ":" + std::to_string(e.channel) + ":" + std::to_string(e.value) + ":" +
                std::string(StateName(e.from)) + ">" + std::string(StateName(e.to)) + " ";
    return text;
}

TEST(LimitEvents, PersistCountsRecordsInARowInTheNewState)
{
    // Channel 15: nominal 3.15..3.45, yellow to 3.00 / 3.60, red beyond.
    struct Case {
        int persist;
        std::initializer_list<double> values;
        const char* events;
    };
    // Worked case with persist 2 on 3.3, 3.7, 3.8, 3.3: records 1 and 2 are red high in a row, so
    // the event is dated record 1 with its value 3.7, and the final lone 3.3 is not confirmed.
    // With 3.7, 3.8, 3.3, 3.9, 3.3, 3.3, red is confirmed at 0, the 3.3 at 2 is broken by 3.9, and
    // nominal is confirmed at 4.
    const Case cases[] = {
        {1, {3.3, 3.3}, ""},
        {1, {3.5, 3.3}, "0:15:3.500000:nominal>yellow_high 1:15:3.300000:yellow_high>nominal "},
        {1,
         {3.7, 3.5, 3.0, 2.0},
         "0:15:3.700000:nominal>red_high 1:15:3.500000:red_high>yellow_high "
         "2:15:3.000000:yellow_high>yellow_low 3:15:2.000000:yellow_low>red_low "},
        {2, {3.7, 3.3, 3.7, 3.3}, ""},                                   // never twice in a row
        {2, {3.3, 3.7, 3.8, 3.3}, "1:15:3.700000:nominal>red_high "},    // the first record of the streak
        {2, {3.7, 3.5, 3.5, 3.5}, "1:15:3.500000:nominal>yellow_high "}, // another state starts a new streak
        {2, {3.7, 3.8, 3.3, 3.9, 3.3, 3.3}, "0:15:3.700000:nominal>red_high 4:15:3.300000:red_high>nominal "},
        {3, {3.7, 3.7, 3.3, 3.7, 3.7, 3.7}, "3:15:3.700000:nominal>red_high "},
    };
    for (const Case& c : cases) {
        const LimitTable table = ParseLimits("15 3.00 3.15 3.45 3.60 persist=" + std::to_string(c.persist) + "\n");
        const std::vector<TelemetryRecord> records = Records(c.values);
        EXPECT_EQ(Describe(EventsOf(table, Pointers({records}))), c.events) << "persist=" << c.persist;
    }
}

TEST(LimitEvents, StreakGoesOnAcrossFilesOfABatch)
{
    const LimitTable table = ParseLimits("15 3.00 3.15 3.45 3.60 persist=3\n");
    const std::vector<TelemetryRecord> first = Records({3.3, 3.3, 3.7});
    const std::vector<TelemetryRecord> second = Records({3.8, 3.9, 3.3, 3.2});
    // In first-then-second order, the red values 3.7, 3.8 and 3.9 sit at positions 2 to 4 across
    // the file boundary and are confirmed at 2. Reversed, only 3.8 and 3.9 start the batch and a
    // lone 3.7 ends it, so there are never three in a row.
    EXPECT_EQ(Describe(EventsOf(table, Pointers({first, second}))), "2:15:3.700000:nominal>red_high ");
    EXPECT_EQ(Describe(EventsOf(table, Pointers({second, first}))), "");
}

TEST(LimitEvents, TrackerFollowsAStreamByChannel)
{
    const LimitTable table = ParseLimits("15 3.00 3.15 3.45 3.60\n"
                                         "3 -20 -10 45 60 persist=2\n"
                                         "16 - - - 0\n");
    // The tracker is given the table's address, so it reads that table as records are fed.
    EventTracker tracker(&table);
    std::vector<Event> events;
    TelemetryRecord record;
    record.Value[15] = 3.7;
    record.Value[3] = 50;
    record.Value[16] = 1;
    record.Value[17] = 1e9; // no limits
    // Feed appends to `events` and dates each event by how many records were fed before it.
    tracker.Feed(record, events);
    // Channel 16's only limit is red_high 0, so 1 is red high. Channel 3 is yellow but needs two
    // records in a row, and channel 17 has no limits.
    EXPECT_EQ(Describe(events), "0:15:3.700000:nominal>red_high 0:16:1.000000:nominal>red_high ");
    record.Value[16] = 0;
    tracker.Feed(record, events);
    // Channel 3's event is confirmed by the second record but dated record 0, where its streak
    // began, so it follows record 1's feed in the list.
    EXPECT_EQ(Describe(events), "0:15:3.700000:nominal>red_high 0:16:1.000000:nominal>red_high "
                                "0:3:50.000000:nominal>yellow_high 1:16:0.000000:red_high>nominal ");
    EXPECT_EQ(tracker.Fed(), 2u);
    EXPECT_EQ(tracker.Confirmed(15), State::RedHigh);
    EXPECT_EQ(tracker.Confirmed(3), State::YellowHigh);
    EXPECT_EQ(tracker.Confirmed(16), State::Nominal);
    EXPECT_EQ(tracker.Confirmed(17), State::Nominal);

    // Reset clears the fed count and sets every confirmed state back to nominal.
    tracker.Reset(&table);
    EXPECT_EQ(tracker.Fed(), 0u);
    EXPECT_EQ(tracker.Confirmed(15), State::Nominal);
    events.clear();
    // With a null table, Feed still counts the record but reports nothing.
    tracker.Reset(nullptr);
    tracker.Feed(record, events);
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(tracker.Fed(), 1u);
}

// A record without a value for a channel (a derived channel not computed:
// NaN) is no state: the confirmed state and a streak towards a new state go
// on as if the record were not there, for the 100 and the derived alike.
TEST(LimitEvents, NoValueKeepsTheStateAndTheStreak)
{
    constexpr double kNone = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        int slot;
        int persist;
        std::vector<double> values;
        const char* events;
        State confirmed; // at the end
    };
    // Example: persist 2 on 3.7, NaN, 3.3, NaN holds one red and one nominal record, so nothing is
    // confirmed. With persist 3 on NaN, 3.7, NaN, 3.8, NaN, 3.9, the red values count as in a row
    // and the event is dated 1. Classify alone puts NaN at nominal, whereas the tracker skips it.
    const Case cases[] = {
        {101, 1, {kNone, kNone}, "", State::Nominal},
        {101, 1, {3.7, kNone, kNone}, "0:101:3.700000:nominal>red_high ", State::RedHigh},
        {101, 1, {3.7, kNone, 3.3}, "0:101:3.700000:nominal>red_high 2:101:3.300000:red_high>nominal ", State::Nominal},
        {101, 2, {3.7, kNone, 3.8}, "0:101:3.700000:nominal>red_high ", State::RedHigh},
        {101, 3, {kNone, 3.7, kNone, 3.8, kNone, 3.9}, "1:101:3.700000:nominal>red_high ", State::RedHigh},
        {101, 2, {3.7, kNone, 3.3, kNone}, "", State::Nominal},
        {15, 2, {3.5, kNone, 3.5, kNone}, "0:15:3.500000:nominal>yellow_high ", State::YellowHigh},
        {15, 1, {3.5, kNone}, "0:15:3.500000:nominal>yellow_high ", State::YellowHigh},
    };
    const ChannelList list = DerivedTwoAndFive();
    for (const Case& c : cases) {
        // Slot 101 is named d2 through the derived list, and 15 is written as its number.
        const std::string id = c.slot == 101 ? "d2" : std::to_string(c.slot);
        const LimitTable table = ParseLimits(id + " 3.00 3.15 3.45 3.60 persist=" + std::to_string(c.persist), list);
        ASSERT_TRUE(table.problems.empty());
        EventTracker tracker(&table);
        std::vector<Event> events;
        for (const double v : c.values) {
            TelemetryRecord record;
            record.Value[static_cast<std::size_t>(c.slot)] = v;
            tracker.Feed(record, events);
        }
        SCOPED_TRACE(::testing::PrintToString(c.values) + " persist=" + std::to_string(c.persist));
        EXPECT_EQ(Describe(events), c.events);
        EXPECT_EQ(tracker.Confirmed(c.slot), c.confirmed);
        // Only one channel has limits, so the count is 1 exactly when its confirmed state is not
        // nominal.
        EXPECT_EQ(tracker.outOfLimits().count(), c.confirmed == State::Nominal ? 0u : 1u);
    }
}

TEST(LimitEvents, DerivedSlotsStartWithoutValue)
{
    // A record made anywhere has no derived values: limits on a derived
    // channel see nothing until something computes it.
    const LimitTable table = ParseLimits("d2 1 2 3 4\n", DerivedTwoAndFive());
    const TelemetryRecord record;
    EXPECT_TRUE(std::isnan(record.Value[101]));
    EXPECT_EQ(record.Value[99], 0);
    // The same default record fed twice gives no event, because slot 101 stays NaN.
    EXPECT_TRUE(EventsOf(table, {&record, &record}).empty());
}

// Out of limits at the end means the last confirmed event's state: a last
// record out of limits for fewer records than persist does not count, a
// channel that went red and came back does not count; red channels first.
TEST(LimitEvents, OutOfLimitsAtTheEndFollowsTheConfirmedEvents)
{
    // Channel 28 has only a yellow-high limit of 20 with persist 2, and channel 46's red limit is
    // 0.5.
    const LimitTable table = ParseLimits("3 -20 -10 45 60\n"
                                         "14 - - 30 35\n"
                                         "15 3.00 3.15 3.45 3.60\n"
                                         "28 - - 20 - persist=2\n"
                                         "46 - - 0.4 0.5\n");
    struct Step {
        double v3, v14, v15, v28, v46;
    };
    const Step steps[] = {
        {50, 20, 3.7, 10, 0.6}, // 3 yellow, 15 red, 46 red
        {50, 36, 3.3, 25, 0.1}, // 14 red, 15 and 46 back, 28 yellow once (persist 2)
    };
    EventTracker tracker(&table);
    std::vector<Event> events;
    for (const Step& s : steps) {
        TelemetryRecord record;
        record.Value[3] = s.v3;
        record.Value[14] = s.v14;
        record.Value[15] = s.v15;
        record.Value[28] = s.v28;
        record.Value[46] = s.v46;
        tracker.Feed(record, events);
    }
    // At the end, 14 is red and 3 is still yellow. Channels 15 and 46 came back, and 28 was yellow
    // only once, short of its persist, so it does not count.
    const OutOfLimits out = tracker.outOfLimits();
    EXPECT_EQ(out.red, std::vector<int>{14});
    EXPECT_EQ(out.yellow, std::vector<int>{3});
    EXPECT_EQ(out.count(), 2u);
    // channels() lists red channels before yellow ones.
    EXPECT_EQ(out.channels(), (std::vector<int>{14, 3}));
    // A tracker that has fed nothing reports no channel.
    EXPECT_EQ(EventTracker(&table).outOfLimits().count(), 0u);
}

} // namespace
} // namespace ardune::limits
