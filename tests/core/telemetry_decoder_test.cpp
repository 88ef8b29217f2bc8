// SPDX-License-Identifier: MIT
#include "core/channel_table.h"
#include "core/kiss_reader.h"
#include "core/telemetry_decoder.h"
#include "tests/support/capture_writer.h"
#include "tests/support/recording_hooks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

using ardune::DecoderState;
using ardune::TelemetryRecord;
using ardune::capture::Bytes;
using ardune::testing::RecordingHooks;

// Feeds hand-built 263-byte frames, zero except at chosen offsets, through HandleFrame and checks
// what lands in the DecoderState's record store and in the RecordingHooks. Each test gets a fresh
// fixture, so frames fed within one test append records in order and their debug lines pile up.
// The checks cover the header text built from address and IP bytes, the hex debug line,
// heard-station calls, per-channel scaling, the rewriting of a reused record slot, the full-store
// limit, and the static ChannelTable.
class TelemetryDecoder : public ::testing::Test {
protected:
    // Decodes a 263-byte frame whose bytes are zero but for `bytes` (offset, value).
    const TelemetryRecord& Decode(std::initializer_list<std::pair<int, std::uint8_t>> bytes)
    {
        Bytes frame(263, 0);
        for (const auto& [offset, value] : bytes)
            frame[static_cast<std::size_t>(offset)] = value;
        ardune::HandleFrame(*state, hooks, frame);
        // Count() after the call is the index of the record just written, and the store is
        // 1-based: after ClearRecords the first frame lands in Records[1], as ChannelValues relies
        // on.
        return state->Records[static_cast<std::size_t>(state->Count())];
    }

    // gtest builds a new fixture for each TEST_F, so every test starts from this freshly
    // constructed state unless it clears or presets it.
    std::unique_ptr<DecoderState> state = std::make_unique<DecoderState>();
    // Collects the debug lines and hook calls made during HandleFrame so the tests can inspect
    // them.
    RecordingHooks hooks;
};

TEST_F(TelemetryDecoder, HeaderSumsUpAddresses)
{
    // Address bytes hold ASCII shifted left one bit, as in AX.25, so each of the six bytes reads
    // back as 'A'.
    const std::uint8_t A = 'A' << 1;
    // Bytes 29-32 and 33-36 are the source and destination IPv4 octets, and 37-38 and 39-40 the
    // ports read big-endian: 0x1F90 gives 8080 and 0xFFFF gives 65535.
    const auto& record = Decode({{8, A},
                                 {9, A},
                                 {10, A},
                                 {11, A},
                                 {12, A},
                                 {13, A},
                                 {29, 192},
                                 {30, 168},
                                 {31, 0},
                                 {32, 1},
                                 {37, 0x1F},
                                 {38, 0x90},
                                 {33, 10},
                                 {34, 0},
                                 {35, 0},
                                 {36, 255},
                                 {39, 0xFF},
                                 {40, 0xFF}});
    EXPECT_EQ(record.Header, "AAAAAA >UI,?,CC - IP: UDP, Source: 192.168.0.1:8080, Dest: 10.0.0.255:65535");
}

TEST_F(TelemetryDecoder, DebugLineIsLengthAndHex)
{
    // A single frame yields exactly one debug line.
    Decode({{1, 0xC0}});
    ASSERT_EQ(hooks.debugLines.size(), 1u);
    const std::string& line = hooks.debugLines[0];
    // 795 is the 6 characters of "263 | " plus 263 bytes at three characters each (two hex digits
    // and a blank).
    EXPECT_EQ(line.size(), 795u);
    // Bytes print as uppercase hex in frame order, so 0xC0 at byte 1 shows second.
    EXPECT_EQ(line.substr(0, 12), "263 | 00 C0 ");
    // The blank after the last byte is kept, not trimmed.
    EXPECT_EQ(line.back(), ' ');
}

TEST_F(TelemetryDecoder, HeardStationsAndTheirTimes)
{
    // Each heard station takes 11 bytes (six call characters, one SSID byte and a four-byte
    // value), so the stations start at 187, 198 and 209.
    const auto& record = Decode({{187, 'A'},
                                 {188, 'B'},
                                 {189, 'C'},
                                 {190, 'D'},
                                 {191, 'E'},
                                 {192, 'F'},
                                 {193, 7},
                                 {194, 0x00},
                                 {195, 0x01},
                                 {196, 0x00},
                                 {197, 0x00},
                                 {198, 0xB0},
                                 {204, 255},
                                 {209, ' '},
                                 {215, 0},
                                 {219, 5}});
    // Call text is the six raw bytes, a colon and the SSID byte in decimal.
    EXPECT_EQ(record.Call0, "ABCDEF:7");
    // Raw bytes, NULs included, pass through unchanged, so the length is 6 + 1 + the SSID's
    // digits; giving the length explicitly keeps the NULs in the expected string.
    EXPECT_EQ(record.Call1, std::string("\xB0\0\0\0\0\0:255", 10));
    EXPECT_EQ(record.Call2, std::string(" \0\0\0\0\0:0", 8));
    // Bytes 194-197 are read big-endian: 0x00010000 is 65536.
    EXPECT_EQ(record.Value[84], 65536);
    // Byte 219 is the low byte of channel 86 and the whole of channel 87.
    EXPECT_EQ(record.Value[86], 5);
    EXPECT_EQ(record.Value[87], 5);
}

// One row of the ChannelValues table: the frame bytes to set, the channel to read, and the exact
// value expected.
struct ValueCase {
    const char* name;
    std::vector<std::pair<int, std::uint8_t>> bytes;
    int channel;
    double expected;
};

TEST_F(TelemetryDecoder, ChannelValues)
{
    // An all-ones signed 32-bit word is -1, scaled by the same factor the AccelOneG case shows.
    const double minusOneS32Accel = 9.80661 * -1 / 16777216;
    // Sets bytes 46 to 258 to 0xFF, so every 32-bit channel read below sees 0xFFFFFFFF.
    const std::vector<std::pair<int, std::uint8_t>> allOnes = [] {
        std::vector<std::pair<int, std::uint8_t>> b;
        for (int i = 46; i <= 258; ++i)
            b.emplace_back(i, 0xFF);
        return b;
    }();
    // Temperatures fit byte / 2 - 75: 150 gives 0, 151 gives 0.5, 0 gives -75 and 255 gives 52.5.
    // In CpuPower byte 51 = 96 supplies 3 V and byte 50 = 64 the current, times 1000; bus and
    // payload 5V0 power have no such factor. 0x01 at byte 223 is 0x01000000 = 16777216 in the
    // 32-bit word at 223-226. Channel 77 reads bytes 165-168 and 78 reads 167-170, so the two
    // share bytes 167-168.
    const ValueCase cases[] = {
        {"TempZero", {{48, 150}}, 3, 0},
        {"TempHalf", {{48, 151}}, 3, 0.5},
        {"TempMin", {}, 3, -75},
        {"TempMax", {{48, 255}}, 3, 52.5},
        {"CpuCurrent", {{50, 1}}, 0, 1.0 / 2048},
        {"CpuPower", {{50, 64}, {51, 96}}, 2, 64.0 / 2048 * 3 * 1000},
        {"SolarCurrentNegative", {{76, 0xFF}}, 30, -1.0 / 2048},
        {"SolarPowerNegative", {{75, 32}, {76, 0xFF}}, 31, 1 * (-1.0 / 2048) * 1000},
        {"FuelGaugeCurrent", {{67, 0x80}}, 46, -4},
        {"FuelGaugeCurrAcc", {{68, 0x01}, {69, 0x00}}, 48, 256 / 0.263449141754521},
        {"FuelGauge2CurrAcc", {{72, 0xFF}, {73, 0xFF}}, 52, 65535 / 0.154098381137177},
        {"FuelGaugePowerSum",
         {{66, 32}, {67, 1}, {70, 64}, {71, 0xFF}},
         53,
         (1 * (1.0 / 32) * 1000) + (2 * (-1.0 / 32) * 1000)},
        {"BusPowerHasNoFactor", {{53, 96}, {52, 2}}, 17, 3 * (2.0 / 2048)},
        {"Payload5v0PowerHasNoFactor", {{57, 160}, {56, 4}}, 9, 5 * (4.0 / 2048)},
        {"Payload3v3VoltReadsByte53", {{53, 96}, {55, 200}}, 4, 3},
        {"U32Max", allOnes, 55, 4294967295.0},
        {"U32MaxLastRx", allOnes, 85, 4294967295.0},
        {"S32MinusOneMagn", allOnes, 99, -1},
        {"S32MinusOneGyro", allOnes, 95, -1.0 / 1048576},
        {"S32MinusOneAccel", allOnes, 91, minusOneS32Accel},
        {"AccelOneG", {{223, 0x01}}, 91, 9.80661 * 16777216 / 16777216},
        {"MagnPositive", {{247, 0x00}, {248, 0x00}, {249, 0x30}, {250, 0x39}}, 97, 12345},
        {"U16Counter", {{159, 0x12}, {160, 0x34}}, 54, 0x1234},
        {"FifteenMinLoadIsFourBytes", {{165, 0x00}, {166, 0x12}}, 77, 1179648},
        {"RxPacketsSharesTwoBytes", {{167, 0x12}, {168, 0x34}, {169, 0x56}, {170, 0x78}}, 78, 0x12345678},
        {"FifteenMinLoadSeesRxPackets", {{167, 0x12}, {168, 0x34}}, 77, 0x1234},
    };
    for (const ValueCase& c : cases) {
        // Clearing for each case makes its frame land in Records[1] instead of after the previous
        // case's record.
        state->ClearRecords();
        Bytes frame(263, 0);
        for (const auto& [offset, value] : c.bytes)
            frame[static_cast<std::size_t>(offset)] = value;
        ardune::HandleFrame(*state, hooks, frame);
        // The case name is streamed so that a failing row can be told apart in the table.
        EXPECT_EQ(state->Records[1].Value[static_cast<std::size_t>(c.channel)], c.expected) << c.name;
    }
}

TEST_F(TelemetryDecoder, ChannelsFourAndFifteenAgreeAndSignedPowerFollows)
{
    // Bytes 52 and 53 feed both channel 4 and channel 15, and channel 17 must equal their product
    // with channel 16, whatever the scale factors are.
    const auto& record = Decode({{53, 107}, {52, 9}});
    EXPECT_EQ(record.Value[4], record.Value[15]);
    EXPECT_EQ(record.Value[17], record.Value[15] * record.Value[16]);
}

TEST_F(TelemetryDecoder, SlotIsWhollyRewritten)
{
    // Seeds slot 1 with stale values in every field the decoder writes, so the asserts show each
    // field is replaced rather than merged.
    state->ClearRecords();
    auto& slot = state->Records[1];
    slot.Header = "old header";
    slot.Call2 = "old";
    slot.Value.fill(42);
    slot.RxTime = "old";
    slot.Receptions.assign(3, {ardune::SourceKind::Server, "old:1", "old"});
    slot.ReceptionCount = 40;
    // RxTime and CurrentSource are taken from the state at decode time, so they have to be set
    // before the frame is handled.
    state->RxTime = "2026-03-01 14:05:09";
    state->CurrentSource = {ardune::SourceKind::Station, "SONIKS: Station_22-KO04hr", {}};
    Decode({});
    EXPECT_EQ(slot.RxTime, "2026-03-01 14:05:09");
    ASSERT_EQ(slot.Receptions.size(), 1u);
    EXPECT_EQ(slot.Receptions[0].kind, ardune::SourceKind::Station);
    EXPECT_EQ(slot.Receptions[0].source, "SONIKS: Station_22-KO04hr");
    EXPECT_EQ(slot.Receptions[0].time, "2026-03-01 14:05:09");
    // The count restarts at 1 rather than continuing from 40, because the slot now holds a new
    // record.
    EXPECT_EQ(slot.ReceptionCount, 1);
    EXPECT_EQ(slot.Call2, std::string(6, '\0') + ":0");
    EXPECT_EQ(slot.Value[58], 0);
    EXPECT_EQ(slot.Value[99], 0);
    // An all-zero frame gives -75 on channel 3 (see the temperature cases), which shows the raw
    // channels were recomputed and not left at 42.
    EXPECT_EQ(slot.Value[3], -75);
    // The derived channels of the old record are gone: no value until computed.
    EXPECT_TRUE(std::isnan(slot.Value[ardune::kChannelCount]));
    EXPECT_TRUE(std::isnan(slot.Value[ardune::kAllChannelCount - 1]));
}

TEST_F(TelemetryDecoder, FullStoreDropsFrameWithoutDebugLine)
{
    // At 1000 records the store counts as full: the frame is dropped before any record or debug
    // line is written.
    state->RecordCount = 1000;
    Decode({});
    EXPECT_EQ(state->RecordCount, 1000);
    EXPECT_TRUE(hooks.debugLines.empty());
    // The dropped frame still makes one hook call.
    EXPECT_EQ(hooks.calls.size(), 1u);
}

TEST_F(TelemetryDecoder, TwoFramesTwoRecordsInOrder)
{
    state->ClearRecords();
    // Bytes 159-160 form counter channel 54, so each frame's record carries its own tag.
    Decode({{159, 0}, {160, 1}});
    Decode({{159, 0}, {160, 2}});
    EXPECT_EQ(state->RecordCount, 2);
    EXPECT_EQ(state->Records[1].Value[54], 1);
    EXPECT_EQ(state->Records[2].Value[54], 2);
    EXPECT_EQ(hooks.debugLines.size(), 2u);
}

TEST(ChannelTable, CaptionsUnitsAndTooltips)
{
    using ardune::ChannelTable;
    // A caption may end in a blank, and that blank is part of the string compared.
    EXPECT_EQ(ChannelTable[3].caption, "Payload 3v3 Temp ");
    // The literal is split so that "C" is not read as more digits of the hex escape.
    EXPECT_EQ(ChannelTable[3].unit, "\xB0"
                                    "C");
    EXPECT_EQ(ChannelTable[91].unit, "m/s\xB2");
    EXPECT_EQ(ChannelTable[54].caption, "Long Duration Counter");
    EXPECT_EQ(ChannelTable[54].unit, "");
    int trailingBlank = 0;
    int tooltips = 0;
    // Counts run over the whole table, so adding or editing any caption or tooltip changes these
    // totals.
    for (const auto& def : ChannelTable) {
        trailingBlank += def.caption.back() == ' ' ? 1 : 0;
        tooltips += def.tooltip.empty() ? 0 : 1;
    }
    EXPECT_EQ(trailingBlank, 22);
    EXPECT_EQ(tooltips, 9);
    // XyzGroupStart returns the first channel of the three-channel group that holds its argument:
    // 95 is in 94-96 and 99 in 97-99.
    EXPECT_EQ(ardune::XyzGroupStart(95), 94);
    EXPECT_EQ(ardune::XyzGroupStart(99), 97);
}

} // namespace
