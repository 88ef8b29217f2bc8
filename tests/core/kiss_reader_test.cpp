// SPDX-License-Identifier: MIT
#include "core/kiss_reader.h"
#include "core/telemetry_decoder.h"
#include "tests/support/capture_writer.h"
#include "tests/support/recording_hooks.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <memory>
#include <sys/stat.h>

namespace {

using ardune::DecoderState;
using ardune::capture::Bytes;
using ardune::capture::CaptureWriter;
using ardune::testing::RecordingHooks;
using ardune::testing::TempDir;

// Each test gets a fresh temp folder, decoder state and hook recorder. The state keeps FrameBuf,
// RxTime and the records across Decode calls within one test, and several tests rely on that.
class KissReader : public ::testing::Test {
protected:
    // Writes the capture to a file of the temp folder and reads it.
    void Decode(const CaptureWriter& capture, const std::string& name = "capture.kss")
    {
        // Saving again under the same name overwrites the earlier capture, so each Decode with the
        // default name reads only its own frames.
        capture.Save(dir.File(name));
        ardune::DecodeKissFile(*state, hooks, dir.File(name));
    }
    void DecodeFrames(std::initializer_list<Bytes> frames)
    {
        CaptureWriter capture;
        for (const Bytes& f : frames)
            capture.Frame(f);
        Decode(capture);
    }

    TempDir dir;
    std::unique_ptr<DecoderState> state = std::make_unique<DecoderState>();
    RecordingHooks hooks;
};

// The first byte is the command byte, and 0 makes it a data frame. Data frames fire a call hook,
// and at exactly 263 bytes they also become telemetry.
Bytes DataFrame(std::size_t length, std::uint8_t fill = 0x55)
{
    Bytes frame(length, fill);
    frame[0] = 0;
    return frame;
}

TEST(HexByte, TwoUpperCaseDigits)
{
    EXPECT_EQ(ardune::HexByte(0), "00");
    EXPECT_EQ(ardune::HexByte(10), "0A");
    EXPECT_EQ(ardune::HexByte(192), "C0");
    EXPECT_EQ(ardune::HexByte(255), "FF");
}

TEST(SourceCallText, HalvesWithTiesToEven)
{
    auto state = std::make_unique<DecoderState>();
    // Positions 8 to 13 of FrameBuf hold the source call, and each byte is halved with ties to
    // even: 0x82 gives 0x41, 0x41 (65) gives 32 (0x20), 0x43 (67) gives 34 (0x22), 0xFF (255)
    // gives 128 (0x80), and 0x01 gives 0.
    const std::uint8_t bytes[6] = {0x82, 0x41, 0x43, 0xFF, 0x01, 0x00};
    std::copy(std::begin(bytes), std::end(bytes), state->FrameBuf.begin() + 8);
    const std::string call = ardune::SourceCallText(*state);
    const std::string expected = {'\x41', '\x20', '\x22', '\x80', '\x00', '\x00'};
    EXPECT_EQ(call, expected);
}

TEST_F(KissReader, FrameHexHasThreeCharactersPerByte)
{
    // Each byte becomes two hex digits and a space, so 3 bytes give 9 characters, including the
    // trailing space.
    DecodeFrames({{0x00, 0x9A, 0x0F}});
    EXPECT_EQ(state->FrameHex, "00 9A 0F ");
    EXPECT_EQ(state->FrameLen, 3);
}

TEST_F(KissReader, TimestampKeepsAtMostNineteenCharacters)
{
    struct Case {
        std::string text;
        std::string rxTime;
    };
    const Case cases[] = {
        {"2026-03-01 14:05:09.123 UTC plus", "2026-03-01 14:05:09"}, // 30-byte frame and longer
        {"123456789", "123456789"},                                  // 10-byte frame
        {"", ""},                                                    // command byte alone
    };
    for (const Case& c : cases) {
        // A marker is set before each frame, so the empty-text case shows that a bare timestamp
        // frame clears RxTime rather than leaving it.
        state->RxTime = "stale";
        DecodeFrames({ardune::capture::TimestampFrame(c.text)});
        EXPECT_EQ(state->RxTime, c.rxTime) << c.text;
    }
    // Timestamp frames never fire the call hook.
    EXPECT_TRUE(hooks.calls.empty());
}

TEST_F(KissReader, OnlyDataFramesOfExactly263BytesAreTelemetry)
{
    // Command byte 9 makes this a timestamp frame. At 263 bytes it still must not count as
    // telemetry, and its 262 text bytes, cut to 19, become RxTime.
    Bytes stamp263 = DataFrame(263, '7');
    stamp263[0] = 9;
    DecodeFrames({DataFrame(262), DataFrame(264), stamp263, DataFrame(263)});
    // All three data frames fire a call hook whatever their length, but only the 263-byte one
    // becomes a record with a debug line.
    EXPECT_EQ(hooks.calls.size(), 3u);
    EXPECT_EQ(state->RecordCount, 1);
    EXPECT_EQ(hooks.debugLines.size(), 1u);
    EXPECT_EQ(state->RxTime, std::string(19, '7'));
}

TEST_F(KissReader, LongFrameFillsOnly513BufferBytes)
{
    Bytes longFrame(600);
    for (std::size_t i = 0; i < longFrame.size(); ++i)
        longFrame[i] = static_cast<std::uint8_t>(i % 251 + 1);
    longFrame[0] = 0;
    DecodeFrames({longFrame});
    // FrameLen and FrameHex cover all 600 bytes, while FrameBuf keeps only indices 0 to 512.
    EXPECT_EQ(state->FrameLen, 600);
    EXPECT_EQ(state->FrameHex.size(), 1800u);
    EXPECT_EQ(state->FrameBuf[512], longFrame[512]);
    EXPECT_EQ(state->FrameHex.substr(3 * 599), ardune::HexByte(longFrame[599]) + " ");
}

TEST_F(KissReader, ShortFrameLeavesBytesOfEarlierFrames)
{
    Bytes first = DataFrame(300, 0xAA);
    first[8] = 0x82; // source call "A" followed by five 0x55 halves
    DecodeFrames({first, DataFrame(20, 0x11), DataFrame(5, 0x22)});
    // A frame overwrites only its own length of FrameBuf. Bytes 0 to 4 come from the 5-byte frame,
    // 5 to 19 from the 20-byte one, and 20 to 299 from the first, while index 300 was never
    // written. The call byte 0x11 (17) halves to 8.5, which rounds to the even 8.
    EXPECT_EQ(state->FrameBuf[4], 0x22);
    EXPECT_EQ(state->FrameBuf[19], 0x11);
    EXPECT_EQ(state->FrameBuf[20], 0xAA);
    EXPECT_EQ(state->FrameBuf[299], 0xAA);
    EXPECT_EQ(state->FrameBuf[300], 0);
    // The 5-byte frame's call comes from positions 8 to 13 of the 20-byte one.
    EXPECT_EQ(hooks.calls.back(), std::string(6, '\x08'));
}

TEST_F(KissReader, ShortFrameBeforeAnyOtherShowsZeroCall)
{
    // A fresh state's buffer is all zeros, so a 2-byte frame reads its call from untouched zero
    // bytes.
    DecodeFrames({{0x00, 0x01}});
    ASSERT_EQ(hooks.calls.size(), 1u);
    EXPECT_EQ(hooks.calls[0], std::string(6, '\0'));
}

TEST_F(KissReader, HooksComeInFileOrderInsideBusyState)
{
    CaptureWriter capture;
    ardune::capture::TelemetryFields fields;
    fields.sourceCall = "ARD001";
    // The timestamp fires no hook, the telemetry frame gives a call and then a debug line, and the
    // 30-byte 0x84 frame gives only a call, with each byte halved to 0x42 ('B').
    capture.Timestamp("2026-03-01 14:05:09").Telemetry(fields).Frame(DataFrame(30, 0x84));
    Decode(capture);
    const std::vector<std::string> expected = {"busy on", "call ARD001", "debug", "call BBBBBB", "busy off"};
    EXPECT_EQ(hooks.events, expected);
}

TEST_F(KissReader, RxTimeCarriesAcrossFiles)
{
    CaptureWriter first;
    first.Telemetry({}).Timestamp("2026-03-01 14:05:09").Telemetry({});
    CaptureWriter second;
    second.Telemetry({}).Timestamp("2026-03-01 14:15:00").Telemetry({});
    // Records are numbered from 1, so the four telemetry frames fill Records[1] to Records[4].
    state->ClearRecords();
    Decode(first, "a.kss");
    Decode(second, "b.kss");
    ASSERT_EQ(state->RecordCount, 4);
    // No timestamp precedes the first record, so its RxTime is empty. The second file's first
    // record still carries the first file's time because the state outlives each file.
    EXPECT_EQ(state->Records[1].RxTime, "");
    EXPECT_EQ(state->Records[2].RxTime, "2026-03-01 14:05:09");
    EXPECT_EQ(state->Records[3].RxTime, "2026-03-01 14:05:09");
    EXPECT_EQ(state->Records[4].RxTime, "2026-03-01 14:15:00");
}

TEST_F(KissReader, DropsTelemetryPastThousandRecords)
{
    CaptureWriter capture;
    ardune::capture::TelemetryFields fields;
    for (int i = 0; i < 1001; ++i) {
        fields.raw[54] = i; // long duration counter numbers the frames
        capture.Telemetry(fields);
    }
    state->ClearRecords();
    Decode(capture);
    // The 1001st telemetry frame is dropped: record 1000 holds counter 999 and debug lines stop at
    // 1000, yet every frame still fires its call hook.
    EXPECT_EQ(state->RecordCount, 1000);
    EXPECT_EQ(state->Records[1000].Value[54], 999);
    EXPECT_EQ(hooks.debugLines.size(), 1000u);
    EXPECT_EQ(hooks.calls.size(), 1001u);
}

TEST_F(KissReader, UnreadablePathsYieldNoFrameButEndBusy)
{
    ::mkfifo(dir.File("fifo").c_str(), 0600);
    ardune::capture::WriteFile(dir.File("file.kss"), {});
    const struct {
        std::string path;
        const char* reason; // the system's, for the user
    } cases[] = {
        {dir.File("missing.kss"), "No such file or directory"},
        {dir.path().string(), "Is a directory"},
        {dir.File("file.kss/under.kss"), "Not a directory"},
        {dir.File("fifo"), "not a regular file"},
        {"/dev/zero", "not a regular file"},
        {"", "No such file or directory"},
    };
    for (const auto& [path, reason] : cases) {
        // The hooks are reset for each path so that every case shows only its own busy on and busy
        // off.
        hooks = RecordingHooks();
        const ardune::FileCounts counts = ardune::DecodeKissFile(*state, hooks, path);
        EXPECT_EQ(hooks.events, (std::vector<std::string>{"busy on", "busy off"})) << path;
        EXPECT_FALSE(counts.read) << path;
        // Missing files, directories and not-a-directory paths report the system's error text,
        // while the FIFO and /dev/zero get the reader's own "not a regular file".
        EXPECT_EQ(counts.readError, reason) << path;
        EXPECT_EQ(counts.frames, 0u) << path;
    }
    // No frame from these paths reached the state, so FrameLen keeps its starting 0.
    EXPECT_EQ(state->FrameLen, 0);
}

// What a file gave, for the load summary: every frame, and the data frames
// of exactly 263 bytes (a timestamp frame of that length is no telemetry).
TEST_F(KissReader, CountsFramesAndTelemetryFrames)
{
    ardune::capture::TelemetryFields fields;
    Bytes longTimestamp(263, '1');
    longTimestamp[0] = 9;
    CaptureWriter capture;
    capture.Timestamp("2026-03-01 14:05:09").Telemetry(fields).Frame(Bytes{0x00, 0x01}).Frame(longTimestamp);
    capture.Telemetry(fields).Frame(Bytes(264, 0x40));
    capture.Save(dir.File("mixed.kss"));
    const ardune::FileCounts counts = ardune::DecodeKissFile(*state, hooks, dir.File("mixed.kss"));
    EXPECT_TRUE(counts.read);
    // The six frames are a timestamp, telemetry, a 2-byte data frame, a 263-byte timestamp,
    // telemetry and a 264-byte data frame. Only the two telemetry frames count as telemetry.
    EXPECT_EQ(counts.frames, 6u);
    EXPECT_EQ(counts.telemetryFrames, 2u);

    ardune::capture::WriteFile(dir.File("empty.kss"), {});
    const ardune::FileCounts empty = ardune::DecodeKissFile(*state, hooks, dir.File("empty.kss"));
    // An empty file is a successful read with zero frames, unlike the unreadable paths.
    EXPECT_TRUE(empty.read);
    EXPECT_EQ(empty.frames, 0u);
}

} // namespace
