// SPDX-License-Identifier: MIT
#include "archive/archive.h"
#include "core/telemetry_decoder.h"
#include "core/utc_time.h"
#include "tests/archive/archive_fixture.h"

#include <gtest/gtest.h>

#include <chrono>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <span>

namespace ardune::archive::testing {
namespace {

using ardune::testing::TempDir;

// Channels the tests look at: two byte fields, their product (a derived
// channel) and a 32-bit counter (large sums).
constexpr int kVoltage = 1, kPower = 2, kCounter = 56;

// One record as the tests know it: its time and frame, decoded apart.
struct Record {
    // Milliseconds since 1970 in UTC, from the frame's `utcMs`; frames without one never become a
    // Record.
    std::int64_t utcMs = 0;
    // The archive's frame id. The exact-record checks compare it with `TrendRecord::frameId`.
    std::int64_t id = 0;
    // One decoded value per channel, indexed by channel number. The tests read `values[kVoltage]`,
    // `values[kPower]` and `values[kCounter]`.
    std::array<double, kChannelCount> values{};
};

// A telemetry frame told apart by `n` (a counter channel), with the byte
// fields behind the power channel set to `current` and `voltage`.
Bytes Frame(std::int64_t n, int current, int voltage)
{
    // Fields left unset keep their defaults, so two frames with the same `n`, current and voltage
    // have the same bytes.
    capture::TelemetryFields fields;
    fields.raw[0] = current;
    fields.raw[kVoltage] = voltage;
    // The counter falls by 977 per frame. n = 0 gives 4,000,000,000 and n = 199,999 gives
    // 3,804,600,977, so every value stays above 2^31 and a band's sum runs into the billions.
    fields.raw[kCounter] = 4000000000LL - n * 977;
    return capture::EncodeTelemetryFrame(fields);
}

// A capture of frames (each after a timestamp): (UTC seconds, frame).
std::string WriteStampedCapture(const TempDir& dir, const std::string& name,
                                const std::vector<std::pair<std::int64_t, Bytes>>& frames)
{
    // Each frame is preceded by a text timestamp, so the importer gives it that UTC second as its
    // time.
    capture::CaptureWriter writer;
    for (const auto& [seconds, frame] : frames)
        writer.Timestamp(UtcText(seconds)).Frame(frame);
    writer.Save(dir.File(name));
    // The same path it was saved to is returned so callers can import it or remove it as a source.
    return dir.File(name);
}

// Every record of the archive, decoded from ForEachTelemetry's frames.
std::vector<Record> Records(Archive& archive)
{
    // Filled in the order Telemetry yields frames. Between's binary searches rely on that order
    // being by time.
    std::vector<Record> records;
    for (const ArchivedFrame& frame : Telemetry(archive)) {
        // A frame with no UTC time cannot sit on a time axis, so it is left out, just as the trend
        // answers leave it out.
        if (!frame.utcMs)
            continue;
        Record record{*frame.utcMs, frame.id, {}};
        DecodeChannelValues(frame.bytes, record.values);
        records.push_back(record);
    }
    return records;
}

// Brings the summaries up to date, as the archive's writer does after an
// import (the viewer's keeper, ardune-decode).
void Summarise(Archive& archive)
{
    // ASSERT inside a void helper returns only from the helper, so the calling test keeps running
    // after a failure.
    const Status status = archive.UpdateTrendSummaries();
    ASSERT_TRUE(status.ok()) << status.message;
}

// Uses EXPECT rather than ASSERT because gtest's ASSERT cannot be used in a function that returns
// a value. On failure the returned answer is default-constructed.
TrendAnswer TrendOf(Archive& archive, int channel, std::int64_t fromMs, std::int64_t toMs, int columns = 1000)
{
    TrendAnswer answer;
    const Status status = archive.Trend({channel, fromMs, toMs, columns}, answer);
    EXPECT_TRUE(status.ok()) << status.message;
    return answer;
}

bool Near(double a, double b)
{
    // The tolerance is relative, 1e-9 of the larger magnitude, but never below 1e-9 absolute. For
    // a = 4e9 it allows a difference of 4, so sums taken in a different order still match.
    return std::abs(a - b) <= 1e-9 * std::max({1.0, std::abs(a), std::abs(b)});
}

// The records of [fromMs, toMs) among `records` (in time order).
std::span<const Record> Between(const std::vector<Record>& records, std::int64_t fromMs, std::int64_t toMs)
{
    // The comparator for lower_bound: a record lies before `ms` when its time is strictly earlier,
    // which makes the span half-open.
    const auto before = [](const Record& record, std::int64_t ms) { return record.utcMs < ms; };
    const auto first = std::lower_bound(records.begin(), records.end(), fromMs, before);
    // Using max(fromMs, toMs) makes a reversed range give an empty span. For from 20000 and to
    // 10000 the second search returns `first`, never an iterator before it.
    const auto last = std::lower_bound(first, records.end(), std::max(fromMs, toMs), before);
    return {first, last};
}

// Checks `answer` for [fromMs, toMs] against the records themselves: each
// record of the span once, in time order; every band's count, lowest,
// highest and mean those of the records in its stretch; bands in order and
// apart.
void ExpectAnswerOfRecords(const TrendAnswer& answer, const std::vector<Record>& all, int channel, std::int64_t fromMs,
                           std::int64_t toMs, const std::string& what)
{
    SCOPED_TRACE(what);
    // The caller's toMs is inclusive, so 1 is added to make it half-open. INT64_MAX is passed
    // through unchanged so that adding 1 cannot overflow.
    const std::span<const Record> span = Between(all, fromMs, toMs == INT64_MAX ? toMs : toMs + 1);
    // ASSERT here because the indexing below depends on the count matching.
    ASSERT_EQ(answer.count, static_cast<std::int64_t>(span.size()));
    const auto c = static_cast<std::size_t>(channel);
    // In each-record mode the answer must list exactly the span's records in the same order.
    // Values are compared exactly because both sides come from the same decoding.
    if (answer.eachRecord) {
        EXPECT_TRUE(answer.bands.empty());
        ASSERT_EQ(answer.records.size(), span.size());
        for (std::size_t i = 0; i < span.size(); ++i) {
            EXPECT_EQ(answer.records[i].utcMs, span[i].utcMs) << i;
            EXPECT_EQ(answer.records[i].frameId, span[i].id) << i;
            EXPECT_EQ(answer.records[i].value, span[i].values[c]) << i;
        }
        return;
    }
    EXPECT_TRUE(answer.records.empty());
    std::int64_t counted = 0;
    // Starts at the lowest value so the first band's start always passes the ordering check.
    std::int64_t previousEnd = INT64_MIN;
    for (const TrendBand& band : answer.bands) {
        // A band's toMs is exclusive, as Between treats it, so adjacent bands may share an edge
        // but must not overlap.
        EXPECT_LE(previousEnd, band.fromMs);
        EXPECT_LT(band.fromMs, band.toMs);
        EXPECT_LE(fromMs, band.fromMs);
        previousEnd = band.toMs;
        // Infinities as starting points let any record value replace them. A band with records
        // always ends with real extremes.
        double min = INFINITY, max = -INFINITY, sum = 0;
        const std::span<const Record> in = Between(all, band.fromMs, band.toMs);
        for (const Record& record : in) {
            min = std::min(min, record.values[c]);
            max = std::max(max, record.values[c]);
            sum += record.values[c];
        }
        // The records of a band's stretch are found afresh from the full list, so any misplaced
        // band edge shows up here as a wrong count.
        ASSERT_EQ(band.count, static_cast<std::int64_t>(in.size())) << band.fromMs << ".." << band.toMs;
        // Lowest and highest must match exactly, since they are values of actual records.
        EXPECT_EQ(band.min, min) << band.fromMs;
        EXPECT_EQ(band.max, max) << band.fromMs;
        // Only the mean gets a tolerance, because the archive may sum the values in another order.
        EXPECT_TRUE(Near(band.mean, sum / static_cast<double>(in.size()))) << band.mean;
        counted += band.count;
    }
    // Bands that do not overlap, whose counts match their stretches and add up to the span's
    // total, place each record in exactly one band.
    EXPECT_EQ(counted, answer.count);
}

// A few hours of records, one every 10 s, across hour and day boundaries.
class TrendSmall : public ::testing::Test {
protected:
    // 1772323200 is a multiple of 86400. kStart is 5400 s before it, so the 13,000 s of records
    // cross a day edge and several hour edges.
    static constexpr std::int64_t kStart = 1772323200 - 5400; // 2026-02-28 22:30:00
    // Members are initialised in declaration order: dir first, then the path inside it, then the
    // archive opened at that path.
    TempDir dir;
    std::string path = dir.File("archive.sqlite");
    std::unique_ptr<Archive> archive = OpenOrFail(path);

    void SetUp() override
    {
        std::vector<std::pair<std::int64_t, Bytes>> frames;
        // A fixed seed keeps the values the same on every run.
        std::mt19937 rng(7);
        for (int n = 0; n < 1300; ++n)
            frames.emplace_back(kStart + n * 10,
                                Frame(n, static_cast<int>(rng() % 200), static_cast<int>(rng() % 256)));
        ImportOrFail(*archive, WriteStampedCapture(dir, "pass.kss", frames));
        // Summaries are brought up to date after the import so that each test starts from current
        // summaries.
        Summarise(*archive);
    }
};

TEST_F(TrendSmall, AnswersAreThoseOfTheRecords)
{
    const std::vector<Record> records = Records(*archive);
    ASSERT_EQ(records.size(), 1300u);
    // `end` is the last record's time, start + 1,299 × 10,000 ms.
    const std::int64_t start = kStart * 1000, end = records.back().utcMs;
    struct Case {
        const char* what;
        std::int64_t fromMs, toMs;
        int columns;
    };
    // "No record" lies between the records at +20 s and +30 s, and 2000 columns exceed the 1300
    // records. The range ends are inclusive.
    const Case cases[] = {
        {"whole, bands", start, end, 100},
        {"whole, one column", start, end, 1},
        {"whole, each record", start, end, 2000},
        {"both ends on records", start + 10000, start + 600000, 7},
        {"ends between seconds", start + 9999, start + 600001, 7},
        {"ends inside seconds of records", start + 10001, start + 599999, 7},
        {"wider than the records", start - 86400000, end + 86400000, 1000},
        {"inside an hour", start + 1800000 + 5000, start + 1800000 + 3000000, 13},
        {"one record", start + 20000, start + 20000, 5},
        {"no record", start + 21000, start + 29999, 5},
        {"before the records", start - 100000, start - 1, 5},
        {"reversed", end, start, 5},
    };
    // For a reversed case the inclusive end passed is fromMs − 1, so the expected span is
    // Between(from, from) and no records are expected. For "one record" (from = to = start +
    // 20000) the span [from, from + 1) holds exactly that record.
    for (const Case& c : cases)
        for (int channel : {kVoltage, kPower, kCounter})
            ExpectAnswerOfRecords(TrendOf(*archive, channel, c.fromMs, c.toMs, c.columns), records, channel, c.fromMs,
                                  std::max(c.fromMs, c.toMs) == c.toMs ? c.toMs : c.fromMs - 1,
                                  std::string(c.what) + " channel " + std::to_string(channel));
}

TEST_F(TrendSmall, CountExtentAndReceptions)
{
    const std::int64_t start = kStart * 1000;
    std::int64_t count = 0;
    // Both ends are inclusive: the records at +10 s and +20 s both count, while the bounds +10.001
    // s to +19.999 s below enclose none.
    ASSERT_TRUE(archive->CountTelemetry(start + 10000, start + 20000, count).ok());
    EXPECT_EQ(count, 2);
    EXPECT_EQ(Telemetry(*archive, start + 10000, start + 20000).size(), 2u);
    ASSERT_TRUE(archive->CountTelemetry(start + 10001, start + 19999, count).ok());
    EXPECT_EQ(count, 0);
    // With both bounds left open, every record is counted.
    ASSERT_TRUE(archive->CountTelemetry(std::nullopt, std::nullopt, count).ok());
    EXPECT_EQ(count, 1300);

    TrendExtent extent;
    ASSERT_TRUE(archive->Extent(extent).ok());
    EXPECT_EQ(extent.records, 1300);
    EXPECT_EQ(extent.firstMs, start);
    EXPECT_EQ(extent.lastMs, start + 1299 * 10000);

    // 30,000 ms spans only four records, so the answer lists each record and records[1] is the one
    // at kStart + 10.
    const TrendAnswer answer = TrendOf(*archive, kPower, start, start + 30000);
    ASSERT_TRUE(answer.eachRecord);
    std::vector<Reception> receptions;
    // A frame's receptions give the text time and the capture it was heard in.
    ASSERT_TRUE(archive->FrameReceptions(answer.records[1].frameId, receptions).ok());
    ASSERT_EQ(receptions.size(), 1u);
    EXPECT_EQ(receptions[0].time, UtcText(kStart + 10));
    EXPECT_EQ(receptions[0].source, dir.File("pass.kss"));

    TrendAnswer refused;
    // kChannelCount is one past the last channel index, so the query is refused.
    EXPECT_FALSE(archive->Trend({kChannelCount, start, start + 1000, 10}, refused).ok());
}

TEST(TrendVersion, ChangesWithAnotherWritersCommit)
{
    TempDir dir;
    const std::string path = dir.File("archive.sqlite");
    // Two connections to the same file. The reader only learns about the change through
    // DataVersion.
    auto reader = OpenOrFail(path);
    auto writer = OpenOrFail(path);
    std::int64_t before = 0, after = 0;
    ASSERT_TRUE(reader->DataVersion(before).ok());
    ImportCounts counts;
    ASSERT_TRUE(writer->Add(Frame(1, 1, 1), {SourceKind::Station, "a", TimeText(0), kMarch1Ms}, counts).ok());
    // The Add becomes visible to the reader only once Flush has committed it.
    ASSERT_TRUE(writer->Flush().ok());
    ASSERT_TRUE(reader->DataVersion(after).ok());
    EXPECT_NE(before, after);
}

// The largest and smallest value of `channel` in an answer.
std::pair<double, double> Extremes(const TrendAnswer& answer)
{
    // The answer holds either bands or records, so both are scanned. An empty answer gives
    // (+infinity, −infinity).
    double min = INFINITY, max = -INFINITY;
    for (const TrendBand& band : answer.bands) {
        min = std::min(min, band.min);
        max = std::max(max, band.max);
    }
    for (const TrendRecord& record : answer.records) {
        min = std::min(min, record.value);
        max = std::max(max, record.value);
    }
    return {min, max};
}

// A mission of 200,000 records, one every 10 s (23 days), made once for
// the suite: ordinary values, one spike (the highest power of all) and one
// dip (the lowest).
class TrendMission : public ::testing::Test {
protected:
    // 1234 s after a multiple of 86400, so the first record is not on an hour or day edge.
    static constexpr std::int64_t kStart = 1772323200 + 1234; // inside the first hour
    // 200,000 records at 10 s cover 2,000,000 s, about 23.1 days.
    static constexpr int kFrames = 200000, kSpike = 123457, kDip = 61728;
    // Static, so the archive is built once and shared by every test in the suite. Created in
    // SetUpTestSuite and deleted in TearDownTestSuite.
    static inline TempDir* dir = nullptr;
    static inline std::vector<Record>* records = nullptr;
    static inline std::unique_ptr<Archive>* archive = nullptr;

    static void SetUpTestSuite()
    {
        dir = new TempDir;
        std::vector<std::pair<std::int64_t, Bytes>> frames;
        std::mt19937 rng(11);
        for (int n = 0; n < kFrames; ++n) {
            // Ordinary current and voltage lie in 50..149, so ordinary power lies between 2,500
            // and 22,201. The spike, at 255 × 255, is the only higher value and the dip, at 0, the
            // only lower one.
            const int current = n == kSpike ? 255 : n == kDip ? 0 : 50 + static_cast<int>(rng() % 100);
            const int voltage = n == kSpike ? 255 : n == kDip ? 0 : 50 + static_cast<int>(rng() % 100);
            frames.emplace_back(kStart + n * 10LL, Frame(n, current, voltage));
        }
        // The archive's unique_ptr is itself heap-held so that the static pointer has an owner to
        // delete.
        archive = new std::unique_ptr<Archive>(OpenOrFail(dir->File("archive.sqlite")));
        ImportOrFail(**archive, WriteStampedCapture(*dir, "mission.kss", frames));
        Summarise(**archive);
        // Decoded once after summarising. The tests compare answers against this list.
        records = new std::vector<Record>(Records(**archive));
    }

    static void TearDownTestSuite()
    {
        // The archive is deleted before the directory object that holds its file.
        delete archive;
        delete records;
        delete dir;
    }

    // The millisecond time of record n.
    static std::int64_t At(int n) { return (kStart + n * 10LL) * 1000; }
};

TEST_F(TrendMission, TheSpikeAndTheDipShowAtEveryZoom)
{
    ASSERT_EQ(records->size(), static_cast<std::size_t>(kFrames));
    TrendExtent extent;
    ASSERT_TRUE((*archive)->Extent(extent).ok());
    ASSERT_EQ(extent.records, kFrames);
    ASSERT_EQ(extent.firstMs, At(0));
    ASSERT_EQ(extent.lastMs, At(kFrames - 1));
    // The spike's and the dip's power values, the extremes that must survive any grouping into
    // bands.
    const double spike = (*records)[kSpike].values[kPower], dip = (*records)[kDip].values[kPower];

    // Halving the span around a point, down to each record; around the
    // spike, the dip and a point between them.
    for (const std::int64_t point : {At(kSpike), At(kDip) + 3000, At(90000) + 4321}) {
        // The first query covers the whole extent, with the default of 1000 columns.
        std::int64_t from = *extent.firstMs, to = *extent.lastMs;
        for (int step = 0;; ++step) {
            SCOPED_TRACE("step " + std::to_string(step) + " around " + std::to_string(point));
            const TrendAnswer answer = TrendOf(**archive, kPower, from, to);
            const auto [min, max] = Extremes(answer);
            double expectedMin = INFINITY, expectedMax = -INFINITY;
            // `to` is inclusive, hence `to + 1` for the half-open Between.
            for (const Record& record : Between(*records, from, to + 1)) {
                expectedMin = std::min(expectedMin, record.values[kPower]);
                expectedMax = std::max(expectedMax, record.values[kPower]);
            }
            EXPECT_EQ(max, expectedMax);
            EXPECT_EQ(min, expectedMin);
            // Whenever the span contains the spike, its value must reach the answer, whether the
            // answer is read from summaries or decoded record by record.
            if (from <= At(kSpike) && At(kSpike) <= to) {
                EXPECT_EQ(max, spike);
            }
            if (from <= At(kDip) && At(kDip) <= to) {
                EXPECT_EQ(min, dip);
            }
            // The loop ends once the span is narrow enough to be answered record by record.
            if (answer.eachRecord)
                break;
            // The new span is 2 × half wide, half the old width, centred on `point`. The whole
            // extent is 1,999,990,000 ms, so the next span is 999,995,000 ms.
            const std::int64_t half = (to - from) / 4;
            from = point - half;
            to = point + half;
        }
    }
}

TEST_F(TrendMission, BandsAreThoseOfTheRecordsAtEveryLevel)
{
    struct Case {
        const char* what;
        std::int64_t fromMs, toMs;
        int columns;
    };
    const std::int64_t hour = 3600000, day = 24 * hour;
    // Integer division rounds down. With kStart = D + 1234 for a day start D, (kStart + 86400) /
    // 86400 × 86400 is D + 86400, the next day start, then converted to milliseconds.
    const std::int64_t midnight = (kStart + 86400) / 86400 * 86400 * 1000; // the first whole day
    // Here toMs is passed as inclusive and unchanged. "Each record" holds 1000 records, At(5000)
    // to At(5999).
    const Case cases[] = {
        {"whole mission in days", At(0), At(kFrames - 1), 10},
        {"whole mission in hours", At(0), At(kFrames - 1), 1000},
        {"whole mission, one column", At(0), At(kFrames - 1), 1},
        {"days from midnight to midnight", midnight, midnight + 5 * day - 1, 5},
        {"days and the edges of hours", midnight - 3 * hour - 1234567, midnight + 9 * day + 7 * hour + 17, 4},
        {"hours and the edges of days", midnight + 2 * hour + 1500, midnight + 4 * day + 20 * hour - 1, 90},
        {"hours from inside a second", midnight + 7 * day + 999, midnight + 10 * day + 1, 50},
        {"both ends on records", At(1000), At(9000), 100},
        {"few enough to decode", At(5000) + 1, At(10000) - 1, 1000},
        {"each record", At(5000), At(5999), 1000},
    };
    for (const Case& c : cases)
        for (int channel : {kVoltage, kPower, kCounter})
            ExpectAnswerOfRecords(TrendOf(**archive, channel, c.fromMs, c.toMs, c.columns), *records, channel, c.fromMs,
                                  c.toMs, std::string(c.what) + " channel " + std::to_string(channel));
}

// The answers that read summaries, of an archive and of a fresh one of the
// same captures, must be the same once both are brought up to date; before,
// the changed archive's answers say that its summaries are behind.
void ExpectSameAnswers(Archive& changed, Archive& fresh, std::int64_t fromMs, std::int64_t toMs,
                       const std::string& what)
{
    SCOPED_TRACE(what);
    // Before either archive is summarised, the changed one must report that its summaries are
    // behind, in both Trend and Extent.
    EXPECT_TRUE(TrendOf(changed, kPower, fromMs, toMs, 60).summariesBehind);
    TrendExtent behind;
    ASSERT_TRUE(changed.Extent(behind).ok());
    EXPECT_TRUE(behind.summariesBehind);
    Summarise(changed);
    // The fresh archive was only imported, so it is summarised too before the comparison.
    Summarise(fresh);
    TrendExtent a, b;
    ASSERT_TRUE(changed.Extent(a).ok());
    ASSERT_TRUE(fresh.Extent(b).ok());
    EXPECT_EQ(a.records, b.records);
    EXPECT_FALSE(a.summariesBehind);
    for (const int columns : {2, 60, 1000}) {
        for (int channel : {kPower, kCounter}) {
            const TrendAnswer x = TrendOf(changed, channel, fromMs, toMs, columns);
            const TrendAnswer y = TrendOf(fresh, channel, fromMs, toMs, columns);
            EXPECT_EQ(x.count, y.count);
            EXPECT_FALSE(x.summariesBehind);
            // Band edges, counts and extremes must agree exactly; only the mean is compared with a
            // tolerance.
            ASSERT_EQ(x.bands.size(), y.bands.size()) << columns;
            for (std::size_t i = 0; i < x.bands.size(); ++i) {
                EXPECT_EQ(x.bands[i].fromMs, y.bands[i].fromMs) << i;
                EXPECT_EQ(x.bands[i].count, y.bands[i].count) << i;
                EXPECT_EQ(x.bands[i].min, y.bands[i].min) << i;
                EXPECT_EQ(x.bands[i].max, y.bands[i].max) << i;
                EXPECT_TRUE(Near(x.bands[i].mean, y.bands[i].mean)) << i;
            }
        }
    }
}

TEST(TrendStale, SummariesFollowAddedMovedAndRemovedFrames)
{
    TempDir dir;
    constexpr std::int64_t kStart = 1772323200;
    // 35,000 records at 10 s cover 350,000 s.
    constexpr int kFrames = 35000;               // four days
    // Even the first capture alone, at 25,000 records, exceeds the decode limit, so every
    // comparison below exercises the summaries.
    static_assert(25000 > kTrendDecodedRecords); // every archive here is answered from summaries
    std::vector<std::pair<std::int64_t, Bytes>> first, second, earlier;
    for (int n = 0; n < kFrames; ++n)
        (n < 25000 ? first : second).emplace_back(kStart + n * 10LL, Frame(n, n % 97, n % 89));
    // Frames heard by another station two hours before: they move back.
    for (int n : {500, 15000, 15001, 29990})
        earlier.emplace_back(kStart + n * 10LL - 7200, Frame(n, n % 97, n % 89));
    const std::string firstPath = WriteStampedCapture(dir, "first.kss", first);
    const std::string secondPath = WriteStampedCapture(dir, "second.kss", second);
    const std::string earlierPath = WriteStampedCapture(dir, "earlier.kss", earlier);
    // One day before the first record to five days after, so the moved frames and the last ones
    // all fall inside.
    const std::int64_t fromMs = (kStart - 86400) * 1000, toMs = (kStart + 5 * 86400) * 1000;

    auto archive = OpenOrFail(dir.File("archive.sqlite"));
    ImportOrFail(*archive, firstPath);
    ASSERT_TRUE(archive->UpdateTrendSummaries().ok());
    // Starts true so that a false result proves the call set it.
    bool stale = true;
    ASSERT_TRUE(archive->TrendSummariesStale(stale).ok());
    EXPECT_FALSE(stale);

    // A fresh archive of `paths`, summed up from scratch.
    int made = 0;
    const auto freshOf = [&](const std::vector<std::string>& paths) {
        // Each fresh archive gets its own file, numbered by `made`.
        auto fresh = OpenOrFail(dir.File("fresh" + std::to_string(++made) + ".sqlite"));
        for (const std::string& path : paths)
            ImportOrFail(*fresh, path);
        return fresh;
    };
    ImportOrFail(*archive, secondPath);
    ASSERT_TRUE(archive->TrendSummariesStale(stale).ok());
    EXPECT_TRUE(stale);
    ExpectSameAnswers(*archive, *freshOf({firstPath, secondPath}), fromMs, toMs, "added");

    ImportOrFail(*archive, earlierPath);
    ExpectSameAnswers(*archive, *freshOf({firstPath, secondPath, earlierPath}), fromMs, toMs, "moved");

    std::int64_t removed = 0;
    ASSERT_TRUE(archive->RemoveSource(earlierPath, removed).ok());
    // One count per frame of the earlier capture. Removing it returns those frames to their later
    // times.
    EXPECT_EQ(removed, 4);
    ExpectSameAnswers(*archive, *freshOf({firstPath, secondPath}), fromMs, toMs, "moved back");
    ASSERT_TRUE(archive->RemoveSource(secondPath, removed).ok());
    ExpectSameAnswers(*archive, *freshOf({firstPath}), fromMs, toMs, "removed");
}

TEST(TrendStale, UpdatingStopsWhenAskedAndGoesOnLater)
{
    TempDir dir;
    std::vector<std::pair<std::int64_t, Bytes>> frames;
    static_assert(25000 > kTrendDecodedRecords);
    for (int n = 0; n < 25000; ++n)
        frames.emplace_back(1772323200 + n * 60LL, Frame(n, n % 97, n % 89)); // 17 days
    auto archive = OpenOrFail(dir.File("archive.sqlite"));
    ImportOrFail(*archive, WriteStampedCapture(dir, "frames.kss", frames));
    std::vector<double> shares;
    ASSERT_TRUE(archive
                    ->UpdateTrendSummaries([&shares](double done) {
                        shares.push_back(done);
                        // Returning false asks the update to stop. It must stop after a single
                        // report, with a share strictly between 0 and 1, leaving the summaries
                        // stale.
                        return false;
                    })
                    .ok());
    ASSERT_EQ(shares.size(), 1u);
    EXPECT_GT(shares[0], 0);
    EXPECT_LT(shares[0], 1);
    // Starts false so that a true result proves the call set it.
    bool stale = false;
    ASSERT_TRUE(archive->TrendSummariesStale(stale).ok());
    EXPECT_TRUE(stale);
    shares.clear();
    ASSERT_TRUE(archive
                    ->UpdateTrendSummaries([&shares](double done) {
                        shares.push_back(done);
                        // Returning true lets the update finish. Its shares never decrease and the
                        // last is exactly 1.
                        return true;
                    })
                    .ok());
    ASSERT_FALSE(shares.empty());
    EXPECT_EQ(shares.back(), 1);
    EXPECT_TRUE(std::is_sorted(shares.begin(), shares.end()));
    ASSERT_TRUE(archive->TrendSummariesStale(stale).ok());
    EXPECT_FALSE(stale);
    const std::vector<Record> records = Records(*archive);
    // The resumed update must give answers equal to the records, so the work done before the stop
    // left nothing wrong.
    ExpectAnswerOfRecords(TrendOf(*archive, kPower, records.front().utcMs, records.back().utcMs, 20), records, kPower,
                          records.front().utcMs, records.back().utcMs, "after stopping");
}

TEST(TrendStale, ArchiveOfSchema3GetsItsSummaries)
{
    TempDir dir;
    const std::string path = dir.File("archive.sqlite");
    std::vector<std::pair<std::int64_t, Bytes>> frames;
    static_assert(30000 > kTrendDecodedRecords);
    for (int n = 0; n < 30000; ++n)
        frames.emplace_back(1772323200 + n * 30LL, Frame(n, n % 97, n % 89));
    {
        // Scoped so that this connection is closed before the file is edited directly.
        auto archive = OpenOrFail(path);
        ImportOrFail(*archive, WriteStampedCapture(dir, "frames.kss", frames));
    }
    // Version 3: the same archive without the summaries.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    // Dropping the summary triggers and tables and setting user_version to 3 gives the file the
    // shape of a version-3 archive.
    ASSERT_EQ(sqlite3_exec(db,
                           "DROP TRIGGER frame_trend_insert; DROP TRIGGER frame_trend_update;"
                           "DROP TRIGGER frame_trend_delete; DROP TABLE trend_summary; DROP TABLE trend_stale;"
                           "PRAGMA user_version=3;",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);

    auto archive = OpenOrFail(path);
    ASSERT_TRUE(archive);
    // Opening the file upgrades it to version 4. The old frames have no summaries yet, so the
    // archive reads as stale.
    EXPECT_EQ(QueryInt(path, "PRAGMA user_version"), 4);
    bool stale = false;
    ASSERT_TRUE(archive->TrendSummariesStale(stale).ok());
    EXPECT_TRUE(stale);
    const std::vector<Record> records = Records(*archive);
    const std::int64_t from = records.front().utcMs, to = records.back().utcMs;
    EXPECT_TRUE(TrendOf(*archive, kPower, from, to, 3).summariesBehind);
    Summarise(*archive);
    ExpectAnswerOfRecords(TrendOf(*archive, kPower, from, to, 3), records, kPower, from, to, "days");
    ExpectAnswerOfRecords(TrendOf(*archive, kCounter, from, to, 1000), records, kCounter, from, to, "hours");
    // The level-1 summary rows exist once the archive has been summarised.
    EXPECT_GT(QueryInt(path, "SELECT count(*) FROM trend_summary WHERE level=1"), 0);
    // Its frames are watched from now on.
    ImportCounts counts;
    // The recreated triggers mark the summaries stale again as soon as a new frame is added.
    ASSERT_TRUE(
        archive->Add(Frame(99999, 1, 1), {SourceKind::Station, "a", UtcText(1772323200), 1772323200000LL}, counts)
            .ok());
    ASSERT_TRUE(archive->TrendSummariesStale(stale).ok());
    EXPECT_TRUE(stale);
}

TEST(TrendStale, AQueryDoesNotWaitForAnotherWriter)
{
    TempDir dir;
    const std::string path = dir.File("archive.sqlite");
    constexpr std::int64_t kStart = 1772323200;
    std::vector<std::pair<std::int64_t, Bytes>> frames;
    for (int n = 0; n < 30000; ++n)
        frames.emplace_back(kStart + n * 10LL, Frame(n, n % 97, n % 89));
    auto reader = OpenOrFail(path);
    ImportOrFail(*reader, WriteStampedCapture(dir, "frames.kss", frames));
    Summarise(*reader);
    const std::int64_t fromMs = kStart * 1000, toMs = (kStart + 3 * 86400) * 1000 - 1;
    // Three days hold 3 × 86,400 / 10 = 25,920 records; the inclusive end 1 ms short of the third
    // day's end keeps the next record out.
    EXPECT_EQ(TrendOf(*reader, kPower, fromMs, toMs, 3).count, 25920);

    // Another writer commits a frame, then holds the archive with another.
    auto writer = OpenOrFail(path);
    ImportCounts counts;
    const auto add = [&](int n) {
        // Five seconds after record n, so between two existing records. The offset n + 100000
        // makes the frame differ from every imported one.
        const std::int64_t seconds = kStart + n * 10 + 5;
        return writer->Add(Frame(n + 100000, 1, 1), {SourceKind::Station, "b", UtcText(seconds), seconds * 1000},
                           counts);
    };
    // The first frame is committed by Flush. The second stays pending, keeping this connection in
    // the middle of a write.
    ASSERT_TRUE(add(1000).ok());
    ASSERT_TRUE(writer->Flush().ok());
    ASSERT_TRUE(add(2000).ok());
    // The summaries as they were, at once, saying that they are behind.
    const TrendAnswer meanwhile = TrendOf(*reader, kPower, fromMs, toMs, 3);
    // The reader answers at once from its old summaries: the count leaves out the committed frame,
    // and the answer is flagged as behind.
    EXPECT_EQ(meanwhile.count, 25920);
    EXPECT_TRUE(meanwhile.summariesBehind);
    // Nor does bringing them up to date when told not to wait.
    const auto before = std::chrono::steady_clock::now();
    EXPECT_TRUE(reader->UpdateTrendSummaries({}, Archive::Writers::DoNotWait).ok());
    // With DoNotWait, the update returns well within 2 s instead of waiting for the writer, and
    // leaves the summaries stale.
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(2));
    bool stale = false;
    ASSERT_TRUE(reader->TrendSummariesStale(stale).ok());
    EXPECT_TRUE(stale);
    ASSERT_TRUE(writer->Flush().ok());
    Summarise(*reader);
    const TrendAnswer after = TrendOf(*reader, kPower, fromMs, toMs, 3);
    // 25,920 + 2: both added frames, at n = 1000 and n = 2000, lie inside the three days.
    EXPECT_EQ(after.count, 25922);
    EXPECT_FALSE(after.summariesBehind);
}

} // namespace
} // namespace ardune::archive::testing
