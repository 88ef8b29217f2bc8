// SPDX-License-Identifier: MIT
// Derived channels per record: the team's five channels (sums, a square
// root, a product, the processor's busy share from the record before, a
// constant) evaluated for records decoded from frames of random field
// values, as a batch run would for each of its records. Reports the time per
// record (ns_per_record); beside it the same with the pass split by the
// records' times, the same formulas written in C++ (the floor), and what
// compiling the file costs once.
#include "bench/random_records.h"
#include "core/passes.h"
#include "derived/derived_values.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <vector>

namespace {

constexpr const char* kTeamChannels = "# ardune derived 1\n"
                                      "d1 \"Solar Power Total\" mW c31 + c35 + c39 + c43\n"
                                      "d2 \"Magn Field\" nT sqrt(c97^2 + c98^2 + c99^2)\n"
                                      "d3 \"Battery 1 Power\" W c45 * c46\n"
                                      "d4 \"CPU Busy\" % 100 * (1 - (c58 - p58) / (c55 + c56 + c57 + c58 - p55 - p56 "
                                      "- p57 - p58))\n"
                                      "const CAPACITY_MAH 1800\n"
                                      "d5 \"Battery 1 Charge\" % 100 * c48 / CAPACITY_MAH\n";

void ReportPerRecord(benchmark::State& st, std::size_t records)
{
    const auto count = static_cast<double>(st.iterations()) * static_cast<double>(records);
    st.SetItemsProcessed(static_cast<std::int64_t>(count));
    st.counters["ns_per_record"] = benchmark::Counter(count, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The evaluator alone: each record with the one before it.
void BM_DerivedFiveChannels(benchmark::State& st)
{
    const auto& records = ardune::bench::RandomRecords();
    ardune::DerivedEvaluator evaluator(ardune::ParseDerived(kTeamChannels));
    std::array<double, ardune::kMaxDerivedChannels> out{};
    double sum = 0;
    for (auto _ : st) {
        for (std::size_t i = 0; i < records.size(); ++i) {
            evaluator.Evaluate(records[i].Telemetry(), i > 0 ? records[i - 1].Value.data() : nullptr, out);
            sum += out[0];
        }
        benchmark::DoNotOptimize(sum);
    }
    ReportPerRecord(st, records.size());
}
BENCHMARK(BM_DerivedFiveChannels);

// The same with the passes split by the records' reception times.
void BM_DerivedFiveChannelsInPasses(benchmark::State& st)
{
    const auto& records = ardune::bench::RandomRecords();
    ardune::DerivedEvaluator evaluator(ardune::ParseDerived(kTeamChannels));
    std::array<double, ardune::kMaxDerivedChannels> out{};
    double sum = 0;
    for (auto _ : st) {
        ardune::PassSplitter passes;
        for (std::size_t i = 0; i < records.size(); ++i) {
            const bool starts = passes.StartsPass(records[i].RxTime);
            evaluator.Evaluate(records[i].Telemetry(), starts ? nullptr : records[i - 1].Value.data(), out);
            sum += out[0];
        }
        benchmark::DoNotOptimize(sum);
    }
    ReportPerRecord(st, records.size());
}
BENCHMARK(BM_DerivedFiveChannelsInPasses);

// The floor: the same five formulas written in C++, as the decoder's own
// derived channels are.
void BM_DerivedFiveChannelsNative(benchmark::State& st)
{
    const auto& records = ardune::bench::RandomRecords();
    std::array<double, ardune::kMaxDerivedChannels> out{};
    double sum = 0;
    for (auto _ : st) {
        for (std::size_t i = 0; i < records.size(); ++i) {
            const auto& c = records[i].Value;
            out[0] = c[31] + c[35] + c[39] + c[43];
            out[1] = std::sqrt(c[97] * c[97] + c[98] * c[98] + c[99] * c[99]);
            out[2] = c[45] * c[46];
            out[3] = std::nan("");
            if (i > 0) {
                const auto& p = records[i - 1].Value;
                out[3] = 100 * (1 - (c[58] - p[58]) / (c[55] + c[56] + c[57] + c[58] - p[55] - p[56] - p[57] - p[58]));
            }
            out[4] = 100 * c[48] / 1800;
            for (double& value : out)
                value = std::isfinite(value) ? value : std::nan("");
            sum += out[0];
        }
        benchmark::DoNotOptimize(sum);
    }
    ReportPerRecord(st, records.size());
}
BENCHMARK(BM_DerivedFiveChannelsNative);

// Reading the file and compiling its five expressions, once per batch.
void BM_DerivedCompile(benchmark::State& st)
{
    for (auto _ : st) {
        ardune::DerivedEvaluator evaluator(ardune::ParseDerived(kTeamChannels));
        benchmark::DoNotOptimize(&evaluator);
    }
}
BENCHMARK(BM_DerivedCompile);

} // namespace

BENCHMARK_MAIN();
