// SPDX-License-Identifier: MIT
// Runs the built ardune-decode and checks what it writes.
#include "core/disk_budget.h"
#include "core/kiss_reader.h"
#include "core/utc_time.h"
#include "output/text_exports.h"
#include "tests/support/builder_csv.h"
#include "tests/support/capture_writer.h"
#include "tests/support/run_program.h"
#include "tests/support/satnogs_writer.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tmpfs.h"
#include "text/number_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <sys/resource.h>

namespace {

using ardune::testing::BuilderCsv;
using ardune::testing::ProgramResult;

// Fixture for running the built decoder: `dir` holds the captures and the files a test writes, and
// `scratch` is a second temporary directory whose path each run hands to RunProgram, apart from
// `dir`.
class ArduneDecode : public ::testing::Test {
protected:
    // Arguments go to RunProgram as a vector with no shell, so paths need no quoting. Tests that
    // need redirection, `cd` or pipes run `/bin/sh -c` themselves and pass the same scratch path.
    ProgramResult Run(std::vector<std::string> args)
    {
        return ardune::testing::RunProgram(ARDUNE_DECODE, args, scratch.path().string());
    }
    // A capture of `frames` telemetry frames numbered from `first`.
    std::string Capture(const std::string& name, int frames, int first = 0)
    {
        // Each frame gets its own Timestamp frame before its Telemetry frame, so a capture of N
        // records holds 2N frames. The verbose counts in later tests rely on this: 1500 records
        // give 3000 frames.
        ardune::capture::CaptureWriter capture;
        ardune::capture::TelemetryFields fields;
        for (int i = 0; i < frames; ++i) {
            // Channel 54 carries a running counter that starts at `first`. Later tests find it as
            // the CSV column, as `long_duration_counter` and in the TLM text.
            fields.raw[54] = first + i;
            fields.raw[0] = i % 256;     // a current: fractions in the CSV
            fields.raw[30] = -(i % 128); // and a negative one
            // The seconds run 10 to 59 and then repeat: 10 + i % 50 gives 50 distinct times. So
            // 1500 frames share 30 records per second, and records in one capture repeat reception
            // times.
            capture.Timestamp("2026-03-01 14:05:" + std::to_string(10 + i % 50)).Telemetry(fields);
        }
        capture.Save(dir.File(name));
        // The return value is the path as `dir.File` builds it. Tests compare it directly with the
        // file tags in the output.
        return dir.File(name);
    }
    // Counts LF characters, so a last line without LF is not counted. CSV output of n records
    // counts n + 1 with its header.
    static long Lines(const std::string& text) { return std::count(text.begin(), text.end(), '\n'); }

    ardune::testing::TempDir dir;
    ardune::testing::TempDir scratch;
};

// The files are given as B.kss then a.kss, yet the expected CSV lists a.kss first. This is not
// plain byte order, since 'B' sorts before 'a'. `--keep-order` keeps the command-line order
// instead.
TEST_F(ArduneDecode, CsvIsTheBuildersForTheSortedBatch)
{
    const std::string b = Capture("B.kss", 4, 100);
    const std::string a = Capture("a.kss", 3, 200);
    const ProgramResult dot = Run({"--decimal-separator", ".", b, a});
    EXPECT_EQ(dot.exitCode, 0) << dot.err;
    EXPECT_EQ(dot.out, BuilderCsv({a, b}, '.'));
    // With `--csv PATH` the CSV goes only to the file, so standard output stays empty.
    const ProgramResult comma = Run({"--decimal-separator", ",", "--csv", dir.File("out.csv"), b, a});
    EXPECT_EQ(comma.exitCode, 0);
    EXPECT_EQ(comma.out, "");
    // The file is read in binary mode so its line ends compare byte for byte with BuilderCsv's
    // text.
    std::ifstream in(dir.File("out.csv"), std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), BuilderCsv({a, b}, ','));
    const ProgramResult kept = Run({"--keep-order", "--decimal-separator", ".", b, a});
    EXPECT_EQ(kept.out, BuilderCsv({b, a}, '.'));
}

// Without `--decimal-separator`, the separator comes from the locale in LC_ALL, which the child
// inherits: a German locale gives a comma and a British one a point.
TEST_F(ArduneDecode, SeparatorFollowsRegionalSettings)
{
    const std::string a = Capture("a.kss", 3);
    const char* old = std::getenv("LC_ALL");
    // The value is copied before setenv because setenv may invalidate the pointer getenv returned.
    const std::string saved = old ? old : "";
    ::setenv("LC_ALL", "de_DE.UTF-8", 1);
    const ProgramResult german = Run({a});
    ::setenv("LC_ALL", "en_GB.UTF-8", 1);
    const ProgramResult british = Run({a});
    // LC_ALL is restored, or unset if it was unset before, ahead of the assertions. Later tests
    // and runs then see the original environment whatever these results are.
    if (old)
        ::setenv("LC_ALL", saved.c_str(), 1);
    else
        ::unsetenv("LC_ALL");
    EXPECT_EQ(german.out, BuilderCsv({a}, ','));
    EXPECT_EQ(british.out, BuilderCsv({a}, '.'));
}

// 700 + 800 = 1500 records against a 1000-record limit, so 500 are reported as not written. The
// verbose summary counts 3000 frames because each record has a timestamp frame.
TEST_F(ArduneDecode, AllLiftsTheThousandRecordLimit)
{
    const std::string a = Capture("a.kss", 700, 0);
    const std::string b = Capture("b.kss", 800, 700);
    const ProgramResult limited = Run({"--verbose", "--decimal-separator", ".", a, b});
    // 1001 lines = the header plus the 1000 records kept.
    EXPECT_EQ(Lines(limited.out), 1001);
    EXPECT_EQ(
        limited.err,
        "ardune-decode: 500 records not written (limit 1000; --all writes every record)\n"
        "ardune-decode: 2 files, 3000 frames, 1000 telemetry records, 500 beyond the 1000-record limit not stored\n");
    const ProgramResult all = Run({"--all", "--decimal-separator", ".", a, b});
    EXPECT_EQ(all.exitCode, 0);
    EXPECT_EQ(Lines(all.out), 1501);
    // The first 1000 records are the same lines either way.
    EXPECT_EQ(all.out.substr(0, limited.out.size()), limited.out);
    // The second capture starts its counter at 700, so the last of 1500 records carries 1499.
    EXPECT_NE(all.out.find(";1499;"), std::string::npos);
    // Made in batches on several threads, the lines still come in frame
    // order: channel 54 counts the frames.
    std::istringstream lines(all.out);
    std::string line;
    std::getline(lines, line); // the header
    // The counters across both captures run 0 to 1499 without a gap, so the line index after the
    // header must equal the counter.
    for (int expected = 0; std::getline(lines, line); ++expected) {
        std::size_t at = 0;
        // Skipping 55 separators lands on the 56th column, where this CSV holds channel 54. The
        // column ends at the next ';'.
        for (int field = 0; field < 55; ++field)
            at = line.find(';', at) + 1;
        // ASSERT stops at the first line out of order instead of reporting every later line.
        ASSERT_EQ(line.substr(at, line.find(';', at) - at), std::to_string(expected)) << "line " << expected + 2;
    }
}

// Lines of a text, without their line ends.
std::vector<std::string> SplitLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    // Each pass takes the text from `start` up to the next LF and then moves past it. Anything
    // after the last LF is dropped here and caught by the check below.
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    // Empty text passes with no lines, since both `start` and the size are 0.
    EXPECT_EQ(start, text.size()) << "the last line must end with LF";
    return lines;
}

// Without `--format`, and with `--format csv`, the program gives the same bytes, and both match
// the builder's CSV.
TEST_F(ArduneDecode, CsvFormatIsTheDefault)
{
    const std::string a = Capture("a.kss", 5);
    const ProgramResult plain = Run({"--decimal-separator", ",", a});
    const ProgramResult csv = Run({"--format", "csv", "--decimal-separator", ",", a});
    EXPECT_EQ(csv.exitCode, 0);
    EXPECT_EQ(csv.out, plain.out);
    EXPECT_EQ(csv.out, BuilderCsv({a}, ','));
}

TEST_F(ArduneDecode, JsonLinesAndInfluxWithAndWithoutAll)
{
    // 1500 records, about 30 in each second of their reception times.
    const std::string a = Capture("a.kss", 700, 0);
    const std::string b = Capture("b.kss", 800, 700);
    struct Case {
        std::vector<std::string> args;
        std::size_t lines;
    };
    // Without `--all`, jsonl and influx stop at the same 1000-record limit as CSV and give the
    // same warning. With `--all` they write all 1500 records and print nothing on standard error.
    const Case cases[] = {
        {{"--format", "jsonl"}, 1000},
        {{"--format", "jsonl", "--all"}, 1500},
        {{"--format", "influx"}, 1000},
        {{"--format", "influx", "--all"}, 1500},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        // The files are given as b, a. The checks below still expect a.kss's records first,
        // following the batch's sorted order.
        args.insert(args.end(), {"--decimal-separator", ",", b, a});
        const ProgramResult r = Run(args);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.err, c.lines == 1000 ? "ardune-decode: 500 records not written (limit 1000; --all writes every "
                                           "record)\n"
                                         : "");
        const std::vector<std::string> lines = SplitLines(r.out);
        ASSERT_EQ(lines.size(), c.lines) << c.args[1];
        std::set<std::string> times;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const std::string& line = lines[i];
            // a.kss is read first; field 54 counts the records from 0
            const std::string counter =
                "long_duration_counter" + std::string(c.args[1] == "jsonl" ? "\":" : "=") + std::to_string(i) + ",";
            EXPECT_NE(line.find(counter), std::string::npos) << i;
            if (c.args[1] == "jsonl") {
                // jsonl numbers its records from 1, while the counter, and `i`, start at 0.
                EXPECT_TRUE(line.starts_with("{\"record\":" + std::to_string(i + 1) + ",\"rx_time\":\"2026-03-01 "))
                    << line.substr(0, 80);
            } else {
                // The first 700 lines come from a.kss and carry its path as the `file` tag.
                EXPECT_TRUE(line.starts_with("ardune,file=" + (i < 700 ? a : b) + ",source=ARDUNE "));
                // "ardune,file=" is 12 characters, so the first comma from index 12 ends the file
                // tag. The key is the series up to that comma plus the timestamp after the last
                // space. 30 records share each reception second, so the program must spread them
                // over distinct point times.
                times.insert(line.substr(0, line.find(',', 12)) + line.substr(line.rfind(' ')));
            }
            // Although `--decimal-separator ,` is given, jsonl and influx numbers must not carry a
            // comma decimal. Any "0,5" would show the CSV separator leaking into them.
            EXPECT_EQ(line.find("0,5"), std::string::npos) << "a regional separator in " << line.substr(0, 80);
        }
        if (c.args[1] == "influx") {
            // InfluxDB treats points with the same series and time as one point, so each line
            // needs its own key.
            EXPECT_EQ(times.size(), lines.size()) << "points that would replace each other";
        }
    }
}

TEST_F(ArduneDecode, InfluxLeavesOutRecordsWithoutReadableTime)
{
    ardune::capture::CaptureWriter capture;
    ardune::capture::TelemetryFields fields;
    // Three records: the first has no timestamp before it, the second is timed 14:05:09, and the
    // third follows the unreadable timestamp "soon".
    capture.Telemetry(fields).Timestamp("2026-03-01 14:05:09").Telemetry(fields).Timestamp("soon").Telemetry(fields);
    capture.Save(dir.File("mixed.kss"));
    const ProgramResult influx = Run({"--format", "influx", "--out", dir.File("out.lp"), dir.File("mixed.kss")});
    EXPECT_EQ(influx.exitCode, 0);
    EXPECT_EQ(influx.out, "");
    // With `--out`, nothing goes to standard output. The two records without a usable time are
    // left out and counted in one line on standard error.
    EXPECT_EQ(influx.err, "ardune-decode: 2 record(s) without a readable reception time left out\n");
    std::ifstream in(dir.File("out.lp"), std::ios::binary);
    const std::string points(std::istreambuf_iterator<char>(in), {});
    EXPECT_EQ(SplitLines(points).size(), 1u);
    // Line protocol ends each point with its time in nanoseconds. The single point written is the
    // record timed 14:05:09.
    EXPECT_TRUE(points.ends_with(" 1772373909000000000\n"));
    const ProgramResult json = Run({"--format", "jsonl", dir.File("mixed.kss")});
    EXPECT_EQ(json.err, "");
    // jsonl keeps all three records. An unreadable time stays as its raw text, with a null ISO
    // time and no warning.
    EXPECT_EQ(SplitLines(json.out).size(), 3u);
    EXPECT_NE(json.out.find(R"("rx_time":"soon","rx_time_iso":null,)"), std::string::npos);
}

TEST_F(ArduneDecode, StandardInputIsTaggedStdinOrAsNamed)
{
    const std::string a = Capture("a.kss", 4);
    // Without `--source-tag`, input read from "-" is tagged `stdin`. A given tag has its spaces
    // and commas escaped with backslashes, as line protocol requires for tag values.
    for (const auto& [option, tag] : {std::pair<std::string, std::string>{"", "stdin"},
                                      {"--source-tag 'Station 7, roof' ", "Station\\ 7\\,\\ roof"}}) {
        const ProgramResult influx = ardune::testing::RunProgram(
            "/bin/sh",
            {"-c", std::string("exec '") + ARDUNE_DECODE + "' --all --format influx " + option + "- < '" + a + "'"},
            scratch.path().string());
        EXPECT_EQ(influx.exitCode, 0) << influx.err;
        const std::vector<std::string> lines = SplitLines(influx.out);
        ASSERT_EQ(lines.size(), 4u);
        for (const std::string& line : lines)
            EXPECT_TRUE(line.starts_with("ardune,file=" + tag + ",source=ARDUNE ")) << line.substr(0, 60);
    }
    const ProgramResult json = ardune::testing::RunProgram(
        "/bin/sh", {"-c", std::string("exec '") + ARDUNE_DECODE + "' --format jsonl - < '" + a + "'"},
        scratch.path().string());
    EXPECT_EQ(SplitLines(json.out).size(), 4u);
    // `--source-tag` with only named files has nothing to tag, so it is a usage error (exit 2).
    const ProgramResult noSource = Run({"--format", "influx", "--source-tag", "x", a});
    EXPECT_EQ(noSource.exitCode, 2);
    EXPECT_NE(noSource.err.find("--source-tag names standard input (-) or a --connect server"), std::string::npos);
}

// Two stations' captures of the same name keep their own points: the file
// tag is the absolute path, however the file was named on the command line.
TEST_F(ArduneDecode, PointsOfCapturesOfTheSameNameStayApart)
{
    std::filesystem::create_directories(dir.File("one"));
    std::filesystem::create_directories(dir.File("two"));
    const std::string one = Capture("one/pass.kss", 3);
    const std::string two = Capture("two/pass.kss", 3, 50);
    const ProgramResult r = ardune::testing::RunProgram(
        "/bin/sh",
        {"-c", "cd '" + dir.path().string() + "' && exec '" + ARDUNE_DECODE + "' --format influx ./one/pass.kss '" +
                   dir.File("two/../two/pass.kss") + "'"},
        scratch.path().string());
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const std::vector<std::string> lines = SplitLines(r.out);
    ASSERT_EQ(lines.size(), 6u);
    for (std::size_t i = 0; i < lines.size(); ++i)
        EXPECT_TRUE(lines[i].starts_with("ardune,file=" + (i < 3 ? one : two) + ",source=ARDUNE ")) << lines[i];
}

TEST_F(ArduneDecode, TlmOfOneRecord)
{
    // The counters start at 40, so record 3 carries 40 + 2 = 42.
    const std::string a = Capture("a.kss", 5, 40);
    const ProgramResult r = Run({"--tlm", "3", "--tlm-out", dir.File("r3.tlm"), "--decimal-separator", ",", a});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // `--tlm` with `--tlm-out` writes only the TLM file. CSV appears only when asked for with
    // `--csv` or a default output.
    EXPECT_EQ(r.out, ""); // no CSV unless asked for
    std::ifstream in(dir.File("r3.tlm"), std::ios::binary);
    const std::string tlm(std::istreambuf_iterator<char>(in), {});
    EXPECT_EQ(Lines(tlm), 53);
    // The TLM text ends its lines with CR LF and lays two channels side by side. The comma decimal
    // follows `--decimal-separator ,`.
    EXPECT_NE(tlm.find("\r\nCPU Current         0,00      A        |  CPU Voltage         0,00      V       \r\n"),
              std::string::npos);
    EXPECT_NE(tlm.find("Long Duration Counter42        "), std::string::npos);
    const ProgramResult missing = Run({"--tlm", "9", a});
    // Asking for a record beyond the batch (9 of 5) is a run failure (exit 1), not a usage error.
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_EQ(missing.err, "ardune-decode: record 9 was not decoded: the batch has 5 telemetry records\n");
}

// "-" is standard output for every output option, and "./-" a file named "-".
TEST_F(ArduneDecode, DashIsStandardOutputForEveryOutput)
{
    const std::string a = Capture("a.kss", 3);
    const std::string expected = Run({"--decimal-separator", ".", a}).out;
    // The header plus the 3 records make 4 lines.
    ASSERT_EQ(Lines(expected), 4);
    const std::string work = dir.File("work");
    std::filesystem::create_directory(work);
    // Runs ardune-decode in `work` with standard input from `a`.
    const auto runIn = [&](const std::string& args) {
        const std::string command =
            "cd '" + work + "' && exec '" + ARDUNE_DECODE + "' --decimal-separator . " + args + " < '" + a + "'";
        return ardune::testing::RunProgram("/bin/sh", {"-c", command}, scratch.path().string());
    };
    struct Case {
        const char* args;
        long lines; // of standard output
    };
    // Each case sends one output to standard output. CSV gives 4 lines, TLM its 53, and jsonl 3
    // because it has no header.
    const Case cases[] = {
        {"--csv - -", 4},
        {"--out - -", 4},
        {"--all --csv - -", 4},
        {"--tlm 2 --tlm-out - -", 53},
        {"--format jsonl --out - -", 3},
    };
    for (const Case& c : cases) {
        const ProgramResult r = runIn(c.args);
        EXPECT_EQ(r.exitCode, 0) << c.args << r.err;
        EXPECT_EQ(Lines(r.out), c.lines) << c.args;
        if (c.lines == 4) {
            // Only the CSV cases are compared byte for byte with the plain run's output.
            EXPECT_EQ(r.out, expected) << c.args;
        }
        EXPECT_FALSE(std::filesystem::exists(work + "/-")) << c.args;
    }
    // "./-" is not the dash itself, so it names a file: the CSV goes there and standard output
    // stays empty.
    const ProgramResult file = runIn("--csv ./- -");
    EXPECT_EQ(file.exitCode, 0) << file.err;
    EXPECT_EQ(file.out, "");
    std::ifstream in(work + "/-", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), expected);
}

// With --all the records go past 1000, and so may --tlm.
TEST_F(ArduneDecode, AllAllowsTlmBeyondThousand)
{
    // 1200 records, numbered 1 to 1200, with counters 0 to 1199. So `--tlm 1100` shows counter
    // 1099.
    const std::string a = Capture("a.kss", 1200, 0);
    const ProgramResult r = Run({"--all", "--tlm", "1100", "--decimal-separator", ".", a});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("Long Duration Counter1099       "), std::string::npos);
    // Even with `--all`, a record number past the batch is a run failure that names the batch's
    // size.
    const ProgramResult beyond = Run({"--tlm", "1201", "--all", a});
    EXPECT_EQ(beyond.err, "ardune-decode: record 1201 was not decoded: the batch has 1200 telemetry records\n");
    const ProgramResult limited = Run({"--tlm", "1100", a});
    // Without `--all`, a number over 1000 is refused as usage (exit 2) before anything is decoded.
    EXPECT_EQ(limited.exitCode, 2);
    EXPECT_NE(limited.err.find("--tlm needs a record number from 1 to 1000 (any with --all)"), std::string::npos);
}

// A pipeline hears of a batch without telemetry: a warning, exit status 0,
// and the counts when asked for (or when standard error is a terminal).
TEST_F(ArduneDecode, SummaryAndWarningOnStandardError)
{
    ardune::capture::CaptureWriter other;
    const ardune::capture::Bytes frame = {0x00, 0x86, 0xA2, 0x40, 0x40, 0x40, 0x40, 0x60};
    // One timestamp and two non-telemetry frames: 3 frames and 0 records.
    other.Timestamp("2026-03-01 14:00:00").Frame(frame).Frame(frame);
    other.Save(dir.File("other.kss"));
    const std::string a = Capture("a.kss", 3);
    // An export of 4 frames and 2 bad lines: each bad line is counted.
    ardune::capture::SatnogsWriter satnogs;
    ardune::capture::TelemetryFields fields;
    for (int i = 0; i < 4; ++i) {
        fields.raw[54] = i;
        satnogs.Line("2026-03-01 14:05:1" + std::to_string(i),
                     ardune::capture::Ax25Of(ardune::capture::EncodeTelemetryFrame(fields)));
    }
    satnogs.Text("no bar").Text("2026-03-01 14:05:20|ABC");
    satnogs.Save(dir.File("export.csv"));
    const std::string badLines =
        "ardune-decode: " + dir.File("export.csv") + ": 2 bad lines skipped, the first: line 5: ";
    const std::string warning = "ardune-decode: warning: no telemetry frames in these files\n";
    // Each case pairs arguments with the exact standard error expected. The exit status is 0 in
    // every case.
    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    // A batch without telemetry gets the warning with or without `-v`. A batch with some telemetry
    // gets none, and the counts appear only with `--verbose` or `-v`. a.kss and other.kss together
    // make 6 + 3 = 9 frames.
    const Case cases[] = {
        {{"--verbose", dir.File("export.csv")},
         badLines + "no |\nardune-decode: 1 file, 6 lines, 4 telemetry records, 2 bad lines skipped\n"},
        {{dir.File("other.kss")}, warning},
        {{"--verbose", dir.File("other.kss")}, "ardune-decode: 1 file, 3 frames, 0 telemetry records\n" + warning},
        {{"--all", "-v", dir.File("other.kss")}, "ardune-decode: 1 file, 3 frames, 0 telemetry records\n" + warning},
        {{a, dir.File("other.kss")}, ""},
        {{"--verbose", a, dir.File("other.kss")}, "ardune-decode: 2 files, 9 frames, 3 telemetry records\n"},
        {{"--frames", "--verbose", a}, "ardune-decode: 1 file, 6 frames, 3 telemetry records\n"},
    };
    for (const Case& c : cases) {
        const ProgramResult r = Run(c.args);
        EXPECT_EQ(r.exitCode, 0) << c.args.front();
        EXPECT_EQ(r.err, c.err) << c.args.front();
    }
    // A batch without telemetry still writes the CSV header.
    EXPECT_EQ(Run({dir.File("other.kss")}).out, BuilderCsv({}, '.')); // the header alone
}

TEST_F(ArduneDecode, FramesListsEveryFrame)
{
    ardune::capture::CaptureWriter capture;
    ardune::capture::TelemetryFields fields;
    // The tab in the call sign shows as \x09 in the listing, so it cannot split the tab-separated
    // columns.
    fields.sourceCall = "ARD\t01";
    const ardune::capture::Bytes shortFrame = {0x00, 0x01, 0x02};
    ardune::capture::Bytes longFrame(600, 0x84);
    longFrame[0] = 0;
    // One data frame before any timestamp, then a timestamp with fraction and zone, a telemetry
    // frame and a 600-byte data frame. The time then carries on to every later frame.
    capture.Frame(shortFrame).Timestamp("2026-03-01 14:05:09.5 UTC").Telemetry(fields).Frame(longFrame);
    capture.Save(dir.File("mixed.kss"));
    const ProgramResult r = Run({"--frames", dir.File("mixed.kss")});
    EXPECT_EQ(r.exitCode, 0);
    const std::string f = dir.File("mixed.kss");
    // The last column, the observer, is empty: a file received these.
    EXPECT_EQ(r.out, f + "\t1\t1\t0\t3\tdata\t\\x00\\x00\\x00\\x00\\x00\\x00\t\t\n" + f +
                         "\t2\t6\t9\t26\ttimestamp\t\t2026-03-01 14:05:09\t\n" + f +
                         "\t3\t34\t0\t263\ttelemetry\tARD\\x0901\t2026-03-01 14:05:09\t\n" + f + "\t4\t" +
                         std::to_string(34 + 263 + 2) + "\t0\t600\tdata\tBBBBBB\t2026-03-01 14:05:09\t\n");
}

TEST_F(ArduneDecode, UnreadableFileAmongReadableOnes)
{
    const std::string a = Capture("a.kss", 3);
    std::filesystem::create_directory(dir.File("folder.kss"));
    // A missing file and a directory surround a readable capture. Both failures are named, the
    // status is 1, and the readable capture is still written.
    const ProgramResult r = Run({"--decimal-separator", ".", dir.File("missing.kss"), a, dir.File("folder.kss")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("missing.kss"), std::string::npos);
    EXPECT_NE(r.err.find("folder.kss"), std::string::npos);
    EXPECT_EQ(r.out, BuilderCsv({a}, '.'));
}

// Every file that cannot be read is named with the system's reason; the
// others are read.
TEST_F(ArduneDecode, ReadFailuresGiveTheReason)
{
    const std::string a = Capture("a.kss", 3);
    std::filesystem::create_directory(dir.File("folder.kss"));
    const struct {
        std::string path;
        const char* reason;
    } cases[] = {
        {dir.File("folder.kss"), "Is a directory"},
        {a + "/under.kss", "Not a directory"},
        {dir.File("missing.kss"), "No such file or directory"},
    };
    for (const auto& c : cases) {
        const ProgramResult r = Run({"--decimal-separator", ".", c.path, a});
        EXPECT_EQ(r.exitCode, 1) << c.path;
        // Exactly one line per unreadable file: the path as given followed by the system's text
        // for the error.
        EXPECT_EQ(r.err, "ardune-decode: could not read " + c.path + ": " + c.reason + "\n");
        EXPECT_EQ(r.out, BuilderCsv({a}, '.'));
    }
}

// An output that is one of the inputs, however it is spelled, is refused
// before anything is written: the capture stays as it was.
TEST_F(ArduneDecode, OutputOverAnInputIsRefused)
{
    const std::string in = Capture("in.kss", 3);
    std::filesystem::create_symlink(in, dir.File("link.kss"));
    std::filesystem::create_hard_link(in, dir.File("hard.kss"));
    std::filesystem::create_directory(dir.File("sub"));
    const std::string before = BuilderCsv({in}, '.');
    // "IN" stands for the absolute path of the input. The other spellings are relative to `dir`,
    // where the shell changes directory, and include a symbolic link and a hard link to the same
    // file.
    const char* const spellings[] = {"in.kss", "./in.kss", "sub/../in.kss", "link.kss", "hard.kss", "IN"};
    const char* const outputs[] = {"--csv", "--out", "--tlm-out"};
    for (const char* output : outputs) {
        for (const char* spelling : spellings) {
            const std::string path = std::string(spelling) == "IN" ? in : spelling;
            // `--tlm-out` needs `--tlm 1` to be accepted. The other outputs get `--all` so the run
            // would otherwise write every record.
            const std::string args = std::string(output == std::string("--tlm-out") ? "--tlm 1 " : "--all ") + output +
                                     " '" + path + "' '" + in + "'";
            const ProgramResult r = ardune::testing::RunProgram(
                "/bin/sh", {"-c", "cd '" + dir.path().string() + "' && exec '" + ARDUNE_DECODE + "' " + args},
                scratch.path().string());
            EXPECT_EQ(r.exitCode, 2) << args << r.err;
            EXPECT_EQ(r.err, "ardune-decode: " + path + " is the input " + in + ": it would be written over\n") << args;
            // The capture is decoded again and must give the same CSV, so nothing was written into
            // it.
            EXPECT_EQ(BuilderCsv({in}, '.'), before) << args;
        }
    }
    // Standard input read from the output file is refused too.
    const ProgramResult piped = ardune::testing::RunProgram(
        "/bin/sh", {"-c", std::string("exec '") + ARDUNE_DECODE + "' --csv '" + in + "' - < '" + in + "'"},
        scratch.path().string());
    EXPECT_EQ(piped.exitCode, 2) << piped.err;
    EXPECT_EQ(piped.err, "ardune-decode: " + in + " is the input standard input: it would be written over\n");
    EXPECT_EQ(BuilderCsv({in}, '.'), before);
    // So is standard output appended to the input.
    const ProgramResult appended = ardune::testing::RunProgram(
        "/bin/sh", {"-c", std::string("exec '") + ARDUNE_DECODE + "' --all '" + in + "' >> '" + in + "'"},
        scratch.path().string());
    EXPECT_EQ(appended.exitCode, 2) << appended.err;
    EXPECT_EQ(appended.err, "ardune-decode: standard output is the input " + in + ": it would be written over\n");
    EXPECT_EQ(BuilderCsv({in}, '.'), before);
    // A new file, or another one beside the input, is fine.
    EXPECT_EQ(Run({"--csv", dir.File("new.csv"), in}).exitCode, 0);
}

TEST_F(ArduneDecode, FailedOutputLeavesNoPartialFile)
{
    const std::string a = Capture("a.kss", 3);
    // `notafolder` is a regular file, so a path under it fails with "Not a directory".
    std::ofstream(dir.File("notafolder")) << "x";
    const ProgramResult r = Run({"--csv", dir.File("notafolder/out.csv"), a});
    // Output failures end with status 3, apart from usage (2) and unreadable input or records (1).
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_EQ(r.err, "ardune-decode: could not write " + dir.File("notafolder/out.csv") + ": Not a directory\n");
}

// An output that fails is said once, with its reason; the other outputs are
// still written, and the exit status tells that an output failed.
TEST_F(ArduneDecode, OutputsFailAlone)
{
    // 1200 records without `--all` in the first case, so the 200-record limit warning still
    // follows the write failure.
    const std::string a = Capture("a.kss", 1200);
    // Writing to /dev/full fails with "No space left on device".
    const std::string full = "could not write /dev/full: No space left on device\n";
    struct Case {
        std::string command;
        std::string err;
    };
    const std::string decode = std::string("'") + ARDUNE_DECODE + "' --decimal-separator . ";
    const std::string tlm = "--tlm 3 --tlm-out '" + dir.File("r3.tlm") + "' ";
    const Case cases[] = {
        {decode + tlm + "--csv /dev/full '" + a + "'",
         "ardune-decode: " + full + "ardune-decode: 200 records not written (limit 1000; --all writes every record)\n"},
        {decode + tlm + "--all --format jsonl --out /dev/full '" + a + "'", "ardune-decode: " + full},
        {decode + tlm + "--all --format influx --out - '" + a + "' > /dev/full",
         "ardune-decode: could not write standard output: No space left on device\n"},
    };
    for (const Case& c : cases) {
        // The TLM file is removed before each case. The check below then proves each run wrote it
        // whole, 53 lines, although another output failed.
        std::filesystem::remove(dir.File("r3.tlm"));
        const ProgramResult r = ardune::testing::RunProgram("/bin/sh", {"-c", c.command}, scratch.path().string());
        EXPECT_EQ(r.exitCode, 3) << c.command;
        EXPECT_EQ(r.err, c.err) << c.command;
        std::ifstream in(dir.File("r3.tlm"), std::ios::binary);
        EXPECT_EQ(Lines(std::string(std::istreambuf_iterator<char>(in), {})), 53) << c.command;
    }
    // The `--frames` listing, redirected to /dev/full, fails like any other output with status 3.
    const ProgramResult frames = ardune::testing::RunProgram(
        "/bin/sh", {"-c", decode + "--frames '" + a + "' > /dev/full"}, scratch.path().string());
    EXPECT_EQ(frames.exitCode, 3);
    EXPECT_EQ(frames.err, "ardune-decode: could not write standard output: No space left on device\n");
}

// A reader that goes away from standard output ends the run as it ends cat
// or grep: without a word, by SIGPIPE (status 141 in the shell), however the
// lines were going out; no temporary file of another output stays behind.
TEST_F(ArduneDecode, ClosedPipeEndsQuietly)
{
    // 3000 records, so the output runs far past the single line `head` reads before closing the
    // pipe.
    const std::string big = Capture("big.kss", 3000);
    std::filesystem::create_directory(dir.File("out"));
    const std::string decode = std::string("'") + ARDUNE_DECODE + "' ";
    const std::string tlmFile = " --tlm 3 --tlm-out '" + dir.File("out/r3.tlm") + "' ";
    const std::string csvFile = " --csv '" + dir.File("out/big.csv") + "' ";
    for (const std::string& options : std::vector<std::string>{"--all", "--csv -", "--all --format jsonl", "--frames",
                                                               "--all --frames" + csvFile, "--all --csv -" + tlmFile}) {
        // `pipefail` makes the pipeline's status the decoder's: 128 + SIGPIPE's 13 = 141. bash is
        // used because `set -o pipefail` is a bash option here.
        const std::string command = "set -o pipefail; " + decode + options + " '" + big + "' | head -1 > /dev/null";
        const ProgramResult r = ardune::testing::RunProgram("/bin/bash", {"-c", command}, scratch.path().string());
        EXPECT_EQ(r.exitCode, 141) << options << r.err;
        EXPECT_EQ(r.err, "") << options;
    }
    // The CSV and TLM files in `out` belong to runs cut off by SIGPIPE, so no file of theirs,
    // finished or temporary, may remain.
    EXPECT_TRUE(std::filesystem::is_empty(dir.File("out")));
}

// An output is never written over another output of the run, nor over the
// limits or derived-channels file it reads; live reception's recording included. Refused before
// anything is written (usage: 2), the file stays as it was.
TEST_F(ArduneDecode, OutputOverAnotherOutputIsRefused)
{
    const std::string a = Capture("a.kss", 3);
    const std::string x = dir.File("x.kss");
    // x.kss has known contents so the end of the test can show it was not written over.
    std::ofstream(x) << "60 recorded frames";
    std::filesystem::create_symlink(x, dir.File("link.kss"));
    std::ofstream(dir.File("limits.json")) << "{}";
    const std::string y = dir.File("new.csv");
    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    const Case cases[] = {
        {{"--connect", "127.0.0.1:1", "--csv", x, "--record", x},
         "the recording " + x + " is also the records' file " + x},
        {{"--connect", "127.0.0.1:1", "--format", "jsonl", "--out", dir.File("link.kss"), "--record", x},
         "the recording " + x + " is also the records' file " + dir.File("link.kss")},
        {{"--all", "--csv", y, "--tlm", "1", "--tlm-out", dir.File("sub/../new.csv"), a},
         "the TLM file " + dir.File("sub/../new.csv") + " is also the records' file " + y},
        {{"--limits", dir.File("limits.json"), "--csv", dir.File("limits.json"), a},
         dir.File("limits.json") + " is the input " + dir.File("limits.json")},
        {{"--derived", dir.File("limits.json"), "--all", "--format", "jsonl", "--out", dir.File("limits.json"), a},
         dir.File("limits.json") + " is the input " + dir.File("limits.json")},
    };
    // `sub` must exist for "sub/../new.csv" to resolve to new.csv when the program runs.
    std::filesystem::create_directory(dir.File("sub"));
    for (const Case& c : cases) {
        const ProgramResult r = Run(c.args);
        EXPECT_EQ(r.exitCode, 2) << c.err;
        // A clash with an input is "it would be written over", and one between two outputs is "one
        // would be written over".
        EXPECT_EQ(r.err, "ardune-decode: " + c.err + ": " +
                             (c.err.find(" is the input ") != std::string::npos ? "it would be written over\n"
                                                                                : "one would be written over\n"));
    }
    std::ifstream in(x, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "60 recorded frames");
    // The third case names new.csv twice and is refused, so the CSV file never appears.
    EXPECT_FALSE(std::filesystem::exists(y));
}

// A link planted at an output's name is replaced by the output, not
// followed: the file it points to keeps its bytes.
TEST_F(ArduneDecode, APlantedLinkIsReplacedNotFollowed)
{
    const std::string a = Capture("a.kss", 3);
    for (const char* victim : {"victim1", "victim2"})
        std::ofstream(dir.File(victim)) << "another user's bytes";
    // Both output names start as symbolic links to files holding other bytes.
    std::filesystem::create_symlink(dir.File("victim1"), dir.File("out.csv"));
    std::filesystem::create_symlink(dir.File("victim2"), dir.File("r1.tlm"));
    const ProgramResult r = Run(
        {"--decimal-separator", ".", "--csv", dir.File("out.csv"), "--tlm", "1", "--tlm-out", dir.File("r1.tlm"), a});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    for (const char* name : {"out.csv", "r1.tlm"})
        EXPECT_FALSE(std::filesystem::is_symlink(dir.File(name))) << name;
    std::ifstream out(dir.File("out.csv"), std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(out), {}), BuilderCsv({a}, '.'));
    for (const char* name : {"victim1", "victim2"}) {
        std::ifstream victim(dir.File(name), std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(victim), {}), "another user's bytes") << name;
    }
}

// A disk that fills up while the CSV is written: the file-size limit, which
// the decoder inherits, makes writes past 4096 bytes fail even for root. The
// earlier file stays whole and no partly written file is left beside it.
TEST_F(ArduneDecode, FullDiskLeavesNoPartialFileAndTheEarlierFileWhole)
{
    const std::string a = Capture("a.kss", 20);
    std::filesystem::create_directory(dir.File("out"));
    std::ofstream(dir.File("out/passes.csv")) << "earlier export";
    for (const bool all : {false, true}) {
        std::vector<std::string> args{"--csv", dir.File("out/passes.csv"), a};
        if (all)
            args.insert(args.begin(), "--all");
        // The file-size limit and the SIGXFSZ disposition are changed in the test process only for
        // the child's run and restored right after.
        rlimit old{};
        ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
        // With SIGXFSZ ignored, a write past the limit fails with EFBIG ("File too large") instead
        // of the signal ending the child.
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN); // ignored signals stay ignored in the child
        rlimit small = old;
        small.rlim_cur = 4096;
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
        const ProgramResult r = Run(args);
        ::setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, oldHandler);

        EXPECT_EQ(r.exitCode, 3) << "--all " << all;
        EXPECT_EQ(r.err, "ardune-decode: could not write " + dir.File("out/passes.csv") + ": File too large\n");
        std::ifstream in(dir.File("out/passes.csv"), std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "earlier export");
        std::vector<std::string> names;
        // After the failed write, the folder holds only the earlier file: no temporary or partial
        // CSV beside it.
        for (const auto& entry : std::filesystem::directory_iterator(dir.File("out")))
            names.push_back(entry.path().filename().string());
        EXPECT_EQ(names, std::vector<std::string>{"passes.csv"}) << "--all " << all;
    }
}

// A disk that reaches its margin while the records are written: the output
// stops there and says so, the disk keeps the margin, the earlier file stays
// whole and the other outputs are still written.
TEST_F(ArduneDecode, DiskNearlyFullStopsTheOutput)
{
    const std::string disk = dir.File("disk");
    // A 4 MB tmpfs gives a disk small enough to fill. Without the rights to mount it, the test is
    // skipped, not failed.
    const ardune::testing::Tmpfs tmpfs(disk, "size=4m");
    if (!tmpfs.mounted())
        GTEST_SKIP() << "cannot mount a tmpfs here (not root?)";
    const std::string a = Capture("a.kss", 3000); // about 1.2 MB of CSV
    std::ofstream(disk + "/passes.csv") << "earlier export";
    // Another writer's share: 600 kB are left.
    const std::uint64_t free = ardune::StatvfsFreeSpace(disk).value().freeBytes;
    // Fills all but 600 000 bytes with another file, less than the roughly 1.2 MB the CSV would
    // need.
    std::ofstream(disk + "/other") << std::string(free - 600'000, 'x');
    const std::uint64_t total = ardune::StatvfsFreeSpace(disk).value().totalBytes;
    const ProgramResult r =
        Run({"--all", "--csv", disk + "/passes.csv", "--tlm", "2", "--tlm-out", dir.File("r2.tlm"), a});
    EXPECT_EQ(r.exitCode, 3);
    const std::string start = "ardune-decode: could not write " + disk + "/passes.csv: disk nearly full (";
    EXPECT_EQ(r.err.substr(0, start.size()), start) << r.err;
    EXPECT_TRUE(r.err.ends_with(" MB free)\n")) << r.err;
    // The free space left must still be at least the margin StopWritingBelow gives for this disk's
    // size.
    EXPECT_GE(ardune::StatvfsFreeSpace(disk).value().freeBytes, ardune::StopWritingBelow(total));
    std::ifstream in(disk + "/passes.csv", std::ios::binary);
    EXPECT_TRUE(std::string(std::istreambuf_iterator<char>(in), {}) == "earlier export");
    // Only passes.csv and `other` remain on the disk.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(disk), {}), 2); // no temporary file
    // The TLM file sits outside the small disk and is still written although the CSV stopped.
    EXPECT_TRUE(std::filesystem::exists(dir.File("r2.tlm")));
}

// Good lines of a SatNOGS export that its temporary file cannot keep (here:
// TMPDIR names no folder) are lost: said, and the run fails as a failed
// output does.
TEST_F(ArduneDecode, LostTemporaryFileIsAnError)
{
    ardune::capture::SatnogsWriter satnogs;
    ardune::capture::TelemetryFields fields;
    for (int i = 0; i < 5; ++i) {
        fields.raw[54] = i;
        satnogs.Line("2026-03-01 14:05:1" + std::to_string(i),
                     ardune::capture::Ax25Of(ardune::capture::EncodeTelemetryFrame(fields)));
    }
    // A line that is not an export line follows the five good ones.
    satnogs.Text("not a line of an export");
    const std::string exportPath = dir.File("export.csv");
    satnogs.Save(exportPath);
    const std::string decode = std::string("'") + ARDUNE_DECODE + "' ";
    const ProgramResult r = ardune::testing::RunProgram(
        "/bin/sh", {"-c", "TMPDIR='" + dir.File("missing") + "' exec " + decode + "--all '" + exportPath + "'"},
        scratch.path().string());
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_NE(r.err.find("ardune-decode: " + exportPath + ": 6 bad lines skipped, the first: line 6: "),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("ardune-decode: " + exportPath +
                         ": 5 good lines lost: cannot make the temporary file (No such file or directory)\n"),
              std::string::npos)
        << r.err;
}

TEST_F(ArduneDecode, Usage)
{
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        const char* inOutput;
    };
    // Each case gives the exit status and a piece of text that must appear in standard output or
    // standard error. `--help` and `--version` exit 0, and every refused command line exits 2.
    const Case cases[] = {
        {{}, 2, "usage: ardune-decode"},
        {{"--bogus", "a.kss"}, 2, "unknown option --bogus"},
        {{"--tlm", "0", "a.kss"}, 2, "--tlm needs"},
        {{"--tlm", "x", "a.kss"}, 2, "--tlm needs"},
        {{"--csv"}, 2, "--csv needs a path"},
        {{"--decimal-separator", "ab", "a.kss"}, 2, "--decimal-separator needs"},
        {{"--tlm-out", "x.tlm", "a.kss"}, 2, "--tlm-out needs --tlm"},
        {{"--format", "xml", "a.kss"}, 2, "--format needs csv, jsonl or influx"},
        {{"--format"}, 2, "--format needs"},
        {{"--format", "jsonl", "--csv", "x.csv", "a.kss"}, 2, "--out PATH"},
        {{"--out"}, 2, "--out needs a path"},
        {{"--source-tag", "", "-"}, 2, "--source-tag needs a name"},
        {{"--help"}, 0, "--decimal-separator C"},
        {{"--help"}, 0, "numbered across the whole\n                          batch"},
        {{"--help"}, 0, "the reception time carries from one file to the next"},
        {{"--tlm", "1001", "a.kss"}, 2, "(any with --all)"},
        {{"--version"}, 0, "ardune-decode 0.4"},
        {{"--frames", "--csv", "-", "a.kss"}, 2, "only one output can go to standard output"},
        {{"--connect", "localhost:8001", "--merge-duplicates"}, 2, "live reception keeps every frame"},
        {{"--tlm", "1", "--csv", "-", "a.kss"}, 2, "only one output can go to standard output"},
        {{"--tlm", "1", "--out", "-", "--tlm-out", "-", "a.kss"}, 2, "only one output can go to standard output"},
    };
    for (const Case& c : cases) {
        const ProgramResult r = Run(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.inOutput;
        EXPECT_NE((r.out + r.err).find(c.inOutput), std::string::npos) << r.out << r.err;
    }
}

// The options are a table: an option --help names but the table lacks
// would be refused as unknown.
TEST_F(ArduneDecode, EveryOptionOfTheHelpIsKnown)
{
    const std::string text = Run({"--help"}).out;
    // Only the text before "Examples:" is scanned, since the examples name options of other
    // programs.
    const std::string help = text.substr(0, text.find("\nExamples:")); // not curl's and split's options
    std::set<std::string> options;
    for (std::size_t at = help.find("--"); at != std::string::npos; at = help.find("--", at + 2)) {
        std::size_t end = at + 2;
        // An option is "--" followed by lowercase letters and hyphens. Its value and any
        // punctuation end it.
        while (end < help.size() && (std::islower(static_cast<unsigned char>(help[end])) || help[end] == '-'))
            ++end;
        // A bare "--" with nothing after it is not an option.
        if (end > at + 2)
            options.insert(help.substr(at, end - at));
    }
    // These known options must be found, which shows the scan works and does not pass with an
    // empty set.
    for (const char* expected : {"--format", "--tlm-out", "--archive-remove-source", "--decimal-separator", "--to"})
        EXPECT_TRUE(options.count(expected)) << expected;
    for (const std::string& option : options) {
        // Each option runs with "a.kss" after it. Options that take a value take the file name,
        // and the test only requires that none is refused as unknown.
        const ProgramResult r = Run({option, "a.kss"});
        EXPECT_EQ(r.err.find("unknown option"), std::string::npos) << option << ": " << r.err;
    }
}

} // namespace

namespace {

// Today's SatNOGS export (newest first, CR LF, 1 to 3 copies of each frame by
// stations a few seconds apart) and a KISS capture of each frame once, in
// time order, for ardune-decode.
class MergedCopies : public ::testing::Test {
protected:
    static ardune::capture::TelemetryFields Numbered(int n)
    {
        ardune::capture::TelemetryFields fields;
        fields.raw[54] = n;
        fields.raw[0] = n % 256;
        return fields;
    }
    // Frame n is received 90 s after frame n − 1, and each further copy of it 4 s after the one
    // before.
    static std::string TimeOf(int n, int copy) { return ardune::UtcText(1772323200 + 90 * n + 4 * copy); }

    void SetUp() override
    {
        const char* const stations[] = {"SONIKS: Station_22-KO04hr", "Ground Station 7: JN58td", "  DL0ABC - JO62 "};
        ardune::capture::SatnogsWriter satnogs;
        satnogs.LineEnd("\r\n");
        // Frames run newest first, with n % 3 + 1 copies each. Of the 40 frames, 14 have one copy,
        // 13 have two and 13 have three: 14 + 26 + 39 = 79 lines, of which 39 are extra copies.
        for (int n = kFrames - 1; n >= 0; --n)
            for (int copy = n % 3; copy >= 0; --copy)
                satnogs.Telemetry(TimeOf(n, copy), Numbered(n), stations[copy]);
        satnogs.Save(dir.File("export.csv"));
        ardune::capture::CaptureWriter kiss;
        for (int n = 0; n < kFrames; ++n)
            kiss.Timestamp(TimeOf(n, 0)).Telemetry(Numbered(n));
        kiss.Save(dir.File("once.kss"));
    }
    ProgramResult Shell(const std::string& command)
    {
        return ardune::testing::RunProgram("/bin/sh", {"-c", command}, scratch.path().string());
    }

    static constexpr int kFrames = 40; // 40 * 90 s: records held 10 minutes are written on the way
    ardune::testing::TempDir dir;
    ardune::testing::TempDir scratch;
};

TEST_F(MergedCopies, AnExportWithAllIsTheCsvOfEachFrameOnce)
{
    const std::string decode = std::string("'") + ARDUNE_DECODE + "' --decimal-separator . --all ";
    const ProgramResult expected = Shell(decode + "'" + dir.File("once.kss") + "'");
    ASSERT_EQ(expected.exitCode, 0) << expected.err;
    // The once-only capture gives 40 records plus the header.
    ASSERT_EQ(std::count(expected.out.begin(), expected.out.end(), '\n'), kFrames + 1);
    const std::string file = "'" + dir.File("export.csv") + "'";
    // The export is read by name, from standard input, with CSV to standard output, and with
    // `--verbose`. Each must give the same CSV as the once-only capture.
    for (const std::string& args : {file, "- < " + file, "--csv - - < " + file, "--verbose " + file}) {
        SCOPED_TRACE(args);
        const ProgramResult r = Shell(decode + args);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.out, expected.out);
    }
    const ProgramResult verbose = Shell(decode + "--verbose " + file);
    EXPECT_EQ(verbose.err, "ardune-decode: 1 file, 79 lines, 40 telemetry records, 39 copies from other stations "
                           "merged\n");
    // Without --all the store's records are the same.
    EXPECT_EQ(Shell(decode.substr(0, decode.size() - 6) + file).out, expected.out);
}

TEST_F(MergedCopies, TwoKissCapturesOfTheSameFrames)
{
    std::filesystem::copy_file(dir.File("once.kss"), dir.File("again.kss"));
    const std::string decode = std::string("'") + ARDUNE_DECODE + "' --decimal-separator . ";
    const std::string files = "'" + dir.File("once.kss") + "' '" + dir.File("again.kss") + "'";
    const std::string one = Shell(decode + "'" + dir.File("once.kss") + "'").out;
    for (const std::string all : {"", "--all "}) {
        SCOPED_TRACE(all);
        // Each capture has 80 frames, 160 for both. The second capture's 40 telemetry frames are
        // merged as copies, with or without `--all`.
        const ProgramResult merged = Shell(decode + all + "--merge-duplicates -v " + files);
        EXPECT_EQ(merged.out, one);
        EXPECT_EQ(merged.err,
                  "ardune-decode: 2 files, 160 frames, 40 telemetry records, 40 copies from other stations merged\n");
        const ProgramResult both = Shell(decode + all + files);
        // Without `--merge-duplicates`, both captures' records are kept: 80 lines plus the header.
        EXPECT_EQ(std::count(both.out.begin(), both.out.end(), '\n'), 2 * kFrames + 1);
    }
}

} // namespace
