// SPDX-License-Identifier: MIT
// DecodeKissFile on a capture of 1000 telemetry frames, each preceded by a
// timestamp frame, beside a baseline that only reads the file and counts its
// FEND bytes; the framer alone on the capture in memory; and the CSV lines of
// decoded records. The file benchmarks report bytes of capture and telemetry
// frames per second.
#include "core/kiss_reader.h"
#include "output/text_exports.h"
#include "tests/support/capture_writer.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <vector>

namespace {

const std::string& CapturePath()
{
    static const std::string path = [] {
        const std::string p = (std::filesystem::temp_directory_path() / "ardune-bench-1000.kss").string();
        std::mt19937 rng(7);
        ardune::capture::CaptureWriter capture;
        ardune::capture::TelemetryFields fields;
        for (int i = 0; i < 1000; ++i) {
            char stamp[32];
            std::snprintf(stamp, sizeof stamp, "2026-03-01 14:%02d:%02d", i / 60 % 60, i % 60);
            for (auto& raw : fields.raw)
                raw = static_cast<std::int64_t>(rng() % 256);
            capture.Timestamp(stamp).Telemetry(fields);
        }
        capture.Save(p);
        return p;
    }();
    return path;
}

std::int64_t CaptureSize()
{
    return static_cast<std::int64_t>(std::filesystem::file_size(CapturePath()));
}

void BM_ReadAndFindFend(benchmark::State& st)
{
    const std::string& path = CapturePath();
    for (auto _ : st) {
        std::size_t fends = 0;
        ardune::ReadFileChunks(path, [&fends](std::span<const std::uint8_t> chunk) {
            fends += static_cast<std::size_t>(std::count(chunk.begin(), chunk.end(), ardune::FEND));
        });
        benchmark::DoNotOptimize(fends);
    }
    st.SetBytesProcessed(st.iterations() * CaptureSize());
}
BENCHMARK(BM_ReadAndFindFend)->Unit(benchmark::kMicrosecond);

// Hooks that do nothing with what they get, but take the debug lines as the
// window does, so that building them is measured.
class IdleHooks final : public ardune::WindowHooks {
public:
    void SetBusy(bool) override {}
    void ShowSourceCall(std::string_view) override {}
    void AppendDebugLine(std::string_view line) override { benchmark::DoNotOptimize(line.data()); }
};

// The capture decoded with the given hooks: IdleHooks take the debug lines
// as the window does; NullWindowHooks take none (the headless decoder).
template <typename Hooks> void DecodeKissFileWith(benchmark::State& st)
{
    const std::string& path = CapturePath();
    auto state = std::make_unique<ardune::DecoderState>();
    Hooks hooks;
    for (auto _ : st) {
        state->ClearRecords();
        ardune::DecodeKissFile(*state, hooks, path);
        benchmark::DoNotOptimize(state->RecordCount);
    }
    if (state->RecordCount != 1000)
        st.SkipWithError("capture did not decode to 1000 records");
    st.SetBytesProcessed(st.iterations() * CaptureSize());
    st.SetItemsProcessed(st.iterations() * 1000);
}
void BM_DecodeKissFile(benchmark::State& st)
{
    DecodeKissFileWith<IdleHooks>(st);
}
BENCHMARK(BM_DecodeKissFile)->Unit(benchmark::kMicrosecond);
void BM_DecodeKissFileWithoutDebugLines(benchmark::State& st)
{
    DecodeKissFileWith<ardune::NullWindowHooks>(st);
}
BENCHMARK(BM_DecodeKissFileWithoutDebugLines)->Unit(benchmark::kMicrosecond);

std::vector<std::uint8_t> CaptureBytes()
{
    std::vector<std::uint8_t> bytes;
    ardune::ReadFileChunks(CapturePath(), [&bytes](std::span<const std::uint8_t> chunk) {
        bytes.insert(bytes.end(), chunk.begin(), chunk.end());
    });
    return bytes;
}

class CountingSink final : public ardune::FrameSink {
public:
    void OnFrame(std::uint64_t, std::span<const std::uint8_t> frame) override { bytes += frame.size(); }
    std::size_t bytes = 0;
};

// The framer alone, on the capture in memory.
void BM_Framer(benchmark::State& st)
{
    const std::vector<std::uint8_t> bytes = CaptureBytes();
    ardune::KissFramer framer;
    CountingSink sink;
    for (auto _ : st) {
        framer.Feed(bytes, sink);
        benchmark::DoNotOptimize(sink.bytes);
    }
    st.SetBytesProcessed(st.iterations() * static_cast<std::int64_t>(bytes.size()));
}
BENCHMARK(BM_Framer)->Unit(benchmark::kMicrosecond);

// CSV lines of records decoded from frames of random field values, as the
// archive benchmark's.
void BM_CsvRecordLines(benchmark::State& st)
{
    std::mt19937 rng(2026);
    ardune::capture::CaptureWriter capture;
    ardune::capture::TelemetryFields fields;
    for (int i = 0; i < 1000; ++i) {
        for (auto& raw : fields.raw)
            raw = static_cast<std::int64_t>(rng());
        capture.Timestamp("2026-03-01 14:05:09").Telemetry(fields);
    }
    auto state = std::make_unique<ardune::DecoderState>();
    state->ClearRecords();
    ardune::NullWindowHooks hooks;
    ardune::KissStreamDecoder decoder(*state, hooks);
    decoder.Feed(capture.bytes());
    std::string lines;
    for (auto _ : st) {
        lines.clear();
        for (int n = 1; n <= state->Count(); ++n)
            ardune::AppendCsvRecordLine(lines, state->Records[static_cast<std::size_t>(n)], '.');
        benchmark::DoNotOptimize(lines.data());
    }
    st.SetItemsProcessed(st.iterations() * state->Count() * ardune::kChannelCount); // values
    st.SetBytesProcessed(st.iterations() * static_cast<std::int64_t>(lines.size()));
}
BENCHMARK(BM_CsvRecordLines)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
