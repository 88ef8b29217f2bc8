// SPDX-License-Identifier: MIT
// End-to-end import into the mission archive: N telemetry frames, a frame
// every 10 s from 2024-01-01, each heard by three stations (three captures of
// the same frames a day, times 0, 1 and 2 s apart, a timestamp frame before
// each frame). Prints receptions a second from the captures into the archive,
// the trend summaries of every hour and day included (as ardune-decode
// --archive makes them in the same run), and the archive's bytes per
// telemetry frame after its WAL is checkpointed.
//   archive_import_bench [FRAMES] [FOLDER]   (1000000, $TMPDIR)
#include "archive/archive.h"
#include "core/utc_time.h"
#include "tests/support/capture_writer.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace ardune;

constexpr std::int64_t kStartSeconds = 1704067200; // 2024-01-01 00:00:00 UTC
constexpr std::int64_t kFramesADay = 8640;
constexpr int kStations = 3;

// The day's captures of the three stations (written once, kept for reruns).
std::vector<std::string> WriteDay(const std::string& folder, std::int64_t day, std::int64_t frames)
{
    std::vector<std::string> paths;
    for (int s = 0; s < kStations; ++s) {
        char name[64];
        std::snprintf(name, sizeof name, "/station%d-day%05lld.kss", s, static_cast<long long>(day));
        paths.push_back(folder + name);
    }
    if (std::filesystem::exists(paths.back()))
        return paths;
    std::vector<capture::CaptureWriter> writers(kStations);
    std::mt19937_64 rng(static_cast<std::uint64_t>(day));
    capture::TelemetryFields fields;
    for (std::int64_t i = 0; i < frames; ++i) {
        const std::int64_t seconds = kStartSeconds + (day * kFramesADay + i) * 10;
        for (auto& raw : fields.raw)
            raw = static_cast<std::int64_t>(rng() & 0xFFFF);
        fields.raw[0] = day * kFramesADay + i; // every frame distinct
        const capture::Bytes frame = capture::EncodeTelemetryFrame(fields);
        for (int s = 0; s < kStations; ++s)
            writers[s].Timestamp(UtcText(seconds + s)).Frame(frame);
    }
    for (int s = 0; s < kStations; ++s)
        writers[s].Save(paths[s]);
    return paths;
}

} // namespace

int main(int argc, char** argv)
{
    const std::int64_t frames = argc > 1 ? std::atoll(argv[1]) : 1000000;
    const char* tmp = std::getenv("TMPDIR");
    const std::string folder = (argc > 2 ? std::string(argv[2]) : std::string(tmp ? tmp : "/tmp")) +
                               "/ardune-archive-bench-" + std::to_string(frames);
    std::filesystem::create_directories(folder);
    std::vector<std::string> captures;
    for (std::int64_t day = 0; day * kFramesADay < frames; ++day)
        for (const std::string& path : WriteDay(folder, day, std::min(kFramesADay, frames - day * kFramesADay)))
            captures.push_back(path);

    const std::string path = folder + "/archive.sqlite";
    for (const char* suffix : {"", "-wal", "-shm"})
        std::filesystem::remove(path + suffix);
    const auto start = std::chrono::steady_clock::now();
    const std::clock_t cpuStart = std::clock();
    archive::Status status;
    auto store = archive::Archive::Open(path, status);
    archive::ImportCounts counts;
    for (std::size_t i = 0; store && status.ok() && i < captures.size(); ++i)
        status = store->ImportFile(captures[i], counts);
    const auto imported = std::chrono::steady_clock::now();
    if (store && status.ok())
        status = store->UpdateTrendSummaries();
    const auto summed = std::chrono::steady_clock::now();
    store.reset(); // the last connection checkpoints the WAL and removes it
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double cpu = static_cast<double>(std::clock() - cpuStart) / CLOCKS_PER_SEC;
    if (!status.ok()) {
        std::fprintf(stderr, "%s\n", status.message.c_str());
        return 1;
    }
    const auto bytes = static_cast<double>(std::filesystem::file_size(path));
    const auto span = [](auto from, auto to) { return std::chrono::duration<double>(to - from).count(); };
    std::printf("%lld telemetry frames, %lld receptions in %.1f s (%.1f s CPU; frames %.1f s, trend summaries %.1f s): "
                "%.0f receptions/s; archive %.1f MB, %.1f bytes per telemetry frame\n",
                static_cast<long long>(counts.newFrames), static_cast<long long>(counts.newReceptions), seconds, cpu,
                span(start, imported), span(imported, summed), static_cast<double>(counts.newReceptions) / seconds,
                bytes / 1e6, bytes / static_cast<double>(frames));
    return 0;
}
