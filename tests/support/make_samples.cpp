// SPDX-License-Identifier: MIT
// Writes the demo captures in samples/: two passes of 60 telemetry frames,
// 10 s apart, with plausible and slowly changing values.
//   make_samples OUTPUT_FOLDER
#include "core/channel_table.h"
#include "tests/support/capture_writer.h"

#include <cmath>
#include <cstdio>
#include <ctime>
#include <exception>
#include <string>

namespace {

using ardune::capture::CaptureWriter;
using ardune::capture::RawForValue;
using ardune::capture::TelemetryFields;

// Used for the phase of the sine curves below.
constexpr double kPi = 3.14159265358979323846;

// Formats `t` as UTC, for example "YYYY-MM-DD HH:MM:SS": 19 characters, which fit the 32-byte
// buffer.
std::string StampText(std::time_t t)
{
    std::tm tm{};
    gmtime_r(&t, &tm);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &tm);
    return text;
}

void Set(TelemetryFields& f, int channel, double value)
{
    // Goes through RawForValue, so a value outside the field's range saturates instead of
    // wrapping.
    f.raw[static_cast<std::size_t>(channel)] = RawForValue(channel, value);
}

// Values of the n-th frame (counted over both passes) at pass phase p (0..1).
TelemetryFields FrameFields(int n, double p, std::time_t t)
{
    // unreadFill stays 0, so the frame keeps its plausible IPv4/UDP header bytes.
    TelemetryFields f;
    f.sourceCall = "ARDUNE";
    f.ipSource = {44, 128, 10, 7};
    f.ipDest = {44, 128, 10, 1};
    f.udpSourcePort = 4242;
    f.udpDestPort = 4242;
    // The sine of the phase is 0 at the start and end of a pass and 1 at p = 0.5.
    const double sun = std::max(0.0, std::sin(p * kPi)); // panels light up mid-pass
    const double drift = 0.06 * n;                       // temperatures creep up

    Set(f, 0, 0.095 + 0.01 * std::sin(n * 0.7));
    Set(f, 1, 3.31);
    Set(f, 3, 21.5 + drift);
    Set(f, 5, 0.045 + 0.004 * std::cos(n * 0.5));
    Set(f, 7, 5.0);
    Set(f, 8, 0.098);
    Set(f, 10, 18.0 + drift);
    Set(f, 11, 5.03);
    Set(f, 12, 0.105 + 0.01 * std::sin(n));
    Set(f, 14, 27.0 + 1.5 * drift);
    Set(f, 15, 3.31); // also channel 4: both read one byte
    Set(f, 16, 0.081);
    Set(f, 18, 19.5 + drift);
    Set(f, 19, 3.28);
    Set(f, 20, 0.052);
    Set(f, 22, 3.3);
    Set(f, 23, 0.03 + 0.02 * sun);
    Set(f, 25, 4.97);
    Set(f, 26, 0.04 + 0.02 * sun);
    // Each panel has three channels. Its light is shifted a quarter turn per panel: at p = 0 panel
    // 1 is at full light (sin π/2 = 1), while panels 0, 2 and 3 are at 0, with panel 3's negative
    // sine clipped by max.
    const int panels[4][3] = {{28, 29, 30}, {32, 33, 34}, {36, 37, 38}, {40, 41, 42}};
    for (int i = 0; i < 4; ++i) {
        const double light = std::max(0.0, std::sin(p * kPi + i * kPi / 2));
        Set(f, panels[i][0], 5.0 + 12 * light + drift);
        Set(f, panels[i][1], 0.4 + 4.2 * light);
        Set(f, panels[i][2], 0.058 * light - 0.001);
    }
    Set(f, 44, 12.0 + drift);
    Set(f, 45, 7.38 + 0.1 * sun);
    Set(f, 46, -0.40 + 0.9 * sun);
    Set(f, 48, 812.0 + 0.6 * n);
    Set(f, 49, 7.41 + 0.1 * sun);
    Set(f, 50, -0.35 + 0.8 * sun);
    Set(f, 52, 790.0 + 0.5 * n);
    // Counters are written as raw values directly, bypassing RawForValue and its clamp.
    f.raw[54] = 3100 + n;                     // long duration counter
    f.raw[55] = 1835000 + 410 * n;            // user CPU time
    f.raw[56] = 1200 + n / 4;                 // nice
    f.raw[57] = 905000 + 260 * n;             // sys
    f.raw[58] = 74830000 + 330 * n;           // idle
    f.raw[59] = 18450 + 3 * n;                // processes
    f.raw[60] = 1 + n % 3;                    // running
    f.raw[61] = 0;                            // blocked
    f.raw[62] = 40120 - (n % 7) * 12;         // memory free
    f.raw[63] = 10240;                        // buffered
    f.raw[64] = 95300 + n;                    // cached
    f.raw[65] = 1073741824;                   // vmalloc total
    f.raw[66] = 5881856;                      // vmalloc used
    f.raw[67] = 1782340;                      // /data free
    f.raw[68] = 3815412 - n;                  // /sdcard free
    f.raw[69] = 1204 + 2 * n;                 // lo packets
    f.raw[70] = (80210 + 96 * n) % 65536;     // lo bytes
    f.raw[71] = 412;                          // NAND erasures
    f.raw[72] = 2210 + n;                     // beacon count
    f.raw[73] = static_cast<std::int64_t>(t); // RTC
    f.raw[74] = 1772300000;                   // boot time
    f.raw[75] = 18 + n % 5;
    f.raw[76] = 21;
    // Channel 78 is set first because 77 is built from it: 77's low 16 bits equal 78's high 16
    // bits, so writing 78 over 77's last two bytes leaves 77's value intact.
    f.raw[78] = 5230 + 2 * n; // RX packets; channel 77 shares its first two bytes
    f.raw[77] = 24 * 65536 + (f.raw[78] >> 16);
    f.raw[79] = 1183320 + 520 * n;
    f.raw[80] = 7711 + 3 * n;
    f.raw[81] = 2057000 + 790 * n;
    f.raw[82] = 14;
    f.raw[83] = 120 - n / 10;
    const char* heard[3] = {"DL1ABC", "OE3XYZ", "G7RDN "};
    for (std::size_t i = 0; i < 3; ++i) {
        f.heard[i].call = heard[i];
        // The number rises once every 20 frames: frames 0..19 give 3, 4 and 5 for the three
        // stations.
        f.heard[i].number = static_cast<std::uint8_t>(3 + i + n / 20);
        f.raw[84 + i] = 1772390000 + 600 * static_cast<std::int64_t>(i) + 10 * n;
    }
    // Channel 87 is written over the last byte of 86, so it must equal that byte for 86 to decode
    // as set.
    f.raw[87] = f.raw[86] & 0xFF; // last byte of channel 86
    f.raw[88] = 165;
    f.raw[89] = n % 4 == 0 ? 5 : 1;
    f.raw[90] = 0x12;
    const double spin = 0.09 * n; // the satellite tumbles slowly
    Set(f, 91, 0.012 * std::cos(spin));
    Set(f, 92, -0.008 * std::sin(spin));
    Set(f, 93, 0.021);
    Set(f, 94, 2.4 * std::sin(spin * 0.3));
    Set(f, 95, -1.1 + 0.2 * std::cos(spin));
    Set(f, 96, 0.8);
    Set(f, 97, 28000 * std::cos(spin));
    Set(f, 98, 28000 * std::sin(spin));
    Set(f, 99, -14500 + 3000 * std::sin(spin * 0.5));
    return f;
}

void WritePass(const std::string& path, std::time_t start, int firstFrame)
{
    // Sixty frames 10 s apart, each after a timestamp frame carrying its time. A beacon frame
    // follows frames 10, 30 and 50.
    constexpr int kFrames = 60;
    CaptureWriter capture;
    const std::string beacon = "ARDUNE beacon: all systems nominal";
    // A 14-byte address part that is all zero except the shifted source call in bytes 8..13,
    // followed by the beacon text.
    ardune::capture::Bytes beaconFrame(14, 0);
    for (int i = 0; i < 6; ++i)
        beaconFrame[static_cast<std::size_t>(8 + i)] = static_cast<std::uint8_t>("ARDUNE"[i] << 1);
    beaconFrame.insert(beaconFrame.end(), beacon.begin(), beacon.end());
    for (int i = 0; i < kFrames; ++i) {
        const std::time_t t = start + 10 * i;
        capture.Timestamp(StampText(t));
        // The phase i / 59 runs from 0 to 1 inclusive. n continues from firstFrame, so pass 2 (n =
        // 60..119) keeps the drift going.
        capture.Telemetry(FrameFields(firstFrame + i, static_cast<double>(i) / (kFrames - 1), t));
        if (i % 20 == 10)
            capture.Frame(beaconFrame);
    }
    capture.Save(path);
}

} // namespace

int main(int argc, char** argv)
{
    // Exit code 2 for wrong usage, 1 when a file cannot be written.
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_samples OUTPUT_FOLDER\n");
        return 2;
    }
    const std::string folder = argv[1];
    // Save throws on a write failure; a failure on pass1 stops before pass2 is written.
    try {
        WritePass(folder + "/pass1.kss", 1772373909, 0);         // 2026-03-01 14:05:09 UTC
        WritePass(folder + "/pass2.kss", 1772373909 + 5781, 60); // the next orbit
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make_samples: %s\n", e.what());
        return 1;
    }
    return 0;
}
