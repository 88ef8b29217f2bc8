// SPDX-License-Identifier: MIT
// Random field values written by the capture writer and read back by the
// reader and decoder must give the same values, header and heard stations.
#include "core/channel_table.h"
#include "core/kiss_reader.h"
#include "tests/support/capture_writer.h"
#include "tests/support/recording_hooks.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bitset>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace {

using ardune::ChannelDef;
using ardune::ChannelTable;
using ardune::FieldType;
using ardune::Rule;
using ardune::capture::TelemetryFields;

// Draws a raw value over the whole range of the field type as a signed 64-bit number. S8 maps
// 0..255 onto -128..127, and S32 covers -2147483648..2147483647. A type of None gives 0.
std::int64_t RandomRaw(FieldType type, std::mt19937_64& rng)
{
    switch (type) {
    case FieldType::U8:
        return static_cast<std::int64_t>(rng() % 256);
    case FieldType::S8:
        return static_cast<std::int64_t>(rng() % 256) - 128;
    case FieldType::U16:
        return static_cast<std::int64_t>(rng() % 65536);
    case FieldType::U32:
        return static_cast<std::int64_t>(rng() % 4294967296ULL);
    case FieldType::S32:
        return static_cast<std::int64_t>(rng() % 4294967296ULL) - 2147483648LL;
    case FieldType::None:
        break;
    }
    return 0;
}

// Each of the n bytes is below limit; a limit of 128 keeps the top bit clear.
std::string RandomBytes(std::size_t n, int limit, std::mt19937_64& rng)
{
    std::string s;
    for (std::size_t i = 0; i < n; ++i)
        s += static_cast<char>(rng() % static_cast<unsigned>(limit));
    return s;
}

// Builds the fields of one random telemetry frame. Each channel's raw value follows its type in
// ChannelTable.
TelemetryFields RandomFields(std::mt19937_64& rng)
{
    TelemetryFields f;
    f.command = static_cast<std::uint8_t>(rng() % 256);
    if (f.command == 9)
        f.command = 0xC0;
    f.sourceCall = RandomBytes(6, 128, rng); // shifted left: seven bits survive
    f.unreadFill = static_cast<std::uint8_t>(rng() % 256);
    for (std::size_t i = 0; i < 4; ++i) {
        f.ipSource[i] = static_cast<std::uint8_t>(rng());
        f.ipDest[i] = static_cast<std::uint8_t>(rng());
    }
    f.udpSourcePort = static_cast<std::uint16_t>(rng());
    f.udpDestPort = static_cast<std::uint16_t>(rng());
    for (int ch = 0; ch < ardune::kChannelCount; ++ch)
        f.raw[static_cast<std::size_t>(ch)] = RandomRaw(ChannelTable[static_cast<std::size_t>(ch)].type, rng);
    // Overlapping fields must agree on their shared bytes.
    f.raw[77] = (f.raw[77] & ~0xFFFFLL) | (f.raw[78] >> 16);
    f.raw[86] = (f.raw[86] & ~0xFFLL) | f.raw[87];
    f.raw[4] = f.raw[15]; // both read byte 53
    for (auto& station : f.heard) {
        station.call = RandomBytes(6, 256, rng);
        station.number = static_cast<std::uint8_t>(rng());
    }
    return f;
}

// The value each channel must decode to, from the raw values written.
std::array<double, 100> ExpectedValues(const TelemetryFields& f)
{
    // v starts at zero and is filled in table order. at() therefore sees only channels already
    // computed in this loop; a later channel still reads 0.
    std::array<double, 100> v{};
    for (int ch = 0; ch < ardune::kChannelCount; ++ch) {
        const ChannelDef& def = ChannelTable[static_cast<std::size_t>(ch)];
        const double raw = static_cast<double>(f.raw[static_cast<std::size_t>(ch)]);
        const auto at = [&v](int i) { return v[static_cast<std::size_t>(i)]; };
        double value = raw;
        switch (def.rule) {
        case Rule::Raw:
            break;
        case Rule::Divide:
            value = raw / def.factor;
            break;
        case Rule::Temperature:
            // For example, raw 200 gives 200 / 2 - 75 = 25.
            value = raw / 2 - 75;
            break;
        case Rule::Accel:
            // Raw 16777216 gives exactly 9.80661, and raw 8388608 gives half of that.
            value = 9.80661 * raw / 16777216;
            break;
        case Rule::ProductMilli:
            // For example, channels holding 2.0 and 0.5 give 2.0 * 0.5 * 1000 = 1000.
            value = at(def.a) * at(def.b) * 1000;
            break;
        case Rule::Product:
            value = at(def.a) * at(def.b);
            break;
        case Rule::Sum:
            value = at(def.a) + at(def.b);
            break;
        }
        v[static_cast<std::size_t>(ch)] = value;
    }
    return v;
}

std::string Dotted(const std::array<std::uint8_t, 4>& ip)
{
    return std::to_string(ip[0]) + "." + std::to_string(ip[1]) + "." + std::to_string(ip[2]) + "." +
           std::to_string(ip[3]);
}

TEST(RoundTrip, RandomFieldsComeBackUnchanged)
{
    // A fixed seed makes the same 400 frames, and any failure, repeat on every run.
    std::mt19937_64 rng(20260301);
    std::vector<TelemetryFields> written;
    ardune::capture::CaptureWriter capture;
    // Marks each byte value that appears in any encoded frame. The assertion after the loop
    // requires all 256, so the reader's escape handling is exercised.
    std::bitset<256> seen;
    for (int i = 0; i < 400; ++i) {
        written.push_back(RandomFields(rng));
        const auto frame = ardune::capture::EncodeTelemetryFrame(written.back());
        for (const std::uint8_t b : frame)
            seen.set(b);
        // Each frame follows its own timestamp frame, with the minutes cycling from 10 to 59.
        capture.Timestamp("2026-03-01 14:" + std::to_string(10 + i % 50) + ":00").Frame(frame);
    }
    ASSERT_TRUE(seen.all()) << "every byte value, FEND and FESC included, must be written";

    ardune::testing::TempDir dir;
    capture.Save(dir.File("random.kss"));
    auto state = std::make_unique<ardune::DecoderState>();
    ardune::testing::RecordingHooks hooks;
    state->ClearRecords();
    ardune::DecodeKissFile(*state, hooks, dir.File("random.kss"));

    // 400 frames stay below the 1000-record limit, so none is refused.
    ASSERT_EQ(state->RecordCount, 400);
    for (std::size_t i = 0; i < written.size(); ++i) {
        const TelemetryFields& f = written[i];
        // Slots start at 1, so frame i lands in Records[i + 1].
        const ardune::TelemetryRecord& r = state->Records[i + 1];
        SCOPED_TRACE(i);
        const std::array<double, 100> expected = ExpectedValues(f);
        // The comparison is exact. ExpectedValues must use the same operations in the same order
        // as the decoder to produce the same doubles.
        EXPECT_EQ(std::vector<double>(r.Value.begin(), r.Value.begin() + 100),
                  std::vector<double>(expected.begin(), expected.end()));
        // The derived channels have no value until something computes them.
        EXPECT_TRUE(std::all_of(r.Value.begin() + 100, r.Value.end(), [](double v) { return std::isnan(v); }));
        // The header is the source call followed by fixed text and the IP and UDP addresses and
        // ports, each written as address:port.
        EXPECT_EQ(r.Header, f.sourceCall + " >UI,?,CC - IP: UDP, Source: " + Dotted(f.ipSource) + ":" +
                                std::to_string(f.udpSourcePort) + ", Dest: " + Dotted(f.ipDest) + ":" +
                                std::to_string(f.udpDestPort));
        // Each heard station appears as its call, a colon and its number in decimal.
        EXPECT_EQ(r.Call0, f.heard[0].call + ":" + std::to_string(f.heard[0].number));
        EXPECT_EQ(r.Call1, f.heard[1].call + ":" + std::to_string(f.heard[1].number));
        EXPECT_EQ(r.Call2, f.heard[2].call + ":" + std::to_string(f.heard[2].number));
        // The capture holds only these data frames, so the i-th recorded call belongs to frame i.
        EXPECT_EQ(hooks.calls[i], f.sourceCall);
    }
}

} // namespace
