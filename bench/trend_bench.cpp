// SPDX-License-Identifier: MIT
// The mission trend's queries on a large archive (the one
// archive_import_bench makes): the trend summaries made from scratch (time
// and the archive's bytes per telemetry frame after), the extent and the
// whole mission's trend of one channel on a connection just opened, then 200
// random zoom (x2, x0.5 around a random point) and pan steps between the
// whole mission and a few minutes, 1000 columns, with the median, 95th
// percentile and maximum time of a step's Trend.
//   trend_bench ARCHIVE [--rebuild] [STEPS]
// --rebuild drops the summaries first, so that they are made from scratch
// again (an archive imported by this version has them all to make anyway).
#include "archive/archive.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace ardune;
using Clock = std::chrono::steady_clock;

double Milliseconds(Clock::duration duration)
{
    return std::chrono::duration<double, std::milli>(duration).count();
}

bool Rebuild(const std::string& path)
{
    sqlite3* db = nullptr;
    bool ok = sqlite3_open(path.c_str(), &db) == SQLITE_OK &&
              sqlite3_exec(db,
                           "BEGIN; DELETE FROM trend_summary; INSERT OR IGNORE INTO trend_stale "
                           "SELECT DISTINCT first_utc - (first_utc % 3600 + 3600) % 3600 FROM frame "
                           "WHERE telemetry=1 AND first_utc IS NOT NULL; COMMIT; VACUUM;",
                           nullptr, nullptr, nullptr) == SQLITE_OK;
    if (!ok)
        std::fprintf(stderr, "%s: %s\n", path.c_str(), sqlite3_errmsg(db));
    sqlite3_close(db);
    return ok;
}

double Percentile(std::vector<double> values, double share)
{
    std::sort(values.begin(), values.end());
    const auto index = static_cast<std::size_t>(share * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(index, values.size() - 1)];
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: trend_bench ARCHIVE [--rebuild] [STEPS]\n");
        return 2;
    }
    const std::string path = argv[1];
    int steps = 200;
    bool rebuild = false;
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "--rebuild") == 0)
            rebuild = true;
        else
            steps = std::atoi(argv[i]);
    }
    if (rebuild && !Rebuild(path))
        return 1;
    constexpr int kChannel = 2; // CPU Power, a derived channel
    constexpr int kColumns = 1000;

    archive::Status status;
    std::int64_t records = 0;
    {
        auto store = archive::Archive::Open(path, status);
        if (!store) {
            std::fprintf(stderr, "%s\n", status.message.c_str());
            return 1;
        }
        const auto start = Clock::now();
        const std::clock_t cpuStart = std::clock();
        int calls = 0;
        status = store->UpdateTrendSummaries([&calls](double) {
            ++calls;
            return true;
        });
        const double seconds = Milliseconds(Clock::now() - start) / 1000;
        const double cpu = static_cast<double>(std::clock() - cpuStart) / CLOCKS_PER_SEC;
        if (status.ok())
            status = store->CountTelemetry(std::nullopt, std::nullopt, records);
        if (!status.ok()) {
            std::fprintf(stderr, "%s\n", status.message.c_str());
            return 1;
        }
        std::printf("summaries made in %.1f s (%.1f s CPU, %d progress calls)\n", seconds, cpu, calls);
    } // the last connection checkpoints the write-ahead log
    std::printf("archive %.1f MB, %.1f bytes per telemetry frame\n",
                static_cast<double>(std::filesystem::file_size(path)) / 1e6,
                static_cast<double>(std::filesystem::file_size(path)) / static_cast<double>(records));

    // As the window does: a connection of its own, the extent, then the
    // whole mission.
    const auto openStart = Clock::now();
    auto store = archive::Archive::Open(path, status);
    archive::TrendExtent extent;
    if (store)
        status = store->Extent(extent);
    archive::TrendAnswer answer;
    if (status.ok() && extent.firstMs)
        status = store->Trend({kChannel, *extent.firstMs, *extent.lastMs, kColumns}, answer);
    if (!status.ok() || !extent.firstMs) {
        std::fprintf(stderr, "%s\n", status.ok() ? "no records" : status.message.c_str());
        return 1;
    }
    std::printf("open + extent + whole mission trend: %.1f ms (%lld records, %zu bands)\n",
                Milliseconds(Clock::now() - openStart), static_cast<long long>(extent.records), answer.bands.size());
    const auto againStart = Clock::now();
    status = store->Trend({kChannel, *extent.firstMs, *extent.lastMs, kColumns}, answer);
    std::printf("whole mission trend again: %.1f ms\n", Milliseconds(Clock::now() - againStart));

    // Down from the whole mission to minutes and back up, again and again:
    // each step a zoom (x0.5 or x2 around a random point of the span) or,
    // one step in three, a pan by a tenth to a half of the span.
    const std::int64_t first = *extent.firstMs, whole = *extent.lastMs - first + 1;
    constexpr std::int64_t kMinutes = 5 * 60 * 1000;
    std::mt19937_64 rng(26);
    std::uniform_real_distribution<double> unit(0, 1);
    std::int64_t from = first, width = whole;
    bool zoomingIn = true;
    // Step times by what answered: each record, records decoded into bands,
    // summaries.
    std::vector<double> times, kinds[3];
    int zooms = 0, pans = 0;
    for (int step = 0; step < steps; ++step) {
        if (unit(rng) < 1.0 / 3) {
            const double share = (0.1 + 0.4 * unit(rng)) * (unit(rng) < 0.5 ? -1 : 1);
            from += static_cast<std::int64_t>(share * static_cast<double>(width));
            ++pans;
        } else {
            if (zoomingIn && width / 2 < kMinutes)
                zoomingIn = false;
            else if (!zoomingIn && width >= whole)
                zoomingIn = true;
            const std::int64_t point = from + static_cast<std::int64_t>(unit(rng) * static_cast<double>(width));
            const std::int64_t next = zoomingIn ? width / 2 : std::min(width * 2, whole);
            from = point - static_cast<std::int64_t>(static_cast<double>(point - from) * static_cast<double>(next) /
                                                     static_cast<double>(width));
            width = next;
            ++zooms;
        }
        from = std::clamp(from, first, first + whole - width);
        const auto start = Clock::now();
        status = store->Trend({kChannel, from, from + width - 1, kColumns}, answer);
        const double ms = Milliseconds(Clock::now() - start);
        if (!status.ok()) {
            std::fprintf(stderr, "%s\n", status.message.c_str());
            return 1;
        }
        times.push_back(ms);
        kinds[answer.eachRecord ? 0 : answer.count <= archive::kTrendDecodedRecords ? 1 : 2].push_back(ms);
    }
    std::printf("%d steps (%d zooms, %d pans): Trend median %.2f ms, p95 %.2f ms, max %.2f ms\n", steps, zooms, pans,
                Percentile(times, 0.5), Percentile(times, 0.95), *std::max_element(times.begin(), times.end()));
    const char* names[] = {"each record", "records decoded into bands", "summaries"};
    for (int k = 0; k < 3; ++k) {
        if (!kinds[k].empty())
            std::printf("  %-27s %3zu steps: median %.2f ms, p95 %.2f ms, max %.2f ms\n", names[k], kinds[k].size(),
                        Percentile(kinds[k], 0.5), Percentile(kinds[k], 0.95),
                        *std::max_element(kinds[k].begin(), kinds[k].end()));
    }
    return 0;
}
