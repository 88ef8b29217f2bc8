// SPDX-License-Identifier: MIT
// SatNOGS DB frame exports: one "YYYY-MM-DD HH:MM:SS|HEX[|...|OBSERVER]" line
// per frame, read back in time order.
#include "core/kiss_reader.h"
#include "core/satnogs_export_decoder.h"
#include "core/utc_time.h"
#include "tests/support/capture_writer.h"
#include "tests/support/record_values.h"
#include "tests/support/recording_hooks.h"
#include "tests/support/satnogs_writer.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <memory>
#include <random>
#include <sys/resource.h>

namespace {

using ardune::DecoderState;
using ardune::Reception;
using ardune::SourceKind;
using ardune::capture::Bytes;
using ardune::capture::CaptureWriter;
using ardune::capture::SatnogsWriter;
using ardune::capture::TelemetryFields;
using ardune::testing::RecordingHooks;

// 2026-03-01 00:00:00 UTC.
constexpr std::int64_t kBaseTime = 1772323200;
// Set as CurrentSource before each decode. A record whose line has no observer reports this file
// as its source.
const char* const kExportPath = "/data/43880-all.csv";

// Everything one decode leaves behind: the state on the heap, the hooks' calls, events and debug
// lines, the decoder's bad-line count and first bad line, and the observer's frame lines.
struct Decoded {
    std::unique_ptr<DecoderState> state = std::make_unique<DecoderState>();
    RecordingHooks hooks;
    std::int64_t badLines = 0;
    std::string firstBadLine;
    // Each data frame handed on: "offset length kind source".
    std::vector<std::string> frames;
};

// Indexes the words by the kind's integer value, which relies on the kinds being numbered 0, 1 and
// 2 in this order. The result looks like "station Ground Station 7: JN58td".
std::string SourceText(const Reception& r)
{
    static const char* const kinds[] = {"file", "station", "server"};
    return std::string(kinds[static_cast<int>(r.kind)]) + " " + r.source;
}

// Decodes in chunks of `chunk` bytes (0: all at once), the export being the
// file kExportPath; spools to `spoolFd` when it is not -1.
std::unique_ptr<Decoded> DecodeExport(std::span<const std::uint8_t> text, std::size_t chunk = 0, int spoolFd = -1)
{
    auto d = std::make_unique<Decoded>();
    // ClearRecords makes the count 0 rather than unset, so a decode that adds nothing still
    // compares as 0.
    d->state->ClearRecords();
    d->state->CurrentSource = {SourceKind::File, kExportPath, {}};
    // Keeps only frames whose first byte is 0, which are the data frames in these tests. Each
    // entry holds the offset the decoder gives, the frame length, and the state's source while
    // that frame is handed on.
    auto observer = [&frames = d->frames](std::uint64_t offset, const DecoderState& s) {
        if (s.FrameBuf[0] == 0)
            frames.push_back(std::to_string(offset) + " " + std::to_string(s.FrameLen) + " " +
                             SourceText(s.CurrentSource));
    };
    // With spoolFd at -1 the constructor without a spool is chosen. Otherwise the decoder is given
    // the descriptor.
    auto decoder = spoolFd == -1
                       ? std::make_unique<ardune::SatnogsExportDecoder>(*d->state, d->hooks, observer)
                       : std::make_unique<ardune::SatnogsExportDecoder>(*d->state, d->hooks, spoolFd, observer);
    // A chunk of 0 becomes one piece longer than the text, so the loop below runs once. Empty text
    // runs it zero times, but Finish is still called.
    if (chunk == 0)
        chunk = text.size() + 1;
    // The last piece may be shorter: 10 bytes in chunks of 3 are fed as 3, 3, 3 and 1.
    for (std::size_t at = 0; at < text.size(); at += chunk)
        decoder->Feed(text.subspan(at, std::min(chunk, text.size() - at)));
    // Finish ends the input. The tests here rely on it to read an unended last line and to put out
    // the records in time order.
    decoder->Finish();
    d->badLines = decoder->badLines();
    d->firstBadLine = decoder->firstBadLine();
    return d;
}

std::unique_ptr<Decoded> DecodeExport(const std::string& text, std::size_t chunk = 0, int spoolFd = -1)
{
    // Reinterprets the string's bytes as unsigned bytes without copying them.
    return DecodeExport(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), chunk, spoolFd);
}

// Reference decode: the same frames as a KISS capture, fed in one call, with no CurrentSource set.
std::unique_ptr<Decoded> DecodeKiss(const CaptureWriter& capture)
{
    auto d = std::make_unique<Decoded>();
    d->state->ClearRecords();
    ardune::KissStreamDecoder decoder(*d->state, d->hooks);
    decoder.Feed(capture.bytes());
    return d;
}

// Frame n is told apart by channel 54 = n, by a varying channel 0 and a negative channel 30, and
// by heard station number n, which wraps past 255.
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
    // The seconds are zero-padded, so n = 5 gives "...:05". This is only valid for n from 0 to 59.
    return "2017-04-01 04:17:" + std::string(n < 10 ? "0" : "") + std::to_string(n);
}

// Counts must match first. Then each slot's time, header, first heard call and comparable values
// must match.
void ExpectSameRecords(const DecoderState& a, const DecoderState& b)
{
    ASSERT_EQ(a.RecordCount, b.RecordCount);
    for (int r = 1; r <= a.Count(); ++r) {
        const auto& x = a.Records[static_cast<std::size_t>(r)];
        const auto& y = b.Records[static_cast<std::size_t>(r)];
        EXPECT_EQ(x.RxTime, y.RxTime) << r;
        EXPECT_EQ(x.Header, y.Header) << r;
        EXPECT_EQ(x.Call0, y.Call0) << r;
        EXPECT_EQ(ardune::testing::ComparableValues(x), ardune::testing::ComparableValues(y)) << r;
    }
}

// Six frames written as export lines must give the same records, events and debug lines as the
// same frames written as a KISS capture. This holds for either line end, either hex case, with or
// without an end on the last line, and for any chunk size.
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
        // The sixth line is written as raw text so that it can be left without a line end.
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
            // FrameLen is the last data frame's length: the leading 0 byte plus the frame bytes
            // from the line.
            EXPECT_EQ(got->state->FrameLen, 263);
        }
    }
}

// The line is handed on as two frames at the same offset: first a timestamp frame holding the
// line's time, then a data frame made of a 0 byte followed by the line's bytes.
TEST(SatnogsExport, EachLineIsATimestampThenADataFrame)
{
    const Bytes ax25 = {0x82, 0xA0, 0xA4, 0xA6, 0x9E, 0x9C, 0x60, 0xA0, 0xA6};
    SatnogsWriter satnogs;
    satnogs.Line("2017-04-01 04:17:58", ax25);
    std::vector<std::string> frames;
    auto state = std::make_unique<DecoderState>();
    RecordingHooks hooks;
    ardune::SatnogsExportDecoder decoder(*state, hooks, [&frames](std::uint64_t offset, const DecoderState& s) {
        // FrameHex writes each byte as two upper-case hex digits followed by a space.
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
    // Only the data frame reaches the calls hook; the timestamp frame does not.
    EXPECT_EQ(hooks.calls.size(), 1u); // the data frame's source call
}

// Each case sits between two good lines, so every good line still gives a record and line numbers
// count every line.
TEST(SatnogsExport, BadLinesAreSkippedCountedAndNamed)
{
    const std::string good =
        TimeOf(1) + "|" + ardune::capture::HexText(ardune::capture::Ax25Of(EncodeTelemetryFrame(Numbered(1))));
    struct Case {
        std::string line;
        const char* debug; // nullptr: skipped without a word
    };
    // Blank lines (empty, blanks only, or a lone CR) are skipped and not counted. The frame limit
    // is 32766 bytes. 32767 bytes, or 65534 hex digits, is already too long. A 200000-byte line is
    // reported as too long before the missing bar is noticed.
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
    for (const Case& c : cases) {
        satnogs.Text(c.line).Text(good);
        ++lineNumber;
        if (c.debug)
            expectedDebug.push_back("line " + std::to_string(lineNumber) + ": " + c.debug);
        ++lineNumber;
    }
    for (const std::size_t chunk : {std::size_t{0}, std::size_t{3}, std::size_t{4096}}) {
        SCOPED_TRACE("chunk " + std::to_string(chunk));
        const auto got = DecodeExport(satnogs.text(), chunk);
        // One record per good line: the first good line plus one after each case.
        EXPECT_EQ(got->state->Count(), 1 + static_cast<int>(std::size(cases)));
        EXPECT_EQ(got->badLines, static_cast<std::int64_t>(expectedDebug.size()));
        // Bad lines are named as they are met, in line order, before the
        // records (hex dumps) that come once the export is ordered.
        const auto& debug = got->hooks.debugLines;
        const auto named = static_cast<std::ptrdiff_t>(expectedDebug.size());
        // One debug line per named bad line, then one per record, which makes 1 + the number of
        // cases.
        ASSERT_EQ(debug.size(), expectedDebug.size() + 1 + std::size(cases));
        EXPECT_EQ(std::vector<std::string>(debug.begin(), debug.begin() + named), expectedDebug);
        // None of the record dumps may look like a bad-line report.
        EXPECT_TRUE(std::none_of(debug.begin() + named, debug.end(),
                                 [](const std::string& line) { return line.rfind("line ", 0) == 0; }));
    }
}

// 32766 bytes plus the leading 0 byte give a FrameLen of 32767, the largest accepted.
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

// Records stop at 1000 and the last five are refused, yet all 1005 frames still reach the hooks.
// Slot 1000 holds n = 999, so this export, already in time order, keeps its first thousand.
TEST(SatnogsExport, AnExportOfMoreThanAThousandFramesKeepsTheFirstThousand)
{
    SatnogsWriter satnogs;
    for (int n = 0; n < 1005; ++n)
        satnogs.Telemetry(ardune::UtcText(kBaseTime + n), Numbered(n));
    const auto got = DecodeExport(satnogs.text());
    EXPECT_EQ(got->state->Count(), 1000);
    EXPECT_EQ(got->state->Records[1000].Value[54], 999);
    EXPECT_EQ(got->hooks.calls.size(), 1005u);
}

// The byte-order mark and blank lines (LF, CR, or blanks between them) are skipped. The next line
// must then begin with the date, a blank, the time and a bar. A partial mark, blanks before the
// time, a T, a leading KISS byte, or too little text to see the bar give false.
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
        {"\xEF\xBB\xBF"
         "2017-04-01 04:17:58|82A0",
         true},
        {"\xEF\xBB\xBF\r\n \t\n\r\n2017-04-01 04:17:58|82A0", true},
        {"\r\r2017-04-01 04:17:58|82A0", true},
        {"\xEF\xBB"
         "2017-04-01 04:17:58|82A0",
         false},
        {"  2017-04-01 04:17:58|82A0", false}, // not at a line's start
        {"\n\n2017-04-01 04:17:5", false},
    };
    for (const Case& c : cases) {
        const auto start = std::span(reinterpret_cast<const std::uint8_t*>(c.start.data()), c.start.size());
        EXPECT_EQ(ardune::LooksLikeSatnogsExport(start), c.satnogs) << c.start;
    }
    // Blank lines are looked at up to a limit.
    const std::string blank(10000, '\n');
    // SatnogsHeadNeeded returns how many bytes must be seen to decide. With nothing but blank
    // lines, it stops at kSatnogsHeadLimit.
    EXPECT_EQ(ardune::SatnogsHeadNeeded(std::span(reinterpret_cast<const std::uint8_t*>(blank.data()), blank.size())),
              ardune::kSatnogsHeadLimit);
}

std::string TelemetryHex(int n)
{
    // Hex of the AX.25 part of telemetry frame n, used as a line's second field.
    return ardune::capture::HexText(ardune::capture::Ax25Of(EncodeTelemetryFrame(Numbered(n))));
}

std::string Repeat(std::string_view text, int times)
{
    std::string out;
    for (int i = 0; i < times; ++i)
        out += text;
    return out;
}

// Each record as "time n=<channel 54> (receptions): kind source time".
std::vector<std::string> RecordsOf(const DecoderState& state)
{
    std::vector<std::string> out;
    for (int r = 1; r <= state.Count(); ++r) {
        const auto& record = state.Records[static_cast<std::size_t>(r)];
        std::string text = record.RxTime + " n=" + std::to_string(static_cast<int>(record.Value[54])) + " (" +
                           std::to_string(record.ReceptionCount) + ")";
        // The number in parentheses is ReceptionCount. Each reception then adds its kind, source
        // and time.
        for (const Reception& reception : record.Receptions)
            text += ": " + SourceText(reception) + " " + reception.time;
        out.push_back(std::move(text));
    }
    return out;
}

TEST(SatnogsExport, FieldsAfterTheFrameAndTheObserver)
{
    const std::string t = TimeOf(1);
    const std::string frame = TelemetryHex(7);
    const std::string utf8 = "a" + Repeat("\xC3\xA9", 200); // cut inside a character at byte 256
    struct Case {
        const char* name;
        std::string line;
        std::string observer; // "" without one
        const char* bad;      // the debug line's reason; nullptr for a good line
    };
    // The observer is the fourth bar-separated field with blanks trimmed. The third field and any
    // field after the fourth are ignored, and an empty or blank fourth field leaves the file as
    // source. The observer is cut to 256 bytes, then back to a whole UTF-8 character: "a" plus 127
    // two-byte characters is 255 bytes. A frame that is too long is reported even when an observer
    // follows.
    const Case cases[] = {
        {"two fields", t + "|" + frame, "", nullptr},
        {"today's form", t + "|" + frame + "||SONIKS: Station_22-KO04hr", "SONIKS: Station_22-KO04hr", nullptr},
        {"blanks trimmed", t + "|" + frame + "|| \t Ground Station 7: JN58td  \t", "Ground Station 7: JN58td", nullptr},
        {"empty fourth field", t + "|" + frame + "||", "", nullptr},
        {"blank fourth field", t + "|" + frame + "||  \t ", "", nullptr},
        {"three fields", t + "|" + frame + "|", "", nullptr},
        {"five fields and more", t + "|" + frame + "|x|obs|5th|6th", "obs", nullptr},
        {"blanks after the frame", t + "|" + frame + "  ||obs", "obs", nullptr},
        {"bytes kept as written", t + "|" + frame + "||q\"uo\\te, a=b \x01\x1B\x7F\xFF;",
         "q\"uo\\te, a=b \x01\x1B\x7F\xFF;", nullptr},
        {"long UTF-8 observer", t + "|" + frame + "||" + utf8, "a" + Repeat("\xC3\xA9", 127), nullptr},
        {"very long observer", t + "|" + frame + "||" + std::string(100000, 'x'), std::string(256, 'x'), nullptr},
        {"very long third field", t + "|" + frame + "|" + std::string(100000, 'x') + "|obs", "", nullptr},
        {"only bars", "|||", "", "not a time"},
        {"one bar", "|", "", "not a time"},
        {"no frame", t + "||x|obs", "", "no frame"},
        {"odd", t + "|82A0A|x|obs", "", "odd number of hex digits"},
        {"not hex", t + "|82A0G4||obs", "", "not hex"},
        {"not a time", "yesterday|" + frame + "||obs", "", "not a time"},
        {"cut short inside the frame", t + "|" + frame.substr(0, 101), "", "odd number of hex digits"},
        {"cut short at a blank", t + "|" + frame.substr(0, 100) + " 4", "", "not hex"},
        {"frame too long, observer after it", t + "|" + std::string(70000, 'A') + "||obs", "", "frame too long"},
    };
    for (const Case& c : cases) {
        for (const std::size_t chunk : {std::size_t{0}, std::size_t{7}}) {
            SCOPED_TRACE(std::string(c.name) + ", chunk " + std::to_string(chunk));
            // Each case is a single line ended by CR LF, decoded whole and in 7-byte pieces.
            const auto got = DecodeExport(c.line + "\r\n", chunk);
            if (c.bad) {
                EXPECT_EQ(got->state->Count(), 0);
                EXPECT_EQ(got->hooks.debugLines, std::vector<std::string>{std::string("line 1: ") + c.bad});
                continue;
            }
            // Here the record time equals the reception time, and the source is "station
            // <observer>" or, without one, the export file.
            const std::string source =
                c.observer.empty() ? std::string("file ") + kExportPath : "station " + c.observer;
            const std::vector<std::string> expected = {t + " n=7 (1): " + source + " " + t};
            EXPECT_EQ(RecordsOf(*got->state), expected);
            EXPECT_EQ(got->badLines, 0);
            // The state's source is the file's again once the export is read.
            EXPECT_EQ(SourceText(got->state->CurrentSource), std::string("file ") + kExportPath);
        }
    }
}

TEST(SatnogsExport, ObserverBesideTheLongestFrame)
{
    // The longest allowed frame, then a third field of " x " and a 5000-byte observer, which is
    // cut to 256.
    const std::string line = TimeOf(1) + "|" + std::string(2 * 32766, 'A') + "| x |  " + std::string(5000, 'y');
    for (const std::size_t chunk : {std::size_t{0}, std::size_t{4096}}) {
        const auto got = DecodeExport(line + "\n" + line, chunk);
        EXPECT_EQ(got->badLines, 0);
        const std::vector<std::string> expected = {
            std::to_string(line.size() + 1) + " 32767 station " + std::string(256, 'y'),
            "0 32767 station " + std::string(256, 'y'),
        };
        // Both lines have the same time, so the later line comes out first. Its offset is the
        // first line's length plus its LF.
        EXPECT_EQ(got->frames, expected);
    }
}

// A line of an export made for the order tests.
struct ExportLine {
    // UTC seconds, turned into the line's time by UtcText.
    std::int64_t seconds;
    // Frame number, stored in channel 54 of the written frame.
    int n;
    std::string observer;
};

// One telemetry line per entry, in the given order, each ended by lineEnd.
std::string ExportText(const std::vector<ExportLine>& lines, std::string_view lineEnd)
{
    SatnogsWriter satnogs;
    satnogs.LineEnd(lineEnd);
    for (const ExportLine& line : lines)
        satnogs.Telemetry(ardune::UtcText(line.seconds), Numbered(line.n), line.observer);
    return satnogs.text();
}

// The lines oldest first; of the same time, the later line first.
std::vector<ExportLine> TimeOrder(std::vector<ExportLine> lines)
{
    // Indexes are sorted instead of lines so the tie-break can use each line's first position.
    // Lines at indexes 2 and 5 with the same seconds come out as 5, then 2.
    std::vector<std::size_t> order(lines.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::sort(order.begin(), order.end(), [&lines](std::size_t a, std::size_t b) {
        return lines[a].seconds != lines[b].seconds ? lines[a].seconds < lines[b].seconds : a > b;
    });
    std::vector<ExportLine> sorted;
    for (const std::size_t i : order)
        sorted.push_back(lines[i]);
    return sorted;
}

// The records of `lines` decoded from a KISS capture in time order.
std::unique_ptr<Decoded> DecodeKissInTimeOrder(const std::vector<ExportLine>& lines)
{
    // The reference capture already in time order, each frame after its own timestamp.
    CaptureWriter kiss;
    for (const ExportLine& line : TimeOrder(lines))
        kiss.Timestamp(ardune::UtcText(line.seconds)).Telemetry(Numbered(line.n));
    return DecodeKiss(kiss);
}

std::vector<std::string> ExpectedRecords(const std::vector<ExportLine>& lines)
{
    // The RecordsOf text each line should produce: one reception from its station, with record
    // time equal to reception time.
    std::vector<std::string> out;
    for (const ExportLine& line : TimeOrder(lines)) {
        const std::string t = ardune::UtcText(line.seconds);
        out.push_back(t + " n=" + std::to_string(line.n) + " (1): station " + line.observer + " " + t);
    }
    return out;
}

// Today's export: newest first, 1 to 3 copies of each frame heard by
// stations a few seconds apart.
std::vector<ExportLine> NewestFirstWithCopies(int frames)
{
    // The third name has blanks around it, which decoding trims.
    const char* const stations[] = {"SONIKS: Station_22-KO04hr", "Ground Station 7: JN58td", "  DL0ABC - JO62 "};
    std::vector<ExportLine> lines;
    // Frame n gets n % 3 + 1 copies. Copy 1 is 3 seconds after the first, and copy 2 is 3 * 2 - 7
    // = 1 second before it. For n = 2 at base + 120, the copies fall at +120, +123 and +119.
    for (int n = 0; n < frames; ++n)
        for (int copy = 0; copy <= n % 3; ++copy)
            lines.push_back({kBaseTime + 60 * n + 3 * copy + (copy == 2 ? -7 : 0), n, stations[copy]});
    // A stable sort puts the newest first and keeps lines with equal times in their written order.
    std::stable_sort(lines.begin(), lines.end(),
                     [](const ExportLine& a, const ExportLine& b) { return a.seconds > b.seconds; });
    return lines;
}

TEST(SatnogsExport, RecordsComeOldestFirst)
{
    std::vector<ExportLine> sameTime;
    // Eight lines with one time must come out last line first.
    for (int n = 0; n < 8; ++n)
        sameTime.push_back({kBaseTime, n, "Station " + std::to_string(n)});
    std::vector<ExportLine> shuffled;
    // 300 lines over 17 distinct seconds, shuffled with a fixed seed so the order repeats on every
    // run.
    for (int n = 0; n < 300; ++n)
        shuffled.push_back({kBaseTime + n % 17, n, "Station " + std::to_string(n % 5)});
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(7));
    struct Case {
        const char* name;
        std::vector<ExportLine> lines;
    };
    const Case cases[] = {
        {"newest first, copies", NewestFirstWithCopies(40)},
        {"equal times: the later line first", sameTime},
        {"random order", shuffled},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto got = DecodeExport(ExportText(c.lines, "\r\n"), 4096);
        std::vector<std::string> expected = ExpectedRecords(c.lines);
        // 24 is "station " plus the 16-byte untrimmed name.
        for (std::string& record : expected) // the observers' blanks go
            if (const auto at = record.find("station   DL0ABC - JO62 "); at != std::string::npos)
                record.replace(at, 24, "station DL0ABC - JO62");
        EXPECT_EQ(RecordsOf(*got->state), expected);
        // The values must also match the same frames read from a KISS capture in time order.
        ExpectSameRecords(*got->state, *DecodeKissInTimeOrder(c.lines)->state);
        EXPECT_EQ(got->badLines, 0);
    }
}

// Exports whose records must not depend on how the input is cut.
std::vector<std::string> ChunkingExports()
{
    // For each line end: a byte-order mark, an empty line, a line of blanks, copies of six frames,
    // a not-hex line, an empty line, a good line with empty third and fourth fields, and an
    // unended last good line. Each export is added again with its last line ended.
    const std::string good = TimeOf(2) + "|" + TelemetryHex(2);
    std::vector<std::string> exports;
    for (const char* end : {"\n", "\r\n", "\r"}) {
        std::string text = "\xEF\xBB\xBF" + std::string(end) + "  " + end;
        text += ExportText(NewestFirstWithCopies(6), end);
        text += TimeOf(3) + "|82A0G4||bad" + end + end + good + "||" + end + TimeOf(4) + "|" + TelemetryHex(4);
        exports.push_back(text);
        exports.push_back(text + end); // the last line ended
    }
    exports.push_back(good + "\r\r\n" + good + "\n\r" + good + "\r"); // CR line ends with LFs among them
    exports.push_back(good + "\r\n\r" + good + "|\r\n");              // CR LF line ends with a stray CR
    return exports;
}

// The parameter is the chunk size the input is cut into.
class SatnogsChunks : public ::testing::TestWithParam<std::size_t> {};

TEST_P(SatnogsChunks, SameRecordsWhateverTheChunkSize)
{
    for (const std::string& text : ChunkingExports()) {
        const auto whole = DecodeExport(text);
        const auto cut = DecodeExport(text, GetParam());
        // Every output, frame offsets included, must equal that of the same export decoded in one
        // piece.
        EXPECT_EQ(RecordsOf(*cut->state), RecordsOf(*whole->state)) << text;
        EXPECT_EQ(cut->frames, whole->frames) << text;
        EXPECT_EQ(cut->hooks.events, whole->hooks.events) << text;
        EXPECT_EQ(cut->hooks.debugLines, whole->hooks.debugLines) << text;
        // At least one record, so the equal results cannot both be empty.
        EXPECT_GE(whole->state->Count(), 1);
    }
}

INSTANTIATE_TEST_SUITE_P(ChunkSizes, SatnogsChunks, ::testing::Values(1, 2, 3, 7, 4096));

TEST(SatnogsExport, LineEndsByteOrderMarkAndBlankLines)
{
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::string> frames; // "offset length source" of the data frames
        std::vector<std::string> debug;  // bad lines only
    };
    const std::string a = TimeOf(1) + "|" + TelemetryHex(1);
    const std::string b = TimeOf(2) + "|" + TelemetryHex(2) + "||B";
    const std::string bad = TimeOf(3) + "|XY";
    const std::string file = std::string(" file ") + kExportPath;
    // A data frame's expected entry: the offset of its line's start, length 263, and its source.
    const auto at = [](std::size_t offset, const std::string& source) {
        return std::to_string(offset) + " 263" + source;
    };
    // With LF ends, b starts at la + 1 + lbad + 1. With CR LF it is la + lbad + 4, and with CR it
    // is la + lbad + 2.
    const std::size_t la = a.size(), lbad = bad.size();
    const Case cases[] = {
        {"LF",
         a + "\n" + bad + "\n" + b + "\n",
         {at(0, file), at(la + 1 + lbad + 1, " station B")},
         {"line 2: not hex"}},
        {"CR LF", a + "\r\n" + bad + "\r\n" + b, {at(0, file), at(la + lbad + 4, " station B")}, {"line 2: not hex"}},
        {"CR", a + "\r" + bad + "\r" + b + "\r", {at(0, file), at(la + lbad + 2, " station B")}, {"line 2: not hex"}},
        {"CR, blank lines first", "\r \r\r" + a + "\r" + bad, {at(4, file)}, {"line 5: not hex"}},
        {"byte-order mark", "\xEF\xBB\xBF" + a + "\r\n" + bad, {at(0, file)}, {"line 2: not hex"}},
        {"byte-order mark, blank lines", "\xEF\xBB\xBF\r\n\r\n" + a + "\r\n" + bad, {at(7, file)}, {"line 4: not hex"}},
        {"byte-order mark on a later line", a + "\n\xEF\xBB\xBF" + b, {at(0, file)}, {"line 2: not a time"}},
        {"LF, then a CR in a line", a + "\n" + TimeOf(2) + "|82A0\r82A0\n", {at(0, file)}, {"line 2: not hex"}},
    };
    for (const Case& c : cases) {
        for (const std::size_t chunk : {std::size_t{0}, std::size_t{1}}) {
            SCOPED_TRACE(std::string(c.name) + ", chunk " + std::to_string(chunk));
            const auto got = DecodeExport(c.text, chunk);
            EXPECT_EQ(got->frames, c.frames);
            std::vector<std::string> debug;
            for (const std::string& line : got->hooks.debugLines)
                if (line.rfind("line ", 0) == 0)
                    debug.push_back(line);
            // Keeps only the bad-line reports, dropping the record dumps.
            EXPECT_EQ(debug, c.debug);
        }
    }
}

// A descriptor for the spool, closed by the decoder that takes it.
int OpenSpool(const char* path, int flags)
{
    // The 0600 mode applies only when O_CREAT is given. EXPECT rather than ASSERT lets a failed
    // open pass -1 on, which DecodeExport takes as no spool.
    const int fd = ::open(path, flags | O_CLOEXEC, 0600);
    EXPECT_GE(fd, 0) << path;
    return fd;
}

// This export has seven good lines (1 + 2 + 3 + 1 copies) and one bad one. When the spool cannot
// be written or read back, no record is made. All eight lines are counted, the named first bad
// line stays the real one, and one debug line gives the number left out with the system's error
// text.
TEST(SatnogsExport, ASpoolThatFailsIsReported)
{
    ardune::testing::TempDir dir;
    const std::string text = ExportText(NewestFirstWithCopies(4), "\r\n") + TimeOf(1) + "|XY\r\n"; // 7 good, 1 bad
    struct Case {
        const char* name;
        std::string path;
        int flags;
        std::string why;
    };
    const Case cases[] = {
        {"cannot write", "/dev/full", O_RDWR, "cannot write the temporary file (No space left on device)"},
        {"cannot read", dir.File("spool"), O_WRONLY | O_CREAT, "cannot read the temporary file (Bad file descriptor)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto got = DecodeExport(text, 0, OpenSpool(c.path.c_str(), c.flags));
        EXPECT_EQ(got->state->Count(), 0);
        EXPECT_EQ(got->badLines, 8);
        EXPECT_EQ(got->firstBadLine, "line 8: not hex");
        EXPECT_EQ(got->hooks.debugLines,
                  (std::vector<std::string>{"line 8: not hex", "7 good lines left out: " + c.why}));
    }
}

// The spool file reaches its size limit part of the way through: the lines
// it holds come out in time order, the others are counted.
TEST(SatnogsExport, ASpoolThatFillsUpKeepsWhatItHolds)
{
    ardune::testing::TempDir dir;
    std::vector<ExportLine> lines;
    // Seconds fall as n rises, so the export is newest first.
    for (int n = 0; n < 3000; ++n)
        lines.push_back({kBaseTime - n, n, "Station"});
    const std::string text = ExportText(lines, "\n");
    const int fd = OpenSpool(dir.File("spool").c_str(), O_RDWR | O_CREAT);

    // A 400 KiB file size limit makes spool writes past it fail with "File too large". SIGXFSZ is
    // ignored so that the write returns an error instead of ending the process. Both are restored
    // right after the decode.
    rlimit before{};
    ::getrlimit(RLIMIT_FSIZE, &before);
    rlimit small = before;
    small.rlim_cur = 400 * 1024;
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    ::setrlimit(RLIMIT_FSIZE, &small);
    const auto got = DecodeExport(text, 0, fd);
    ::setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, oldHandler);

    const auto kept = static_cast<std::int64_t>(got->frames.size());
    // Between 1000 and 3000 lines kept, so both the spool cut and the record limit are exercised.
    EXPECT_GT(kept, 1000);
    EXPECT_LT(kept, 3000);
    EXPECT_EQ(got->badLines, 3000 - kept);
    EXPECT_EQ(got->hooks.debugLines.front(),
              std::to_string(3000 - kept) + " good lines left out: cannot write the temporary file (File too large)");
    // The first lines of the export (the newest) were kept: oldest of them first.
    EXPECT_EQ(got->state->Records[1].Value[54], kept - 1);
    EXPECT_EQ(got->state->Records[1000].Value[54], kept - 1000);
}

} // namespace
