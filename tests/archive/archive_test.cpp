// SPDX-License-Identifier: MIT
#include "archive/archive.h"
#include "archive/archived_record.h"
#include "archive/frame_keys.h"
#include "core/input_decoder.h"
#include "core/kiss_reader.h"
#include "tests/archive/archive_fixture.h"
#include "tests/support/record_values.h"
#include "tests/support/satnogs_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace ardune::archive::testing {
namespace {

using ardune::testing::TempDir;

// Telemetry frames first..last (one every 10 s), each after a timestamp.
std::string WriteCapture(const TempDir& dir, const std::string& name, int first, int last, int timeOffset = 0)
{
    // Each frame n gets its own timestamp at n * 10 + timeOffset seconds. For example, first = 3
    // with offset 1 puts frame 3 at 31 s. The returned path is what later tests expect to see as
    // the reception's source name.
    capture::CaptureWriter writer;
    for (int n = first; n <= last; ++n)
        writer.Timestamp(TimeText(n * 10 + timeOffset)).Frame(TelemetryFrame(n));
    writer.Save(dir.File(name));
    return dir.File(name);
}

// The records the viewer makes of `paths`, read in turn.
std::vector<TelemetryRecord> RecordsOfFiles(const std::vector<std::string>& paths)
{
    // All files are decoded into one state in the given order, so record slots follow reading
    // order. Slots are numbered from 1 up to Count() inclusive, which the loop below keeps.
    DecoderState state;
    NullWindowHooks hooks;
    state.ClearRecords();
    for (const std::string& path : paths)
        DecodeInputFile(state, hooks, path);
    std::vector<TelemetryRecord> records;
    for (int slot = 1; slot <= state.Count(); ++slot)
        records.push_back(state.Records[slot]);
    return records;
}

// The record the viewer makes of an archived frame at its time.
TelemetryRecord RecordOf(const ArchivedFrame& frame)
{
    // A fresh state is fed a timestamp frame built from the archived timeText and then the frame's
    // bytes. The record's time therefore comes from the stored text, not from utcMs. The check
    // below requires that these two frames yield exactly one record.
    DecoderState state;
    NullWindowHooks hooks;
    state.ClearRecords();
    HandleFrame(state, hooks, capture::TimestampFrame(frame.timeText));
    HandleFrame(state, hooks, frame.bytes);
    EXPECT_EQ(state.Count(), 1);
    return state.Records[1];
}

// Members initialise in declaration order, so dir exists before path is formed and path before the
// archive is opened. The archive sits in a subfolder "a" that nothing here creates, yet OpenOrFail
// expects success.
class ArchiveTest : public ::testing::Test {
protected:
    TempDir dir;
    std::string path = dir.File("a/archive.sqlite");
    std::unique_ptr<Archive> archive = OpenOrFail(path);
};

// Frames 0..9 and 10..14 come from two capture files and 15..19 from a SatNOGS export. Each
// archived frame, turned back into a record, must match what the viewer makes of the same files.
TEST_F(ArchiveTest, RecordsEqualTheFilesKissAndSatnogs)
{
    const std::string first = WriteCapture(dir, "one.kss", 0, 9);
    const std::string second = WriteCapture(dir, "two.kss", 10, 14);
    capture::SatnogsWriter satnogs;
    for (int n = 15; n < 20; ++n)
        satnogs.Line(TimeText(n * 10), capture::Ax25Of(TelemetryFrame(n)), n % 2 ? "station-a" : "station-b");
    satnogs.Save(dir.File("export.txt"));
    for (const std::string& file : {first, second, dir.File("export.txt")})
        ImportOrFail(*archive, file);

    // Times rise 10 s per frame across all three files, so the viewer's reading order and the
    // archive's time order agree index by index.
    const std::vector<TelemetryRecord> expected = RecordsOfFiles({first, second, dir.File("export.txt")});
    const std::vector<ArchivedFrame> frames = Telemetry(*archive);
    ASSERT_EQ(frames.size(), expected.size());
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const TelemetryRecord record = RecordOf(frames[i]);
        EXPECT_EQ(record.RxTime, expected[i].RxTime) << i;
        EXPECT_EQ(record.Header, expected[i].Header) << i;
        EXPECT_EQ(ardune::testing::ComparableValues(record), ardune::testing::ComparableValues(expected[i])) << i;
        ASSERT_EQ(frames[i].receptions.size(), 1u);
        EXPECT_EQ(frames[i].receptions[0].source, expected[i].Receptions.at(0).source) << i;
        EXPECT_EQ(frames[i].receptions[0].kind, expected[i].Receptions.at(0).kind) << i;
        // Frame i was stamped at i * 10 s, so i = 3 must give kMarch1Ms + 30000.
        EXPECT_EQ(frames[i].utcMs, kMarch1Ms + static_cast<std::int64_t>(i) * 10000) << i;
    }
}

TEST_F(ArchiveTest, ImportingAgainAddsNothing)
{
    const std::string file = WriteCapture(dir, "one.kss", 0, 4);
    const ImportCounts counts = ImportOrFail(*archive, file);
    // Five frames in one file give five new frames, each with exactly one reception.
    EXPECT_EQ(counts.newFrames, 5);
    EXPECT_EQ(counts.newReceptions, 5);
    const ArchiveInfo before = InfoOf(*archive);

    // The same file again: every frame is found as known and no reception is added.
    const ImportCounts again = ImportOrFail(*archive, file);
    EXPECT_EQ(again.newFrames, 0);
    EXPECT_EQ(again.knownFrames, 5);
    EXPECT_EQ(again.newReceptions, 0);
    // Closing the first connection before reopening makes the third import rely only on what is
    // stored, not on anything the connection remembered.
    archive.reset();
    archive = OpenOrFail(path); // and from another connection
    const ImportCounts third = ImportOrFail(*archive, file);
    EXPECT_EQ(third.newReceptions, 0);
    const ArchiveInfo after = InfoOf(*archive);
    EXPECT_EQ(after.frames, before.frames);
    EXPECT_EQ(after.receptions, before.receptions);
    // The same path imported three times still counts as a single source.
    EXPECT_EQ(after.sources, 1);
}

TEST_F(ArchiveTest, OneFrameHeardByThreeStationsIsOneFrameWithThreeReceptions)
{
    // The same frames, heard 2 s apart at each station; station c first.
    const std::string a = WriteCapture(dir, "a.kss", 0, 2, 4);
    // With offsets 4, 2 and 0, a hears frames at 4, 14 and 24 s, b at 2, 12 and 22 s, and c at 0,
    // 10 and 20 s. They are imported a, b, c, the reverse of their times.
    const std::string b = WriteCapture(dir, "b.kss", 0, 2, 2);
    const std::string c = WriteCapture(dir, "c.kss", 0, 2, 0);
    EXPECT_EQ(ImportOrFail(*archive, a).newFrames, 3);
    const ImportCounts second = ImportOrFail(*archive, b);
    EXPECT_EQ(second.newFrames, 0);
    EXPECT_EQ(second.knownFrames, 3);
    EXPECT_EQ(second.newReceptions, 3);
    ImportOrFail(*archive, c);

    const std::vector<ArchivedFrame> frames = Telemetry(*archive);
    ASSERT_EQ(frames.size(), 3u);
    // Frame time is the earliest reception, c's 0 s, even though c was imported last.
    EXPECT_EQ(frames[0].utcMs, kMarch1Ms); // the earliest, from c
    EXPECT_EQ(frames[0].timeText, TimeText(0));
    ASSERT_EQ(frames[0].receptions.size(), 3u);
    // Receptions are listed by their time (c, b, a), not by import order.
    EXPECT_EQ(frames[0].receptions[0].source, c);
    EXPECT_EQ(frames[0].receptions[1].source, b);
    EXPECT_EQ(frames[0].receptions[2].source, a);
    EXPECT_EQ(frames[0].receptions[2].time, TimeText(4));
    const ArchiveInfo info = InfoOf(*archive);
    EXPECT_EQ(info.frames, 3);
    // Three frames heard by three stations give 3 × 3 = 9 receptions.
    EXPECT_EQ(info.receptions, 9);
    EXPECT_EQ(info.sources, 3);
    EXPECT_EQ(info.firstUtcMs, kMarch1Ms);
    // The last time is a's 24 s reception of frame 2, not that frame's earliest 20 s, so lastUtcMs
    // follows reception times.
    EXPECT_EQ(info.lastUtcMs, kMarch1Ms + 24000);
}

TEST_F(ArchiveTest, TimeComesFromTheFileItself)
{
    WriteCapture(dir, "first.kss", 0, 1);
    // A frame before this file's first timestamp has no time, whatever the
    // file before said; then the same frame again, timed.
    capture::CaptureWriter second;
    // Frame 5 comes before any timestamp in this file. Frame 6 is stamped at 60 s.
    second.Frame(TelemetryFrame(5)).Timestamp(TimeText(60)).Frame(TelemetryFrame(6));
    second.Save(dir.File("second.kss"));
    ImportOrFail(*archive, dir.File("first.kss"));
    ImportOrFail(*archive, dir.File("second.kss"));

    const ArchiveInfo info = InfoOf(*archive);
    // Four distinct telemetry frames are stored (0, 1, 5 and 6), and only frame 5 lacks a time.
    EXPECT_EQ(info.telemetryFrames, 4);
    EXPECT_EQ(info.framesWithoutTime, 1);
    const std::vector<ArchivedFrame> frames = Telemetry(*archive);
    ASSERT_EQ(frames.size(), 4u);
    EXPECT_EQ(frames.back().bytes, TelemetryFrame(5)); // frames without time come last
    EXPECT_FALSE(frames.back().utcMs);
    EXPECT_EQ(frames.back().timeText, "");
    // A bounded range leaves out the one frame without time: 4 − 1 = 3.
    EXPECT_EQ(Telemetry(*archive, kMarch1Ms - 1000000, kMarch1Ms + 1000000).size(), 3u);
}

// The frame is found again while it waits to be written, among the frames
// met last or (none remembered) by its id.
TEST(ArchiveKeys, AFrameHeardEarlierLaterInItsFileTakesThatTime)
{
    // With one recent frame remembered, frame 1 is forgotten once frame 2 is met. Meeting frame 1
    // again must then go through its id rather than the recent set.
    for (const std::size_t recent : {65536, 1}) {
        SCOPED_TRACE("recent " + std::to_string(recent));
        TempDir dir;
        capture::CaptureWriter writer;
        writer.Timestamp(TimeText(20)).Frame(TelemetryFrame(1));
        writer.Timestamp(TimeText(30)).Frame(TelemetryFrame(2));
        // Frame 1 reappears stamped 10 s, earlier than its first reception at 20 s.
        writer.Timestamp(TimeText(10)).Frame(TelemetryFrame(1));
        writer.Save(dir.File("late.kss"));
        Tuning tuning;
        tuning.recentFrames = recent;
        auto archive = OpenOrFail(dir.File("archive.sqlite"), tuning);
        const ImportCounts counts = ImportOrFail(*archive, dir.File("late.kss"));
        EXPECT_EQ(counts.newFrames, 2);
        EXPECT_EQ(counts.knownFrames, 1);
        const std::vector<ArchivedFrame> frames = Telemetry(*archive);
        ASSERT_EQ(frames.size(), 2u);
        EXPECT_EQ(frames[0].bytes, TelemetryFrame(1));
        // The earlier 10 s reception sets the frame's time, which also moves the frame ahead of
        // frame 2 at 30 s.
        EXPECT_EQ(frames[0].utcMs, kMarch1Ms + 10000);
        EXPECT_EQ(frames[0].receptions.size(), 2u);
    }
}

TEST_F(ArchiveTest, TimeTextsAreKeptAsRead)
{
    struct Case {
        std::string stamp;
        std::optional<std::int64_t> utcMs;
    };
    const Case cases[] = {
        {"2026-03-01 00:00:07", kMarch1Ms + 7000},
        {"2026-03-01T00:00:08", kMarch1Ms + 8000}, // parses, text kept with its T
        {"no time at all here", std::nullopt},
        {"2026-02-30 00:00:00", std::nullopt}, // no such day
    };
    capture::CaptureWriter writer;
    int n = 0;
    for (const Case& c : cases)
        writer.Timestamp(c.stamp).Frame(TelemetryFrame(n++));
    // A binary timestamp in milliseconds: 9500 ms past the base time.
    writer.BinaryTimestamp(static_cast<std::uint64_t>(kMarch1Ms) + 9500).Frame(TelemetryFrame(n++));
    writer.Save(dir.File("times.kss"));
    ImportOrFail(*archive, dir.File("times.kss"));

    std::vector<ArchivedFrame> frames = Telemetry(*archive);
    ASSERT_EQ(frames.size(), 5u);
    // Untimed frames sort last and the rest sort by time, so ordering by id restores write order.
    // This relies on ids rising in the order frames were first stored.
    std::sort(frames.begin(), frames.end(), [](const auto& x, const auto& y) { return x.id < y.id; });
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(frames[i].timeText, cases[i].stamp) << i;
        EXPECT_EQ(frames[i].utcMs, cases[i].utcMs) << i;
    }
    // The half second is dropped in both the text and utcMs: 9500 becomes 9000.
    EXPECT_EQ(frames[4].timeText, "2026-03-01 00:00:09"); // binary: as the viewer shows it
    EXPECT_EQ(frames[4].utcMs, kMarch1Ms + 9000);
}

TEST_F(ArchiveTest, InvalidFramesAreCountedAndLeftOut)
{
    Bytes junk = TelemetryFrame(1);
    // Only the single address byte is altered, so the rest of the frame stays a valid telemetry
    // frame.
    junk[1] |= 1; // an address byte with bit 0 set: no AX.25 frame
    capture::CaptureWriter writer;
    // The altered frame and the four-byte frame are both refused and counted; only frame 2 is
    // stored.
    writer.Timestamp(TimeText(0)).Frame(junk).Frame(Bytes{0x00, 1, 2, 3}).Frame(TelemetryFrame(2));
    writer.Save(dir.File("noisy.kss"));
    const ImportCounts counts = ImportOrFail(*archive, dir.File("noisy.kss"));
    EXPECT_EQ(counts.notValid, 2);
    EXPECT_EQ(counts.newFrames, 1);
    EXPECT_EQ(InfoOf(*archive).frames, 1);

    // A SatNOGS frame too long for the reader to keep whole is not stored cut.
    Bytes longFrame = TelemetryFrame(4);
    // The frame is padded out to 700 bytes, longer than the SatNOGS reader keeps whole.
    longFrame.resize(700, 0x55);
    capture::SatnogsWriter satnogs;
    satnogs.Line(TimeText(1), capture::Ax25Of(longFrame), "station-a")
        .Line(TimeText(2), capture::Ax25Of(TelemetryFrame(5)));
    satnogs.Save(dir.File("export.txt"));
    const ImportCounts fromExport = ImportOrFail(*archive, dir.File("export.txt"));
    // The long line counts as not valid; frame 5 on the next line is still stored.
    EXPECT_EQ(fromExport.notValid, 1);
    EXPECT_EQ(fromExport.newFrames, 1);

    ImportCounts added;
    // Live frames go through Add with a server reception and must be checked the same way as
    // imported files.
    ReceptionIn live{SourceKind::Server, "localhost:8001", TimeText(5), kMarch1Ms + 5000};
    ASSERT_TRUE(archive->Add(junk, live, added).ok());
    ASSERT_TRUE(archive->Add(TelemetryFrame(3), live, added).ok());
    EXPECT_EQ(added.notValid, 1);
    EXPECT_EQ(added.newFrames, 1);
    // Three frames are stored in all: 2 from the capture file, 5 from the export and 3 from the
    // live Add.
    EXPECT_EQ(InfoOf(*archive).frames, 3);
}

TEST_F(ArchiveTest, FromAndToIncludeBothEnds)
{
    // Frame n sits at n * 10 s, for n from 0 to 9.
    ImportOrFail(*archive, WriteCapture(dir, "one.kss", 0, 9)); // 0 s .. 90 s
    struct Case {
        std::optional<std::int64_t> from, to;
        std::size_t frames;
    };
    // Worked cases: +1..+89999 drops 0 s and 90 s, leaving 8; +10001..+19999 contains no frame;
    // from +50000 gives 50..90 s, which is 5 frames; up to +20000 gives 0, 10 and 20 s, which is 3
    // frames.
    const Case cases[] = {
        {kMarch1Ms, kMarch1Ms + 90000, 10},        {kMarch1Ms + 1, kMarch1Ms + 89999, 8},
        {kMarch1Ms + 10000, kMarch1Ms + 10000, 1}, {kMarch1Ms + 10001, kMarch1Ms + 19999, 0},
        {kMarch1Ms + 50000, std::nullopt, 5},      {std::nullopt, kMarch1Ms + 20000, 3},
        {kMarch1Ms + 100000, std::nullopt, 0},
    };
    for (const Case& c : cases) {
        const std::vector<ArchivedFrame> frames = Telemetry(*archive, c.from, c.to);
        EXPECT_EQ(frames.size(), c.frames) << c.from.value_or(-1) << ".." << c.to.value_or(-1);
        // Frames within a range come in strictly rising time order.
        for (std::size_t i = 1; i < frames.size(); ++i)
            EXPECT_LT(*frames[i - 1].utcMs, *frames[i].utcMs);
    }
}

// The record before a span: the last of the archive's time order before the
// span's first whole second (a frame without time never), as the viewer
// would make it of that frame.
TEST_F(ArchiveTest, RecordBeforeASpanIsTheOneBeforeItInTimeOrder)
{
    ImportOrFail(*archive, WriteCapture(dir, "one.kss", 0, 9));          // frame n at n * 10 s
    // The offset −160 puts frame 20 at 20 × 10 − 160 = 40 s, the same second as frame 4.
    ImportOrFail(*archive, WriteCapture(dir, "same.kss", 20, 20, -160)); // frame 20 at 40 s, imported later
    capture::CaptureWriter untimed;
    untimed.Frame(TelemetryFrame(30));
    untimed.Save(dir.File("untimed.kss"));
    ImportOrFail(*archive, dir.File("untimed.kss"));
    struct Case {
        const char* what;
        std::int64_t fromMs;
        int before; // frame n, -1: none
    };
    // The span's first whole second is at or after fromMs. So +1 ms means frames before 1 s, which
    // is frame 0. Likewise +29999 rounds up to 30 s, which gives frame 2.
    const Case cases[] = {
        {"the archive's first", kMarch1Ms, -1},
        {"before the archive", kMarch1Ms - 3600000, -1},
        {"a part of a second after a frame", kMarch1Ms + 1, 0},
        {"mid-pass", kMarch1Ms + 30000, 2},
        {"a part of a second before a frame", kMarch1Ms + 29999, 2},
        {"two frames in one second: the later import", kMarch1Ms + 50000, 20},
        {"after the archive's last", kMarch1Ms + 3600000, 9},
    };
    const std::vector<ArchivedFrame> all = Telemetry(*archive);
    // The total is 10 + 1 + 1 = 12 frames: the first file, frame 20 and the untimed frame 30.
    ASSERT_EQ(all.size(), 12u);
    const auto untimedFirst = std::find_if(all.begin(), all.end(), [](const auto& f) { return !f.utcMs; });
    for (const Case& c : cases) {
        std::optional<TelemetryRecord> record;
        const Status status = ReadRecordBefore(*archive, c.fromMs, record);
        ASSERT_TRUE(status.ok()) << status.message;
        ASSERT_EQ(record.has_value(), c.before >= 0) << c.what;
        if (!record)
            continue;
        // The frame before the span's first in ForEachTelemetry's order.
        const std::vector<ArchivedFrame> span = Telemetry(*archive, c.fromMs);
        // With an empty span (past the last time), the frame before is the one preceding the first
        // untimed frame, that is the last timed frame.
        const auto first =
            span.empty() ? untimedFirst
                         : std::find_if(all.begin(), all.end(), [&](const auto& f) { return f.id == span.front().id; });
        ASSERT_NE(first, all.begin()) << c.what;
        const TelemetryRecord expected = RecordOf(*(first - 1));
        EXPECT_EQ(record->RxTime, expected.RxTime) << c.what;
        EXPECT_TRUE(std::ranges::equal(record->Telemetry(), expected.Telemetry())) << c.what;
        // This rebuilds the named frame independently, with its known time: 40 s for frame 20 and
        // n * 10 s for the others.
        ArchivedFrame named; // frame c.before, which the case names
        named.bytes = TelemetryFrame(c.before);
        named.timeText = TimeText(c.before == 20 ? 40 : c.before * 10);
        EXPECT_EQ(expected.RxTime, named.timeText) << c.what;
        EXPECT_TRUE(std::ranges::equal(expected.Telemetry(), RecordOf(named).Telemetry())) << c.what;
    }
}

TEST_F(ArchiveTest, RemovingASourceRemovesItsReceptionsAndLonelyFrames)
{
    const std::string a = WriteCapture(dir, "a.kss", 0, 5, 0);
    // File a holds frames 0..5 at n * 10 s. File b holds frames 3..8 at n * 10 + 1 s.
    const std::string b = WriteCapture(dir, "b.kss", 3, 8, 1);
    ImportOrFail(*archive, a);
    ImportOrFail(*archive, b);
    std::int64_t removed = -1;
    ASSERT_TRUE(archive->RemoveSource(dir.File("nothing.kss"), removed).ok());
    // Removing a source that was never imported succeeds and reports 0.
    EXPECT_EQ(removed, 0);

    ASSERT_TRUE(archive->RemoveSource(a, removed).ok());
    // The count of 6 matches a's six receptions of frames 0..5.
    EXPECT_EQ(removed, 6);
    const ArchiveInfo info = InfoOf(*archive);
    EXPECT_EQ(info.frames, 6); // 3..8, heard by b
    EXPECT_EQ(info.receptions, 6);
    EXPECT_EQ(info.sources, 1);
    // Frame 3's time is recomputed from b's 31 s once a's 30 s reception is gone.
    EXPECT_EQ(info.firstUtcMs, kMarch1Ms + 31000); // b's time of frame 3, no longer a's
    std::vector<SourceInfo> sources;
    ASSERT_TRUE(archive->Sources(sources).ok());
    ASSERT_EQ(sources.size(), 1u);
    EXPECT_EQ(sources[0].name, b);
    EXPECT_EQ(sources[0].receptions, 6);
    // Frames 0..2 were heard only by a, so they were deleted and return as new; frames 3..5 are
    // found as known.
    EXPECT_EQ(ImportOrFail(*archive, a).newFrames, 3); // a's own frames come back
}

TEST_F(ArchiveTest, ASourceRemovedByAnotherWriterIsNotRemembered)
{
    const std::string a = WriteCapture(dir, "a.kss", 0, 3);
    ImportOrFail(*archive, a);
    std::int64_t removed = 0;
    // A second connection removes a's four frames while this one still has them in memory.
    ASSERT_TRUE(OpenOrFail(path)->RemoveSource(a, removed).ok());
    ASSERT_EQ(removed, 4);
    // This connection met those frames and that source before: it must not
    // add receptions to frames that are gone.
    EXPECT_EQ(ImportOrFail(*archive, a).newFrames, 4);
    const std::vector<ArchivedFrame> frames = Telemetry(*archive);
    ASSERT_EQ(frames.size(), 4u);
    EXPECT_EQ(frames[0].receptions.size(), 1u);
}

// Frames are found by their bytes on either side of a complete batch of
// keys, with the filter of keys or without, by connections that write in
// turn, and after another writer removed frames and used their ids again.
TEST(ArchiveKeys, FramesAreFoundWhateverTheBatchOfTheirKeys)
{
    // The last: frames are looked up by their ids, queued or written.
    const Tuning tunings[] = {{1, 0}, {4, 0}, {7, 3}, {70, 0}, {1000, 0}, {1000, 1000, 1}};
    // File a holds frames 0..99. File b holds 50..149 and shares 50..99 with a. File c holds
    // 100..199 and shares 100..149 with b.
    constexpr int n = 100; // frames a file; more than a statement writes
    for (const Tuning& tuning : tunings) {
        const std::int64_t batch = tuning.keyBatch;
        SCOPED_TRACE("batch " + std::to_string(batch) + ", filter after " + std::to_string(tuning.filterAfter) +
                     ", recent " + std::to_string(tuning.recentFrames));
        TempDir dir;
        const std::string path = dir.File("archive.sqlite");
        auto first = OpenOrFail(path, tuning);
        auto second = OpenOrFail(path, tuning);
        ASSERT_TRUE(first && second);
        const std::string a = WriteCapture(dir, "a.kss", 0, n - 1);
        const std::string b = WriteCapture(dir, "b.kss", n / 2, 3 * n / 2 - 1, 1);
        const std::string c = WriteCapture(dir, "c.kss", n, 2 * n - 1, 2);
        EXPECT_EQ(ImportOrFail(*first, a).newFrames, n);
        EXPECT_EQ(ImportOrFail(*second, b).knownFrames, n / 2);
        EXPECT_EQ(ImportOrFail(*first, c).knownFrames, n / 2);
        // The 200 distinct frames are rounded down to whole batches. A batch of 7 gives 200 / 7 ×
        // 7 = 196 rows, a batch of 70 gives 140, and a batch of 1000 gives 0.
        EXPECT_EQ(QueryInt(path, "SELECT count(*) FROM frame_key"), 2 * n / batch * batch);

        // A third connection, opened after all writes, must find every frame and every reception
        // already stored.
        auto third = OpenOrFail(path, tuning);
        for (const std::string& file : {a, b, c}) {
            const ImportCounts again = ImportOrFail(*third, file);
            EXPECT_EQ(again.newFrames, 0);
            EXPECT_EQ(again.newReceptions, 0);
        }

        // The second writer removes everything; new frames take the freed ids.
        std::int64_t removed = 0;
        for (const std::string& file : {a, b, c})
            ASSERT_TRUE(second->RemoveSource(file, removed).ok());
        EXPECT_EQ(ImportOrFail(*second, WriteCapture(dir, "d.kss", 1000, 1004)).newFrames, 5);
        // The first connection must find d's frames by their bytes even if their ids once belonged
        // to frames it met earlier.
        const ImportCounts other = ImportOrFail(*first, WriteCapture(dir, "e.kss", 1000, 1004, 3));
        EXPECT_EQ(other.newFrames, 0);
        EXPECT_EQ(other.knownFrames, 5);
        EXPECT_EQ(ImportOrFail(*first, a).newFrames, n);
        EXPECT_EQ(InfoOf(*third).frames, n + 5);
        // Every key row must still join to an existing frame.
        EXPECT_EQ(QueryInt(path, "SELECT count(*) FROM frame_key k JOIN frame f ON f.id=k.id"),
                  QueryInt(path, "SELECT count(*) FROM frame_key"));
    }
}

// The frame hash is stored (its top 32 bits are the key): it must not change
// with the machine or the code. Here it is computed the plain way, byte by
// byte, words little-endian.
TEST(ArchiveKeys, FrameHashIsTheFixedOne)
{
    // The seed is size × m, and bytes are packed into 64-bit words little-endian.
    const auto reference = [](const std::vector<std::uint8_t>& bytes) {
        constexpr std::uint64_t m = 0x9E3779B97F4A7C15ULL;
        std::uint64_t hash = bytes.size() * m;
        // The loop runs up to size inclusive, so a size that is a multiple of 8, including 0, adds
        // one round with an empty zero word. Size 8 takes two rounds; size 0 takes one.
        for (std::size_t i = 0; i <= bytes.size(); i += 8) { // the last word may be empty
            std::uint64_t word = 0;
            for (std::size_t b = 0; b < 8 && i + b < bytes.size(); ++b)
                word |= std::uint64_t{bytes[i + b]} << (8 * b);
            hash = (hash ^ word) * m;
            hash ^= hash >> 29;
        }
        hash ^= hash >> 32;
        return hash * m;
    };
    // The sizes cover an empty frame, partial words, exact multiples of 8, one byte past a
    // multiple, and a longer frame.
    for (const std::size_t size : {0, 1, 7, 8, 9, 16, 263}) {
        std::vector<std::uint8_t> bytes(size);
        for (std::size_t i = 0; i < size; ++i)
            bytes[i] = static_cast<std::uint8_t>(i * 37 + 11);
        const std::uint64_t hash = FrameHash(bytes);
        EXPECT_EQ(hash, reference(bytes)) << size;
        // The key is the top 32 bits of the hash read as a signed 32-bit value.
        EXPECT_EQ(StoredKey(hash), static_cast<std::int32_t>(hash >> 32)) << size;
    }
}

TEST_F(ArchiveTest, StandardInputAndNamedSources)
{
    const std::string file = WriteCapture(dir, "one.kss", 0, 2);
    // The given source name is used in place of the file path.
    ImportOrFail(*archive, file, "station-7");
    std::vector<SourceInfo> sources;
    ASSERT_TRUE(archive->Sources(sources).ok());
    ASSERT_EQ(sources.size(), 1u);
    EXPECT_EQ(sources[0].name, "station-7");
    EXPECT_EQ(sources[0].firstUtcMs, kMarch1Ms);
    // The source's span runs from frame 0 at 0 s to frame 2 at 20 s.
    EXPECT_EQ(sources[0].lastUtcMs, kMarch1Ms + 20000);
}

TEST_F(ArchiveTest, StationFrameFilesTakeTheirTimeFromTheirName)
{
    // The file holds a bare AX.25 frame, and its name carries the time with a T and dashes.
    const std::string file = dir.File("data_4711_2026-03-01T00-00-07");
    capture::WriteFile(file, capture::Ax25Of(TelemetryFrame(1)));
    const ImportCounts counts = ImportOrFail(*archive, file);
    EXPECT_EQ(counts.newFrames, 1);
    const std::vector<ArchivedFrame> frames = Telemetry(*archive);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].bytes, TelemetryFrame(1));
    // The time from the name is stored with a space and colons.
    EXPECT_EQ(frames[0].timeText, "2026-03-01 00:00:07");
    EXPECT_EQ(frames[0].utcMs, kMarch1Ms + 7000);
    ASSERT_EQ(frames[0].receptions.size(), 1u);
    EXPECT_EQ(frames[0].receptions[0].source, file);
    EXPECT_EQ(frames[0].receptions[0].kind, SourceKind::File);
}

TEST(ArchivePath, DefaultIsUnderTheUsersDataFolder)
{
    const std::string path = DefaultArchivePath();
    // Only the suffix is checked; the folder in front of it depends on the user's environment.
    EXPECT_TRUE(path.ends_with("/ardune/archive.sqlite")) << path;
}

} // namespace
} // namespace ardune::archive::testing
