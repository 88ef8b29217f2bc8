// SPDX-License-Identifier: MIT
// SatNOGS DB frame exports: one "YYYY-MM-DD HH:MM:SS|HEX" line per frame.
#include "core/kiss_reader.h"
#include "core/satnogs_export_decoder.h"
#include "tests/support/capture_writer.h"
#include "tests/support/recording_hooks.h"
#include "tests/support/satnogs_writer.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using ardune::DecoderState;
using ardune::capture::Bytes;
using ardune::capture::CaptureWriter;
using ardune::capture::SatnogsWriter;
using ardune::capture::TelemetryFields;
using ardune::testing::RecordingHooks;

struct Decoded {
    std::unique_ptr<DecoderState> state = std::make_unique<DecoderState>();
    RecordingHooks hooks;
    std::int64_t badLines = 0;
};

std::unique_ptr<Decoded> DecodeExport(std::span<const std::uint8_t> text, std::size_t chunk = 0)
{
    auto d = std::make_unique<Decoded>();
    d->state->ClearRecords();
    ardune::SatnogsExportDecoder decoder(*d->state, d->hooks);
    if (chunk == 0)
        chunk = text.size() + 1;
    for (std::size_t at = 0; at < text.size(); at += chunk)
        decoder.Feed(text.subspan(at, std::min(chunk, text.size() - at)));
    decoder.Finish();
    d->badLines = decoder.badLines();
    return d;
}

std::unique_ptr<Decoded> DecodeExport(const std::string& text, std::size_t chunk = 0)
{
    return DecodeExport(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), chunk);
}

std::unique_ptr<Decoded> DecodeKiss(const CaptureWriter& capture)
{
    auto d = std::make_unique<Decoded>();
    d->state->ClearRecords();
    ardune::KissStreamDecoder decoder(*d->state, d->hooks);
    decoder.Feed(capture.bytes());
    return d;
}

TelemetryFields Numbered(int n)
{
    TelemetryFields fields;
    fields.raw[54] = n;
    fields.raw[0] = n * 7 % 256;
    fields.raw[30] = -(n % 100);
    fields.heard[0] = {"DL0ABC", static_cast<std::uint8_t>(n)};
    return fields;
}

std::string TimeOf(int n)
{
    return "2017-04-01 04:17:" + std::string(n < 10 ? "0" : "") + std::to_string(n);
}

void ExpectSameRecords(const DecoderState& a, const DecoderState& b)
{
    ASSERT_EQ(a.RecordCount, b.RecordCount);
    for (int r = 1; r <= a.Count(); ++r) {
        const auto& x = a.Records[static_cast<std::size_t>(r)];
        const auto& y = b.Records[static_cast<std::size_t>(r)];
        EXPECT_EQ(x.RxTime, y.RxTime) << r;
        EXPECT_EQ(x.Header, y.Header) << r;
        EXPECT_EQ(x.Call0, y.Call0) << r;
        EXPECT_EQ(x.Value, y.Value) << r;
    }
}

TEST(SatnogsExport, LinesDecodeAsTheSameFramesInAKissCapture)
{
    CaptureWriter kiss;
    for (int n = 0; n < 6; ++n)
        kiss.Timestamp(TimeOf(n)).Frame(EncodeTelemetryFrame(Numbered(n)));
    const auto expected = DecodeKiss(kiss);
    ASSERT_EQ(expected->state->Count(), 6);

    struct Variant {
        const char* name;
        const char* lineEnd;
        SatnogsWriter::Case hexCase;
        bool lastLineEnded;
    };
    const Variant variants[] = {
        {"upper LF", "\n", SatnogsWriter::Case::Upper, true},
        {"lower CR LF", "\r\n", SatnogsWriter::Case::Lower, true},
        {"upper, last line unended", "\n", SatnogsWriter::Case::Upper, false},
        {"lower CR LF, last line unended", "\r\n", SatnogsWriter::Case::Lower, false},
    };
    for (const Variant& v : variants) {
        SatnogsWriter satnogs;
        satnogs.LineEnd(v.lineEnd).HexCase(v.hexCase);
        for (int n = 0; n < 5; ++n)
            satnogs.Telemetry(TimeOf(n), Numbered(n));
        satnogs.Text(
            TimeOf(5) + "|" +
                ardune::capture::HexText(ardune::capture::Ax25Of(EncodeTelemetryFrame(Numbered(5))), v.hexCase),
            v.lastLineEnded);
        for (const std::size_t chunk : {std::size_t{0}, std::size_t{1}, std::size_t{7}, std::size_t{526}}) {
            SCOPED_TRACE(std::string(v.name) + ", chunk " + std::to_string(chunk));
            const auto got = DecodeExport(satnogs.text(), chunk);
            ExpectSameRecords(*got->state, *expected->state);
            EXPECT_EQ(got->hooks.events, expected->hooks.events);
            EXPECT_EQ(got->hooks.debugLines, expected->hooks.debugLines);
            EXPECT_EQ(got->badLines, 0);
            EXPECT_EQ(got->state->FrameLen, 263);
        }
    }
}

TEST(SatnogsExport, EachLineIsATimestampThenADataFrame)
{
    const Bytes ax25 = {0x82, 0xA0, 0xA4, 0xA6, 0x9E, 0x9C, 0x60, 0xA0, 0xA6};
    SatnogsWriter satnogs;
    satnogs.Line("2017-04-01 04:17:58", ax25);
    std::vector<std::string> frames;
    auto state = std::make_unique<DecoderState>();
    RecordingHooks hooks;
    ardune::SatnogsExportDecoder decoder(*state, hooks, [&frames](std::uint64_t offset, const DecoderState& s) {
        frames.push_back(std::to_string(offset) + " " + s.FrameHex);
    });
    decoder.Feed(satnogs.bytes());
    decoder.Finish();
    const std::vector<std::string> expected = {
        "0 09 32 30 31 37 2D 30 34 2D 30 31 20 30 34 3A 31 37 3A 35 38 ",
        "0 00 82 A0 A4 A6 9E 9C 60 A0 A6 ",
    };
    EXPECT_EQ(frames, expected);
    EXPECT_EQ(state->RxTime, "2017-04-01 04:17:58");
    EXPECT_EQ(hooks.calls.size(), 1u); // the data frame's source call
}

TEST(SatnogsExport, BadLinesAreSkippedCountedAndNamed)
{
    const std::string good =
        TimeOf(1) + "|" + ardune::capture::HexText(ardune::capture::Ax25Of(EncodeTelemetryFrame(Numbered(1))));
    struct Case {
        std::string line;
        const char* debug; // nullptr: skipped without a word
    };
    const Case cases[] = {
        {"", nullptr},
        {"   \t", nullptr},
        {"\r", nullptr},
        {"2017-04-01 04:17:58 82A0A4", "no |"},
        {"82A0A4A69E9C", "no |"},
        {"2017-04-01 04:17:58|82A0A4A", "odd number of hex digits"},
        {"2017-04-01 04:17:58|82A0G4", "not hex"},
        {"2017-04-01 04:17:58|82 A0A4", "not hex"},
        {"2017-04-01 04:17:58|0x82A0", "not hex"},
        {"2017-04-01 04:17:58|", "no frame"},
        {"2017-02-30 04:17:58|82A0A4", "not a time"},
        {"2017-04-01T04:17:58|82A0A4", "not a time"},
        {"yesterday|82A0A4", "not a time"},
        {"|82A0A4", "not a time"},
        {"2017-04-01 04:17:58|" + std::string(2 * 32767, 'A'), "frame too long"},
        {"2017-04-01 04:17:58|" + std::string(2 * 40000, 'A'), "frame too long"},
        {std::string(200000, 'x'), "frame too long"},
    };
    SatnogsWriter satnogs;
    satnogs.LineEnd("\r\n").Text(good);
    std::vector<std::string> expectedDebug;
    int lineNumber = 1;
    std::int64_t bad = 0;
    for (const Case& c : cases) {
        satnogs.Text(c.line).Text(good);
        ++lineNumber;
        if (c.debug) {
            expectedDebug.push_back("line " + std::to_string(lineNumber) + ": " + c.debug);
            ++bad;
        }
        expectedDebug.push_back(std::string()); // the good line's telemetry
        ++lineNumber;
    }
    for (const std::size_t chunk : {std::size_t{0}, std::size_t{3}, std::size_t{4096}}) {
        SCOPED_TRACE("chunk " + std::to_string(chunk));
        const auto got = DecodeExport(satnogs.text(), chunk);
        EXPECT_EQ(got->state->Count(), 1 + static_cast<int>(std::size(cases)));
        EXPECT_EQ(got->badLines, bad);
        // Telemetry debug lines are hex dumps; compare the bad-line ones.
        std::vector<std::string> debug;
        for (std::size_t i = 1; i < got->hooks.debugLines.size(); ++i) {
            const std::string& line = got->hooks.debugLines[i];
            debug.push_back(line.rfind("line ", 0) == 0 ? line : std::string());
        }
        EXPECT_EQ(debug, expectedDebug);
    }
}

TEST(SatnogsExport, LongestFrameFitsTheFrameLength)
{
    Bytes longest(32766, 0x84);
    SatnogsWriter satnogs;
    satnogs.Line("2017-04-01 04:17:58", longest);
    const auto got = DecodeExport(satnogs.text());
    EXPECT_EQ(got->badLines, 0);
    EXPECT_EQ(got->state->FrameLen, 32767);
    EXPECT_EQ(got->hooks.calls.size(), 1u);
}

TEST(SatnogsExport, AnExportOfMoreThanAThousandFramesKeepsTheFirstThousand)
{
    SatnogsWriter satnogs;
    for (int n = 0; n < 1005; ++n)
        satnogs.Telemetry(TimeOf(n % 60), Numbered(n));
    const auto got = DecodeExport(satnogs.text());
    EXPECT_EQ(got->state->Count(), 1000);
    EXPECT_EQ(got->state->Records[1000].Value[54], 999);
    EXPECT_EQ(got->hooks.calls.size(), 1005u);
}

TEST(SatnogsExport, RecognisedByItsFirstLine)
{
    struct Case {
        std::string start;
        bool satnogs;
    };
    const Case cases[] = {
        {"2017-04-01 04:17:58|82A0", true},
        {"2017-04-01 04:17:58|", true},
        {"2017-04-01 04:17:58", false}, // too short to tell
        {"2017-04-01 04:17:58 82A0", false},
        {"\xC0\x09"
         "2017-04-01 04:17:58|",
         false},
        {"2017-04-01T04:17:58|82A0", false},
        {"timestamp|frame", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ardune::LooksLikeSatnogsExport(
                      std::span(reinterpret_cast<const std::uint8_t*>(c.start.data()), c.start.size())),
                  c.satnogs)
            << c.start;
}

} // namespace
