// SPDX-License-Identifier: MIT
// The pieces of the JSON Lines and InfluxDB outputs, against values written
// out by hand from the formats' rules.
#include "core/channel_list.h"
#include "core/limits.h"
#include "output/channel_field_texts.h"
#include "output/influx_lines.h"
#include "output/json_lines.h"
#include "output/reception_time.h"
#include "tests/support/influx_point.h"
#include "text/round_trip_number.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace {

using ardune::testing::UnescapedBlanks;

std::string RoundTrip(double value)
{
    char text[ardune::kMaxRoundTripLength];
    return std::string(text, ardune::WriteRoundTripNumber(text, value));
}

// Every channel gets the same value, so the expected text is each prefix followed by
// RoundTrip(value), in channel order. Any difference in how a channel writes its number then shows
// up against the value that caused it.
TEST(ChannelFieldTexts, ValuesAreRoundTripTextsInEveryChannel)
{
    // Every value a byte can give in every channel, and values near them or
    // of other channels: each channel's field, kept text or not, is what
    // WriteRoundTripNumber makes.
    std::vector<double> values = {0.0, -0.0, 1e-300, 52.5, -75, 7.96875, 0.12451171875, 1.0 / 3, 255.0 / 2048 + 1e-17};
    // The loop covers each byte from -128 to 255, so both signed and unsigned readings are
    // included. Five scalings per byte give 384 × 5 = 1920 values, plus the nine fixed ones.
    for (int raw = -128; raw < 256; ++raw) {
        // For raw 255 these are 255/2048, 7.96875, 127.5 - 75 = 52.5, a value just below 255/2048,
        // and 8.21875. The last two are values that no exact scaling of a byte gives.
        for (const double v : {raw / 2048.0, raw / 32.0, raw / 2.0 - 75, raw / 2048.0 * 0.999999, raw / 32.0 + 0.25})
            values.push_back(v);
    }
    // Each prefix carries its channel number, as "|0=" for channel 0. A field written under the
    // wrong channel's prefix therefore changes the text.
    std::array<std::string, ardune::kChannelCount> prefixes;
    for (int ch = 0; ch < ardune::kChannelCount; ++ch)
        prefixes[static_cast<std::size_t>(ch)] = "|" + std::to_string(ch) + "=";
    const ardune::ChannelFieldTexts fields(prefixes);
    // The buffer is sized by the class's own kRoom, so the test never has to know the longest
    // field the writers can produce.
    std::vector<char> out(ardune::ChannelFieldTexts::kRoom);
    for (const double value : values) {
        std::array<double, ardune::kChannelCount> record;
        record.fill(value);
        std::string expected;
        for (int ch = 0; ch < ardune::kChannelCount; ++ch)
            expected += prefixes[static_cast<std::size_t>(ch)] + RoundTrip(value);
        // WriteWithNulls and WriteFinite get the same record and buffer. Each one's result bounds
        // the text that is compared, and for finite values both must equal the RoundTrip text.
        EXPECT_EQ(std::string(out.data(), fields.WriteWithNulls(out.data(), record)), expected) << value;
        EXPECT_EQ(std::string(out.data(), fields.WriteFinite(out.data(), record)), expected) << value;
    }
}

// ReceptionSeconds reads "YYYY-MM-DD hh:mm:ss", with a space or T between date and time, as
// seconds from the Unix epoch. It gives nullopt for anything it cannot read.
TEST(ReceptionTime, ReadableTimesAndOthers)
{
    struct Case {
        const char* text;
        std::optional<std::int64_t> seconds; // from date -u -d
    };
    // The cases reach the edges: the epoch and the second before it, and a leap day in a year
    // divisible by 400 against a century year that is not a leap year. They also cover the first
    // second of the earliest accepted year and the last second of the latest, days past a month's
    // end, hour 24, minute or second 60, fields of the wrong width, a sign inside a field, a
    // non-ASCII separator, and cut-off or empty text.
    const Case cases[] = {
        {"1970-01-01 00:00:00", 0},
        {"1969-12-31 23:59:59", -1},
        {"2026-03-01 14:05:09", 1772373909},
        {"2026-03-01T14:05:09", 1772373909},
        {"2000-02-29 23:59:59", 951868799},
        {"2018-09-28 18:52:23", 1538160743},
        {"1678-01-01 00:00:00", -9214560000},
        {"2261-12-31 23:59:59", 9214646399},
        {"1677-12-31 23:59:59", std::nullopt}, // nanoseconds beyond 64 bits
        {"2262-01-01 00:00:00", std::nullopt},
        {"1900-02-29 00:00:00", std::nullopt},
        {"2026-02-29 00:00:00", std::nullopt},
        {"2026-04-31 00:00:00", std::nullopt},
        {"2026-13-01 00:00:00", std::nullopt},
        {"2026-00-01 00:00:00", std::nullopt},
        {"2026-01-00 00:00:00", std::nullopt},
        {"2026-03-01 24:00:00", std::nullopt},
        {"2026-03-01 14:60:00", std::nullopt},
        {"2026-03-01 14:05:60", std::nullopt},
        {"2026-03-01 14:05:0", std::nullopt},
        {"2026-03-01 14:05:090", std::nullopt},
        {"2026-03-01\xF2"
         "14:05:09",
         std::nullopt},
        {"2026-03-01 14:05:+9", std::nullopt},
        {"2026-3-01 114:05:09", std::nullopt},
        {"", std::nullopt},
        {"2018-09-", std::nullopt},
    };
    // Both functions must agree on which texts are readable: ReceptionIsoText has a value exactly
    // when ReceptionSeconds has one.
    for (const Case& c : cases) {
        EXPECT_EQ(ardune::ReceptionSeconds(c.text), c.seconds) << c.text;
        EXPECT_EQ(ardune::ReceptionIsoText(c.text).has_value(), c.seconds.has_value()) << c.text;
    }
    // With either separator, the ISO form uses T and ends in Z.
    EXPECT_EQ(ardune::ReceptionIsoText("2026-03-01 14:05:09"), "2026-03-01T14:05:09Z");
    EXPECT_EQ(ardune::ReceptionIsoText("2026-03-01T14:05:09"), "2026-03-01T14:05:09Z");
}

TEST(JsonString, Latin1BecomesEscapedUtf8)
{
    struct Case {
        std::string latin1;
        const char* json;
    };
    const Case cases[] = {
        {"ARDUNE", R"("ARDUNE")"},
        {"", R"("")"},
        {"a\"b\\c/", R"("a\"b\\c/")"},
        {std::string("\x00\x01\x1F", 3), R"("\u0000\u0001\u001f")"},
        {"\b\f\n\r\t", R"("\b\f\n\r\t")"},
        {"\x7F\x80\x9F", R"("\u007f\u0080\u009f")"},
        {"\xA0\xB0\xB2\xE9\xFF", "\"\xC2\xA0\xC2\xB0\xC2\xB2\xC3\xA9\xC3\xBF\""},
        {"2018-09-28\xF2"
         "18:52:57",
         "\"2018-09-28\xC3\xB2"
         "18:52:57\""},
    };
    for (const Case& c : cases) {
        // Starting from "x" makes a call that replaced out, instead of appending to it, fail the
        // match.
        std::string out = "x";
        ardune::AppendJsonString(out, c.latin1);
        EXPECT_EQ(out, std::string("x") + c.json);
    }
    // Texts are looked at eight bytes at a time: each kind of byte at every
    // place of a text of two such pieces and a rest.
    struct Byte {
        char byte;
        const char* json;
    };
    // Space and '~' are the first and last printable ASCII bytes, while 0x1F and 0x7F sit just
    // outside them. 0x80 and 0xFF bound the high half, and '!', '#' and '[' sit beside the quote
    // and backslash. A range check that is off by one would therefore show.
    const Byte bytes[] = {{'\x00', R"(\u0000)"},
                          {'\x1F', R"(\u001f)"},
                          {' ', " "},
                          {'~', "~"},
                          {'\x7F', R"(\u007f)"},
                          {'\x80', R"(\u0080)"},
                          {'\xFF', "\xC3\xBF"},
                          {'"', R"(\")"},
                          {'\\', R"(\\)"},
                          {'!', "!"},
                          {'#', "#"},
                          {'[', "["}};
    for (const Byte& b : bytes) {
        // Nineteen is two eight-byte pieces plus a three-byte rest, so the byte lands on every
        // place of both pieces and of the tail. For at = 8 the expected text is eight 'a's, the
        // escape, then 18 - 8 = 10 'a's.
        for (std::size_t at = 0; at < 19; ++at) {
            std::string text(19, 'a');
            text[at] = b.byte;
            std::string out;
            ardune::AppendJsonString(out, text);
            // The byte is printed as an unsigned number so that a failing case with a control or
            // high byte stays readable.
            EXPECT_EQ(out, "\"" + std::string(at, 'a') + b.json + std::string(18 - at, 'a') + "\"")
                << static_cast<int>(static_cast<unsigned char>(b.byte)) << " at " << at;
        }
    }
}

// The sample record's header starts with the source call before ">UI". It has three heard entries
// of the form call:number, with one holding quote, NUL and newline bytes. Channels hold their own
// index, with a few replaced by a fraction, negative zero, a large whole number and -1, and there
// are two receptions.
ardune::TelemetryRecord SampleRecord()
{
    ardune::TelemetryRecord r;
    r.RxTime = "2026-03-01 14:05:09";
    r.Header = "DL1AB  >UI,?,CC - IP: UDP, Source: 10.0.0.1:5000, Dest: 10.0.0.2:5001";
    r.Call0 = "ABCDEF:7";
    r.Call1 = "G7R   :0";
    // The length 10 keeps the NUL byte inside the string. Its JSON in RecordLine shows the blanks
    // before the colon trimmed.
    r.Call2 = std::string("\"\xE9\x00\n  :255", 10);
    // With channel ch holding ch, each field's value shows its index, as cpu_voltage 1 or magn_y
    // 98, which tells where a field sits in the line.
    for (int ch = 0; ch < 100; ++ch)
        r.Value[static_cast<std::size_t>(ch)] = ch;
    r.Value[0] = 0.5;
    r.Value[2] = -0.0;
    r.Value[30] = -1.0 / 2048;
    r.Value[77] = 4294967295;
    r.Value[99] = -1;
    r.Receptions = {{ardune::SourceKind::Station, "SONIKS: Station_22-KO04hr", "2026-03-01 14:05:09"},
                    {ardune::SourceKind::File, "/data/pass 1.kss", "2026-03-01 14:05:11"}};
    // The lines write ReceptionCount as it is, 5, not the size of Receptions, which is 2.
    r.ReceptionCount = 5; // more than are listed
    return r;
}

// The JSON key order is: record number, the time as given, its ISO form, source, heard list,
// receptions, count, then the channels by name. One newline ends the line.
TEST(JsonLines, RecordLine)
{
    std::string line;
    ardune::AppendJsonRecordLine(line, SampleRecord(), 42);
    const std::string head = R"({"record":42,"rx_time":"2026-03-01 14:05:09","rx_time_iso":"2026-03-01T14:05:09Z",)"
                             R"("source":"DL1AB","heard":[{"call":"ABCDEF","number":7},{"call":"G7R","number":0},)"
                             "{\"call\":\"\\\"\xC3\xA9\\u0000\\n\",\"number\":255}],"
                             R"("receptions":[{"station":"SONIKS: Station_22-KO04hr","time":"2026-03-01 14:05:09"},)"
                             R"({"file":"/data/pass 1.kss","time":"2026-03-01 14:05:11"}],"reception_count":5,)"
                             R"("cpu_current":0.5,"cpu_voltage":1,"cpu_power":0,"payload_3v3_temp":3,)";
    // After the exact head, single spots are checked. Slot 2's -0.0 is written as 0, slot 30's
    // -1/2048 as -0.00048828125 beside slot 31's 31, and slot 77 keeps all ten digits of
    // 4294967295.
    EXPECT_EQ(line.substr(0, head.size()), head);
    EXPECT_NE(line.find(R"(,"neg_x_sol_c1_current":-0.00048828125,"neg_x_sol_c1_power":31,)"), std::string::npos);
    EXPECT_NE(line.find(R"(,"load_15_min":4294967295,"rx_packets":78,)"), std::string::npos);
    EXPECT_TRUE(line.ends_with(R"(,"magn_y":98,"magn_z":-1})"
                               "\n"));
    // Exactly one newline: the newline inside Call2 is escaped, so the record cannot spill onto a
    // second line.
    EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1);
}

// An unreadable time is still written, escaped, under rx_time. rx_time_iso becomes null instead of
// the key being dropped.
TEST(JsonLines, UnreadableTimeIsNull)
{
    ardune::TelemetryRecord r = SampleRecord();
    r.RxTime = std::string("\x00\x00\x01\x87\xE0\x8C\xCA\xCD", 8); // eight binary bytes
    std::string line;
    ardune::AppendJsonRecordLine(line, r, 1);
    EXPECT_TRUE(line.starts_with(R"({"record":1,"rx_time":"\u0000\u0000\u0001\u0087)"
                                 "\xC3\xA0\\u008c\xC3\x8A\xC3\x8D"
                                 R"(","rx_time_iso":null,"source":"DL1AB",)"))
        << line.substr(0, 100);
}

// A heard entry splits at its last colon when one to three digits follow. Leading zeros go from
// the number, as 007 gives 7, and trailing blanks go from the call. Without a colon, with a
// non-digit, or with four digits, the whole entry becomes the call and number is null.
TEST(JsonLines, HeardStationsOfOtherShapes)
{
    struct Case {
        const char* entry;
        const char* json;
    };
    const Case cases[] = {
        {"ABCDEF:7", R"({"call":"ABCDEF","number":7})"},
        {"AB    :007", R"({"call":"AB","number":7})"},
        {"      :0", R"({"call":"","number":0})"},
        {"A:B:C::12", R"({"call":"A:B:C:","number":12})"},
        {"short", R"({"call":"short","number":null})"},
        {"ABCDEF:x", R"({"call":"ABCDEF:x","number":null})"},
        {"ABCDEF:1234", R"({"call":"ABCDEF:1234","number":null})"},
    };
    for (const Case& c : cases) {
        ardune::TelemetryRecord r = SampleRecord();
        r.Call1 = c.entry;
        std::string line;
        ardune::AppendJsonRecordLine(line, r, 1);
        // Commas on both sides match the middle of the three heard entries, which is where Call1
        // lands.
        EXPECT_NE(line.find(std::string(",") + c.json + ","), std::string::npos) << c.entry << "\n"
                                                                                 << line.substr(0, 300);
    }
}

TEST(JsonLines, LongTextsAndValuesWithoutText)
{
    // Texts far longer than usual, each byte escaped to six: the line is
    // made whole all the same. Values that are not finite are null.
    ardune::TelemetryRecord r = SampleRecord();
    r.RxTime = std::string(300, '\x01');
    r.Header = std::string(6, '\x7F') + ">UI";
    r.Call2 = std::string(500, '\x9F');
    // NaN and negative infinity are written as JSON null at the first and last channel, while the
    // keys stay in place.
    r.Value[0] = std::numeric_limits<double>::quiet_NaN();
    r.Value[99] = -std::numeric_limits<double>::infinity();
    std::string line;
    ardune::AppendJsonRecordLine(line, r, 7);
    std::string rxTime;
    for (int i = 0; i < 300; ++i)
        rxTime += R"(\u0001)";
    std::string call;
    for (int i = 0; i < 500; ++i)
        call += R"(\u009f)";
    EXPECT_TRUE(line.starts_with(R"({"record":7,"rx_time":")" + rxTime +
                                 R"(","rx_time_iso":null,"source":"\u007f\u007f\u007f\u007f\u007f\u007f","heard":[)"))
        << line.substr(0, 100);
    EXPECT_NE(line.find(R"({"call":")" + call + R"(","number":null}],"receptions":[)"), std::string::npos);
    EXPECT_NE(line.find(R"(],"reception_count":5,"cpu_current":null,"cpu_voltage":1,)"), std::string::npos);
    EXPECT_TRUE(line.ends_with(R"(,"magn_y":98,"magn_z":null})"
                               "\n"));
    EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1);
}

// AppendInfluxTagValue puts a backslash before space, comma and equals, and keeps UTF-8 and
// colons. It replaces backslash, control bytes, DEL and C1 controls with the three-byte
// replacement character, so no tag ends in a bare backslash.
TEST(InfluxLines, TagValues)
{
    struct Case {
        std::string text;
        std::string tag;
    };
    const Case cases[] = {
        {"pass1.kss", "pass1.kss"},
        {"my pass, 2=b.kss", R"(my\ pass\,\ 2\=b.kss)"},
        {"a\\b\\", "a\xEF\xBF\xBD"
                   "b\xEF\xBF\xBD"},
        {"line\nbreak\t\x7F", "line\xEF\xBF\xBD"
                              "break\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"\xC3\xA9t\xC3\xA9 \xE2\x82\xAC.kss", "\xC3\xA9t\xC3\xA9\\ \xE2\x82\xAC.kss"}, // UTF-8 kept
        {"\xC2\x85", "\xEF\xBF\xBD"},                                                   // a C1 control
        {"host:8001", "host:8001"},
    };
    for (const Case& c : cases) {
        std::string out;
        ardune::AppendInfluxTagValue(out, c.text);
        EXPECT_EQ(out, c.tag) << c.text;
    }
    // File names that are not UTF-8 are taken as ISO 8859-1.
    EXPECT_EQ(ardune::InfluxFileTag("\xE9t\xE9.kss"), "\xC3\xA9t\xC3\xA9.kss");
    EXPECT_EQ(ardune::InfluxFileTag("\xC3\xA9t\xC3\xA9.kss"), "\xC3\xA9t\xC3\xA9.kss");
    EXPECT_EQ(ardune::InfluxFileTag("\xC0\xAF.kss"), "\xC3\x80\xC2\xAF.kss"); // overlong: not UTF-8
}

TEST(InfluxLines, RecordLine)
{
    std::string line;
    // The file tag is passed in already escaped and is written as given. The line ends with
    // receptions as an integer field marked i, then the timestamp exactly as passed.
    ardune::AppendInfluxRecordLine(line, SampleRecord(), R"(my\ pass.kss)", 1772373909000000002);
    const std::string head = R"(ardune,file=my\ pass.kss,source=DL1AB,station=SONIKS:\ Station_22-KO04hr )"
                             R"(cpu_current=0.5,cpu_voltage=1,cpu_power=0,)";
    EXPECT_EQ(line.substr(0, head.size()), head);
    EXPECT_NE(line.find(",neg_x_sol_c1_current=-0.00048828125,"), std::string::npos);
    EXPECT_NE(line.find(",load_15_min=4294967295,"), std::string::npos);
    EXPECT_TRUE(line.ends_with(",magn_y=98,magn_z=-1,receptions=5i 1772373909000000002\n"));
    // 104 equals signs come from three tags, 100 finite channel fields and the receptions field.
    EXPECT_EQ(std::count(line.begin(), line.end(), '='), 104);

    ardune::TelemetryRecord blank = SampleRecord();
    // A header whose source part is all blanks gives no source tag, not an empty one.
    blank.Header = "       >UI,?,CC - IP: UDP, Source: 10.0.0.1:5000, Dest: 10.0.0.2:5001";
    line.clear();
    // With the first reception made a File, the station tag goes too; it comes only from a first
    // reception of the Station kind.
    blank.Receptions.front().kind = ardune::SourceKind::File;
    ardune::AppendInfluxRecordLine(line, blank, "a.kss", 0);
    EXPECT_TRUE(line.starts_with("ardune,file=a.kss cpu_current=0.5,")) << "no empty source tag, no station";

    // Values that are not finite are left out, the first one too.
    ardune::TelemetryRecord gaps = SampleRecord();
    // Slot 0 is NaN, slot 2 is +inf and slot 99 is -inf, so the fields start at cpu_voltage, skip
    // cpu_power and end at magn_y. There is no stray comma before the first field or after the
    // last.
    gaps.Value[0] = std::numeric_limits<double>::quiet_NaN();
    gaps.Value[2] = std::numeric_limits<double>::infinity();
    gaps.Value[99] = -std::numeric_limits<double>::infinity();
    line.clear();
    ardune::AppendInfluxRecordLine(line, gaps, "a.kss", 5);
    EXPECT_TRUE(line.starts_with(R"(ardune,file=a.kss,source=DL1AB,station=SONIKS:\ Station_22-KO04hr )"
                                 "cpu_voltage=1,payload_3v3_temp=3,"))
        << line;
    EXPECT_TRUE(line.ends_with(",magn_y=98,receptions=5i 5\n"));
    // With every channel NaN and no receptions, receptions=1i is the only field left. It keeps the
    // point holding at least one field.
    std::fill(gaps.Value.begin(), gaps.Value.end(), std::numeric_limits<double>::quiet_NaN());
    gaps.Receptions.clear();
    gaps.ReceptionCount = 1;
    line.clear();
    ardune::AppendInfluxRecordLine(line, gaps, "a.kss", 5);
    EXPECT_EQ(line, "ardune,file=a.kss,source=DL1AB receptions=1i 5\n"); // the count is the only field
}

// The list of the 100 with d1 "Bus Power" and d3 "Heat Flow" (slots 100
// and 102); d2 is not defined.
ardune::ChannelList ListWithDerived()
{
    // Derived channel 3 is added before 1, yet the lines below write bus_power before heat_flow,
    // so derived fields follow their number, not the order added.
    ardune::ChannelList list;
    list.AddDerived(3, "Heat Flow", "W", ardune::DisplayFormat::Fixed2);
    list.AddDerived(1, "Bus Power", "mW", ardune::DisplayFormat::General);
    return list;
}

// Derived fields follow magn_z under their names lower-cased with underscores. JSON writes every
// listed one, null when not finite; Influx leaves those out. Slot 101, which the list does not
// have, never appears. -3e-7 is written -3e-07 and 1e21 is written 1e+21.
TEST(MachineLines, DerivedChannelsFollowTheHundred)
{
    constexpr double kNone = std::numeric_limits<double>::quiet_NaN();
    constexpr double kInf = std::numeric_limits<double>::infinity();
    struct Case {
        double d1, d2, d3;  // d2 has a value but is not in the list
        const char* json;   // after "magn_z":-1
        const char* influx; // after magn_z=-1
    };
    const Case cases[] = {
        {1.25, 7, kNone, R"(,"bus_power":1.25,"heat_flow":null})", ",bus_power=1.25,receptions="},
        {kNone, 7, -3e-7, R"(,"bus_power":null,"heat_flow":-3e-07})", ",heat_flow=-3e-07,receptions="},
        {kInf, kNone, 42, R"(,"bus_power":null,"heat_flow":42})", ",heat_flow=42,receptions="},
        {kNone, kNone, kNone, R"(,"bus_power":null,"heat_flow":null})", ",receptions="},
        {-0.0, 1, 1e21, R"(,"bus_power":0,"heat_flow":1e+21})", ",bus_power=0,heat_flow=1e+21,receptions="},
    };
    const ardune::ChannelList list = ListWithDerived();
    for (const Case& c : cases) {
        ardune::TelemetryRecord r = SampleRecord();
        r.Value[100] = c.d1;
        r.Value[101] = c.d2;
        r.Value[102] = c.d3;
        std::string json;
        ardune::AppendJsonRecordLine(json, r, 3, list, nullptr);
        EXPECT_TRUE(json.ends_with(R"(,"magn_y":98,"magn_z":-1)" + std::string(c.json) + "\n")) << json;
        std::string withoutDerived;
        ardune::AppendJsonRecordLine(withoutDerived, r, 3);
        // The plain line's last two characters are the closing brace and the newline. Matching
        // everything before them shows the list only appends fields.
        EXPECT_EQ(json.substr(0, withoutDerived.size() - 2), withoutDerived.substr(0, withoutDerived.size() - 2));

        std::string influx;
        ardune::AppendInfluxRecordLine(influx, r, "a.kss", 9, list);
        // "5i 9" is the sample's five receptions and the timestamp 9.
        EXPECT_TRUE(influx.ends_with(",magn_y=98,magn_z=-1" + std::string(c.influx) + "5i 9\n")) << influx;
    }
}

TEST(MachineLines, DerivedChannelsAloneAndOutOfLimits)
{
    const ardune::ChannelList list = ListWithDerived();
    ardune::TelemetryRecord r = SampleRecord();
    r.Value[102] = 5;
    // Parsing against the list lets "d3" name derived channel 3. With magn_z at -1 and heat_flow
    // at 5, both rows mark red_high. The limits object comes after all fields, in channel order.
    const ardune::limits::LimitTable table = ardune::limits::ParseLimits("99 - - - -2\nd3 - - 1 2\n", list);
    ASSERT_TRUE(table.problems.empty());
    std::string json;
    ardune::AppendJsonRecordLine(json, r, 1, list, &table);
    EXPECT_TRUE(json.ends_with(R"(,"magn_z":-1,"bus_power":null,"heat_flow":5,)"
                               R"("limits":{"magn_z":"red_high","heat_flow":"red_high"}})"
                               "\n"))
        << json;

    // The first field of a point is a derived one when none of the 100 has a value.
    std::fill(r.Value.begin(), r.Value.begin() + 100, std::numeric_limits<double>::quiet_NaN());
    // Clearing receptions drops the station tag. With the 100 and bus_power all NaN, heat_flow=5
    // is the first field and has no leading comma.
    r.Receptions.clear();
    r.ReceptionCount = 1;
    std::string influx;
    ardune::AppendInfluxRecordLine(influx, r, "a.kss", 5, list);
    EXPECT_EQ(influx, "ardune,file=a.kss,source=DL1AB heat_flow=5,receptions=1i 5\n");
}

// The list of the 100 alone gives the lines of the 100 byte for byte, with
// and without limits; so does a list whose derived values are written.
TEST(MachineLines, TheHundredAloneGiveTodaysLines)
{
    ardune::TelemetryRecord r = SampleRecord();
    // The list of the 100 ignores slot 100 even though it holds 12, so its lines match the ones
    // made with no list.
    r.Value[100] = 12; // a value in a slot the list does not have
    const ardune::ChannelList& hundred = ardune::ChannelList::Telemetry();
    // Without a list, the row "3" names channel 3 by number, payload_3v3_temp. Its value 3 lies
    // above 2, so it is marked red_high.
    const ardune::limits::LimitTable table = ardune::limits::ParseLimits("99 - - - -2\n3 - - 1 2\n");
    std::string expected;
    std::string actual;
    ardune::AppendJsonRecordLine(expected, r, 4);
    ardune::AppendJsonRecordLine(actual, r, 4, hundred, nullptr);
    EXPECT_EQ(actual, expected);
    expected.clear();
    actual.clear();
    // The form that takes a table alone and the form that takes the list plus a table pointer must
    // give the same line.
    ardune::AppendJsonRecordLine(expected, r, 4, table);
    ardune::AppendJsonRecordLine(actual, r, 4, hundred, &table);
    EXPECT_EQ(actual, expected);
    EXPECT_TRUE(actual.ends_with(R"("magn_z":-1,"limits":{"payload_3v3_temp":"red_high","magn_z":"red_high"}})"
                                 "\n"));
    expected.clear();
    actual.clear();
    // The expected Influx line comes from a fresh sample without slot 100's value, so any trace of
    // that value in the actual line breaks the match.
    ardune::AppendInfluxRecordLine(expected, SampleRecord(), "a.kss", 1);
    ardune::AppendInfluxRecordLine(actual, r, "a.kss", 1, hundred);
    EXPECT_EQ(actual, expected);
}

// Joins times copies of text; zero or a negative count gives an empty string.
std::string Repeat(std::string_view text, int times)
{
    std::string out;
    for (int i = 0; i < times; ++i)
        out += text;
    return out;
}

TEST(MachineLines, ObserversOfAnyBytes)
{
    // The station of a reception as JSON Lines and as the influx tag: UTF-8
    // kept, other bytes taken as ISO 8859-1, escaped as each format needs;
    // the tag cut to 64 bytes between characters.
    const std::string fffd = "\xEF\xBF\xBD";
    struct Case {
        std::string observer;
        std::string json; // the string's text between its quotes
        std::string tag;
    };
    // The cut cases each trace to 64 bytes. Forty two-byte characters keep 32, which is 64 bytes.
    // For 63 'a's plus one two-byte character the total would be 65, so the character goes.
    // Seventy commas keep 64 commas before escaping, 128 bytes after. Twenty-two control bytes
    // become three-byte replacements and 21 of them fit in 63 bytes. Three hundred quotes stay
    // raw, 64 of them.
    const Case cases[] = {
        {"SONIKS: Station_22-KO04hr", "SONIKS: Station_22-KO04hr", R"(SONIKS:\ Station_22-KO04hr)"},
        {R"(a"b\c)", R"(a\"b\\c)", "a\"b" + fffd + "c"},
        {"x, y=z", "x, y=z", R"(x\,\ y\=z)"},
        {"end\\", R"(end\\)", "end" + fffd},
        {"end ", "end ", R"(end\ )"},
        {std::string("\x01\n\t\x7F\x00", 5), R"(\u0001\n\t\u007f\u0000)", Repeat(fffd, 5)},
        {"G\xF6teborg", "G\xC3\xB6teborg", "G\xC3\xB6teborg"}, // ISO 8859-1
        {"G\xC3\xB6teborg \xE2\x82\xAC", "G\xC3\xB6teborg \xE2\x82\xAC", "G\xC3\xB6teborg\\ \xE2\x82\xAC"}, // UTF-8
        {"\xC2\x85|", R"(\u0085|)", fffd + "|"},                                      // a C1 control in UTF-8
        {"|\x85", R"(|\u0085)", "|" + fffd},                                          // in ISO 8859-1
        {"\xC2\x85|\x85", "\xC3\x82\\u0085|\\u0085", "\xC3\x82" + fffd + "|" + fffd}, // not UTF-8 as a whole
        {Repeat("\xC3\xA9", 40), Repeat("\xC3\xA9", 40), Repeat("\xC3\xA9", 32)},
        {Repeat("a", 63) + "\xC3\xA9", Repeat("a", 63) + "\xC3\xA9", Repeat("a", 63)},
        {Repeat(",", 70), Repeat(",", 70), Repeat(R"(\,)", 64)},
        {Repeat("\x01", 22), Repeat(R"(\u0001)", 22), Repeat(fffd, 21)},
        {Repeat("\"", 300), Repeat(R"(\")", 300), Repeat("\"", 64)},
    };
    for (const Case& c : cases) {
        ardune::TelemetryRecord r = SampleRecord();
        r.Receptions = {{ardune::SourceKind::Station, c.observer, "2026-03-01 14:05:09"}};
        r.ReceptionCount = 1;
        std::string json;
        ardune::AppendJsonRecordLine(json, r, 1);
        EXPECT_NE(json.find(R"(,"receptions":[{"station":")" + c.json +
                            R"(","time":"2026-03-01 14:05:09"}],"reception_count":1,"cpu_current":)"),
                  std::string::npos)
            << c.observer << "\n"
            << json.substr(0, 400);
        EXPECT_EQ(std::count(json.begin(), json.end(), '\n'), 1) << c.observer;
        std::string point;
        ardune::AppendInfluxRecordLine(point, r, "a.kss", 1);
        EXPECT_TRUE(point.starts_with("ardune,file=a.kss,source=DL1AB,station=" + c.tag + " cpu_current=0.5,"))
            << c.observer << "\n"
            << point.substr(0, 200);
        EXPECT_EQ(std::count(point.begin(), point.end(), '\n'), 1) << c.observer;
        // The point must hold exactly two bare blanks: one before the fields and one before the
        // timestamp. Any space from the station has to be escaped.
        EXPECT_EQ(UnescapedBlanks(point), 2) << c.observer;
    }
}

TEST(MachineLines, ReceptionsOfFilesAndServers)
{
    ardune::TelemetryRecord r = SampleRecord();
    // An empty file name is written as "-", and path bytes that are not UTF-8 become UTF-8. A
    // Server kind goes under "server", and an unreadable reception time is still written escaped.
    r.Receptions = {{ardune::SourceKind::File, "", "2026-03-01 14:05:09"},
                    {ardune::SourceKind::File, "/home/\xE9t\xE9/a.kss", "2026-03-01 14:05:10"},
                    {ardune::SourceKind::Server, "localhost:8001", "2026-03-01 14:05:11"},
                    {ardune::SourceKind::Station, "DK0XY", std::string("\xF2\x01", 2)}};
    r.ReceptionCount = 40;
    std::string json;
    ardune::AppendJsonRecordLine(json, r, 1);
    EXPECT_NE(json.find(R"(,"receptions":[{"file":"-","time":"2026-03-01 14:05:09"},)"
                        "{\"file\":\"/home/\xC3\xA9t\xC3\xA9/a.kss\",\"time\":\"2026-03-01 14:05:10\"},"
                        R"({"server":"localhost:8001","time":"2026-03-01 14:05:11"},)"
                        "{\"station\":\"DK0XY\",\"time\":\"\xC3\xB2\\u0001\"}],\"reception_count\":40,"),
              std::string::npos)
        << json.substr(0, 500);
    // Only the first reception names the station tag.
    std::string point;
    // The first reception is a File, so there is no station tag even though a later reception is a
    // Station.
    ardune::AppendInfluxRecordLine(point, r, "a.kss", 1);
    EXPECT_TRUE(point.starts_with("ardune,file=a.kss,source=DL1AB cpu_current=0.5,")) << point.substr(0, 100);
    EXPECT_TRUE(point.ends_with(",receptions=40i 1\n"));

    // Sixteen receptions with long texts: the line is made whole.
    r.Receptions.assign(ardune::kMaxReceptions, {ardune::SourceKind::Station, Repeat("\x01", 256), Repeat("\x02", 19)});
    json.clear();
    ardune::AppendJsonRecordLine(json, r, 1);
    const std::string one =
        R"({"station":")" + Repeat(R"(\u0001)", 256) + R"(","time":")" + Repeat(R"(\u0002)", 19) + "\"}";
    // All sixteen entries appear in order, separated by commas, with none after the last.
    EXPECT_NE(json.find(R"("receptions":[)" + Repeat(one + ",", 15) + one + R"(],"reception_count":40,)"),
              std::string::npos);
    EXPECT_TRUE(json.ends_with(R"(,"magn_y":98,"magn_z":-1})"
                               "\n"));
}

} // namespace
