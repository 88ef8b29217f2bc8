// SPDX-License-Identifier: MIT
// Writes telemetry frames for the merging benchmark: a SatNOGS DB export as
// the database writes it today (newest first, CR LF, an observer field),
// COPIES lines of each frame heard by stations 3 s apart, and a KISS capture
// of the same frames once each, in time order. With FRAMES 1 the one frame
// is written COPIES times (the export of one frame heard very often).
//   make_copies_export FOLDER FRAMES COPIES
#include "tests/support/capture_writer.h"
#include "tests/support/satnogs_writer.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

std::string TimeText(long stamp)
{
    char time[32];
    std::snprintf(time, sizeof time, "2026-%02ld-%02ld %02ld:%02ld:%02ld", 1 + stamp / 2419200 % 12,
                  1 + stamp / 86400 % 28, stamp / 3600 % 24, stamp / 60 % 60, stamp % 60);
    return time;
}

ardune::capture::Bytes Frame(long i)
{
    std::mt19937 rng(static_cast<unsigned>(2026 + i));
    ardune::capture::TelemetryFields fields;
    for (auto& raw : fields.raw)
        raw = static_cast<std::int64_t>(rng());
    return ardune::capture::EncodeTelemetryFrame(fields);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: make_copies_export FOLDER FRAMES COPIES\n");
        return 2;
    }
    const std::string folder = argv[1];
    const long frames = std::atol(argv[2]);
    const long copies = std::atol(argv[3]);
    std::ofstream satnogs(folder + "/43880-copies-all.csv", std::ios::binary | std::ios::trunc);
    std::ofstream kiss(folder + "/43880-once.kss", std::ios::binary | std::ios::trunc);
    const ardune::capture::Bytes one = Frame(0);
    for (long i = frames - 1; i >= 0; --i) { // newest first
        const ardune::capture::Bytes frame = frames == 1 ? one : Frame(i);
        const ardune::capture::Bytes ax25 = ardune::capture::Ax25Of(frame);
        ardune::capture::SatnogsWriter lines;
        lines.LineEnd("\r\n");
        for (long c = copies - 1; c >= 0; --c) {
            const long stamp = frames == 1 ? c : i * 37 + 3 * c;
            lines.Line(TimeText(stamp), ax25, "Station " + std::to_string(c % 40) + ": JO62qm");
        }
        satnogs << lines.text();
    }
    for (long i = 0; i < frames; ++i) {
        ardune::capture::CaptureWriter capture;
        capture.Timestamp(TimeText(i * 37)).Frame(frames == 1 ? one : Frame(i));
        kiss.write(reinterpret_cast<const char*>(capture.bytes().data()),
                   static_cast<std::streamsize>(capture.bytes().size()));
    }
    if (!satnogs.flush() || !kiss.flush()) {
        std::fprintf(stderr, "make_copies_export: cannot write into %s\n", folder.c_str());
        return 1;
    }
    std::printf("%ld frames, %ld copies each, written to %s\n", frames, copies, folder.c_str());
    return 0;
}
