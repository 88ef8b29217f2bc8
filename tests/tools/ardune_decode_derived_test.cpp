// SPDX-License-Identifier: MIT
// ardune-decode with a derived-channels file: the values against an oracle
// worked out from the golden CSV by a script of its own, passes, the CSV's
// columns, the archive's export, and what bad files and bad lines do.
#include "core/kiss_framer.h"
#include "tests/support/capture_writer.h"
#include "tests/support/golden_files.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace {

using ardune::testing::ProgramResult;

// The team's five channels; d4 reads the record before (pN).
constexpr const char* kTeamChannels = "# ardune derived 1\n"
                                      "d1 \"Solar Power Total\" mW c31 + c35 + c39 + c43\n"
                                      "d2 \"Magn Field\" nT sqrt(c97^2 + c98^2 + c99^2)\n"
                                      "d3 \"Battery 1 Power\" W c45 * c46\n"
                                      "d4 \"CPU Busy\" % 100 * (1 - (c58 - p58) / (c55 + c56 + c57 + c58 - p55 - p56 "
                                      "- p57 - p58))\n"
                                      "const CAPACITY_MAH 1800\n"
                                      "d5 \"Battery 1 Charge\" % 100 * c48 / CAPACITY_MAH\n";
constexpr const char* kTeamMembers[] = {"solar_power_total", "magn_field", "battery_1_power", "cpu_busy",
                                        "battery_1_charge"};

// The oracle: the five channels of each row of a CSV as the viewer writes it
// (';' after each field, '.' the decimal separator, a header line), passes
// split by the rule of pN: a readable time more than GAP minutes from the
// last readable time starts a pass; a row without one stays in the pass.
// Each value and the size of its terms (a sum that cancels is held to the
// digits its terms give), or "null".
constexpr const char* kOracleScript = R"(
import calendar, math, re, sys
gap = float(sys.argv[2]) * 60
lines = open(sys.argv[1], encoding='latin-1').read().splitlines()[1:]
def seconds(text):
    if not re.fullmatch(r'\d{4}-\d\d-\d\d[ T]\d\d:\d\d:\d\d', text):
        return None
    try:
        return calendar.timegm((int(text[0:4]), int(text[5:7]), int(text[8:10]), int(text[11:13]),
                                int(text[14:16]), int(text[17:19]), 0, 0, 0))
    except ValueError:
        return None
def finite(value, scale):
    return '%r %r' % (value, scale) if math.isfinite(value) else 'null'
before = None
last = None
for line in lines:
    fields = line.split(';')
    c = [float(x) for x in fields[1:101]]
    t = seconds(fields[0])
    starts = before is None or (t is not None and last is not None and abs(t - last) > gap)
    if t is not None:
        last = t
    p = None if starts else before
    out = []
    s = [c[31], c[35], c[39], c[43]]
    out.append(finite(sum(s), sum(abs(x) for x in s)))
    m = math.sqrt(c[97] ** 2 + c[98] ** 2 + c[99] ** 2)
    out.append(finite(m, m))
    out.append(finite(c[45] * c[46], abs(c[45] * c[46])))
    busy = float('nan')
    if p is not None:
        total = c[55] + c[56] + c[57] + c[58] - p[55] - p[56] - p[57] - p[58]
        busy = 100 * (1 - (c[58] - p[58]) / total) if total != 0 else float('nan')
    out.append(finite(busy, abs(busy)))
    out.append(finite(100 * c[48] / 1800, abs(100 * c[48] / 1800)))
    print('\t'.join(out))
    before = c
)";

struct Expected {
    bool hasValue = false;
    double value = 0;
    double scale = 0;
};

std::vector<std::string> TextLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The member `name` of a JSON line: its number, or nothing for null; the
// test fails when the member is not there.
std::optional<double> Member(const std::string& line, std::string_view name)
{
    const std::string key = "\"" + std::string(name) + "\":";
    const std::size_t at = line.find(key);
    if (at == std::string::npos) {
        ADD_FAILURE() << "no " << name << " in " << line.substr(0, 80);
        return std::nullopt;
    }
    const char* start = line.data() + at + key.size();
    if (std::string_view(start).starts_with("null"))
        return std::nullopt;
    double value = 0;
    const auto [end, error] = std::from_chars(start, line.data() + line.size(), value);
    EXPECT_TRUE(error == std::errc() && (*end == ',' || *end == '}')) << line.substr(at, 60);
    return value;
}

// The telemetry frames of a capture, in order (263 bytes, not a timestamp).
std::vector<std::vector<std::uint8_t>> TelemetryFramesOf(const std::string& path)
{
    struct Collect : ardune::FrameSink {
        std::vector<std::vector<std::uint8_t>> frames;
        void OnFrame(std::uint64_t, std::span<const std::uint8_t> frame) override
        {
            if (frame.size() == 263 && frame[0] != 9)
                frames.emplace_back(frame.begin(), frame.end());
        }
    } sink;
    const std::string bytes = ardune::testing::ReadFile(path);
    ardune::KissFramer framer;
    framer.Feed(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), sink);
    return std::move(sink.frames);
}

class DecodeDerived : public ::testing::Test {
protected:
    ProgramResult Run(const std::vector<std::string>& args)
    {
        return ardune::testing::RunProgram(ARDUNE_DECODE, args, scratch.path().string());
    }
    std::string Write(const std::string& name, const std::string& text)
    {
        std::ofstream(dir.File(name), std::ios::binary) << text;
        return dir.File(name);
    }
    // The oracle's values of each row of the CSV at `csv`.
    std::vector<std::vector<Expected>> Oracle(const std::string& csv, const std::string& gapMinutes = "20")
    {
        ardune::testing::TempDir run;
        const ProgramResult oracle =
            ardune::testing::RunProgram(PYTHON3, {"-c", kOracleScript, csv, gapMinutes}, run.path().string());
        EXPECT_EQ(oracle.exitCode, 0) << oracle.err;
        std::vector<std::vector<Expected>> rows;
        for (const std::string& line : TextLines(oracle.out)) {
            std::vector<Expected> row;
            std::istringstream fields(line);
            for (std::string field; std::getline(fields, field, '\t');) {
                Expected e;
                if (field != "null") {
                    e.hasValue = true;
                    std::istringstream(field) >> e.value >> e.scale;
                }
                row.push_back(e);
            }
            EXPECT_EQ(row.size(), 5u) << line;
            rows.push_back(std::move(row));
        }
        return rows;
    }
    // Compares the five members of each JSON line with the oracle's rows.
    static void ExpectOracle(const std::vector<std::string>& json, const std::vector<std::vector<Expected>>& rows)
    {
        ASSERT_EQ(json.size(), rows.size());
        for (std::size_t i = 0; i < json.size(); ++i) {
            for (std::size_t k = 0; k < 5 && k < rows[i].size(); ++k) {
                const std::optional<double> actual = Member(json[i], kTeamMembers[k]);
                const Expected& e = rows[i][k];
                const std::string what = "record " + std::to_string(i + 1) + " " + kTeamMembers[k];
                ASSERT_EQ(actual.has_value(), e.hasValue) << what;
                if (actual) {
                    EXPECT_LE(std::abs(*actual - e.value), 1e-12 * e.scale) << what << ": " << *actual;
                }
            }
        }
    }

    ardune::testing::TempDir dir;
    ardune::testing::TempDir scratch;
};

TEST_F(DecodeDerived, TheTeamsChannelsOverTheGoldenCaptureMatchTheOracle)
{
    const std::string channels = Write("derived.conf", kTeamChannels);
    const std::string golden = ardune::testing::GoldenPath("golden.kss");
    const ProgramResult all = Run({"--derived", channels, "--all", "--format", "jsonl", golden});
    ASSERT_EQ(all.exitCode, 0) << all.err;
    const std::vector<std::string> json = TextLines(all.out);
    const std::vector<std::vector<Expected>> rows = Oracle(ardune::testing::GoldenPath("golden.csv"));
    ExpectOracle(json, rows);
    ASSERT_FALSE(json.empty());
    EXPECT_FALSE(Member(json[0], "cpu_busy")); // no record before the first
    int busy = 0;
    for (const std::vector<Expected>& row : rows)
        busy += row[3].hasValue ? 1 : 0;
    EXPECT_GT(busy, 10); // the counters moved often enough for pN to be checked
    // The records the store keeps (without --all) and the influx points
    // carry the same values.
    const ProgramResult stored = Run({"--derived", channels, "--format", "jsonl", golden});
    EXPECT_EQ(stored.out, all.out);
    const ProgramResult influx = Run({"--derived", channels, "--all", "--format", "influx", golden});
    EXPECT_NE(influx.out.find(",solar_power_total="), std::string::npos);
}

// The golden frames heard in two passes 30 minutes apart: pN has no value
// at the first record of each, unless --pass-gap makes them one.
TEST_F(DecodeDerived, ASecondPassStartsWithoutTheRecordBefore)
{
    const auto frames = TelemetryFramesOf(ardune::testing::GoldenPath("golden.kss"));
    ASSERT_EQ(frames.size(), 60u);
    const std::vector<std::string> goldenCsv =
        TextLines(ardune::testing::ReadFile(ardune::testing::GoldenPath("golden.csv")));
    ASSERT_EQ(goldenCsv.size(), 61u);
    ardune::capture::CaptureWriter capture;
    std::string csv = goldenCsv[0] + "\n"; // the oracle's input: the golden rows at their new times
    for (int pass = 0; pass < 2; ++pass) {
        for (std::size_t i = 0; i < frames.size(); ++i) {
            const int second = static_cast<int>(i) * 5; // a pass of five minutes
            char time[32];
            std::snprintf(time, sizeof time, "2026-03-01 %02d:%02d:%02d", 14 + pass / 2, pass * 35 + second / 60,
                          second % 60);
            capture.Timestamp(time).Frame(frames[i]);
            csv += time + goldenCsv[i + 1].substr(goldenCsv[i + 1].find(';')) + "\n";
        }
    }
    capture.Save(dir.File("passes.kss"));
    const std::string oracleCsv = Write("passes.csv", csv);
    const std::string channels = Write("derived.conf", kTeamChannels);
    const ProgramResult two = Run({"--derived", channels, "--all", "--format", "jsonl", dir.File("passes.kss")});
    ASSERT_EQ(two.exitCode, 0) << two.err;
    const std::vector<std::string> json = TextLines(two.out);
    ExpectOracle(json, Oracle(oracleCsv));
    ASSERT_EQ(json.size(), 120u);
    EXPECT_FALSE(Member(json[60], "cpu_busy"));
    // The line protocol leaves a field without value out of its point.
    const std::vector<std::string> points = TextLines(
        Run({"--derived", channels, "--all", "--format", "influx", "--out", "-", dir.File("passes.kss")}).out);
    ASSERT_EQ(points.size(), 120u);
    for (const std::size_t i : {0, 1, 60, 61})
        EXPECT_EQ(points[i].find(",cpu_busy=") == std::string::npos, !Member(json[i], "cpu_busy")) << i;
    EXPECT_EQ(points[60].find(",cpu_busy="), std::string::npos);
    EXPECT_NE(points[61].find(",cpu_busy="), std::string::npos);
    // 40 minutes: one pass, the record before the second's first is the first's last.
    const ProgramResult one =
        Run({"--derived", channels, "--pass-gap", "40", "--all", "--format", "jsonl", dir.File("passes.kss")});
    const std::vector<std::vector<Expected>> onePass = Oracle(oracleCsv, "40");
    ExpectOracle(TextLines(one.out), onePass);
    ASSERT_EQ(onePass.size(), 120u);
    EXPECT_TRUE(onePass[60][3].hasValue);
    // The same through --check-limits, which computes the values as each record comes.
    const std::string limits = Write("limits.conf", "d4 - - - 1e12\n");
    const ProgramResult checked = Run({"--derived", channels, "--limits", limits, "--check-limits", "--all", "--format",
                                       "jsonl", "--out", dir.File("checked.jsonl"), dir.File("passes.kss")});
    EXPECT_EQ(checked.exitCode, 0) << checked.out << checked.err;
    EXPECT_TRUE(ardune::testing::ReadFile(dir.File("checked.jsonl")) == two.out);
}

TEST_F(DecodeDerived, CommandLineCases)
{
    const std::string golden = ardune::testing::GoldenPath("golden.kss");
    std::string tooMany;
    for (int k = 1; k <= 51; ++k)
        tooMany += "d" + std::to_string(k % 50 + 1) + " \"C" + std::to_string(k) + "\" - 1\n";
    const std::string good = Write("good.conf", kTeamChannels);
    // d2 is bad; d3 uses it and is left out too.
    const std::string bad = Write("bad.conf", "d1 \"Solar\" mW c31 + c35\n"
                                              "d2 \"Broken\" - c1 +\n"
                                              "d3 \"Uses Broken\" - d2 * 2\n");
    const std::string onBad = Write("on-bad.conf", "d2 0 1 2 3\n");
    const std::string onGood = Write("on-good.conf", "d1 -1e9 - - 1e9\n");
    const std::string folder = dir.path().string();
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string out;              // what standard output starts with
        std::vector<std::string> err; // what standard error holds
    };
    const Case cases[] = {
        {{"--derived", dir.File("none.conf"), golden},
         3,
         "",
         {"ardune-decode: could not read the derived-channels file " + dir.File("none.conf") + ": "}},
        {{"--derived", folder, golden}, 3, "", {"could not read the derived-channels file " + folder}},
        {{"--derived", Write("many.conf", tooMany), golden}, 3, "", {"51 channels, more than 50"}},
        {{"--derived", Write("big.conf", std::string(1024 * 1024 + 1, '#')), golden}, 3, "", {"larger than 1 MB"}},
        {{"--derived", dir.File("none.conf"), "--limits", onGood, "--check-limits", golden},
         3,
         "LIMITS UNKNOWN - could not read the derived-channels file ",
         {}},
        // Bad lines: named, left out, the status unchanged.
        {{"--derived", bad, "--format", "jsonl", golden},
         0,
         "{\"record\":1,",
         {"ardune-decode: bad.conf: line 2, column 19: Unexpected end of expression\n",
          "ardune-decode: bad.conf: line 3, column 20: uses d2, which was left out (line 2)\n"}},
        {{"--derived", bad, "--limits", onBad, "--check-limits", golden},
         3,
         "LIMITS UNKNOWN - " + onBad + ": line 1: unknown channel d2 (left out: line 2 of " + bad + " is bad) |",
         {"line 1: unknown channel d2 (left out: line 2 of " + bad + " is bad)"}},
        {{"--derived", good, "--limits", onGood, "--check-limits", golden}, 0, "LIMITS OK - 60 records", {}},
        // d lines without --derived.
        {{"--limits", onGood, "--check-limits", golden},
         3,
         "LIMITS UNKNOWN - " + onGood + ": line 1: unknown channel d1 (derived channels need --derived FILE) |",
         {}},
        {{"--limits", onGood, "--format", "jsonl", golden},
         0,
         "{\"record\":1,",
         {"line 1: unknown channel d1 (derived channels need --derived FILE)"}},
        // Options that need --derived, and bad pass gaps.
        {{"--derived-columns", golden}, 2, "", {"--derived-columns and --pass-gap need --derived FILE"}},
        {{"--pass-gap", "30", golden}, 2, "", {"need --derived FILE"}},
        {{"--derived", good, "--derived-columns", "--format", "jsonl", golden}, 2, "", {"adds columns to the CSV"}},
        {{"--derived", good, "--archive", dir.File("a.sqlite"), golden}, 2, "", {"adds the inputs to the archive"}},
    };
    for (const Case& c : cases) {
        const ProgramResult r = Run(c.args);
        const std::string what = c.args.front() + " " + c.args[1] + " ... " + c.args.back();
        EXPECT_EQ(r.exitCode, c.status) << what << "\n" << r.err;
        EXPECT_TRUE(r.out.starts_with(c.out)) << what << "\n" << r.out.substr(0, 200);
        for (const std::string& said : c.err)
            EXPECT_NE(r.err.find(said), std::string::npos) << what << "\n" << r.err;
        if (c.status == 3 && c.args[0] == "--derived" && c.out.empty()) {
            EXPECT_EQ(r.out, "") << what; // nothing written
        }
    }
    for (const std::string gap : {"0", "-5", "1,5", "nan", "inf", "1e3", "", "+5", "0x10"}) {
        const ProgramResult r = Run({"--derived", good, "--pass-gap", gap, golden});
        EXPECT_EQ(r.exitCode, 2) << "--pass-gap " << gap;
        EXPECT_NE(r.err.find("--pass-gap needs a number of minutes greater than 0"), std::string::npos) << r.err;
    }
    EXPECT_EQ(Run({"--derived", good, "--pass-gap", "7.5", golden}).exitCode, 0);
    // The bad lines' channels are not in the output; the good one is.
    const std::vector<std::string> json = TextLines(Run({"--derived", bad, "--format", "jsonl", golden}).out);
    ASSERT_FALSE(json.empty());
    EXPECT_NE(json[0].find("\"solar\":"), std::string::npos);
    EXPECT_EQ(json[0].find("\"broken\""), std::string::npos);
    EXPECT_EQ(json[0].find("\"uses_broken\""), std::string::npos);
}

TEST_F(DecodeDerived, CsvColumnsOnlyWhenAsked)
{
    const std::string golden = ardune::testing::GoldenPath("golden.kss");
    // d2 divides by zero: no value; d3's name is ISO 8859-1 (U+00B0), d4's
    // is not (U+2126), so with the columns d4 is a bad line.
    const std::string channels = Write("derived.conf", "d1 \"Magn X2\" nT c97 * 2 format=0.000\n"
                                                       "d2 \"Nothing\" - c97 / 0\n"
                                                       "d3 \"Temp \xC2\xB0\" - 0.25\n"
                                                       "d4 \"Load \xE2\x84\xA6\" - 1\n");
    const ProgramResult plain = Run({"--decimal-separator", ",", golden});
    const ProgramResult without = Run({"--derived", channels, "--decimal-separator", ",", golden});
    ASSERT_EQ(without.exitCode, 0) << without.err;
    EXPECT_EQ(without.out, plain.out); // the CSV of the 100, byte for byte
    EXPECT_EQ(without.err.find("Load"), std::string::npos) << without.err;
    const ProgramResult tlm = Run({"--derived", channels, "--tlm", "3", golden});
    EXPECT_EQ(tlm.out, Run({"--tlm", "3", golden}).out);

    const ProgramResult with = Run({"--derived", channels, "--derived-columns", "--decimal-separator", ",", golden});
    ASSERT_EQ(with.exitCode, 0) << with.err;
    EXPECT_NE(with.err.find("ardune-decode: derived.conf: line 4, column 4: name \"Load \xE2\x84\xA6\" has a character "
                            "beyond ISO 8859-1, which the CSV header cannot write\n"),
              std::string::npos)
        << with.err;
    const std::vector<std::string> lines = TextLines(with.out);
    const std::vector<std::string> plainLines = TextLines(plain.out);
    ASSERT_EQ(lines.size(), plainLines.size());
    auto stripCr = [](std::string s) {
        if (!s.empty() && s.back() == '\r')
            s.pop_back();
        return s;
    };
    EXPECT_EQ(stripCr(lines[0]), stripCr(plainLines[0]) + "Magn X2;Nothing;Temp \xB0;");
    // Each line: the 100 as before, then the general number text with the
    // run's separator, nothing for no value.
    const std::vector<std::string> json = TextLines(Run({"--format", "jsonl", golden}).out);
    for (std::size_t i = 1; i < lines.size(); ++i) {
        ASSERT_TRUE(stripCr(lines[i]).starts_with(stripCr(plainLines[i]))) << i;
        const std::string added = stripCr(lines[i]).substr(stripCr(plainLines[i]).size());
        const std::optional<double> magnX = Member(json[i - 1], "magn_x");
        ASSERT_TRUE(magnX);
        char twice[64];
        std::snprintf(twice, sizeof twice, "%.15G", *magnX * 2);
        std::string expected = twice;
        std::replace(expected.begin(), expected.end(), '.', ',');
        EXPECT_EQ(added, expected + ";;0,25;") << "line " << i;
    }
}

// A record without a readable time has no point in the line protocol, but
// is still the record before the next one.
TEST_F(DecodeDerived, ARecordWithoutAPointIsStillTheRecordBefore)
{
    ardune::capture::CaptureWriter capture;
    ardune::capture::TelemetryFields fields;
    fields.raw[54] = 10; // Long Duration Counter; no time yet
    capture.Telemetry(fields);
    fields.raw[54] = 13;
    capture.Timestamp("2026-03-01 14:05:10").Telemetry(fields);
    fields.raw[54] = 19;
    capture.Timestamp("2026-03-01 14:05:11").Telemetry(fields);
    capture.Save(dir.File("untimed.kss"));
    const std::string channels = Write("derived.conf", "d1 \"Step\" - c54 - p54\n");
    for (const bool all : {true, false}) {
        std::vector<std::string> args{"--derived", channels, "--format", "influx", dir.File("untimed.kss")};
        if (all)
            args.insert(args.begin(), "--all");
        const ProgramResult influx = Run(args);
        const std::vector<std::string> points = TextLines(influx.out);
        ASSERT_EQ(points.size(), 2u) << influx.err;
        EXPECT_NE(points[0].find(",step=3,"), std::string::npos) << all << ": " << points[0].substr(0, 60);
        EXPECT_NE(points[1].find(",step=6,"), std::string::npos) << all;
    }
}

// The archive's records in time order, the record before being the one
// before in that order.
TEST_F(DecodeDerived, ArchiveExportCarriesTheDerivedChannels)
{
    ardune::capture::CaptureWriter later;
    ardune::capture::CaptureWriter earlier;
    ardune::capture::TelemetryFields fields;
    for (int i = 0; i < 6; ++i) {
        fields.raw[54] = i * i; // Long Duration Counter
        (i < 3 ? earlier : later).Timestamp("2026-03-01 14:05:1" + std::to_string(i)).Telemetry(fields);
    }
    later.Save(dir.File("a-later.kss")); // read first: the archive still writes them in time order
    earlier.Save(dir.File("b-earlier.kss"));
    const std::string archive = dir.File("mission.sqlite");
    ASSERT_EQ(Run({"--archive", archive, dir.File("a-later.kss"), dir.File("b-earlier.kss")}).exitCode, 0);
    const std::string channels = Write("derived.conf", "d1 \"Step\" - c54 - p54\n");
    const ProgramResult out = Run({"--archive", archive, "--derived", channels, "--format", "jsonl"});
    ASSERT_EQ(out.exitCode, 0) << out.err;
    const std::vector<std::string> json = TextLines(out.out);
    ASSERT_EQ(json.size(), 6u);
    EXPECT_FALSE(Member(json[0], "step"));
    for (std::size_t i = 1; i < json.size(); ++i)
        EXPECT_EQ(Member(json[i], "step"), static_cast<double>(2 * i - 1)) << i;
    const ProgramResult csv =
        Run({"--archive", archive, "--derived", channels, "--derived-columns", "--decimal-separator", "."});
    EXPECT_NE(csv.out.find(";Step;"), std::string::npos);
    EXPECT_NE(csv.out.find(";;\r\n"), std::string::npos); // the first record: no value
}

// An export from --from on: its first record's pN reads the archive's
// record before it when both are in one pass, whether the values are made
// in batches (the export) or as each record comes (--check-limits); the
// record before is neither written nor checked.
TEST_F(DecodeDerived, ArchiveExportFromTheMiddleOfAPassReadsTheRecordBefore)
{
    // Two passes, 55 minutes apart: Long Duration Counter i*i.
    ardune::capture::CaptureWriter capture;
    ardune::capture::TelemetryFields fields;
    const char* times[] = {"2026-03-01 14:05:10", "2026-03-01 14:05:11", "2026-03-01 14:05:12",
                           "2026-03-01 14:05:13", "2026-03-01 15:00:13", "2026-03-01 15:00:14"};
    for (int i = 0; i < 6; ++i) {
        fields.raw[54] = i * i;
        capture.Timestamp(times[i]).Telemetry(fields);
    }
    capture.Save(dir.File("passes.kss"));
    const std::string archive = dir.File("mission.sqlite");
    ASSERT_EQ(Run({"--archive", archive, dir.File("passes.kss")}).exitCode, 0);
    const std::string channels = Write("derived.conf", "d1 \"Step\" - c54 - p54\n");
    const std::string limits = Write("limits.conf", "d1 - - - 1000\n");
    struct Case {
        const char* what;
        std::vector<std::string> range;
        std::size_t records;
        std::optional<double> firstStep; // nothing: no value
    };
    const Case cases[] = {
        {"at the archive's start", {"--from", "2026-03-01 14:05:10"}, 6, std::nullopt},
        {"before the archive's start", {"--from", "2026-03-01 14:00:00"}, 6, std::nullopt},
        {"mid-pass", {"--from", "2026-03-01 14:05:12"}, 4, 3},
        {"mid-pass, one record", {"--from", "2026-03-01 14:05:12", "--to", "2026-03-01 14:05:12"}, 1, 3},
        {"after the gap", {"--from", "2026-03-01 15:00:13"}, 2, std::nullopt},
        {"in the gap", {"--from", "2026-03-01 14:30:00"}, 2, std::nullopt},
        {"mid-pass of the second pass", {"--from", "2026-03-01 15:00:14"}, 1, 9},
        {"the gap within --pass-gap", {"--from", "2026-03-01 15:00:13", "--pass-gap", "60"}, 2, 7},
    };
    for (const Case& c : cases) {
        for (const bool checked : {false, true}) {
            std::vector<std::string> args{"--archive", archive, "--derived", channels, "--format", "jsonl"};
            args.insert(args.end(), c.range.begin(), c.range.end());
            if (checked) // the check computes the values as each record comes; the records go to a file
                args.insert(args.end(), {"--limits", limits, "--check-limits", "--out", dir.File("checked.jsonl")});
            const ProgramResult out = Run(args);
            ASSERT_EQ(out.exitCode, 0) << c.what << ": " << out.out << out.err;
            const std::vector<std::string> json =
                TextLines(checked ? ardune::testing::ReadFile(dir.File("checked.jsonl")) : out.out);
            ASSERT_EQ(json.size(), c.records) << c.what << (checked ? " (checked)" : "");
            EXPECT_EQ(Member(json[0], "step"), c.firstStep) << c.what << (checked ? " (checked)" : "");
            if (c.records > 1) {
                EXPECT_TRUE(Member(json[1], "step").has_value()) << c.what;
            }
        }
    }
}

} // namespace
