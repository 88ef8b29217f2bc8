// SPDX-License-Identifier: MIT
// DecodeKissFile on a capture of 1000 telemetry frames, each preceded by a
// timestamp frame, beside a baseline that only reads the file and counts its
// FEND bytes. Both report bytes of capture per second.
#include "capture_writer.h"
#include "kiss_reader.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>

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

void BM_DecodeKissFile(benchmark::State& st)
{
    const std::string& path = CapturePath();
    auto state = std::make_unique<ardune::DecoderState>();
    IdleHooks hooks;
    for (auto _ : st) {
        state->ClearRecords();
        ardune::DecodeKissFile(*state, hooks, path);
        benchmark::DoNotOptimize(state->RecordCount);
    }
    if (state->RecordCount != 1000)
        st.SkipWithError("capture did not decode to 1000 records");
    st.SetBytesProcessed(st.iterations() * CaptureSize());
}
BENCHMARK(BM_DecodeKissFile)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
