// SPDX-License-Identifier: MIT
// The team's channels over the golden capture against the same formulas
// worked out here from the golden CSV, which a separate implementation made:
// an oracle that shares neither the decoder nor muParser.
#include "core/input_decoder.h"
#include "core/passes.h"
#include "core/window_hooks.h"
#include "derived/derived_values.h"
#include "tests/support/golden_files.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace ardune {
namespace {

constexpr const char* kGoldenChannels = "# ardune derived 1\n"
                                        "d1 \"Solar Power Total\" mW c31 + c35 + c39 + c43\n"
                                        "d2 \"Magn Field\" nT sqrt(c97^2 + c98^2 + c99^2)\n"
                                        "d3 \"Battery 1 Power\" W c45 * c46 # channel 47 in W\n"
                                        "d4 \"CPU Busy\" % 100 * (1 - (c58 - p58) / (c55 + c56 + c57 + c58 - p55 - "
                                        "p56 - p57 - p58))\n"
                                        "const CAPACITY_MAH 1800\n"
                                        "d5 \"Battery 1 Charge\" % 100 * c48 / CAPACITY_MAH\n";

// One line of the golden CSV: its time text and its 100 values.
struct CsvRow {
    std::string time;
    std::vector<double> values;
};

// The golden CSV's rows: ';' between fields (a last ';' ends each line),
// '.' the decimal separator, CR LF or LF line ends, a header line first.
std::vector<CsvRow> GoldenRows()
{
    const std::string text = testing::ReadFile(testing::GoldenPath("golden.csv"));
    std::vector<CsvRow> rows;
    std::size_t pos = text.find('\n') + 1; // past the header
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string::npos)
            end = text.size();
        std::string_view line(text.data() + pos, end - pos);
        pos = end + 1;
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        CsvRow row;
        std::size_t field = 0;
        for (std::size_t start = 0; start < line.size(); ++field) {
            std::size_t semicolon = line.find(';', start);
            if (semicolon == std::string_view::npos)
                semicolon = line.size();
            const std::string_view cell = line.substr(start, semicolon - start);
            start = semicolon + 1;
            if (field == 0) {
                row.time = std::string(cell);
                continue;
            }
            double value = 0;
            const auto [next, error] = std::from_chars(cell.data(), cell.data() + cell.size(), value);
            EXPECT_TRUE(error == std::errc() && next == cell.data() + cell.size()) << cell;
            row.values.push_back(value);
        }
        EXPECT_EQ(row.values.size(), static_cast<std::size_t>(kChannelCount)) << line;
        rows.push_back(std::move(row));
    }
    return rows;
}

// The five channels from a row and the row before it in the pass (nullptr
// at the first), with the size of their terms for the comparison.
struct Oracle {
    std::array<double, 5> value;
    std::array<double, 5> scale;
};

Oracle OracleOf(const CsvRow& row, const CsvRow* before)
{
    const std::vector<double>& c = row.values;
    Oracle o{};
    o.value[0] = c[31] + c[35] + c[39] + c[43];
    o.scale[0] = std::abs(c[31]) + std::abs(c[35]) + std::abs(c[39]) + std::abs(c[43]);
    o.value[1] = std::sqrt(c[97] * c[97] + c[98] * c[98] + c[99] * c[99]);
    o.scale[1] = std::abs(o.value[1]);
    o.value[2] = c[45] * c[46];
    o.scale[2] = std::abs(o.value[2]);
    o.value[3] = std::nan("");
    if (before) {
        const std::vector<double>& p = before->values;
        const double idle = c[58] - p[58];
        const double total = c[55] + c[56] + c[57] + c[58] - p[55] - p[56] - p[57] - p[58];
        o.value[3] = 100 * (1 - idle / total);
        o.scale[3] = std::abs(o.value[3]);
    }
    o.value[4] = 100 * c[48] / 1800;
    o.scale[4] = std::abs(o.value[4]);
    for (double& value : o.value)
        if (!std::isfinite(value))
            value = std::nan("");
    return o;
}

// A sum of terms of either sign is compared relative to the size of its
// terms, so a sum that cancels to almost nothing is not held to digits it
// cannot have; everything else relative to itself.
void ExpectClose(double actual, double expected, double scale, const std::string& what)
{
    if (std::isnan(expected)) {
        EXPECT_TRUE(std::isnan(actual)) << what << " = " << actual;
        return;
    }
    EXPECT_LE(std::abs(actual - expected), 1e-12 * scale) << what << ": " << actual << " against " << expected;
}

// The records of a capture: what a load of it in the viewer keeps.
std::vector<TelemetryRecord> Decode(const std::string& path)
{
    auto state = std::make_unique<DecoderState>();
    state->ClearRecords();
    NullWindowHooks hooks;
    DecodeInputFile(*state, hooks, path);
    std::vector<TelemetryRecord> records;
    for (int i = 1; i <= state->Count(); ++i)
        records.push_back(state->Records[i]);
    return records;
}

// The derived values of `records` in order, passes split by their times.
std::vector<std::array<double, kMaxDerivedChannels>>
EvaluateInPasses(const std::vector<TelemetryRecord>& records, const DerivedFile& file, std::vector<bool>& starts)
{
    DerivedEvaluator evaluator(file);
    PassSplitter passes;
    std::vector<std::array<double, kMaxDerivedChannels>> out(records.size());
    starts.clear();
    for (std::size_t i = 0; i < records.size(); ++i) {
        starts.push_back(passes.StartsPass(records[i].RxTime));
        evaluator.Evaluate(records[i].Telemetry(), starts.back() ? nullptr : records[i - 1].Value.data(), out[i]);
    }
    return out;
}

TEST(DerivedGolden, TheTeamsChannelsOverTheGoldenCapture)
{
    const DerivedFile file = ParseDerived(kGoldenChannels);
    ASSERT_TRUE(file.problems.empty()) << file.problems.front();
    const std::vector<TelemetryRecord> records = Decode(testing::GoldenPath("golden.kss"));
    const std::vector<CsvRow> rows = GoldenRows();
    ASSERT_EQ(records.size(), rows.size());
    ASSERT_EQ(records.size(), 60u);
    std::vector<bool> starts;
    const auto derived = EvaluateInPasses(records, file, starts);
    // Nine minutes of reception with unreadable times among them: one pass.
    EXPECT_EQ(std::count(starts.begin(), starts.end(), true), 1);
    int busyValues = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        ASSERT_EQ(records[i].RxTime, rows[i].time) << "record " << i + 1;
        const Oracle oracle = OracleOf(rows[i], i > 0 ? &rows[i - 1] : nullptr);
        for (std::size_t k = 0; k < oracle.value.size(); ++k)
            ExpectClose(derived[i][k], oracle.value[k], oracle.scale[k],
                        "record " + std::to_string(i + 1) + " d" + std::to_string(k + 1));
        busyValues += std::isfinite(derived[i][3]) ? 1 : 0;
        for (std::size_t k = oracle.value.size(); k < kMaxDerivedChannels; ++k)
            EXPECT_TRUE(std::isnan(derived[i][k]));
    }
    EXPECT_GT(busyValues, 10); // the counters moved often enough for the CPU load to be checked
}

TEST(DerivedGolden, AGapOfMoreThanThePassGapLeavesPreviousWithoutValue)
{
    const DerivedFile file = ParseDerived(kGoldenChannels);
    const std::vector<TelemetryRecord> golden = Decode(testing::GoldenPath("golden.kss"));
    const std::vector<CsvRow> rows = GoldenRows();
    // Two consecutive golden records whose counters give a CPU load, heard
    // once 19 minutes apart (one pass) and once 21 minutes apart (two).
    std::size_t second = 1;
    while (second < rows.size() && std::isnan(OracleOf(rows[second], &rows[second - 1]).value[3]))
        ++second;
    ASSERT_LT(second, rows.size());
    for (const auto& [laterTime, samePass] :
         {std::pair{"2018-09-28 19:06:00", true}, std::pair{"2018-09-28 19:08:00", false}}) {
        std::vector<TelemetryRecord> records{golden[second - 1], golden[second]};
        records[0].RxTime = "2018-09-28 18:47:00";
        records[1].RxTime = laterTime;
        std::vector<bool> starts;
        const auto derived = EvaluateInPasses(records, file, starts);
        EXPECT_EQ(starts, (std::vector<bool>{true, !samePass})) << laterTime;
        const Oracle oracle = OracleOf(rows[second], samePass ? &rows[second - 1] : nullptr);
        for (std::size_t k = 0; k < oracle.value.size(); ++k)
            ExpectClose(derived[1][k], oracle.value[k], oracle.scale[k], laterTime + (" d" + std::to_string(k + 1)));
        EXPECT_EQ(std::isnan(derived[1][3]), !samePass) << laterTime;
    }
}

TEST(DerivedSamples, TheSampleFileGivesValuesForTheSamplePasses)
{
    const DerivedFile file = ReadDerivedFile(ARDUNE_SAMPLES "/derived.conf");
    ASSERT_EQ(file.error, "");
    EXPECT_TRUE(file.problems.empty()) << file.problems.front();
    ASSERT_EQ(file.channels.size(), 9u);
    for (const char* pass : {"/pass1.kss", "/pass2.kss"}) {
        const std::vector<TelemetryRecord> records = Decode(std::string(ARDUNE_SAMPLES) + pass);
        ASSERT_GT(records.size(), 2u) << pass;
        std::vector<bool> starts;
        const auto derived = EvaluateInPasses(records, file, starts);
        int busy = 0;
        for (std::size_t i = 0; i < records.size(); ++i) {
            for (const DerivedChannel& channel : file.channels) {
                const double value = derived[i][static_cast<std::size_t>(channel.id - 1)];
                if (channel.id != 7) {
                    EXPECT_TRUE(std::isfinite(value)) << pass << " record " << i + 1 << " d" << channel.id;
                }
            }
            busy += std::isfinite(derived[i][6]) ? 1 : 0;
            EXPECT_NEAR(derived[i][5], records[i].Value[47] / 1000 + records[i].Value[51] / 1000, 1e-9);
        }
        EXPECT_TRUE(std::isnan(derived[0][6])) << pass;
        EXPECT_GT(busy, 0) << pass;
    }
}

} // namespace
} // namespace ardune
