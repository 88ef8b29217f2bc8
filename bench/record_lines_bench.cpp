// SPDX-License-Identifier: MIT
// The line of one record in each output format, for records decoded from
// frames of random field values (as in the archive benchmark). Reports
// records per second and bytes of output per second.
#include "core/kiss_reader.h"
#include "output/record_lines.h"
#include "tests/support/capture_writer.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <random>
#include <vector>

namespace {

const std::vector<ardune::TelemetryRecord>& Records()
{
    static const std::vector<ardune::TelemetryRecord> records = [] {
        std::mt19937 rng(2026);
        ardune::capture::CaptureWriter capture;
        ardune::capture::TelemetryFields fields;
        for (int i = 0; i < 1000; ++i) {
            char stamp[32];
            std::snprintf(stamp, sizeof stamp, "2026-03-01 14:%02d:%02d", i / 60 % 60, i % 60);
            for (auto& raw : fields.raw)
                raw = static_cast<std::int64_t>(rng());
            capture.Timestamp(stamp).Telemetry(fields);
        }
        auto state = std::make_unique<ardune::DecoderState>();
        ardune::NullWindowHooks hooks;
        state->ClearRecords();
        ardune::KissStreamDecoder decoder(*state, hooks);
        decoder.Feed(capture.bytes());
        std::vector<ardune::TelemetryRecord> decoded;
        for (int n = 1; n <= state->Count(); ++n)
            decoded.push_back(state->Records[static_cast<std::size_t>(n)]);
        return decoded;
    }();
    return records;
}

void BM_RecordLines(benchmark::State& st, ardune::RecordFormat format)
{
    const auto& records = Records();
    ardune::RecordLines lines(format, '.');
    lines.StartFile("pass0001.kss");
    std::vector<ardune::LineStamp> stamps;
    for (const auto& r : records)
        stamps.push_back(*lines.Stamp(r));
    std::string out;
    std::int64_t bytes = 0;
    for (auto _ : st) {
        out.clear();
        for (std::size_t i = 0; i < records.size(); ++i)
            lines.Append(out, records[i], stamps[i]);
        benchmark::DoNotOptimize(out.data());
        bytes += static_cast<std::int64_t>(out.size());
    }
    st.SetItemsProcessed(st.iterations() * static_cast<std::int64_t>(records.size()));
    st.SetBytesProcessed(bytes);
}
BENCHMARK_CAPTURE(BM_RecordLines, csv, ardune::RecordFormat::Csv);
BENCHMARK_CAPTURE(BM_RecordLines, jsonl, ardune::RecordFormat::JsonLines);
BENCHMARK_CAPTURE(BM_RecordLines, influx, ardune::RecordFormat::Influx);

} // namespace

BENCHMARK_MAIN();
