// SPDX-License-Identifier: MIT
// ardune-decode --archive: inputs of every kind into the mission archive, its
// records back out in the formats of files, its counts, a source removed,
// and the command lines it refuses.
#include "tests/support/capture_writer.h"
#include "tests/support/run_program.h"
#include "tests/support/satnogs_writer.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tmpfs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

using ardune::capture::CaptureWriter;
using ardune::capture::EncodeTelemetryFrame;
using ardune::capture::SatnogsWriter;
using ardune::testing::ProgramResult;

// Builds frame n's fields from n alone, so every call with the same n encodes the same bytes.
// Field 54 holds n itself and keeps frames with different n apart. raw[0] and raw[30] wrap at 256
// and 128, and the heard entry takes n cut to a byte.
ardune::capture::TelemetryFields Numbered(int n)
{
    ardune::capture::TelemetryFields fields;
    fields.raw[54] = n;
    fields.raw[0] = n % 256;
    fields.raw[30] = -(n % 128);
    fields.heard[1] = {"OK1XYZ", static_cast<std::uint8_t>(n)};
    return fields;
}

// KISS captures get these bytes directly and SatNOGS lines get them through Ax25Of. A test can
// therefore put one frame into several inputs and expect a single frame record.
ardune::capture::Bytes Frame(int n)
{
    return EncodeTelemetryFrame(Numbered(n));
}

// Reception time n seconds after 2023-05-03 23:59:50 UTC.
std::string TimeText(int n)
{
    // The split is 1683158390 = 19480 × 86400 + 86390, so n = 0 gives 23:59:50 on the 3rd. n = 10
    // gives day 19481 and second 0, which prints "2023-05-04 00:00:00".
    static constexpr std::int64_t kStart = 1683158390;
    const std::int64_t t = kStart + n;
    char text[32];
    const std::int64_t day = t / 86400, second = t % 86400;
    // 2023-05-03 is day 19480 after 1970-01-01; the test stays in May.
    std::snprintf(text, sizeof text, "2023-05-%02lld %02lld:%02lld:%02lld", static_cast<long long>(day - 19480 + 3),
                  static_cast<long long>(second / 3600), static_cast<long long>(second / 60 % 60),
                  static_cast<long long>(second % 60));
    return text;
}

// The reception times of a CSV text, one per record.
std::vector<std::string> CsvTimes(const std::string& csv)
{
    // Each record's time is the text before the line's first ';'. A line with no ';' is kept
    // whole, because find gives npos and substr then takes everything.
    std::vector<std::string> times;
    std::istringstream lines(csv);
    std::string line;
    std::getline(lines, line); // the header
    while (std::getline(lines, line))
        times.push_back(line.substr(0, line.find(';')));
    return times;
}

std::string Slurp(const std::string& path)
{
    // Reads the bytes unchanged. A file that cannot be opened yields an empty string.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class ArduneDecodeArchive : public ::testing::Test {
protected:
    ProgramResult Run(std::vector<std::string> args, const std::string& input = {})
    {
        return ardune::testing::RunProgram(ARDUNE_DECODE, args, scratch.path().string(), input);
    }
    // Imports `inputs` into the test's archive; the import must succeed.
    ProgramResult Import(std::vector<std::string> inputs)
    {
        // The archive option goes before the inputs. A failed import is only an EXPECT, so the
        // result still comes back and the caller can read its summary.
        inputs.insert(inputs.begin(), {"--archive", archive});
        ProgramResult r = Run(inputs);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return r;
    }
    ProgramResult Info()
    {
        // The counts come out as lines such as "telemetry frames: 90", which the tests look up as
        // substrings.
        ProgramResult r = Run({"--archive", archive, "--archive-info"});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return r;
    }
    std::vector<std::string> ArchiveTimes(std::vector<std::string> limits)
    {
        // --all lifts the 1000-record cap that output without it has, and "--csv -" writes to
        // standard output. The result is therefore every record's time, in output order.
        limits.insert(limits.begin(), {"--archive", archive, "--all", "--csv", "-"});
        const ProgramResult r = Run(limits);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return CsvTimes(r.out);
    }

    // Frames first..last-1, each after a timestamp frame, with data frames
    // and random bytes between them, as a KISS capture `name`.
    std::string Capture(const std::string& name, int first, int last, bool binaryTimes = false)
    {
        CaptureWriter capture;
        for (int n = first; n < last; ++n) {
            // 1683158390000 ms + 1000·n is the same instant as TimeText(n), so text and binary
            // captures of the same n give equal reception times.
            if (binaryTimes)
                capture.BinaryTimestamp(1683158390000ULL + 1000ULL * static_cast<unsigned>(n));
            else
                capture.Timestamp(TimeText(n));
            capture.Frame(Frame(n));
            // The extra bytes come after each n divisible by 3. For n = 0..29 that is 0, 3, …, 27,
            // ten of them, which is the "10 not valid" the summary test expects.
            if (n % 3 == 0)
                capture.Raw(std::vector<std::uint8_t>{0xC0, 0x00, 0x12, 0x34, 0xC0}); // not a valid frame
        }
        const std::string path = dir.File(name);
        capture.Save(path);
        return path;
    }

    ardune::testing::TempDir dir;
    ardune::testing::TempDir scratch;
    // The archive file is not made here. The first command that imports creates it, and
    // UsageErrors checks that no refused command does.
    std::string archive = dir.File("archive.sqlite");
};

TEST_F(ArduneDecodeArchive, RecordsEqualThoseOfTheFilesAndImportingAgainAddsNothing)
{
    // Two KISS captures (text and binary times) and a SatNOGS export whose
    // frames three stations heard, one second apart: one record per frame.
    const std::string a = Capture("a.kss", 0, 40);
    // b takes up a's numbering at 40, so a and b hold 70 different frames, with b's times given in
    // binary.
    const std::string b = Capture("b.kss", 40, 70, true);
    SatnogsWriter satnogs;
    // 20 frames, each heard by three stations, make 60 lines. That gives 40 + 30 + 60 = 130
    // receptions but only 40 + 30 + 20 = 90 frames.
    for (int n = 70; n < 90; ++n)
        for (int station = 0; station < 3; ++station)
            satnogs.Line(TimeText(n * 1 + station), ardune::capture::Ax25Of(Frame(n)),
                         "station-" + std::to_string(station));
    const std::string c = dir.File("c-export.csv");
    satnogs.Save(c);
    // SatNOGS lines of the same frame at n, n+1, n+2: records of frames 70..89
    // at n; their later receptions overlap the next frames' first ones.
    const std::vector<std::string> inputs{a, b, c};

    const ProgramResult first = Import(inputs);
    EXPECT_NE(first.err.find("90 frames new"), std::string::npos) << first.err;
    EXPECT_NE(first.err.find("130 receptions added"), std::string::npos) << first.err;
    const ProgramResult info = Info();
    EXPECT_NE(info.out.find("telemetry frames: 90\n"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("receptions: 130\n"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("frames without time: 0\n"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("first time: 2023-05-03 23:59:50\n"), std::string::npos) << info.out;

    // Importing the same inputs a second time finds every one of the 130 receptions already
    // stored, and Info must print exactly what it printed before.
    const ProgramResult again = Import(inputs);
    EXPECT_NE(again.err.find("0 frames new, 130 already known"), std::string::npos) << again.err;
    EXPECT_NE(again.err.find("0 receptions added"), std::string::npos) << again.err;
    EXPECT_EQ(Info().out, info.out);

    // Each option set runs once over the input files and once over the archive. Apart from influx,
    // the two outputs must match byte for byte.
    for (const std::vector<std::string>& format :
         {std::vector<std::string>{"--all", "--csv", "-"}, std::vector<std::string>{"--csv", "-"},
          std::vector<std::string>{"--all", "--format", "jsonl"},
          std::vector<std::string>{"--all", "--format", "influx"}, std::vector<std::string>{"--tlm", "77"}}) {
        std::vector<std::string> files{"--decimal-separator", ","};
        files.insert(files.end(), format.begin(), format.end());
        // archived copies only the options, before the inputs are appended to files, and then gets
        // --archive in front. The two runs differ only in where the records come from.
        std::vector<std::string> archived = files;
        files.insert(files.end(), inputs.begin(), inputs.end());
        archived.insert(archived.begin(), {"--archive", archive});
        const ProgramResult fromFiles = Run(files);
        const ProgramResult fromArchive = Run(archived);
        ASSERT_EQ(fromFiles.exitCode, 0) << fromFiles.err;
        ASSERT_EQ(fromArchive.exitCode, 0) << fromArchive.err;
        if (format.back() == "influx") {
            // A point's file tag is its first reception's source: the KISS
            // captures' paths, as for files, but the observer of a SatNOGS
            // export's frame (the archive keeps no export path).
            const auto lines = [](const std::string& text) {
                std::vector<std::string> v;
                std::istringstream in(text);
                for (std::string line; std::getline(in, line);)
                    v.push_back(line);
                return v;
            };
            const std::vector<std::string> points = lines(fromArchive.out), filePoints = lines(fromFiles.out);
            // One point per frame, not per reception: the 130 receptions collapse to 90 points.
            ASSERT_EQ(points.size(), 90u);
            ASSERT_EQ(filePoints.size(), 90u);
            // Points 0..69 are frames of the KISS captures, whose file tag is the capture's path
            // in both runs.
            EXPECT_EQ(std::vector<std::string>(points.begin(), points.begin() + 70),
                      std::vector<std::string>(filePoints.begin(), filePoints.begin() + 70));
            // Point 70 is frame 70, first heard by station-0 at TimeText(70), so that station's
            // name is its file tag.
            EXPECT_TRUE(points[70].starts_with("ardune,file=station-0,source=ARDUNE,station=station-0 ")) << points[70];
            continue;
        }
        EXPECT_EQ(fromArchive.out, fromFiles.out) << format[0];
        // Makes sure the equal outputs are not both empty or nearly empty.
        EXPECT_GT(fromArchive.out.size(), 2000u);
    }
}

TEST_F(ArduneDecodeArchive, FromAndToIncludeTheirEdges)
{
    // Frames at 23:59:50 .. 00:00:09 of 2023-05-03/04; one more without a
    // time, before the first timestamp frame of its file.
    Capture("times.kss", 0, 20);
    CaptureWriter untimed;
    // Frame 100 comes before any timestamp, so it is stored without a time. Frame 5 again is only
    // a new reception, so the archive holds 20 + 1 = 21 frame records.
    untimed.Frame(Frame(100)).Timestamp(TimeText(5)).Frame(Frame(5)); // frame 5 again: a second reception
    untimed.Save(dir.File("untimed.kss"));
    Import({dir.File("times.kss"), dir.File("untimed.kss")});

    struct Case {
        std::vector<std::string> limits;
        std::string first, last;
        std::size_t count;
    };
    // Frames 0..19 are at TimeText(0..19), and both edges are included. --from 3 --to 7 keeps 3,
    // 4, 5, 6, 7 (5 records). A bare date as --to means the whole day: frames 0..9, ending at
    // 23:59:59. The T form of 00:00:05 on the 4th is TimeText(15).
    const Case cases[] = {
        {{}, TimeText(0), "", 21}, // the frame without a time last
        {{"--from", TimeText(3), "--to", TimeText(7)}, TimeText(3), TimeText(7), 5},
        {{"--from", TimeText(4)}, TimeText(4), TimeText(19), 16},
        {{"--to", TimeText(2)}, TimeText(0), TimeText(2), 3},
        {{"--to", "2023-05-03"}, TimeText(0), "2023-05-03 23:59:59", 10}, // the whole day
        {{"--from", "2023-05-04"}, "2023-05-04 00:00:00", TimeText(19), 10},
        {{"--from", "2023-05-04T00:00:05", "--to", "2023-05-04T00:00:05"}, TimeText(15), TimeText(15), 1},
    };
    for (const Case& c : cases) {
        const std::vector<std::string> times = ArchiveTimes(c.limits);
        ASSERT_EQ(times.size(), c.count) << ::testing::PrintToString(c.limits);
        EXPECT_EQ(times.front(), c.first) << ::testing::PrintToString(c.limits);
        EXPECT_EQ(times.back(), c.last) << ::testing::PrintToString(c.limits);
        // Without limits the untimed record comes last and is left out of the order check. Any
        // time limit drops it from the output.
        EXPECT_TRUE(std::is_sorted(times.begin(), times.end() - (c.limits.empty() ? 1 : 0)));
    }
    // A range with no records is not an error: exit 0 and only a warning.
    const ProgramResult empty = Run({"--archive", archive, "--from", "2024-01-01"});
    EXPECT_EQ(empty.exitCode, 0) << empty.err;
    EXPECT_NE(empty.err.find("warning: no telemetry records"), std::string::npos) << empty.err;
    // Frame 100 stays counted even though no time range can select it.
    EXPECT_NE(Info().out.find("frames without time: 1\n"), std::string::npos);
}

TEST_F(ArduneDecodeArchive, RemovingASourceKeepsTheFramesOthersHeard)
{
    const std::string a = Capture("a.kss", 0, 10);
    // b's 7 frames include 5..9 from a, so there are 10 + 7 = 17 receptions of 12 frames.
    const std::string b = Capture("b.kss", 5, 12); // frames 5..9 heard again, at the same times
    Import({a, b});
    EXPECT_NE(Info().out.find("telemetry frames: 12\nreceptions: 17\nsources: 2\n"), std::string::npos) << Info().out;

    // The source is named by its absolute, normalized path, which is also the form the removal
    // message must echo.
    const std::string absoluteA = std::filesystem::absolute(a).lexically_normal().string();
    const ProgramResult removed = Run({"--archive", archive, "--archive-remove-source", absoluteA});
    EXPECT_EQ(removed.exitCode, 0) << removed.err;
    // Removing a's 10 receptions leaves frames 0..4 with none, and they go too. That leaves 12 − 5
    // = 7 frames with b's 7 receptions.
    EXPECT_EQ(removed.out, "removed 10 receptions of " + absoluteA + " and 5 frames left without any\n");
    EXPECT_NE(Info().out.find("telemetry frames: 7\nreceptions: 7\nsources: 1\n"), std::string::npos) << Info().out;
    // The earliest record left is frame 5, heard at the same time in b.
    EXPECT_EQ(ArchiveTimes({}).front(), TimeText(5));

    // A second removal of the same source finds nothing and exits 1.
    const ProgramResult unknown = Run({"--archive", archive, "--archive-remove-source", absoluteA});
    EXPECT_EQ(unknown.exitCode, 1);
    EXPECT_NE(unknown.err.find("no source " + absoluteA), std::string::npos) << unknown.err;
}

TEST_F(ArduneDecodeArchive, StandardInputIsNamedBySourceTag)
{
    const std::string a = Capture("a.kss", 0, 3);
    // "-" reads the capture from standard input, and --source-tag gives that input its source name
    // in the archive's list of sources.
    const ProgramResult r = Run({"--archive", archive, "--source-tag", "pass-7", "-"}, a);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find("3 frames new"), std::string::npos) << r.err;
    EXPECT_NE(Info().out.find("\tpass-7\t3 receptions\t"), std::string::npos) << Info().out;
}

TEST_F(ArduneDecodeArchive, WithoutAllTheFirstThousandRecords)
{
    // 1003 frames, three more than output without --all shows.
    Capture("many.kss", 0, 1003);
    Import({dir.File("many.kss")});
    const std::vector<std::string> capped = ArchiveTimes({});
    ASSERT_EQ(capped.size(), 1003u); // ArchiveTimes asks for --all
    const ProgramResult r = Run({"--archive", archive, "--csv", "-"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const std::vector<std::string> first = CsvTimes(r.out);
    // Without --all the output is the first 1000 records of the full list, in the same order.
    EXPECT_EQ(first, std::vector<std::string>(capped.begin(), capped.begin() + 1000));
    // Asking for record 1001 without --all exits 2, as the usage errors do. With --all, 1003 is
    // accepted, and 1004 exits 1 with a message that names the 1003 records there are.
    EXPECT_EQ(Run({"--archive", archive, "--tlm", "1001"}).exitCode, 2);
    EXPECT_EQ(Run({"--archive", archive, "--all", "--tlm", "1003"}).exitCode, 0);
    const ProgramResult beyond = Run({"--archive", archive, "--all", "--tlm", "1004"});
    EXPECT_EQ(beyond.exitCode, 1);
    EXPECT_NE(beyond.err.find("1003 telemetry record(s)"), std::string::npos) << beyond.err;
}

TEST_F(ArduneDecodeArchive, TwoImportsAtOnceBothSucceed)
{
    // Into an archive that is there, and into one that neither finds: the
    // first to open it makes it while the other waits.
    const std::string a = Capture("a.kss", 0, 3000);
    const std::string b = Capture("b.kss", 3000, 6000, true);
    const std::string c = Capture("c.kss", 6000, 6001);
    for (const bool existing : {true, false}) {
        SCOPED_TRACE(existing ? "an existing archive" : "a new archive");
        // Deletes the archive together with SQLite's WAL side files, so the second pass really
        // starts without any archive.
        for (const char* suffix : {"", "-wal", "-shm"})
            std::filesystem::remove(archive + suffix);
        if (existing)
            Import({c});
        std::vector<pid_t> imports;
        // Both children are started before either is waited for, so the two imports run at the
        // same time. Only their error output is discarded.
        for (const std::string& input : {a, b}) {
            const pid_t pid = ::fork();
            if (pid == 0) {
                const int null = ::open("/dev/null", O_WRONLY);
                ::dup2(null, STDERR_FILENO);
                ::execl(ARDUNE_DECODE, ARDUNE_DECODE, "--archive", archive.c_str(), input.c_str(), nullptr);
                ::_exit(127);
            }
            imports.push_back(pid);
        }
        for (const pid_t pid : imports) {
            int status = -1;
            ::waitpid(pid, &status, 0);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        }
        // The existing archive already held c's single frame, giving 6001 frames and three
        // sources. The new one holds only a and b.
        const std::string counts = existing ? "telemetry frames: 6001\nreceptions: 6001\nsources: 3\n"
                                            : "telemetry frames: 6000\nreceptions: 6000\nsources: 2\n";
        EXPECT_NE(Info().out.find(counts), std::string::npos) << Info().out;
    }
}

// The counts of an import's summary line.
struct ImportLine {
    // -1 marks a count missing from the summary, so any comparison with it fails. badLines starts
    // at 0 because sscanf leaves it untouched when the line ends at the receptions count.
    long long newFrames = -1, known = -1, notValid = -1, receptions = -1, badLines = 0;
};

ImportLine ReadImportLine(const std::string& err, const std::string& archive)
{
    ImportLine line;
    // The summary starts with the program name and the archive path. rfind takes the last such
    // line.
    const std::string start = "ardune-decode: " + archive + ": ";
    const auto at = err.rfind(start); // the summary is the last line
    if (at == std::string::npos)
        return line;
    // Takes the text after the prefix up to the end of that line. With no newline, the npos
    // arithmetic gives a huge length and substr takes the rest.
    const std::string text = err.substr(at + start.size(), err.find('\n', at) - at - start.size());
    // sscanf stops at the first text that does not match, and every field after that point keeps
    // its default.
    std::sscanf(text.c_str(), "%lld frames new, %lld already known, %lld not valid; %lld receptions added; %lld",
                &line.newFrames, &line.known, &line.notValid, &line.receptions, &line.badLines);
    return line;
}

// Rows of `table` in the archive, as the sqlite3 shell counts them.
long long Rows(const std::string& archive, const char* table, const std::string& scratch)
{
    // Counts rows through the sqlite3 shell, independently of ardune-decode. atoll reads the
    // number and stops at the newline.
    const ProgramResult r =
        ardune::testing::RunProgram(SQLITE3, {archive, std::string("SELECT count(*) FROM ") + table}, scratch);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return std::atoll(r.out.c_str());
}

// Each count of an import's summary is what the archive holds afterwards
// (new frames, receptions), or what the test put in to be refused (frames
// not valid, bad export lines, which are also said per file).
TEST_F(ArduneDecodeArchive, ImportSummaryCountsAreWhatWasStoredAndRefused)
{
    const std::string a = Capture("a.kss", 0, 30); // 10 frames not valid
    SatnogsWriter satnogs;
    for (int n = 28; n < 50; ++n) // 28 and 29 are in a.kss
        satnogs.Line(TimeText(n), ardune::capture::Ax25Of(Frame(n)), "station-1");
    satnogs.Text("2023-05-04 00:00:50|not hex").Text("no bar").Text("2023-05-04 00:00:52|0");
    const std::string c = dir.File("c-export.csv");
    satnogs.Save(c);
    struct Case {
        std::string input;
        long long known, notValid, badLines;
    };
    // a first: 30 new frames and 10 not valid. c: frames 28 and 29 are known, 20 are new, and
    // there are 3 bad lines. a again: all 30 are known.
    const Case cases[] = {
        {a, 0, 10, 0},
        {c, 2, 0, 3},
        {a, 30, 10, 0},
    };
    for (const Case& k : cases) {
        // Before the first import there is no archive file, so the before-counts are taken as
        // zero.
        const bool exists = std::filesystem::exists(archive);
        const long long frames = exists ? Rows(archive, "frame", scratch.path().string()) : 0;
        const long long receptions = exists ? Rows(archive, "reception", scratch.path().string()) : 0;
        const ProgramResult r = Run({"--archive", archive, k.input});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        const ImportLine line = ReadImportLine(r.err, archive);
        // The new-frame and reception counts of the summary must equal how much the two tables
        // grew.
        EXPECT_EQ(line.newFrames, Rows(archive, "frame", scratch.path().string()) - frames) << r.err;
        EXPECT_EQ(line.receptions, Rows(archive, "reception", scratch.path().string()) - receptions) << r.err;
        EXPECT_EQ(line.known, k.known) << r.err;
        EXPECT_EQ(line.notValid, k.notValid) << r.err;
        EXPECT_EQ(line.badLines, k.badLines) << r.err;
        // The per-file bad-line message must appear exactly in the case that has bad lines.
        EXPECT_EQ(r.err.find(k.input + ": 3 bad lines skipped, the first: line 23: ") != std::string::npos,
                  k.badLines > 0)
            << r.err;
    }
}

// An import that the disk stops counts only what the archive kept.
TEST_F(ArduneDecodeArchive, ImportSummaryAfterAFullDiskCountsWhatWasStored)
{
    const std::string disk = dir.File("disk");
    // A 2 MB tmpfs. Mounting it needs privileges, and without them the test is skipped.
    const ardune::testing::Tmpfs tmpfs(disk, "size=2m");
    if (!tmpfs.mounted())
        GTEST_SKIP() << "cannot mount a tmpfs here (not root?)";
    const std::string big = Capture("big.kss", 0, 30000);
    const std::string full = disk + "/archive.sqlite";
    const ProgramResult r = Run({"--archive", full, big});
    // Exit 3 is the import failing part way. The summary must then count just the rows that
    // reached the tables, and fewer than all 30000.
    EXPECT_EQ(r.exitCode, 3) << r.err;
    const ImportLine line = ReadImportLine(r.err, full);
    EXPECT_EQ(line.newFrames, Rows(full, "frame", scratch.path().string())) << r.err;
    EXPECT_EQ(line.receptions, Rows(full, "reception", scratch.path().string())) << r.err;
    EXPECT_LT(line.newFrames, 30000) << r.err;
    EXPECT_NE(r.err.find(" frames not stored\n"), std::string::npos) << r.err;
}

// Good lines of an export that the temporary file lost fail the import.
TEST_F(ArduneDecodeArchive, LostTemporaryFileFailsTheImport)
{
    SatnogsWriter satnogs;
    for (int n = 0; n < 5; ++n)
        satnogs.Line(TimeText(n), ardune::capture::Ax25Of(Frame(n)), "station-1");
    const std::string c = dir.File("c-export.csv");
    satnogs.Save(c);
    // A shell runs the program with TMPDIR set to a folder that does not exist. The export's 5
    // good lines then cannot be kept in the temporary file the import makes.
    const ProgramResult r =
        ardune::testing::RunProgram("/bin/sh",
                                    {"-c", "TMPDIR='" + dir.File("missing") + "' exec '" + ARDUNE_DECODE +
                                               "' --archive '" + archive + "' '" + c + "'"},
                                    scratch.path().string());
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_NE(r.err.find(c + ": 5 good lines lost: cannot make the temporary file (No such file or directory)\n"),
              std::string::npos)
        << r.err;
    const ImportLine line = ReadImportLine(r.err, archive);
    EXPECT_EQ(line.newFrames, 0) << r.err;
    // The 5 lost good lines are added to the summary's last count, and no frame is stored.
    EXPECT_EQ(line.badLines, 5) << r.err;
}

TEST_F(ArduneDecodeArchive, AnInputThatCannotBeReadIsNamedTheOthersAreAdded)
{
    const std::string a = Capture("a.kss", 0, 4);
    const std::string missing = dir.File("missing.kss");
    // The unreadable input comes first under --keep-order. a is still imported, and the exit
    // status is 1.
    const ProgramResult r = Run({"--archive", archive, "--keep-order", missing, a});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find(missing), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("4 frames new"), std::string::npos) << r.err;
}

TEST_F(ArduneDecodeArchive, UsageErrors)
{
    const std::string a = Capture("a.kss", 0, 1);
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    // Every case exits 2. "--archive --all" counts as giving no file. The last two cases name the
    // archive as the output file, and as an input that would be overwritten.
    const Case cases[] = {
        {{"--archive"}, "--archive needs the archive's file"},
        {{"--archive", "--all"}, "--archive needs the archive's file"},
        {{"--archive-info"}, "need --archive FILE"},
        {{"--from", "2023-05-03", a}, "need --archive FILE"},
        {{"--archive", archive, "--from", "2023-05-32"}, "--from needs a UTC time"},
        {{"--archive", archive, "--to", "2023-05-03 24:00:00"}, "--to needs a UTC time"},
        {{"--archive", archive, "--csv", "out.csv", a}, "adds the inputs to the archive"},
        {{"--archive", archive, "--archive-info", a}, "take no inputs"},
        {{"--archive", archive, "--archive-info", "--archive-remove-source", "x"}, "cannot be combined"},
        {{"--archive", archive, "--source-tag", "x"}, "reads none"},
        {{"--archive", archive, "--connect", "localhost:1"}, "--connect cannot be combined with --archive"},
        {{"--archive", archive, "--out", archive}, archive},
        {{"--archive", a, a}, "it would be written over"},
    };
    for (const Case& c : cases) {
        const ProgramResult r = Run(c.args);
        EXPECT_EQ(r.exitCode, 2) << ::testing::PrintToString(c.args) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
    // None of the refused command lines creates the archive.
    EXPECT_FALSE(std::filesystem::exists(archive));
}

TEST_F(ArduneDecodeArchive, AnArchiveThatCannotBeUsedIsNamedAndLeftAlone)
{
    const std::string a = Capture("a.kss", 0, 2);
    const std::string notArchive = dir.File("notes.sqlite");
    // A plain text file with an archive's name, which must come out unchanged.
    std::ofstream(notArchive) << "not an archive at all, just some notes\n";
    struct Case {
        std::vector<std::string> args;
        std::string file;
        int exitCode;
    };
    // Importing into it exits 3 and reading it exits 1. --archive-info on a missing archive exits
    // 1 without creating it.
    const Case cases[] = {
        {{"--archive", notArchive, a}, notArchive, 3},
        {{"--archive", notArchive, "--archive-info"}, notArchive, 1},
        {{"--archive", notArchive, "--all"}, notArchive, 1},
        {{"--archive", dir.File("missing.sqlite"), "--archive-info"}, dir.File("missing.sqlite"), 1},
    };
    for (const Case& c : cases) {
        const ProgramResult r = Run(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << ::testing::PrintToString(c.args) << r.err;
        EXPECT_NE(r.err.find(c.file), std::string::npos) << r.err;
        // A failure prints nothing on standard output; the file is named on the error output.
        EXPECT_TRUE(r.out.empty()) << r.out;
    }
    EXPECT_EQ(Slurp(notArchive), "not an archive at all, just some notes\n");
    EXPECT_FALSE(std::filesystem::exists(dir.File("missing.sqlite")));
}

// An archive on a read-only mount (a bind mount remounted read-only in a
// mount namespace of its own) is read: its counts, every record, a limits
// check. Writing to it is refused with the file system's reason, and the
// same archive where it can be written answers the same.
TEST_F(ArduneDecodeArchive, AnArchiveOnAReadOnlyMountIsRead)
{
    // Reference outputs are taken while the archive can still be written: its counts, every
    // record's time, and a limits check.
    Import({Capture("a.kss", 0, 30)});
    const std::string limits = dir.File("limits.conf");
    std::ofstream(limits) << "54 0 5 10 20\n";
    const ProgramResult info = Info();
    const std::vector<std::string> records = ArchiveTimes({});
    const ProgramResult check = Run({"--archive", archive, "--limits", limits, "--check-limits"});
    ASSERT_FALSE(check.out.empty()) << check.err;

    // Each command's output, exit status and error text, separated by lines
    // no output has.
    const std::string decode = ARDUNE_DECODE;
    const std::string folder = dir.path().string();
    // In a mount namespace of its own (unshare -m), the folder is bind-mounted on itself and
    // remounted read-only, and any failure exits 9. run() merges error output into standard output
    // and appends "=== status". Four commands follow: info, every record as CSV, the limits check,
    // and an import.
    const std::string script = "mount --bind '" + folder + "' '" + folder + "' && mount -o remount,bind,ro '" + folder +
                               "' '" + folder + "' || exit 9; run() { \"$@\" 2>&1; echo \"=== $?\"; }; run '" + decode +
                               "' --archive '" + archive + "' --archive-info; run '" + decode + "' --archive '" +
                               archive + "' --all --csv -; run '" + decode + "' --archive '" + archive +
                               "' --limits '" + limits + "' --check-limits; run '" + decode + "' --archive '" +
                               archive + "' '" + dir.File("a.kss") + "'";
    const ProgramResult r =
        ardune::testing::RunProgram("/usr/bin/unshare", {"-m", "sh", "-c", script}, scratch.path().string());
    // A failed mount, or no marker at all, means the environment cannot do this, so the test is
    // skipped.
    if (r.exitCode != 0 || r.out.find("=== ") == std::string::npos)
        GTEST_SKIP() << "cannot mount here (not root?): " << r.err;
    std::vector<std::string> parts;
    std::string::size_type from = 0;
    for (std::string::size_type end; (end = r.out.find("=== ", from)) != std::string::npos;) {
        const std::string::size_type line = r.out.find('\n', end);
        // Each part is a command's output followed by its marker line without the newline, for
        // example "…=== 0".
        parts.push_back(r.out.substr(from, end - from) + r.out.substr(end, line - end));
        from = line + 1;
    }
    ASSERT_EQ(parts.size(), 4u) << r.out;
    // Equality with info.out also means the read-only info wrote nothing to the error output.
    EXPECT_EQ(parts[0], info.out + "=== 0");
    std::string csv;
    for (const std::string& part : {parts[1]})
        csv = part.substr(0, part.rfind("=== "));
    EXPECT_EQ(CsvTimes(csv), records);
    EXPECT_NE(parts[1].find("=== 0"), std::string::npos);
    EXPECT_EQ(parts[2], check.out + "=== " + std::to_string(check.exitCode));
    // The import is refused with the file system's reason and exits 3.
    EXPECT_NE(parts[3].find(archive + ": cannot write (Read-only file system)"), std::string::npos) << parts[3];
    EXPECT_EQ(parts[3].substr(parts[3].rfind("=== ")), "=== 3");
}

} // namespace
