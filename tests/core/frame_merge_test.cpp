// SPDX-License-Identifier: MIT
// Frames heard twice in one load: the frame index, and copies merged into
// the record of their first copy.
#include "core/frame_index.h"
#include "core/input_decoder.h"
#include "core/utc_time.h"
#include "tests/support/capture_writer.h"
#include "tests/support/record_values.h"
#include "tests/support/recording_hooks.h"
#include "tests/support/satnogs_writer.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace {

using ardune::DecoderState;
using ardune::FrameIndex;
using ardune::LoadSummary;
using ardune::SourceKind;
using ardune::capture::Ax25Of;
using ardune::capture::Bytes;
using ardune::capture::CaptureWriter;
using ardune::capture::EncodeTelemetryFrame;
using ardune::capture::SatnogsWriter;
using ardune::capture::TelemetryFields;
using ardune::testing::RecordingHooks;
using ardune::testing::TempDir;

// Every writer in this file times its frames from this base, so a frame's expected RxTime can be
// worked out, e.g. frame 4 in a capture written at 60 s steps is at kMergeBaseTime + 240.
constexpr std::int64_t kMergeBaseTime = 1772323200; // 2026-03-01 00:00:00 UTC

// Gives each n its own telemetry bytes, so frames of different n are expected never to merge:
// raw[54] is n, raw[30] is -(n % 100) and the first heard entry's byte is n % 256. For example, n
// = 257 gives raw[30] = -57 and heard byte 1.
TelemetryFields NumberedFields(int n)
{
    TelemetryFields fields;
    fields.raw[54] = n;
    fields.raw[30] = -(n % 100);
    fields.heard[0] = {"DL0ABC", static_cast<std::uint8_t>(n % 256)};
    return fields;
}

// The AX.25 bytes of frame n: FrameIndex hashes and compares exactly these bytes, and
// SatnogsWriter::Line takes them directly.
Bytes Ax25(int n)
{
    return Ax25Of(EncodeTelemetryFrame(NumberedFields(n)));
}

// One batch read, kept apart from every other load: its own decoder state, hooks whose debugLines
// the tests count, and the summary that AddFile fills per file.
struct Load {
    std::unique_ptr<DecoderState> state = std::make_unique<DecoderState>();
    RecordingHooks hooks;
    LoadSummary summary;
};

// Reads `paths` as the viewer reads a batch.
std::unique_ptr<Load> LoadFiles(const std::vector<std::string>& paths, bool mergeKiss = false)
{
    auto load = std::make_unique<Load>();
    // Starts from no records, so Count() afterwards counts this batch alone.
    load->state->ClearRecords();
    // Decides whether a KISS frame seen again merges into its first record; a SatNOGS copy merges
    // whatever this flag is, as KissCapturesMergeOnlyWhenAsked shows.
    load->state->MergeKissCopies = mergeKiss;
    for (const std::string& path : paths)
        load->summary.AddFile(path, ardune::DecodeInputFile(*load->state, load->hooks, path));
    // Set once after every file has been read, from the state's total rather than summed per file.
    load->summary.records = static_cast<std::uint64_t>(load->state->Count());
    return load;
}

// A frame that differs in one byte must not be found, even when looked up under the first frame's
// hash. Each frame that is added is then found at its insertion position.
TEST(FrameIndex, FindsOnlyFramesWithTheSameBytes)
{
    FrameIndex index(ardune::kTelemetryAx25Len);
    const Bytes first = Ax25(1);
    struct Case {
        const char* name;
        std::size_t at; // the byte changed
    };
    // Bytes at both ends and in the middle show that the whole frame is compared, not just a
    // prefix or a suffix.
    const Case cases[] = {{"first byte", 0}, {"a middle byte", 131}, {"last byte", ardune::kTelemetryAx25Len - 1}};
    ASSERT_TRUE(index.Add(FrameIndex::Hash(first), first));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes other = first;
        // Flipping the lowest bit is the smallest change a byte can take.
        other[c.at] ^= 0x01;
        const std::uint64_t hash = FrameIndex::Hash(other);
        EXPECT_FALSE(index.Find(hash, other));
        // Under the hash of the first frame, too: the bytes decide.
        EXPECT_FALSE(index.Find(FrameIndex::Hash(first), other));
        // The altered frames are added as well, so the index ends with four entries and the final
        // check shows the first frame is still at position 0.
        ASSERT_TRUE(index.Add(hash, other));
        EXPECT_EQ(index.Find(hash, other), index.size() - 1);
    }
    EXPECT_EQ(index.Find(FrameIndex::Hash(first), first), 0u);
}

// Adds 50000 distinct frames, none found before its Add, then expects Find to return each sampled
// frame's insertion position, which is n.
TEST(FrameIndex, ManyFramesStayFoundWithinTheirMemory)
{
    FrameIndex index(ardune::kTelemetryAx25Len);
    constexpr int kFrames = 50000; // past the spool's buffer: read back from its file
    for (int n = 0; n < kFrames; ++n) {
        const Bytes frame = Ax25(n);
        ASSERT_FALSE(index.Find(FrameIndex::Hash(frame), frame)) << n;
        ASSERT_TRUE(index.Add(FrameIndex::Hash(frame), frame)) << n;
    }
    // A stride of 97 samples 516 frames spread from the first to near the last.
    for (int n = 0; n < kFrames; n += 97) {
        const Bytes frame = Ax25(n);
        EXPECT_EQ(index.Find(FrameIndex::Hash(frame), frame), static_cast<std::uint32_t>(n));
    }
    // 8-byte slots filled to 64 % at least: 12.5 bytes a frame at most.
    EXPECT_LE(index.TableBytes() * 2, 25u * kFrames);
    // An empty error() after every Add and Find succeeded.
    EXPECT_EQ(index.error(), "");
    // After Clear the size is zero and a frame added earlier is no longer found.
    index.Clear();
    EXPECT_EQ(index.size(), 0u);
    EXPECT_FALSE(index.Find(FrameIndex::Hash(Ax25(5)), Ax25(5)));
}

// Today's export: newest first, CR LF, 1 to 3 copies of each frame heard by
// stations a few seconds apart.
void WriteExport(const std::string& path, int frames)
{
    // Copy 0 always comes from the first station, so every record's earliest reception is that
    // one. The third name has spaces around it, which the merge test expects trimmed to "DL0ABC -
    // JO62".
    const char* const stations[] = {"SONIKS: Station_22-KO04hr", "Ground Station 7: JN58td", "  DL0ABC - JO62 "};
    SatnogsWriter satnogs;
    satnogs.LineEnd("\r\n");
    // Frames run from frames-1 down to 0 and copies from n%3 down to 0, so each frame's earliest
    // copy comes last in the file. Frame n has n%3+1 copies at base+60n+4·copy, e.g. n = 5 has
    // copies at base+308, +304 and +300.
    for (int n = frames - 1; n >= 0; --n)
        for (int copy = n % 3; copy >= 0; --copy)
            satnogs.Telemetry(ardune::UtcText(kMergeBaseTime + 60 * n + 4 * copy), NumberedFields(n), stations[copy]);
    satnogs.Save(path);
}

// An export that hears frame n n%3+1 times must yield the same 30 records (time, header, values)
// as a KISS capture holding each frame once, with the extra copies folded into Receptions.
TEST(FrameMerge, AnExportsCopiesAreOneRecordLikeAKissCaptureOfEachFrameOnce)
{
    const TempDir dir;
    WriteExport(dir.File("export.csv"), 30);
    CaptureWriter kiss;
    for (int n = 0; n < 30; ++n)
        kiss.Timestamp(ardune::UtcText(kMergeBaseTime + 60 * n)).Telemetry(NumberedFields(n));
    kiss.Save(dir.File("once.kss"));

    const auto got = LoadFiles({dir.File("export.csv")});
    const auto expected = LoadFiles({dir.File("once.kss")});
    ASSERT_EQ(got->state->Count(), 30);
    ASSERT_EQ(expected->state->Count(), 30);
    // Records are numbered from 1, and record r of both loads is expected to be frame r-1 at
    // base+60(r-1).
    for (std::size_t r = 1; r <= 30; ++r) {
        const auto& x = got->state->Records[r];
        const auto& y = expected->state->Records[r];
        EXPECT_EQ(x.RxTime, y.RxTime) << r;
        EXPECT_EQ(x.Header, y.Header) << r;
        EXPECT_EQ(ardune::testing::ComparableValues(x), ardune::testing::ComparableValues(y)) << r;
        // Frame r-1 was written with (r-1)%3+1 copies, e.g. r = 6 is frame 5 with 3 copies.
        const int copies = static_cast<int>(r - 1) % 3 + 1;
        EXPECT_EQ(x.ReceptionCount, copies) << r;
        ASSERT_EQ(x.Receptions.size(), static_cast<std::size_t>(copies)) << r;
        // The earliest copy, from the first station at the frame's own minute, leads Receptions
        // and gives the record its RxTime.
        EXPECT_EQ(x.Receptions.front().source, "SONIKS: Station_22-KO04hr");
        EXPECT_EQ(x.Receptions.front().time, x.RxTime);
        if (copies == 3) {
            // Only three-copy frames have a copy from the third station, and its name is expected
            // trimmed.
            EXPECT_EQ(x.Receptions.back().source, "DL0ABC - JO62");
        }
    }
    EXPECT_EQ(got->hooks.debugLines.size(), 30u); // a copy adds no debug line
    EXPECT_EQ(got->summary.mergedCopies, 30u);    // 0 + 1 + 2 for each three frames
    // 60 lines: ten frames each with 1, 2 and 3 copies, 10 + 20 + 30.
    EXPECT_EQ(got->summary.CountsText(),
              "1 file, 60 lines, 30 telemetry records, 30 copies from other stations merged");
    EXPECT_EQ(got->summary.Dropped(), 0u);
}

// Two identical KISS captures collapse into 5 records only with MergeKissCopies on. The single
// SatNOGS copy of frame 2 merges in both loads.
TEST(FrameMerge, KissCapturesMergeOnlyWhenAsked)
{
    const TempDir dir;
    CaptureWriter kiss;
    for (int n = 0; n < 5; ++n)
        kiss.Timestamp(ardune::UtcText(kMergeBaseTime + n)).Telemetry(NumberedFields(n));
    // One writer saved twice gives two byte-identical captures.
    kiss.Save(dir.File("a.kss"));
    kiss.Save(dir.File("b.kss"));
    SatnogsWriter satnogs; // a SatNOGS copy merges into a KISS record always
    satnogs.Telemetry(ardune::UtcText(kMergeBaseTime + 100), NumberedFields(2), "Station 9");
    satnogs.Save(dir.File("export.csv"));

    // With merging, record 3 (frame 2) gathers a.kss, b.kss and the station copy, and the merged
    // total is 5 file copies + 1 station copy = 6.
    const auto merged = LoadFiles({dir.File("a.kss"), dir.File("b.kss"), dir.File("export.csv")}, true);
    EXPECT_EQ(merged->state->Count(), 5);
    const auto& record = merged->state->Records[3];
    EXPECT_EQ(record.ReceptionCount, 3);
    ASSERT_EQ(record.Receptions.size(), 3u);
    // A file reception's source is the full path of the file it came from.
    EXPECT_EQ(record.Receptions[1].source, dir.File("b.kss"));
    EXPECT_EQ(record.Receptions[2].kind, SourceKind::Station);
    EXPECT_EQ(merged->summary.mergedCopies, 6u);

    // Without merging, b.kss adds its own five records, 6 to 10.
    const auto apart = LoadFiles({dir.File("a.kss"), dir.File("b.kss"), dir.File("export.csv")});
    EXPECT_EQ(apart->state->Count(), 10);
    EXPECT_EQ(apart->state->Records[3].ReceptionCount, 2); // the first copy of frame 2 takes the SatNOGS one
    // Record 8 is b.kss's frame 2; the station copy already went to record 3, so this record has
    // only its own reception.
    EXPECT_EQ(apart->state->Records[8].ReceptionCount, 1);
    EXPECT_EQ(apart->summary.mergedCopies, 1u);
}

// A capture and an export of the same frames are one record per frame in
// either order; a frame the capture holds twice keeps its second record (a
// capture's own copies merge only when asked), and each record stands at its
// earliest reception.
TEST(FrameMerge, AnExportAndACaptureMergeInEitherOrder)
{
    const TempDir dir;
    CaptureWriter kiss;
    SatnogsWriter satnogs;
    for (int n = 9; n >= 0; --n) // newest first, as exports are
        satnogs.Telemetry(ardune::UtcText(kMergeBaseTime + 60 * n + (n == 4 ? -5 : 5)), NumberedFields(n), "Station 9");
    for (int n = 0; n < 10; ++n)
        kiss.Timestamp(ardune::UtcText(kMergeBaseTime + 60 * n)).Telemetry(NumberedFields(n));
    // A second capture of frame 0 at +900 s stays a record of its own, since KISS copies are not
    // merged here: 11 records in all.
    kiss.Timestamp(ardune::UtcText(kMergeBaseTime + 900)).Telemetry(NumberedFields(0));
    kiss.Save(dir.File("capture.kss"));
    satnogs.Save(dir.File("export.csv"));

    const struct {
        const char* name;
        std::vector<std::string> files;
    } orders[] = {{"export first", {dir.File("export.csv"), dir.File("capture.kss")}},
                  {"capture first", {dir.File("capture.kss"), dir.File("export.csv")}}};
    for (const auto& order : orders) {
        SCOPED_TRACE(order.name);
        const auto load = LoadFiles(order.files);
        // Ten frames plus the repeat of frame 0; the ten export copies each merge into a capture
        // record whichever file is read first.
        ASSERT_EQ(load->state->Count(), 11);
        EXPECT_EQ(load->summary.mergedCopies, 10u);
        std::vector<std::string> times;
        for (int r = 1; r <= 11; ++r) {
            const auto& record = load->state->Records[static_cast<std::size_t>(r)];
            ASSERT_FALSE(record.Receptions.empty());
            EXPECT_EQ(record.Receptions.front().time, record.RxTime) << r;
            // The repeat is picked out by its time and has only its own reception.
            if (record.RxTime == ardune::UtcText(kMergeBaseTime + 900)) {
                EXPECT_EQ(record.ReceptionCount, 1);
                continue;
            }
            EXPECT_EQ(record.ReceptionCount, 2) << r;
            times.push_back(record.RxTime);
        }
        // Sorting makes the check independent of record order, which may differ between the two
        // orders.
        std::sort(times.begin(), times.end());
        ASSERT_EQ(times.size(), 10u);
        for (int n = 0; n < 10; ++n) // the capture's times, but frame 4's export copy came 5 s earlier
            EXPECT_EQ(times[static_cast<std::size_t>(n)], ardune::UtcText(kMergeBaseTime + 60 * n - (n == 4 ? 5 : 0)));
    }
}

// A reader that knows no later input merges copies (IndexCaptureFrames
// off) keeps a capture's frames out of the index, so a batch of captures
// keeps no memory per frame; an export read before still takes the
// capture's copies.
TEST(FrameMerge, CaptureFramesStayOutOfTheIndexWhenNothingLaterMerges)
{
    const TempDir dir;
    CaptureWriter kiss;
    SatnogsWriter satnogs;
    // Every frame goes into the capture; only the even ones also go into the export, 5 s later.
    for (int n = 0; n < 10; ++n) {
        kiss.Timestamp(ardune::UtcText(kMergeBaseTime + 60 * n)).Telemetry(NumberedFields(n));
        if (n % 2 == 0)
            satnogs.Telemetry(ardune::UtcText(kMergeBaseTime + 60 * n + 5), NumberedFields(n), "Station 9");
    }
    kiss.Save(dir.File("capture.kss"));
    satnogs.Save(dir.File("export.csv"));
    struct Case {
        const char* name;
        std::vector<std::string> files;
        int records;
        std::uint64_t merged;
        std::uint32_t indexed;
    };
    // Alone, the capture adds nothing to the index; read after the export, it merges its 5
    // matching frames into the 5 indexed export frames.
    const Case cases[] = {
        {"capture alone", {dir.File("capture.kss")}, 10, 0, 0},
        {"export first", {dir.File("export.csv"), dir.File("capture.kss")}, 10, 5, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Built by hand instead of through LoadFiles, so that IndexCaptureFrames is off before any
        // file is decoded.
        auto load = std::make_unique<Load>();
        load->state->ClearRecords();
        load->state->IndexCaptureFrames = false;
        for (const std::string& path : c.files)
            load->summary.AddFile(path, ardune::DecodeInputFile(*load->state, load->hooks, path));
        EXPECT_EQ(load->state->Count(), c.records);
        EXPECT_EQ(load->summary.mergedCopies, c.merged);
        // Frames counts the indexed frames, so the capture-alone case shows no capture frame was
        // added.
        EXPECT_EQ(load->state->Frames.size(), c.indexed);
    }
}

// Two frames that differ in one byte (its top bit flipped) stay two records, wherever the byte is.
TEST(FrameMerge, FramesThatDifferInOneByteStayTwoRecords)
{
    struct Case {
        const char* name;
        std::size_t at;
    };
    const Case cases[] = {{"first byte", 0}, {"a channel byte", 60}, {"last byte", ardune::kTelemetryAx25Len - 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TempDir dir;
        const Bytes frame = Ax25(7);
        Bytes other = frame;
        other[c.at] ^= 0x80;
        SatnogsWriter satnogs;
        // Newest first: the altered frame from B, then two exact copies of the frame from A and C.
        // The copies merge into record 1 (two receptions), and the altered frame is record 2 with
        // one.
        satnogs.Line("2026-03-01 00:00:09", other, "B").Line("2026-03-01 00:00:05", frame, "A");
        satnogs.Line("2026-03-01 00:00:01", frame, "C");
        satnogs.Save(dir.File("export.csv"));
        const auto load = LoadFiles({dir.File("export.csv")});
        EXPECT_EQ(load->state->Count(), 2);
        EXPECT_EQ(load->state->Records[1].ReceptionCount, 2);
        EXPECT_EQ(load->state->Records[2].ReceptionCount, 1);
    }
}

// 20000 copies of one frame make one record: ReceptionCount counts every copy, while Receptions
// keeps only kMaxReceptions entries.
TEST(FrameMerge, ManyCopiesOfOneFrameAreOneRecord)
{
    const TempDir dir;
    SatnogsWriter satnogs;
    const Bytes frame = Ax25(3);
    constexpr int kLines = 20000;
    // Written newest first, so the copy at the base time, from "Station 0", is read last.
    for (int i = kLines - 1; i >= 0; --i)
        satnogs.Line(ardune::UtcText(kMergeBaseTime + i), frame, "Station " + std::to_string(i % 50));
    satnogs.Save(dir.File("export.csv"));
    const auto load = LoadFiles({dir.File("export.csv")});
    ASSERT_EQ(load->state->Count(), 1);
    EXPECT_EQ(load->state->Records[1].ReceptionCount, kLines);
    EXPECT_EQ(load->state->Records[1].Receptions.size(), static_cast<std::size_t>(ardune::kMaxReceptions));
    // Copy i is at base+i from station i % 50, so "Station 15" at index 15 matches receptions kept
    // from the earliest copy in time order.
    EXPECT_EQ(load->state->Records[1].Receptions[15].source, "Station 15");
}

TEST(FrameMerge, TheRecordLimitCountsRecords)
{
    const TempDir dir;
    SatnogsWriter satnogs;
    // Frames 1099 down to 0, each with the later S1 copy (+1 s) written before S0.
    for (int n = 1099; n >= 0; --n)
        for (int copy = 1; copy >= 0; --copy)
            satnogs.Line(ardune::UtcText(kMergeBaseTime + 10 * n + copy), Ax25(n), "S" + std::to_string(copy));
    satnogs.Save(dir.File("export.csv"));
    const auto load = LoadFiles({dir.File("export.csv")});
    // The limit counts records, not lines: the merged copies use none of it, so each kept frame
    // still gets both copies.
    EXPECT_EQ(load->state->Count(), ardune::kMaxRecords);
    EXPECT_EQ(load->state->Records[1000].ReceptionCount, 2);
    EXPECT_EQ(load->summary.mergedCopies, 1000u);
    EXPECT_EQ(load->summary.Dropped(), 200u); // frames 1000 to 1099, twice each
}

} // namespace
