// SPDX-License-Identifier: MIT
// Timestamp frames of 9 bytes that hold milliseconds since 1970 as a binary
// number, beside the text timestamps of the same captures.
#include "core/kiss_reader.h"
#include "core/utc_time.h"
#include "tests/support/capture_writer.h"
#include "tests/support/recording_hooks.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using ardune::DecoderState;
using ardune::capture::Bytes;
using ardune::capture::CaptureWriter;

// Feeds a capture in chunks of `chunk` bytes and returns the state after it.
std::unique_ptr<DecoderState> FeedInChunks(const Bytes& capture, std::size_t chunk)
{
    auto state = std::make_unique<DecoderState>();
    state->ClearRecords();
    ardune::testing::RecordingHooks hooks;
    ardune::KissStreamDecoder decoder(*state, hooks);
    for (std::size_t at = 0; at < capture.size(); at += chunk)
        decoder.Feed(std::span(capture).subspan(at, std::min(chunk, capture.size() - at)));
    return state;
}

std::string RxTimeAfter(const Bytes& frame)
{
    CaptureWriter capture;
    capture.Frame(frame);
    auto state = FeedInChunks(capture.bytes(), capture.bytes().size());
    return state->RxTime;
}

TEST(UtcText, KnownInstants)
{
    // Values from `date -u -d @SECONDS`.
    struct Case {
        std::int64_t seconds;
        const char* text;
    };
    const Case cases[] = {
        {0, "1970-01-01 00:00:00"},          {-1, "1969-12-31 23:59:59"},         {946684800, "2000-01-01 00:00:00"},
        {951782400, "2000-02-29 00:00:00"},  {1683099536, "2023-05-03 07:38:56"}, {1709164800, "2024-02-29 00:00:00"},
        {4102444799, "2099-12-31 23:59:59"}, {4107542400, "2100-03-01 00:00:00"}, {253402300799, "9999-12-31 23:59:59"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ardune::UtcText(c.seconds), c.text) << c.seconds;
}

TEST(UtcText, RecognisesOnlyRealInstants)
{
    const char* good[] = {"2017-04-01 04:17:58", "2000-02-29 23:59:59", "2024-12-31 00:00:00"};
    const char* bad[] = {"2017-04-01 04:17",     "2017-04-01T04:17:58",
                         "2017-04-01 04:17:58 ", "2017-13-01 00:00:00",
                         "2017-00-10 00:00:00",  "2017-04-31 00:00:00",
                         "2100-02-29 00:00:00",  "2017-04-01 24:00:00",
                         "2017-04-01 23:60:00",  "2017-04-01 23:59:60",
                         "2017-04-0a 00:00:00",  "+017-04-01 00:00:00",
                         "2017/04/01 04:17:58",  ""};
    for (const char* text : good)
        EXPECT_TRUE(ardune::IsUtcText(text)) << text;
    for (const char* text : bad)
        EXPECT_FALSE(ardune::IsUtcText(text)) << text;
}

TEST(UtcText, SecondsAtTheEndsOfTheRules)
{
    // Values from `date -u -d TEXT +%s`; year 0000 from the 400-year cycle.
    using ardune::LeapSecond;
    struct Case {
        const char* text;
        LeapSecond leapSecond;
        std::optional<std::int64_t> seconds;
    };
    const Case cases[] = {
        {"0000-01-01 00:00:00", LeapSecond::Reject, -62167219200},
        {"9999-12-31T23:59:59", LeapSecond::Reject, 253402300799},
        {"2016-12-31 23:59:60", LeapSecond::Reject, std::nullopt},
        {"2016-12-31 23:59:60", LeapSecond::NextMinute, 1483228800},
        {"2016-12-31 23:59:61", LeapSecond::NextMinute, std::nullopt},
        {"2016-12-31 23:60:00", LeapSecond::NextMinute, std::nullopt},
        {"2016-12-31t23:59:59", LeapSecond::Reject, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ardune::UtcSeconds(c.text, c.leapSecond), c.seconds) << c.text;
}

TEST(BinaryTimestamp, RealBytesGiveTheirUtcTime)
{
    // From a capture: c0 09 00 00 01 87 e0 8c ca cd c0 c0 00 01 21 ...
    const Bytes capture = {0xC0, 0x09, 0x00, 0x00, 0x01, 0x87, 0xE0, 0x8C, 0xCA, 0xCD, 0xC0};
    auto state = FeedInChunks(capture, capture.size());
    EXPECT_EQ(state->RxTime, "2023-05-03 07:38:56");
    EXPECT_EQ(state->FrameLen, 9);
    EXPECT_EQ(state->FrameHex, "09 00 00 01 87 E0 8C CA CD ");
}

TEST(BinaryTimestamp, YearLimits)
{
    using ardune::capture::BinaryTimestampFrame;
    struct Case {
        std::uint64_t ms;
        bool binary;
        const char* rxTime; // when binary
    };
    const Case cases[] = {
        {946684799999, false, ""},                   // the last millisecond of 1999
        {946684800000, true, "2000-01-01 00:00:00"}, // the first of 2000
        {946684800999, true, "2000-01-01 00:00:00"}, // milliseconds dropped, not rounded
        {1683099536077, true, "2023-05-03 07:38:56"},
        {4102444799999, true, "2099-12-31 23:59:59"}, // the last millisecond before 2100
        {4102444800000, false, ""},                   // 2100-01-01 itself
        {0, false, ""},
        {~0ULL, false, ""},
    };
    for (const Case& c : cases) {
        const Bytes frame = BinaryTimestampFrame(c.ms);
        // Outside the limits the frame is text: its 8 bytes after the command byte.
        const std::string text(frame.begin() + 1, frame.end());
        EXPECT_EQ(RxTimeAfter(frame), c.binary ? std::string(c.rxTime) : text) << c.ms;
    }
}

TEST(BinaryTimestamp, OnlyNineByteFramesAreBinary)
{
    Bytes longer = ardune::capture::BinaryTimestampFrame(1683099536077);
    longer.push_back(0);
    EXPECT_EQ(RxTimeAfter(longer), std::string(longer.begin() + 1, longer.end()));
    Bytes shorter = ardune::capture::BinaryTimestampFrame(1683099536077);
    shorter.pop_back();
    EXPECT_EQ(RxTimeAfter(shorter), std::string(shorter.begin() + 1, shorter.end()));
    Bytes data = ardune::capture::BinaryTimestampFrame(1683099536077);
    data[0] = 0; // a data frame, whatever it holds
    EXPECT_EQ(RxTimeAfter(data), "");
}

TEST(BinaryTimestamp, NoTextTimestampIsTakenForOne)
{
    // Eight printable characters are at least 0x2020202020202020 as a
    // number: eight blanks, the smallest, lie some 73 million years after
    // 1970, far beyond the limit of 2100 (a number below it needs a zero
    // in its first two bytes).
    static_assert(0x2020202020202020ULL > ardune::kBinaryTimeEndMs);
    static_assert(ardune::kBinaryTimeEndMs < (1ULL << 48));
    for (const char* text : {"        ", "20230503", "07:38:56", "~~~~~~~~"}) {
        const Bytes frame = ardune::capture::TimestampFrame(text);
        ASSERT_EQ(frame.size(), 9u);
        EXPECT_EQ(RxTimeAfter(frame), text);
    }
}

TEST(BinaryTimestamp, MixedFileAtEveryChunkSize)
{
    // Text and binary timestamps alternate; one binary value holds FEND and
    // FESC bytes, so its frame is escaped and cut across chunks.
    const std::uint64_t escaped = 0x0000018000C0DBDCULL; // in 2022, with C0 and DB inside
    ASSERT_GE(escaped, ardune::kBinaryTimeFirstMs);
    CaptureWriter capture;
    ardune::capture::TelemetryFields fields;
    capture.Timestamp("2026-03-01 14:05:09").Telemetry(fields);
    capture.BinaryTimestamp(1683099536077).Telemetry(fields);
    capture.BinaryTimestamp(escaped).Telemetry(fields);
    capture.Timestamp("2026-03-01 14:05:10 UTC").Telemetry(fields).Telemetry(fields);
    const std::string escapedText = ardune::UtcText(static_cast<std::int64_t>(escaped / 1000));
    const std::vector<std::string> expected = {"2026-03-01 14:05:09", "2023-05-03 07:38:56", escapedText,
                                               "2026-03-01 14:05:10", "2026-03-01 14:05:10"};
    for (std::size_t chunk = 1; chunk <= 40; ++chunk) {
        auto state = FeedInChunks(capture.bytes(), chunk);
        ASSERT_EQ(state->Count(), 5) << chunk;
        for (int r = 1; r <= 5; ++r)
            EXPECT_EQ(state->Records[static_cast<std::size_t>(r)].RxTime, expected[static_cast<std::size_t>(r - 1)])
                << "chunk " << chunk << " record " << r;
    }
}

TEST(BinaryTimestamp, FromAFileAtTheReadersChunkBoundary)
{
    // The reader reads 64 KiB at a time: put a binary timestamp across it.
    constexpr std::size_t kReadChunk = 64 * 1024;
    CaptureWriter capture;
    Bytes filler(100, 0x11);
    filler[0] = 0;
    while (capture.bytes().size() + filler.size() + 2 < kReadChunk - 4)
        capture.Frame(filler);
    capture.Raw(Bytes(kReadChunk - 4 - capture.bytes().size(), 0x11)); // a piece ending at the next FEND
    capture.BinaryTimestamp(1683099536077).Telemetry({});
    ASSERT_GT(capture.bytes().size(), kReadChunk);
    const std::string path = ::testing::TempDir() + "binary-boundary.kss";
    capture.Save(path);
    auto state = std::make_unique<DecoderState>();
    state->ClearRecords();
    ardune::NullWindowHooks hooks;
    ardune::DecodeKissFile(*state, hooks, path);
    std::remove(path.c_str());
    ASSERT_EQ(state->Count(), 1);
    EXPECT_EQ(state->Records[1].RxTime, "2023-05-03 07:38:56");
}

} // namespace
