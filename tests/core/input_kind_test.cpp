// SPDX-License-Identifier: MIT
// Recognising what a file holds, and the frame files of SatNOGS stations.
#include "core/input_decoder.h"
#include "tests/support/capture_writer.h"
#include "tests/support/recording_hooks.h"
#include "tests/support/satnogs_writer.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <sys/stat.h>

namespace {

using ardune::DecoderState;
using ardune::InputKind;
using ardune::capture::Bytes;
using ardune::capture::CaptureWriter;
using ardune::capture::SatnogsWriter;
using ardune::testing::RecordingHooks;
using ardune::testing::TempDir;

// Telemetry AX.25 bytes with raw[54] set to n, which the decoded record shows back as Value[54]
// (42 and 6 below).
Bytes TelemetryAx25(int n)
{
    ardune::capture::TelemetryFields fields;
    fields.raw[54] = n;
    return ardune::capture::Ax25Of(EncodeTelemetryFrame(fields));
}

// A name qualifies as data_<digits>_<date>T<hh-mm-ss> with an optional _<digits> after it, and the
// time comes back as "YYYY-MM-DD hh:mm:ss". A day that does not exist, hour 24, an empty or
// non-digit suffix, an extension, a missing or non-digit id, a date without a time, or a capital D
// all give nullopt.
TEST(StationFrameTime, FromTheFileName)
{
    struct Case {
        const char* name;
        const char* time; // nullptr: not a station frame file
    };
    const Case cases[] = {
        {"data_1234567_2023-05-03T07-38-56", "2023-05-03 07:38:56"},
        {"data_8_2020-02-29T23-59-59_2", "2020-02-29 23:59:59"},
        {"data_8_2020-02-29T23-59-59_12", "2020-02-29 23:59:59"},
        {"data_8_2021-02-29T23-59-59", nullptr}, // no such day
        {"data_8_2023-05-03T24-00-00", nullptr},
        {"data_8_2023-05-03T07-38-56_", nullptr},
        {"data_8_2023-05-03T07-38-56_x", nullptr},
        {"data_8_2023-05-03T07-38-56.bin", nullptr},
        {"data_8_2023-05-03 07:38:56", nullptr},
        {"data__2023-05-03T07-38-56", nullptr},
        {"data_x1_2023-05-03T07-38-56", nullptr},
        {"data_8_2023-05-03", nullptr},
        {"Data_8_2023-05-03T07-38-56", nullptr},
        {"pass1.kss", nullptr},
        {"", nullptr},
    };
    for (const Case& c : cases) {
        const auto time = ardune::StationFrameTime(c.name);
        if (c.time)
            EXPECT_EQ(time, std::optional<std::string>(c.time)) << c.name;
        else
            EXPECT_FALSE(time.has_value()) << c.name;
    }
}

class InputFiles : public ::testing::Test {
protected:
    // Writes the bytes into the temp dir and returns the full path that Read and KindOfInputFile
    // take.
    std::string Save(const std::string& name, std::span<const std::uint8_t> bytes)
    {
        ardune::capture::WriteFile(dir.File(name), bytes);
        return dir.File(name);
    }
    // Reads the file as `kind` in chunks of `chunk` bytes; returns the kind read.
    InputKind Read(const std::string& path, InputKind kind = InputKind::Auto, std::size_t chunk = 0)
    {
        // The decoder gets only the file name, and a station frame file can be recognised from it.
        ardune::InputDecoder decoder(*state, hooks, kind, ardune::FileNameOf(path));
        ardune::ReadFileChunks(path, [&](std::span<const std::uint8_t> bytes) {
            // Chunk 0 feeds each block whole; otherwise the block is cut into chunk-byte pieces so
            // recognition is tested across boundaries, e.g. a 45-byte block with chunk 19 is fed
            // as 19, 19 and 7.
            const std::size_t step = chunk == 0 ? bytes.size() : chunk;
            for (std::size_t at = 0; at < bytes.size(); at += step)
                decoder.Feed(bytes.subspan(at, std::min(step, bytes.size() - at)));
        });
        // The input is ended before badLines and the kind are taken.
        decoder.Finish();
        badLines = decoder.badLines();
        return decoder.kind();
    }

    TempDir dir;
    std::unique_ptr<DecoderState> state = std::make_unique<DecoderState>();
    RecordingHooks hooks;
    std::int64_t badLines = 0; // of the last Read
};

// Each file's kind must be the same whether told in advance from its first bytes or found while
// reading in chunks of any size. Content outweighs the extension, and a station frame name wins
// only when the content is not an export.
TEST_F(InputFiles, KindIsRecognisedByContentThenName)
{
    CaptureWriter kiss;
    kiss.Timestamp("2026-03-01 14:05:09").Telemetry({});
    SatnogsWriter satnogs;
    satnogs.Line("2017-04-01 04:17:58", TelemetryAx25(3));
    const Bytes ax25 = TelemetryAx25(4);
    // Two bytes, too few to look like the start of a line.
    const Bytes tiny = {0x11, 0x22};
    SatnogsWriter bom;
    bom.Text("\xEF\xBB\xBF", false).Line("2017-04-01 04:17:58", TelemetryAx25(3));
    SatnogsWriter blankFirst;
    // Blank and whitespace-only lines before the first export line are passed over.
    blankFirst.LineEnd("\r\n").Text("").Text(" \t").Line("2017-04-01 04:17:58", TelemetryAx25(3), "A: B");
    SatnogsWriter crOnly;
    crOnly.LineEnd("\r").Line("2017-04-01 04:17:58", TelemetryAx25(3)).Line("2017-04-01 04:17:59", TelemetryAx25(3));
    SatnogsWriter indented;
    // Leading spaces on the first line stop it from being taken as an export, so the file falls
    // back to KISS.
    indented.Text("  ", false).Line("2017-04-01 04:17:58", TelemetryAx25(3));
    SatnogsWriter farDown; // the first line beyond what recognition looks at
    farDown.Text(std::string(4096, '\n'), false).Line("2017-04-01 04:17:58", TelemetryAx25(3));
    struct Case {
        std::string name;
        std::span<const std::uint8_t> bytes;
        InputKind kind;
    };
    // Anything not recognised reads as Kiss, including empty files, the two-byte file and a
    // data_77 name that has no time.
    const Case cases[] = {
        {"pass1.kss", kiss.bytes(), InputKind::Kiss},
        {"25544-user-20240101T000000Z-all.csv", satnogs.bytes(), InputKind::Satnogs},
        {"export.kss", satnogs.bytes(), InputKind::Satnogs}, // the content decides
        {"frames.csv", kiss.bytes(), InputKind::Kiss},
        {"data_77_2023-05-03T07-38-56", ax25, InputKind::StationFrame},
        {"data_77_2023-05-03T07-38-56_1", tiny, InputKind::StationFrame}, // shorter than a line start
        {"data_77_2023-05-03T07-38-56_2", satnogs.bytes(), InputKind::Satnogs},
        {"data_77", ax25, InputKind::Kiss},
        {"empty.kss", {}, InputKind::Kiss},
        {"tiny", tiny, InputKind::Kiss},
        {"byte-order mark.csv", bom.bytes(), InputKind::Satnogs},
        {"blank lines first.csv", blankFirst.bytes(), InputKind::Satnogs},
        {"CR line ends.csv", crOnly.bytes(), InputKind::Satnogs},
        {"indented.csv", indented.bytes(), InputKind::Kiss},
        {"far down.csv", farDown.bytes(), InputKind::Kiss},
    };
    for (const Case& c : cases) {
        const std::string path = Save(c.name, c.bytes);
        // Told before reading too, from the file's first bytes.
        EXPECT_EQ(ardune::KindOfInputFile(path, InputKind::Auto), c.kind) << c.name;
        // Each file is read whole, byte by byte and in 19-byte pieces.
        for (const std::size_t chunk : {std::size_t{0}, std::size_t{1}, std::size_t{19}}) {
            state->ClearRecords();
            EXPECT_EQ(Read(path, InputKind::Auto, chunk), c.kind) << c.name << " chunk " << chunk;
            if (c.kind == InputKind::Satnogs) { // read like any other export
                EXPECT_EQ(badLines, 0) << c.name << " chunk " << chunk;
                EXPECT_GE(state->Count(), 1) << c.name << " chunk " << chunk;
            }
        }
    }
}

TEST_F(InputFiles, StationFrameFileIsOneFrameAtTheTimeOfItsName)
{
    const std::string path = Save("data_1234567_2023-05-03T07-38-56_1", TelemetryAx25(42));
    state->ClearRecords();
    ardune::DecodeInputFile(*state, hooks, path);
    ASSERT_EQ(state->Count(), 1);
    EXPECT_EQ(state->Records[1].RxTime, "2023-05-03 07:38:56");
    EXPECT_EQ(state->Records[1].Value[54], 42);
    // FrameLen is the length of the AX.25 bytes that the whole file supplied.
    EXPECT_EQ(state->FrameLen, 263);
    // Decoding a whole file is bracketed by the busy on and busy off events.
    EXPECT_EQ(hooks.events.front(), "busy on");
    EXPECT_EQ(hooks.events.back(), "busy off");
}

TEST_F(InputFiles, StationFrameFilesOfOddSizes)
{
    // Empty: nothing. The longest frame: read. One byte more: a bad line.
    state->RxTime = "before";
    // Preset RxTime shows that an empty frame file sets no time and calls no hook.
    Read(Save("data_1_2023-05-03T07-38-56", {}));
    EXPECT_EQ(state->RxTime, "before");
    EXPECT_TRUE(hooks.calls.empty());

    // FrameLen comes out one more than the file's 32766 bytes and is still accepted, with no bad
    // line.
    Read(Save("data_2_2023-05-03T07-38-57", Bytes(32766, 0x84)));
    EXPECT_EQ(state->RxTime, "2023-05-03 07:38:57");
    EXPECT_EQ(state->FrameLen, 32767);
    EXPECT_EQ(badLines, 0);

    // 200000 bytes fed in 4096-byte chunks are refused as one bad line, and RxTime keeps the
    // previous file's time.
    Read(Save("data_3_2023-05-03T07-38-58", Bytes(200000, 0x84)), InputKind::Auto, 4096);
    EXPECT_EQ(state->RxTime, "2023-05-03 07:38:57");
    EXPECT_EQ(badLines, 1);
    EXPECT_EQ(hooks.debugLines.back(), "frame too long");
}

// What cannot be told before reading: standard input, a pipe (read once
// only), a file missing now.
TEST_F(InputFiles, KindNotToldInAdvance)
{
    // Standard input is named "-" and gives nullopt under Auto.
    EXPECT_EQ(ardune::KindOfInputFile("-", InputKind::Auto), std::nullopt);
    EXPECT_EQ(ardune::KindOfInputFile(dir.File("missing.kss"), InputKind::Auto), std::nullopt);
    // A kind that is given comes back unchanged even for a missing file; only Auto needs to look
    // at the file.
    EXPECT_EQ(ardune::KindOfInputFile(dir.File("missing.kss"), InputKind::Satnogs), InputKind::Satnogs);
    const std::string fifo = dir.File("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // A FIFO gives nullopt under Auto, the same as "-".
    EXPECT_EQ(ardune::KindOfInputFile(fifo, InputKind::Auto), std::nullopt);
}

// A given kind overrides recognition: the export read as KISS yields no record, and read as
// SatNOGS it yields one.
TEST_F(InputFiles, AKindGivenIsReadAsSuch)
{
    SatnogsWriter satnogs;
    satnogs.Line("2017-04-01 04:17:58", TelemetryAx25(5));
    const std::string path = Save("export.csv", satnogs.bytes());
    state->ClearRecords();
    EXPECT_EQ(Read(path, InputKind::Kiss), InputKind::Kiss);
    EXPECT_EQ(state->Count(), 0); // no FEND in it
    EXPECT_EQ(Read(path, InputKind::Satnogs), InputKind::Satnogs);
    EXPECT_EQ(state->Count(), 1);
    // A frame file under any name: the whole file is the frame, without a time.
    state->RxTime = "kept";
    EXPECT_EQ(Read(Save("frame.bin", TelemetryAx25(6)), InputKind::StationFrame), InputKind::StationFrame);
    ASSERT_EQ(state->Count(), 2);
    EXPECT_EQ(state->Records[2].RxTime, "kept");
    EXPECT_EQ(state->Records[2].Value[54], 6);
}

// Each reception records a kind, a source and a time: the full file path for KISS frames and for
// export lines without a station, the trimmed station name for lines that have one, and
// CurrentSource for a frame handled directly.
TEST_F(InputFiles, EachRecordKnowsWhereItWasReceived)
{
    CaptureWriter kiss;
    kiss.Timestamp("2026-03-01 14:05:09").Telemetry({});
    SatnogsWriter satnogs;
    satnogs.LineEnd("\r\n")
        .Line("2017-04-01 04:17:59", TelemetryAx25(2), " SONIKS: Station_22-KO04hr ")
        .Line("2017-04-01 04:17:58", TelemetryAx25(1));
    const std::string kissPath = Save("pass1.kss", kiss.bytes());
    const std::string exportPath = Save("export.csv", satnogs.bytes());
    state->ClearRecords();
    ardune::DecodeInputFile(*state, hooks, kissPath);
    ardune::DecodeInputFile(*state, hooks, exportPath);
    // HandleFrame is given no time; its record is expected at 04:17:59, the export's newest time.
    state->CurrentSource = {ardune::SourceKind::Server, "localhost:8100", {}};
    ardune::HandleFrame(*state, hooks, ardune::capture::EncodeTelemetryFrame({})); // as the live client does

    using ardune::Reception;
    using ardune::SourceKind;
    // Record 2 is the unnamed 04:17:58 line and record 3 the named 04:17:59 one, although the file
    // lists them newest first.
    const std::vector<std::vector<Reception>> expected = {
        {{SourceKind::File, kissPath, "2026-03-01 14:05:09"}},
        {{SourceKind::File, exportPath, "2017-04-01 04:17:58"}},
        {{SourceKind::Station, "SONIKS: Station_22-KO04hr", "2017-04-01 04:17:59"}},
        {{SourceKind::Server, "localhost:8100", "2017-04-01 04:17:59"}},
    };
    ASSERT_EQ(state->Count(), 4);
    for (int r = 1; r <= 4; ++r) {
        const auto& record = state->Records[static_cast<std::size_t>(r)];
        const auto& want = expected[static_cast<std::size_t>(r - 1)];
        ASSERT_EQ(record.Receptions.size(), want.size()) << r;
        EXPECT_EQ(record.Receptions[0].kind, want[0].kind) << r;
        EXPECT_EQ(record.Receptions[0].source, want[0].source) << r;
        EXPECT_EQ(record.Receptions[0].time, want[0].time) << r;
        EXPECT_EQ(record.ReceptionCount, 1) << r;
    }
}

// SetFileSource sets kind File and a normalised absolute path: "." and ".." are removed, a
// relative path is resolved against the working directory, and the empty path used for standard
// input stays empty.
TEST(FileSource, IsTheFullPath)
{
    const std::string cwd = std::filesystem::current_path().string();
    struct Case {
        std::string path;
        std::string source;
    };
    const Case cases[] = {
        {"/data/pass1.kss", "/data/pass1.kss"},
        {"/data/./old/../pass1.kss", "/data/pass1.kss"},
        {"pass1.kss", cwd + "/pass1.kss"},
        {"in/../pass1.kss", cwd + "/pass1.kss"},
        {"", ""}, // standard input
    };
    auto state = std::make_unique<DecoderState>();
    for (const Case& c : cases) {
        state->CurrentSource = {ardune::SourceKind::Station, "before", {}};
        ardune::SetFileSource(*state, c.path);
        EXPECT_EQ(state->CurrentSource.kind, ardune::SourceKind::File) << c.path;
        EXPECT_EQ(state->CurrentSource.source, c.source) << c.path;
    }
}

} // namespace
