// SPDX-License-Identifier: MIT
// ardune-decode with a limits file: the check's event lines, summary and
// exit statuses, and the "limits" member of JSON Lines.
#include "tests/support/capture_writer.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

namespace {

using ardune::testing::ProgramResult;

constexpr int kCounter = 54; // Long Duration Counter: a whole number, shown as it is
constexpr int kBeacons = 72; // "Beacon Count ": a caption with a trailing blank
constexpr int kCpuCurrent = 0;
constexpr int kProcesses = 59;

class DecodeLimits : public ::testing::Test {
protected:
    ProgramResult Run(std::vector<std::string> args)
    {
        return ardune::testing::RunProgram(ARDUNE_DECODE, args, scratch.path().string());
    }
    // A capture whose records hold `counters` in channel 54 (and in 72) and
    // 0.0625 A in channel 0, received a second apart from `second`.
    std::string Capture(const std::string& name, std::initializer_list<int> counters, int second = 10)
    {
        ardune::capture::CaptureWriter capture;
        ardune::capture::TelemetryFields fields;
        fields.raw[kCpuCurrent] = ardune::capture::RawForValue(kCpuCurrent, 0.0625);
        for (const int value : counters) {
            fields.raw[kCounter] = value;
            fields.raw[kBeacons] = value;
            fields.raw[kProcesses] = ++frames_; // every frame distinct, as the archive keeps each once
            capture.Timestamp("2026-03-01 14:05:" + std::to_string(second++)).Telemetry(fields);
        }
        capture.Save(dir.File(name));
        return dir.File(name);
    }
    // A capture of `count` records a second apart from 14:00:00, counter
    // `counter(i)` in record i (from 0).
    template <typename Counter> std::string LongCapture(const std::string& name, int count, Counter counter)
    {
        ardune::capture::CaptureWriter capture;
        ardune::capture::TelemetryFields fields;
        for (int i = 0; i < count; ++i) {
            fields.raw[kCounter] = counter(i);
            fields.raw[kProcesses] = ++frames_;
            char time[32];
            std::snprintf(time, sizeof time, "2026-03-01 %02d:%02d:%02d", 14 + i / 3600, i / 60 % 60, i % 60);
            capture.Timestamp(time).Telemetry(fields);
        }
        capture.Save(dir.File(name));
        return dir.File(name);
    }
    std::string Limits(const std::string& text, const std::string& name = "limits.conf")
    {
        std::ofstream(dir.File(name), std::ios::binary) << text;
        return dir.File(name);
    }
    static std::vector<std::string> LinesOf(const std::string& text)
    {
        std::vector<std::string> lines;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }

    ardune::testing::TempDir dir;
    ardune::testing::TempDir scratch;
    int frames_ = 0;
};

TEST_F(DecodeLimits, ExitStatusOfTheCheck)
{
    const std::string pass = Capture("pass.kss", {10, 20, 30, 40, 50});
    struct Case {
        const char* limits;
        int status;
        const char* summary;
    };
    const Case cases[] = {
        {"54 0 5 100 200\n", 0,
         "LIMITS OK - 5 records, 0 events (0 to red, 0 to yellow, 0 to nominal); 0 channels out of limits at the "
         "end (0 red) | red=0 yellow=0 records=5"},
        {"# nothing watched\n", 0,
         "LIMITS OK - 5 records, 0 events (0 to red, 0 to yellow, 0 to nominal); 0 channels out of limits at the "
         "end (0 red) | red=0 yellow=0 records=5"},
        {"54 0 5 35 200\n", 1,
         "LIMITS WARNING - 5 records, 1 event (0 to red, 1 to yellow, 0 to nominal); 1 channel out of limits at "
         "the end (0 red); Long Duration Counter | red=0 yellow=1 records=5"},
        {"54 0 5 30 40\n", 2, // 30 on the yellow limit is nominal, 40 on the red one yellow
         "LIMITS CRITICAL - 5 records, 2 events (1 to red, 1 to yellow, 0 to nominal); 1 channel out of limits at "
         "the end (1 red); Long Duration Counter | red=1 yellow=1 records=5"},
        {"54 15 - - -\n", 2, // red once, even though it came back
         "LIMITS CRITICAL - 5 records, 2 events (1 to red, 0 to yellow, 1 to nominal); 0 channels out of limits at "
         "the end (0 red) | red=1 yellow=0 records=5"},
        {"54 - - - 45 persist=2\n", 0, // 50 alone is not an event
         "LIMITS OK - 5 records, 0 events (0 to red, 0 to yellow, 0 to nominal); 0 channels out of limits at the "
         "end (0 red) | red=0 yellow=0 records=5"},
        {"54 0 5 35 200\n54 x\n", 3, // a bad line: the check cannot be trusted, and says why
         "LIMITS UNKNOWN - limits.conf: line 2: expected a channel and four limits, found 2 fields | red=0 "
         "yellow=1 records=5"},
        {"54 0 5 100 200\n54 - - - 15\n72 - - 35 -\n", 2, // listed again: a warning, the later line applies
         "LIMITS CRITICAL - 5 records, 2 events (1 to red, 1 to yellow, 0 to nominal); 2 channels out of limits at "
         "the end (1 red); Long Duration Counter, Beacon Count | red=1 yellow=1 records=5"},
    };
    for (const Case& c : cases) {
        const ProgramResult r = Run({"--limits", Limits(c.limits), "--check-limits", pass});
        EXPECT_EQ(r.exitCode, c.status) << c.limits << r.err;
        const std::vector<std::string> lines = LinesOf(r.out);
        ASSERT_FALSE(lines.empty()) << c.limits;
        // The limits file's path is the test's folder: only its name is compared.
        std::string first = lines.front();
        if (const std::size_t at = first.find(dir.File("")); at != std::string::npos)
            first.erase(at, dir.File("").size());
        EXPECT_EQ(first, c.summary);
    }
}

TEST_F(DecodeLimits, UnreadableLimitsInputsAndUsageAreUnknown)
{
    const std::string pass = Capture("pass.kss", {10, 20});
    const std::string limits = Limits("54 - - - 15\n");
    const std::string binary = Limits(std::string("54 1 2 3 4\n\0\0", 13), "binary.conf");
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* err; // a part of standard error
    };
    const Case cases[] = {
        {{"--limits", dir.File("missing.conf"), "--check-limits", pass}, 3, "missing.conf"},
        {{"--limits", dir.path().string(), "--check-limits", pass}, 3, "could not read the limits file"},
        {{"--limits", binary, "--check-limits", pass}, 3, "not a text file"},
        {{"--limits", limits, "--check-limits", pass, dir.File("missing.kss")}, 3, "missing.kss"},
        {{"--check-limits", pass}, 3, "--check-limits needs --limits FILE"},
        {{"--limits", limits, "--check-limits", "--no-such-option", pass}, 3, "unknown option"},
        {{"--limits", limits, "--check-limits", "--frames", pass}, 3, "only one output"},
        {{"--limits", limits, "--check-limits", "--csv", pass, pass}, 3, "pass.kss"}, // the output is an input
        {{"--limits", limits, "--check-limits", "--connect", "localhost:1"}, 3, "live reception"},
        {{"--limits"}, 2, "--limits needs the limits file"}, // no check asked: usage errors stay 2
        {{"--no-such-option", pass}, 2, "unknown option"},
    };
    for (const Case& c : cases) {
        const ProgramResult r = Run(c.args);
        EXPECT_EQ(r.exitCode, c.status) << c.args.back() << " " << r.err;
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
        // A check's only or first line says why it could not tell.
        if (c.status == 3) {
            EXPECT_EQ(r.out.rfind("LIMITS UNKNOWN - ", 0), 0u) << r.out;
        }
        if (c.status == 3 && r.out.find(" | ") == std::string::npos) {
            EXPECT_NE(r.out.find(c.err), std::string::npos) << r.out;
        }
    }
    const ProgramResult bad =
        Run({"--limits", Limits("# ardune limits 1\n54 1 2\n54 9 8 7 6\n"), "--check-limits", pass});
    EXPECT_NE(bad.err.find("limits.conf: line 2: expected a channel and four limits"), std::string::npos) << bad.err;
    EXPECT_NE(bad.err.find("limits.conf: line 3: red limit 9 inside yellow limit 8"), std::string::npos) << bad.err;
    const ProgramResult missing = Run({"--limits", dir.File("missing.conf"), "--check-limits", pass});
    EXPECT_EQ(missing.out.rfind("LIMITS UNKNOWN - could not read the limits file ", 0), 0u) << missing.out;
    EXPECT_EQ(LinesOf(missing.out).size(), 1u) << missing.out;
}

TEST_F(DecodeLimits, EventLinesFollowTheBatchAcrossFiles)
{
    // Read in the viewer's order, a.kss first: its last record starts a
    // streak that b.kss completes.
    const std::string b = Capture("b.kss", {60, 70, 70, 20, 20}, 20);
    const std::string a = Capture("a.kss", {10, 20, 60}, 10);
    const std::string limits = Limits("72 0 5 30 65 persist=2\n"
                                      "0 - - 0.05 1\n");
    const ProgramResult r = Run({"--decimal-separator", ",", "--limits", limits, "--check-limits", b, a});
    EXPECT_EQ(r.exitCode, 2) << r.err;
    EXPECT_EQ(r.out, "LIMITS CRITICAL - 8 records, 4 events (1 to red, 2 to yellow, 1 to nominal); 1 channel out "
                     "of limits at the end (0 red); CPU Current | red=1 yellow=2 records=8\n"
                     "1\t2026-03-01 14:05:10\t0\tCPU Current\t0,0625\tnominal\tyellow_high\n"
                     "3\t2026-03-01 14:05:12\t72\tBeacon Count \t60\tnominal\tyellow_high\n"
                     "5\t2026-03-01 14:05:21\t72\tBeacon Count \t70\tyellow_high\tred_high\n"
                     "7\t2026-03-01 14:05:23\t72\tBeacon Count \t20\tred_high\tnominal\n");
    // --all streams the records: the same events; the records go only where asked.
    const ProgramResult all = Run({"--all", "--decimal-separator", ",", "--limits", limits, "--check-limits", "--csv",
                                   dir.File("out.csv"), b, a});
    EXPECT_EQ(all.exitCode, 2) << all.err;
    EXPECT_EQ(all.out, r.out);
    const ProgramResult csv = Run({"--decimal-separator", ",", a, b});
    std::ifstream written(dir.File("out.csv"), std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(written), {}), csv.out);
}

TEST_F(DecodeLimits, JsonLinesNameTheChannelsOutOfLimits)
{
    const std::string pass = Capture("pass.kss", {10, 20, 40});
    const std::string limits = Limits("54 15 - - 30 persist=3\n72 - - 35 -\n");
    const ProgramResult plain = Run({"--format", "jsonl", pass});
    const ProgramResult marked = Run({"--format", "jsonl", "--limits", limits, pass});
    ASSERT_EQ(plain.exitCode, 0);
    ASSERT_EQ(marked.exitCode, 0) << marked.err;
    const std::vector<std::string> before = LinesOf(plain.out);
    const std::vector<std::string> after = LinesOf(marked.out);
    ASSERT_EQ(before.size(), 3u);
    ASSERT_EQ(after.size(), 3u);
    // Each record's own state, not the events (persist does not delay it).
    const std::string closing = "}"; // the record's object, closed after the member
    EXPECT_EQ(after[0], before[0].substr(0, before[0].size() - 1) +
                            ",\"limits\":{\"long_duration_counter\":\"red_low\"}" + closing);
    EXPECT_EQ(after[1], before[1]); // all nominal: no member, the same bytes
    EXPECT_EQ(after[2], before[2].substr(0, before[2].size() - 1) +
                            ",\"limits\":{\"long_duration_counter\":\"red_high\",\"beacon_count\":\"yellow_high\"}" +
                            closing);
    // Without --check-limits the CSV is not touched.
    EXPECT_EQ(Run({"--limits", limits, pass}).out, Run({pass}).out);
    // A limits file that cannot be read: the records all the same, status 1.
    const ProgramResult unread = Run({"--format", "jsonl", "--limits", dir.File("missing.conf"), pass});
    EXPECT_EQ(unread.exitCode, 1);
    EXPECT_EQ(unread.out, plain.out);
}

TEST_F(DecodeLimits, ArchiveRecordsCheckedAsTheFilesAre)
{
    const std::string b = Capture("b.kss", {60, 70, 70, 20, 20}, 20);
    const std::string a = Capture("a.kss", {10, 20, 60}, 10);
    const std::string archive = dir.File("mission.sqlite");
    ASSERT_EQ(Run({"--archive", archive, a, b}).exitCode, 0);
    const std::string limits = Limits("72 0 5 30 65 persist=2\n");
    const ProgramResult files = Run({"--limits", limits, "--check-limits", a, b});
    const ProgramResult all = Run({"--archive", archive, "--limits", limits, "--check-limits"});
    EXPECT_EQ(all.exitCode, 2) << all.err;
    EXPECT_EQ(all.out, files.out);
    // From the second file's time on: the streak that began in the first is not there.
    const ProgramResult later =
        Run({"--archive", archive, "--from", "2026-03-01 14:05:20", "--limits", limits, "--check-limits"});
    EXPECT_EQ(later.exitCode, 2) << later.err;
    EXPECT_EQ(later.out, "LIMITS CRITICAL - 5 records, 2 events (1 to red, 0 to yellow, 1 to nominal); 0 channels "
                         "out of limits at the end (0 red) | red=1 yellow=0 records=5\n"
                         "2\t2026-03-01 14:05:21\t72\tBeacon Count \t70\tnominal\tred_high\n"
                         "4\t2026-03-01 14:05:23\t72\tBeacon Count \t20\tred_high\tnominal\n");
    const ProgramResult json = Run({"--archive", archive, "--format", "jsonl", "--limits", limits});
    EXPECT_EQ(json.exitCode, 0) << json.err;
    const std::vector<std::string> jsonLines = LinesOf(json.out);
    ASSERT_EQ(jsonLines.size(), 8u);
    EXPECT_TRUE(jsonLines[4].ends_with(R"(,"limits":{"beacon_count":"red_high"}})")) << jsonLines[4];
    EXPECT_EQ(jsonLines[0].find("limits"), std::string::npos);
    struct Case {
        std::vector<std::string> args;
        int status;
    };
    const Case failures[] = {
        {{"--archive", dir.File("none.sqlite"), "--limits", limits, "--check-limits"}, 3}, // LIMITS UNKNOWN too
        {{"--archive", archive, "--limits", limits, "--check-limits", a}, 3}, // inputs are added, not checked
        {{"--archive", archive, "--archive-info", "--limits", limits}, 2},
    };
    for (const Case& c : failures)
        EXPECT_EQ(Run(c.args).exitCode, c.status) << c.args.back();
}

TEST_F(DecodeLimits, SampleLimitsAreCrossedByTheSamplePasses)
{
    const std::string samples = ARDUNE_SAMPLES;
    const ProgramResult r = Run({"--decimal-separator", ".", "--limits", samples + "/limits.conf", "--check-limits",
                                 samples + "/pass1.kss", samples + "/pass2.kss"});
    EXPECT_EQ(r.exitCode, 2) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_NE(r.out.find("\tnominal\tyellow_"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\tred_high\n"), std::string::npos) << r.out;
    std::ifstream conf(samples + "/limits.conf");
    const std::string text(std::istreambuf_iterator<char>(conf), {});
    EXPECT_NE(text.find("persist=2"), std::string::npos);
}

// The check follows every record it is given, with or without --all, over
// files and over an archive; the records written keep the 1000-record limit,
// and standard error says how many it left out.
TEST_F(DecodeLimits, CheckFollowsEveryRecordWhileTheWrittenRecordsKeepTheLimit)
{
    const std::string pass = LongCapture("long.kss", 1200, [](int i) { return i == 1100 ? 99 : 10; });
    const std::string archive = dir.File("mission.sqlite");
    ASSERT_EQ(Run({"--archive", archive, pass}).exitCode, 0);
    const std::string limits = Limits("54 - - - 50\n");
    const std::string note = "ardune-decode: 200 records not written (limit 1000; --all writes every record)\n";
    const std::string first = "LIMITS CRITICAL - 1200 records, 2 events (1 to red, 0 to yellow, 1 to nominal); 0 "
                              "channels out of limits at the end (0 red) | red=1 yellow=0 records=1200\n";
    const std::string events = "1101\t2026-03-01 14:18:20\t54\tLong Duration Counter\t99\tnominal\tred_high\n"
                               "1102\t2026-03-01 14:18:21\t54\tLong Duration Counter\t10\tred_high\tnominal\n";
    struct Case {
        std::vector<std::string> input;
        bool all;
    };
    const Case cases[] = {
        {{pass}, false}, {{pass}, true}, {{"--archive", archive}, false}, {{"--archive", archive}, true}};
    for (const Case& c : cases) {
        std::vector<std::string> args = c.input;
        if (c.all)
            args.push_back("--all");
        const std::string what = args.back();
        std::vector<std::string> check = args;
        check.insert(check.end(), {"--limits", limits, "--check-limits", "--csv", dir.File("out.csv")});
        const ProgramResult r = Run(check);
        EXPECT_EQ(r.exitCode, 2) << what << r.err;
        EXPECT_EQ(r.out, first + events) << what;
        EXPECT_EQ(r.err, c.all ? std::string() : note) << what;
        std::ifstream csv(dir.File("out.csv"), std::ios::binary);
        const std::vector<std::string> lines = LinesOf(std::string(std::istreambuf_iterator<char>(csv), {}));
        EXPECT_EQ(lines.size(), c.all ? 1201u : 1001u) << what; // the header and the records
        // The records alone, without the check: the same limit and the same note.
        const ProgramResult plain = Run(args);
        EXPECT_EQ(LinesOf(plain.out).size(), c.all ? 1201u : 1001u) << what;
        EXPECT_EQ(plain.err, c.all ? std::string() : note) << what;
    }
    // --tlm alone writes no records: nothing was left out of them.
    EXPECT_EQ(Run({"--tlm", "3", pass}).err, "");
}

// The event lines wait in a temporary file until the first line is written:
// hundreds of kilobytes of them come out whole after it, and a temporary
// file that cannot be made makes the check UNKNOWN, with no event lines.
TEST_F(DecodeLimits, EventLinesWaitInATemporaryFile)
{
    constexpr int kRecords = 6000; // every record an event: about 400 kB of lines
    const std::string pass = LongCapture("flapping.kss", kRecords, [](int i) { return i % 2 == 0 ? 99 : 10; });
    const std::string limits = Limits("54 - - - 50\n");
    const ProgramResult r = Run({"--limits", limits, "--check-limits", pass});
    EXPECT_EQ(r.exitCode, 2) << r.err;
    const std::vector<std::string> lines = LinesOf(r.out);
    ASSERT_EQ(lines.size(), kRecords + 1u);
    EXPECT_EQ(lines[0], "LIMITS CRITICAL - 6000 records, 6000 events (3000 to red, 0 to yellow, 3000 to nominal); 0 "
                        "channels out of limits at the end (0 red) | red=3000 yellow=0 records=6000");
    EXPECT_EQ(lines[1], "1\t2026-03-01 14:00:00\t54\tLong Duration Counter\t99\tnominal\tred_high");
    EXPECT_EQ(lines.back(), "6000\t2026-03-01 15:39:59\t54\tLong Duration Counter\t10\tred_high\tnominal");

    const std::string decode = ARDUNE_DECODE;
    const ProgramResult failed =
        ardune::testing::RunProgram("/bin/sh",
                                    {"-c", "TMPDIR='" + dir.File("missing") + "' exec '" + decode + "' --limits '" +
                                               limits + "' --check-limits '" + pass + "'"},
                                    scratch.path().string());
    EXPECT_EQ(failed.exitCode, 3) << failed.err;
    EXPECT_EQ(failed.out, "LIMITS UNKNOWN - the limit events could not be kept: cannot make the temporary file (No "
                          "such file or directory) | red=3000 yellow=0 records=6000\n");
}

} // namespace
