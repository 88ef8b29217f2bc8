// SPDX-License-Identifier: MIT
#include "archive/archive.h"
#include "core/telemetry_decoder.h"
#include "core/utc_time.h"
#include "tests/archive/archive_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>

namespace ardune::archive::testing {
namespace {

using ardune::testing::TempDir;

// Channels the tests look at: two byte fields, their product (a derived
// channel) and a 32-bit counter (large sums).
constexpr int kVoltage = 1, kPower = 2, kCounter = 56;

// One record as the tests know it: its time and frame, decoded apart.
struct Record {
    std::int64_t utcMs = 0;
    std::int64_t id = 0;
    std::array<double, kChannelCount> values{};
};

// A telemetry frame told apart by `n` (a counter channel), with the byte
// fields behind the power channel set to `current` and `voltage`.
Bytes Frame(std::int64_t n, int current, int voltage)
{
    capture::TelemetryFields fields;
    fields.raw[0] = current;
    fields.raw[kVoltage] = voltage;
    fields.raw[kCounter] = 4000000000LL - n * 977;
    return capture::EncodeTelemetryFrame(fields);
}

// A capture of frames (each after a timestamp): (UTC seconds, frame).
std::string WriteCapture(const TempDir& dir, const std::string& name,
                         const std::vector<std::pair<std::int64_t, Bytes>>& frames)
{
    capture::CaptureWriter writer;
    for (const auto& [seconds, frame] : frames)
        writer.Timestamp(UtcText(seconds)).Frame(frame);
    writer.Save(dir.File(name));
    return dir.File(name);
}

// Every record of the archive, decoded from ForEachTelemetry's frames.
std::vector<Record> Records(Archive& archive)
{
    std::vector<Record> records;
    for (const ArchivedFrame& frame : Telemetry(archive)) {
        if (!frame.utcMs)
            continue;
        Record record{*frame.utcMs, frame.id, {}};
        DecodeChannelValues(frame.bytes, record.values);
        records.push_back(record);
    }
    return records;
}

TrendAnswer TrendOf(Archive& archive, int channel, std::int64_t fromMs, std::int64_t toMs, int columns = 1000)
{
    TrendAnswer answer;
    const Status status = archive.Trend({channel, fromMs, toMs, columns}, answer);
    EXPECT_TRUE(status.ok()) << status.message;
    return answer;
}

bool Near(double a, double b)
{
    return std::abs(a - b) <= 1e-9 * std::max({1.0, std::abs(a), std::abs(b)});
}

// Checks `answer` against the records themselves: each record of the span
// once, in time order; every band's count, lowest, highest and mean those
// of the records in its stretch; bands in order and apart.
void ExpectAnswerOfRecords(const TrendAnswer& answer, const std::vector<Record>& all, int channel, std::int64_t fromMs,
                           std::int64_t toMs, const std::string& what)
{
    SCOPED_TRACE(what);
    std::vector<Record> span;
    for (const Record& record : all)
        if (record.utcMs >= fromMs && record.utcMs <= toMs)
            span.push_back(record);
    ASSERT_EQ(answer.count, static_cast<std::int64_t>(span.size()));
    const auto c = static_cast<std::size_t>(channel);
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
    std::int64_t previousEnd = INT64_MIN;
    for (const TrendBand& band : answer.bands) {
        EXPECT_LE(previousEnd, band.fromMs);
        EXPECT_LT(band.fromMs, band.toMs);
        previousEnd = band.toMs;
        std::int64_t count = 0;
        double min = INFINITY, max = -INFINITY, sum = 0;
        for (const Record& record : span) {
            if (record.utcMs < band.fromMs || record.utcMs >= band.toMs)
                continue;
            ++count;
            min = std::min(min, record.values[c]);
            max = std::max(max, record.values[c]);
            sum += record.values[c];
        }
        ASSERT_EQ(band.count, count) << band.fromMs << ".." << band.toMs;
        EXPECT_EQ(band.min, min) << band.fromMs;
        EXPECT_EQ(band.max, max) << band.fromMs;
        EXPECT_TRUE(Near(band.mean, sum / static_cast<double>(count))) << band.mean << " " << sum / count;
        counted += count;
    }
    EXPECT_EQ(counted, answer.count);
}

// A few hours of records, one every 10 s, across hour and day boundaries.
class TrendSmall : public ::testing::Test {
protected:
    static constexpr std::int64_t kStart = 1772323200 - 5400; // 2026-02-28 22:30:00
    TempDir dir;
    std::string path = dir.File("archive.sqlite");
    std::unique_ptr<Archive> archive = OpenOrFail(path);

    void SetUp() override
    {
        std::vector<std::pair<std::int64_t, Bytes>> frames;
        std::mt19937 rng(7);
        for (int n = 0; n < 1300; ++n)
            frames.emplace_back(kStart + n * 10,
                                Frame(n, static_cast<int>(rng() % 200), static_cast<int>(rng() % 256)));
        ImportOrFail(*archive, WriteCapture(dir, "pass.kss", frames));
    }
};

TEST_F(TrendSmall, AnswersAreThoseOfTheRecords)
{
    const std::vector<Record> records = Records(*archive);
    ASSERT_EQ(records.size(), 1300u);
    const std::int64_t start = kStart * 1000, end = records.back().utcMs;
    struct Case {
        const char* what;
        std::int64_t fromMs, toMs;
        int columns;
    };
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
    ASSERT_TRUE(archive->CountTelemetry(start + 10000, start + 20000, count).ok());
    EXPECT_EQ(count, 2);
    EXPECT_EQ(Telemetry(*archive, start + 10000, start + 20000).size(), 2u);
    ASSERT_TRUE(archive->CountTelemetry(start + 10001, start + 19999, count).ok());
    EXPECT_EQ(count, 0);
    ASSERT_TRUE(archive->CountTelemetry(std::nullopt, std::nullopt, count).ok());
    EXPECT_EQ(count, 1300);

    TrendExtent extent;
    ASSERT_TRUE(archive->Extent(extent).ok());
    EXPECT_EQ(extent.records, 1300);
    EXPECT_EQ(extent.firstMs, start);
    EXPECT_EQ(extent.lastMs, start + 1299 * 10000);

    const TrendAnswer answer = TrendOf(*archive, kPower, start, start + 30000);
    ASSERT_TRUE(answer.eachRecord);
    std::vector<Reception> receptions;
    ASSERT_TRUE(archive->FrameReceptions(answer.records[1].frameId, receptions).ok());
    ASSERT_EQ(receptions.size(), 1u);
    EXPECT_EQ(receptions[0].time, UtcText(kStart + 10));
    EXPECT_EQ(receptions[0].source, dir.File("pass.kss"));

    TrendAnswer refused;
    EXPECT_FALSE(archive->Trend({kChannelCount, start, start + 1000, 10}, refused).ok());
}

TEST(TrendVersion, ChangesWithAnotherWritersCommit)
{
    TempDir dir;
    const std::string path = dir.File("archive.sqlite");
    auto reader = OpenOrFail(path);
    auto writer = OpenOrFail(path);
    std::int64_t before = 0, after = 0;
    ASSERT_TRUE(reader->DataVersion(before).ok());
    ImportCounts counts;
    ASSERT_TRUE(writer->Add(Frame(1, 1, 1), {SourceKind::Station, "a", TimeText(0), kMarch1Ms}, counts).ok());
    ASSERT_TRUE(writer->Flush().ok());
    ASSERT_TRUE(reader->DataVersion(after).ok());
    EXPECT_NE(before, after);
}

} // namespace
} // namespace ardune::archive::testing
