// SPDX-License-Identifier: MIT
// Writes months of generated passes, a capture file a day, for the mission
// trend's pictures and for trying it: four passes a day of ten minutes, a
// frame every 10 s, from 2026-01-01. The values move as a satellite's would:
// the battery and the temperatures follow the seasons' eclipses and warm up
// during each pass, the counters count; one record on day 100 has the
// battery dip and the RF amplifier overheat (a single extreme record).
//   make_mission FOLDER [DAYS]
#include "core/channel_table.h"
#include "core/utc_time.h"
#include "tests/support/capture_writer.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <random>
#include <string>

namespace {

using ardune::capture::RawForValue;

constexpr long long kStart = 1767225600; // 2026-01-01 00:00:00 UTC
constexpr int kPassesPerDay = 4;
constexpr int kFramesPerPass = 60;
constexpr int kSpikeDay = 100;

enum Channel {
    kCpuCurrent = 0,
    kCpuVoltage = 1,
    kRfAmpVoltage = 11,
    kRfAmpCurrent = 12,
    kRfAmpTemp = 14,
    kBusVoltage = 15,
    kMinusXTemp = 28,
    kPlusXTemp = 32,
    kPlusXSolarCurrent = 34,
    kBattery1 = 45,
    kBattery1Current = 46,
    kBattery2 = 49,
    kBeacons = 76,
    kBootTime = 78,
};

struct Mission {
    std::mt19937 rng{2026};
    std::normal_distribution<double> noise{0.0, 1.0};
    long long beacons = 0;

    double Noise(double size) { return size * noise(rng); }

    // Share of an orbit in eclipse on `day`: two eclipse seasons a year.
    static double Eclipse(int day) { return 0.5 + 0.5 * std::cos(2 * std::numbers::pi * day / 182.6); }

    ardune::capture::TelemetryFields Frame(int day, int pass, int i)
    {
        ardune::capture::TelemetryFields fields;
        const double eclipse = Eclipse(day);
        const double inPass = static_cast<double>(i) / kFramesPerPass;
        const bool sunlit = (pass + day) % 3 != 0;
        const double battery = 7.9 - 0.45 * eclipse - 0.15 * inPass + (sunlit ? 0.05 : -0.1) + Noise(0.03);
        const double rfTemp = 12 + 14 * (1 - eclipse) + 9 * inPass + Noise(0.8);
        const auto set = [&fields](int channel, double value) { fields.raw[channel] = RawForValue(channel, value); };
        set(kCpuCurrent, 0.06 + Noise(0.004));
        set(kCpuVoltage, 3.3 + Noise(0.02));
        set(kRfAmpVoltage, 5.0 + Noise(0.03));
        set(kRfAmpCurrent, 0.08 + 0.02 * inPass + Noise(0.004));
        set(kRfAmpTemp, rfTemp);
        set(kBusVoltage, 3.3 + Noise(0.02));
        set(kMinusXTemp, 5 + 20 * (1 - eclipse) + Noise(1.5));
        set(kPlusXTemp, 8 + 22 * (1 - eclipse) * (sunlit ? 1 : 0.4) + Noise(1.5));
        set(kPlusXSolarCurrent, sunlit ? 0.05 + Noise(0.005) : 0);
        set(kBattery1, battery);
        set(kBattery1Current, (sunlit ? 0.4 : -0.3) + Noise(0.05));
        set(kBattery2, battery - 0.04 + Noise(0.02));
        fields.raw[kBeacons] = ++beacons % 65536;
        fields.raw[kBootTime] = kStart + day / 40 * 40 * 86400; // a reboot every 40 days
        if (day == kSpikeDay && pass == 2 && i == kFramesPerPass / 2) {
            set(kBattery1, 6.2);
            set(kRfAmpTemp, 52);
        }
        return fields;
    }
};

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: make_mission FOLDER [DAYS]\n");
        return 2;
    }
    const std::string folder = argv[1];
    const int days = argc == 3 ? std::atoi(argv[2]) : 182;
    Mission mission;
    long long frames = 0;
    for (int day = 0; day < days; ++day) {
        ardune::capture::CaptureWriter capture;
        for (int pass = 0; pass < kPassesPerDay; ++pass) {
            // Passes come 24 minutes earlier each day, six hours apart.
            const long long start = kStart + day * 86400LL + (pass * 6 * 3600 + 20000 - day * 1440 % 21600);
            for (int i = 0; i < kFramesPerPass; ++i, ++frames)
                capture.Timestamp(ardune::UtcText(start + i * 10)).Telemetry(mission.Frame(day, pass, i));
        }
        char name[64];
        std::snprintf(name, sizeof name, "/day%03d.kss", day);
        capture.Save(folder + name);
    }
    std::printf("%lld frames of %d days written to %s\n", frames, days, folder.c_str());
    return 0;
}
