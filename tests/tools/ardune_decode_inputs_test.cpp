// SPDX-License-Identifier: MIT
// ardune-decode on what ground stations produce besides text-stamped KISS
// captures: binary timestamps, SatNOGS DB exports, station frame files and
// standard input.
#include "tests/support/capture_writer.h"
#include "tests/support/run_program.h"
#include "tests/support/satnogs_writer.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

using ardune::capture::CaptureWriter;
using ardune::capture::SatnogsWriter;
using ardune::testing::ProgramResult;

// Each test builds its inputs in dir, runs the built ardune-decode on them and compares standard
// output, standard error and the exit status.
class ArduneDecodeInputs : public ::testing::Test {
protected:
    // input is the path of a file, not text: the tests pass one where the program reads standard
    // input ("-"), and its output must match reading that file directly.
    ProgramResult Run(std::vector<std::string> args, const std::string& input = {})
    {
        return ardune::testing::RunProgram(ARDUNE_DECODE, args, scratch.path().string(), input);
    }
    // Each n gives a different frame: n goes into the Long Duration Counter, raw[0] and raw[30],
    // and the second heard callsign's number; e.g. n = 300 gives raw[0] = 44 and raw[30] = -44.
    static ardune::capture::TelemetryFields Numbered(int n)
    {
        ardune::capture::TelemetryFields fields;
        fields.raw[54] = n;
        fields.raw[0] = n % 256;
        fields.raw[30] = -(n % 128);
        fields.heard[1] = {"OK1XYZ", static_cast<std::uint8_t>(n)};
        return fields;
    }
    // Reception time n seconds after 2023-05-03 07:38:56 UTC, as text and in ms.
    static std::string TimeText(int n)
    {
        // Minutes and seconds carry from 07:38:56; e.g. n = 5 gives 61 seconds, so "2023-05-03
        // 07:39:01". The hour never changes, so the text stays valid only while n < 1264.
        return "2023-05-03 07:" + std::to_string(38 + (56 + n) / 60) + ":" + (((56 + n) % 60) < 10 ? "0" : "") +
               std::to_string((56 + n) % 60);
    }
    // The 999 extra milliseconds test that the binary capture's times are written to the whole
    // second, not rounded up: its CSV must equal the text-stamped capture's.
    static std::uint64_t TimeMs(int n) { return 1683099536000ULL + 1000ULL * static_cast<unsigned>(n) + 999; }

    // The same frames and times as a SatNOGS export (lower-case hex, CR LF,
    // last line without end), a KISS capture with text timestamps and one
    // with binary timestamps.
    void MakeSameFrames(int frames)
    {
        SatnogsWriter satnogs;
        satnogs.LineEnd("\r\n").HexCase(SatnogsWriter::Case::Lower);
        CaptureWriter text;
        CaptureWriter binary;
        for (int n = 0; n < frames; ++n) {
            const auto frame = EncodeTelemetryFrame(Numbered(n));
            // The second argument is false only for the last frame, which leaves the export's last
            // line without a line end.
            satnogs.Text(TimeText(n) + "|" +
                             ardune::capture::HexText(ardune::capture::Ax25Of(frame), SatnogsWriter::Case::Lower),
                         n + 1 < frames);
            text.Timestamp(TimeText(n)).Frame(frame);
            binary.BinaryTimestamp(TimeMs(n)).Frame(frame);
        }
        // The name starts with a digit, so it sorts before "text.kss"; the merging checks below
        // depend on that order.
        satnogs.Save(dir.File("43880-someone-20230504T000000Z-all.csv"));
        text.Save(dir.File("text.kss"));
        binary.Save(dir.File("binary.kss"));
    }
    std::string exportPath() const { return dir.File("43880-someone-20230504T000000Z-all.csv"); }

    ardune::testing::TempDir dir;
    // scratch is the path given to every run, kept apart from dir, which holds the inputs.
    ardune::testing::TempDir scratch;
};

TEST_F(ArduneDecodeInputs, SatnogsExportGivesTheCsvOfTheSameKissCapture)
{
    // 1200 frames is more than the 1000-record limit, so the run without --all must report 200
    // records left out.
    MakeSameFrames(1200);
    for (const std::vector<std::string>& options : {std::vector<std::string>{"--decimal-separator", "."},
                                                    std::vector<std::string>{"--all", "--decimal-separator", ","}}) {
        // Builds the arguments: the loop's options, then one or two inputs.
        auto with = [&options](const std::string& file, const std::string& other = {}) {
            std::vector<std::string> args = options;
            args.push_back(file);
            if (!other.empty())
                args.push_back(other);
            return args;
        };
        const ProgramResult kiss = Run(with(dir.File("text.kss")));
        const ProgramResult binary = Run(with(dir.File("binary.kss")));
        const ProgramResult satnogs = Run(with(exportPath()));
        ASSERT_EQ(kiss.exitCode, 0) << kiss.err;
        EXPECT_EQ(satnogs.exitCode, 0) << satnogs.err;
        // Without --all, the 1000-record limit leaves 200 records out, and says so.
        EXPECT_EQ(satnogs.err,
                  options.front() == "--all"
                      ? std::string()
                      : "ardune-decode: 200 records not written (limit 1000; --all writes every record)\n");
        EXPECT_NE(kiss.out.find("2023-05-03 07:38:56;"), std::string::npos);
        EXPECT_EQ(satnogs.out, kiss.out);
        EXPECT_EQ(binary.out, kiss.out);
        // The export's path sorts first: the capture's copies merge into its
        // records (with --all, into those still held; later ones are counted).
        const ProgramResult both = Run(with(exportPath(), dir.File("text.kss")));
        EXPECT_EQ(both.exitCode, 0) << both.err;
        EXPECT_EQ(both.out, kiss.out);
        // The capture first: its frames are kept for the export's copies,
        // which merge into them.
        std::filesystem::copy_file(exportPath(), dir.File("zz-export.csv"),
                                   std::filesystem::copy_options::overwrite_existing);
        const ProgramResult captureFirst = Run(with(dir.File("text.kss"), dir.File("zz-export.csv")));
        EXPECT_EQ(captureFirst.exitCode, 0) << captureFirst.err;
        EXPECT_EQ(captureFirst.out, kiss.out);
    }
}

TEST_F(ArduneDecodeInputs, StandardInputInAPipe)
{
    MakeSameFrames(5);
    const ProgramResult fromFile = Run({"--decimal-separator", ".", exportPath()});
    // The export is given as standard input and must give the same CSV as naming it.
    const ProgramResult fromStdin = Run({"--decimal-separator", ".", "-"}, exportPath());
    EXPECT_EQ(fromStdin.exitCode, 0) << fromStdin.err;
    EXPECT_EQ(fromStdin.out, fromFile.out);
    const ProgramResult kissStdin = Run({"--decimal-separator", ".", "-"}, dir.File("text.kss"));
    EXPECT_EQ(kissStdin.out, fromFile.out);
    // "-" sorts before full paths: standard input first, then the file.
    const ProgramResult both = Run({"--frames", dir.File("text.kss"), "-"}, exportPath());
    EXPECT_EQ(both.out.substr(0, 5), "-\t1\t0");
    EXPECT_NE(both.out.find(dir.File("text.kss") + "\t11\t1\t9\t20\ttimestamp"), std::string::npos) << both.out;
    // Naming "-" twice is a usage error with status 2.
    const ProgramResult twice = Run({"-", "-"}, exportPath());
    EXPECT_EQ(twice.exitCode, 2);
    EXPECT_NE(twice.err.find("standard input (-) can be read only once"), std::string::npos);
}

TEST_F(ArduneDecodeInputs, InputKindGivenOrRecognised)
{
    MakeSameFrames(3);
    // Told to read the export as KISS, the program finds no frame and writes only the CSV header,
    // one line.
    const ProgramResult header = Run({"--decimal-separator", ".", "--input", "kiss", exportPath()});
    EXPECT_EQ(header.exitCode, 0);
    const auto lines = [](const std::string& text) { return std::count(text.begin(), text.end(), '\n'); };
    EXPECT_EQ(lines(header.out), 1); // read as KISS, the export holds no frame
    // An export under a .kss name is still recognised, or read as told.
    std::filesystem::copy_file(exportPath(), dir.File("export.kss"));
    // Four lines: the header and the three records, found by the content and not by the .kss name.
    EXPECT_EQ(lines(Run({dir.File("export.kss")}).out), 4);
    EXPECT_EQ(lines(Run({"--input", "satnogs", dir.File("export.kss")}).out), 4);
    // A station frame file: by its name, or told.
    const auto ax25 = ardune::capture::Ax25Of(EncodeTelemetryFrame(Numbered(9)));
    ardune::capture::WriteFile(dir.File("data_3311_2023-05-03T07-38-56_2"), ax25);
    ardune::capture::WriteFile(dir.File("frame.bin"), ax25);
    // The name gives the reception time: the output has a timestamp frame and the telemetry frame,
    // both at offset 0.
    const ProgramResult frameFile = Run({"--frames", dir.File("data_3311_2023-05-03T07-38-56_2")});
    EXPECT_EQ(frameFile.out, dir.File("data_3311_2023-05-03T07-38-56_2") +
                                 "\t1\t0\t9\t20\ttimestamp\t\t2023-05-03 07:38:56\t\n" +
                                 dir.File("data_3311_2023-05-03T07-38-56_2") +
                                 "\t2\t0\t0\t263\ttelemetry\tARDUNE\t2023-05-03 07:38:56\t\n");
    EXPECT_EQ(lines(Run({"--input", "frame", dir.File("frame.bin")}).out), 2);
    // Without --input frame the file is read as KISS and gives only the header.
    EXPECT_EQ(lines(Run({dir.File("frame.bin")}).out), 1); // KISS without FEND: nothing
    // The kind is matched exactly: upper-case "KISS" is refused like an unknown kind.
    for (const char* bad : {"csv", "", "KISS"}) {
        const ProgramResult r = Run({"--input", bad, exportPath()});
        EXPECT_EQ(r.exitCode, 2) << bad;
        EXPECT_NE(r.err.find("--input needs kiss, satnogs, frame or auto"), std::string::npos);
    }
    EXPECT_EQ(Run({"--input"}).exitCode, 2);
}

TEST_F(ArduneDecodeInputs, BadLinesAreSkippedAndCounted)
{
    SatnogsWriter satnogs;
    satnogs.Telemetry("2017-04-01 04:17:58", Numbered(1))
        .Text("2017-04-01 04:17:59|82A0A")
        .Text("")
        .Text("no bar here")
        .Telemetry("2017-04-01 04:18:00", Numbered(2));
    satnogs.Save(dir.File("bad.csv"));
    const ProgramResult r = Run({"--frames", dir.File("bad.csv")});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.err, "ardune-decode: " + dir.File("bad.csv") +
                         ": 2 bad lines skipped, the first: line 2: odd number of hex digits\n");
    // Offsets are those of the lines.
    const std::size_t secondLine = 20 + 2 * 262 + 1;
    const std::size_t fifthLine = secondLine + 26 + 1 + 12;
    EXPECT_NE(r.out.find("\t3\t" + std::to_string(fifthLine) + "\t9\t20\ttimestamp"), std::string::npos) << r.out;
}

TEST_F(ArduneDecodeInputs, ObserversInFramesAndJsonLines)
{
    // Both frames of a line (its timestamp and its frame) name the line's
    // observer, escaped as the other text columns; a line without one names
    // none. JSON Lines lists the same receptions.
    SatnogsWriter satnogs;
    satnogs.LineEnd("\r\n");
    const auto ax25 = [](int n) { return ardune::capture::Ax25Of(EncodeTelemetryFrame(Numbered(n))); };
    // The lines are written latest first; the output below is in time order, so the observers
    // appear reversed.
    satnogs.Line(TimeText(2), ax25(2))
        .Line(TimeText(1), ax25(1), "Tab\there\\ G\xF6teborg \"x\"")
        .Line(TimeText(0), ax25(0), "SONIKS: Station_22-KO04hr");
    satnogs.Save(exportPath());
    const ProgramResult frames = Run({"--frames", exportPath()});
    EXPECT_EQ(frames.exitCode, 0) << frames.err;
    std::vector<std::string> observers;
    std::istringstream lines(frames.out);
    for (std::string line; std::getline(lines, line);) {
        // Nine columns on every line, since a tab inside an observer is escaped and never splits a
        // column.
        EXPECT_EQ(std::count(line.begin(), line.end(), '\t'), 8) << line;
        observers.push_back(line.substr(line.rfind('\t') + 1));
    }
    // The frames listing writes a tab, a backslash and byte 0xF6 as \x escapes of their codes,
    // keeping spaces and quotes.
    const std::string odd = R"(Tab\x09here\x5C G\xF6teborg "x")";
    EXPECT_EQ(observers,
              (std::vector<std::string>{"SONIKS: Station_22-KO04hr", "SONIKS: Station_22-KO04hr", odd, odd, "", ""}));

    const ProgramResult json = Run({"--format", "jsonl", exportPath()});
    EXPECT_EQ(json.exitCode, 0) << json.err;
    // A line without an observer is listed in JSON by its file's absolute, normalized path.
    const std::string path = std::filesystem::absolute(exportPath()).lexically_normal().string();
    for (
        const std::string& reception : std::vector<std::string>{
            R"("receptions":[{"station":"SONIKS: Station_22-KO04hr","time":"2023-05-03 07:38:56"}],"reception_count":1,)",
            "\"receptions\":[{\"station\":\"Tab\\there\\\\ G\xC3\xB6teborg \\\"x\\\"\",\"time\":\"2023-05-03 "
            "07:38:57\"}],\"reception_count\":1,",
            R"("receptions":[{"file":")" + path + R"(","time":"2023-05-03 07:38:58"}],"reception_count":1,)"})
        EXPECT_NE(json.out.find(reception), std::string::npos) << reception << "\n" << json.out.substr(0, 600);
}

TEST_F(ArduneDecodeInputs, HelpNamesTheInputs)
{
    const ProgramResult r = Run({"--help"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_NE(r.out.find("--input KIND"), std::string::npos);
    EXPECT_NE(r.out.find("FILE \"-\" is standard input"), std::string::npos);
}

} // namespace
