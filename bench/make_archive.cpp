// SPDX-License-Identifier: MIT
// Writes an archive of many capture files for the headless decoder's
// benchmark: passes of 500 to 1500 telemetry frames with varied values, each
// frame after a timestamp, with a few text frames between.
//   make_archive FOLDER MEGABYTES
#include "tests/support/capture_writer.h"

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_archive FOLDER MEGABYTES\n");
        return 2;
    }
    const std::string folder = argv[1];
    const double target = std::atof(argv[2]) * 1e6;
    std::mt19937 rng(2026);
    double written = 0;
    long long stamp = 0;
    for (int pass = 0; written < target; ++pass) {
        ardune::capture::CaptureWriter capture;
        ardune::capture::TelemetryFields fields;
        const int frames = 500 + static_cast<int>(rng() % 1000);
        for (int i = 0; i < frames; ++i, stamp += 10) {
            char text[32];
            std::snprintf(text, sizeof text, "2026-%02lld-%02lld %02lld:%02lld:%02lld", 1 + stamp / 2419200 % 12,
                          1 + stamp / 86400 % 28, stamp / 3600 % 24, stamp / 60 % 60, stamp % 60);
            for (auto& raw : fields.raw)
                raw = static_cast<std::int64_t>(rng());
            capture.Timestamp(text).Telemetry(fields);
            if (i % 100 == 0) // a short text frame now and then
                capture.Frame(ardune::capture::Bytes{0, 0x84, 0x84, 0x84, 0x84, 0x84, 0x84, 0x84, 0x82, 0xA4});
        }
        char name[64];
        std::snprintf(name, sizeof name, "/pass%04d.kss", pass);
        capture.Save(folder + name);
        written += static_cast<double>(capture.bytes().size());
    }
    std::printf("%.1f MB written to %s\n", written / 1e6, folder.c_str());
    return 0;
}
