// SPDX-License-Identifier: MIT
// Writes the same telemetry frames twice for the SatNOGS benchmark: as a
// SatNOGS DB export (one "YYYY-MM-DD HH:MM:SS|HEX" line each, CR LF) and as a
// KISS capture with a text timestamp before each frame.
//   make_satnogs_export FOLDER FRAMES
#include "tests/support/capture_writer.h"
#include "tests/support/satnogs_writer.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_satnogs_export FOLDER FRAMES\n");
        return 2;
    }
    const std::string folder = argv[1];
    const long frames = std::atol(argv[2]);
    std::mt19937 rng(2026);
    std::ofstream satnogs(folder + "/43880-bench-20260301T000000Z-all.csv", std::ios::binary | std::ios::trunc);
    std::ofstream kiss(folder + "/43880-bench.kss", std::ios::binary | std::ios::trunc);
    ardune::capture::TelemetryFields fields;
    for (long i = 0; i < frames; ++i) {
        const long stamp = i * 37;
        char time[32];
        std::snprintf(time, sizeof time, "2026-%02ld-%02ld %02ld:%02ld:%02ld", 1 + stamp / 2419200 % 12,
                      1 + stamp / 86400 % 28, stamp / 3600 % 24, stamp / 60 % 60, stamp % 60);
        for (auto& raw : fields.raw)
            raw = static_cast<std::int64_t>(rng());
        const ardune::capture::Bytes frame = ardune::capture::EncodeTelemetryFrame(fields);
        ardune::capture::SatnogsWriter line;
        line.LineEnd("\r\n").Line(time, ardune::capture::Ax25Of(frame));
        satnogs << line.text();
        ardune::capture::CaptureWriter capture;
        capture.Timestamp(time).Frame(frame);
        kiss.write(reinterpret_cast<const char*>(capture.bytes().data()),
                   static_cast<std::streamsize>(capture.bytes().size()));
    }
    if (!satnogs.flush() || !kiss.flush()) {
        std::fprintf(stderr, "make_satnogs_export: cannot write into %s\n", folder.c_str());
        return 1;
    }
    std::printf("%ld frames written to %s\n", frames, folder.c_str());
    return 0;
}
