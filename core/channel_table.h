// SPDX-License-Identifier: MIT
#pragma once

#include "core/decoder_state.h"

#include <array>
#include <string_view>

namespace ardune {

// Big-endian field types of the telemetry frame.
enum class FieldType : unsigned char { None, U8, S8, U16, U32, S32 };

enum class DisplayFormat : unsigned char { Fixed2, Fixed3, General };

// How a channel's value comes from its field or from other channels.
enum class Rule : unsigned char {
    Raw,          // the field as read
    Divide,       // field / factor
    Temperature,  // field / 2 - 75
    Accel,        // 9.80661 * field / 2^24
    ProductMilli, // value(a) * value(b) * 1000
    Product,      // value(a) * value(b)
    Sum,          // value(a) + value(b)
};

struct ChannelDef {
    std::string_view caption; // shown and written as is, trailing blanks included
    std::string_view unit;    // ISO 8859-1 bytes; empty when the channel has none
    DisplayFormat format;
    std::string_view tooltip;
    int offset; // first byte of the field in the frame; -1 for derived channels
    FieldType type;
    Rule rule;
    double factor = 0; // divisor of Rule::Divide
    int a = -1;        // operands of the derived rules
    int b = -1;
};

// The value of a channel by its rule: from `raw`, the number its field holds
// (field rules), or from `a` and `b`, the values of its operand channels
// (derived rules). The one place each rule is written: the decoder computes
// the channels with it, and the number texts derive what they keep from it.
constexpr double ChannelRuleValue(const ChannelDef& def, double raw, double a = 0, double b = 0)
{
    switch (def.rule) {
    case Rule::Raw:
        return raw;
    case Rule::Divide:
        return raw / def.factor;
    case Rule::Temperature:
        return raw / 2 - 75;
    case Rule::Accel:
        return 9.80661 * raw / 16777216;
    case Rule::ProductMilli:
        return a * b * 1000;
    case Rule::Product:
        return a * b;
    case Rule::Sum:
        return a + b;
    }
    return 0;
}

inline constexpr std::string_view kXyzTooltip = "If you press Shift and Click you can see XYZ-Graphs";

namespace detail {
using F = FieldType;
using D = DisplayFormat;
using R = Rule;
inline constexpr std::string_view kDegC = "\xB0"
                                          "C";
inline constexpr std::string_view kMps2 = "m/s\xB2";
inline constexpr std::string_view kDegPerS = "\xB0/s";

constexpr ChannelDef Div(std::string_view c, std::string_view u, int off, F t, double f)
{
    return {c, u, D::Fixed2, {}, off, t, R::Divide, f};
}
constexpr ChannelDef Temp(std::string_view c, int off)
{
    return {c, kDegC, D::Fixed2, {}, off, F::U8, R::Temperature};
}
constexpr ChannelDef Prod(std::string_view c, int a, int b, R rule = R::ProductMilli)
{
    return {c, "mW", D::Fixed2, {}, -1, F::None, rule, 0, a, b};
}
constexpr ChannelDef Whole(std::string_view c, std::string_view u, int off, F t)
{
    return {c, u, D::General, {}, off, t, R::Raw};
}
} // namespace detail

// The one definition of the 100 channels, indexed by channel number. Derived
// channels only use channels with lower numbers, so decoding in table order
// computes every operand first.
inline constexpr std::array<ChannelDef, kChannelCount> ChannelTable = [] {
    using namespace detail;
    return std::array<ChannelDef, kChannelCount>{{
        Div("CPU Current", "A", 50, F::U8, 2048),
        Div("CPU Voltage", "V", 51, F::U8, 32),
        Prod("CPU Power", 0, 1),
        Temp("Payload 3v3 Temp ", 48),
        Div("Payload 3v3 Volt", "V", 53, F::U8, 32), // byte 53, as channel 15
        Div("Payload 3v3 Curr", "A", 54, F::U8, 2048),
        Prod("Payload 3v3 Power", 4, 5),
        Div("Payload 5v0 Volt", "V", 57, F::U8, 32),
        Div("Payload 5v0 Curr", "A", 56, F::U8, 2048),
        Prod("Payload 5v0 Power", 7, 8, R::Product), // no factor 1000
        Temp("Daughter A Temp", 46),
        Div("RF Amp Voltage ", "V", 59, F::U8, 32),
        Div("RF Amp Current ", "A", 58, F::U8, 2048),
        Prod("RF Amp Power ", 11, 12),
        Temp("RF Amp Temp", 49),
        Div("Bus 3v3 Voltage", "V", 53, F::U8, 32),
        Div("Bus 3v3 Current", "A", 52, F::U8, 2048),
        Prod("Bus 3v3 Power", 15, 16, R::Product), // no factor 1000
        Temp("Daughter B Temp", 47),
        Div("Daughter B Voltage ", "V", 61, F::U8, 32),
        Div("Daughter B Current ", "A", 60, F::U8, 2048),
        Prod("Daughter B Power ", 19, 20),
        Div("Panel 3v3 Voltage", "V", 63, F::U8, 32),
        Div("Panel 3v3 Current", "A", 62, F::U8, 2048),
        Prod("Panel 3v3 Power", 22, 23),
        Div("Panel 5v0 Voltage", "V", 65, F::U8, 32),
        Div("Panel 5v0 Current", "A", 64, F::U8, 2048),
        Prod("Panel 5v0 Power", 25, 26),
        Temp("-X Temp", 77),
        Div("-X Sol C1 Voltage", "V", 75, F::U8, 32),
        Div("-X Sol C1 Current", "A", 76, F::S8, 2048),
        Prod("-X Sol C1 Power", 29, 30),
        Temp("+X Temp", 80),
        Div("+X Sol C1 Voltage", "V", 78, F::U8, 32),
        Div("+X Sol C1 Current", "A", 79, F::S8, 2048),
        Prod("+X Sol C1 Power", 33, 34),
        Temp("-Y Temp", 83),
        Div("-Y Sol C1 Voltage", "V", 81, F::U8, 32),
        Div("-Y Sol C1 Current", "A", 82, F::S8, 2048),
        Prod("-Y Sol C1 Power", 37, 38),
        Temp("+Y Temp", 86),
        Div("+Y Sol C1 Voltage", "V", 84, F::U8, 32),
        Div("+Y Sol C1 Current", "A", 85, F::S8, 2048),
        Prod("+Y Sol C1 Power", 41, 42),
        Temp("-Z Temp", 74),
        Div("Fuel Gauge 1 Volt", "V", 66, F::U8, 32),
        Div("Fuel Gauge 1 Curr", "A", 67, F::S8, 32),
        Prod("Fuel Gauge 1 Power", 45, 46),
        Div("Fuel Gauge 1 CurrAcc", "mAh", 68, F::U16, 0.263449141754521),
        Div("Fuel Gauge 2 Volt", "V", 70, F::U8, 32),
        Div("Fuel Gauge 2 Curr", "A", 71, F::S8, 32),
        Prod("Fuel Gauge 2 Power ", 49, 50),
        Div("Fuel Gauge 2 CurrAcc", "mAh", 72, F::U16, 0.154098381137177),
        {"Fuel Gauge Power ", "mW", D::Fixed2, {}, -1, F::None, R::Sum, 0, 47, 51},
        Whole("Long Duration Counter", "", 159, F::U16),
        Whole("User CPU Time", "jf", 87, F::U32),
        Whole("Nice CPU Time", "jf", 91, F::U32),
        Whole("Sys CPU Time ", "jf", 95, F::U32),
        Whole("Idle CPU Time", "jf", 99, F::U32),
        Whole("Processes", "", 103, F::U32),
        Whole("Procs Running", "", 107, F::U16),
        Whole("Procs Blocked", "", 109, F::U16),
        Whole("Memory Free", "kB", 111, F::U32),
        Whole("Memory Buffered", "kB", 115, F::U32),
        Whole("Memory Cached", "kB", 119, F::U32),
        Whole("Vmalloc Total", "b", 123, F::U32),
        Whole("Vmalloc Used ", "b", 127, F::U32),
        Whole("/data free ", "", 131, F::U32),
        Whole("/sdcard free ", "", 135, F::U32),
        Whole("lo Packets ", "", 139, F::U32),
        Whole("lo Bytes ", "", 143, F::U16),
        Whole("NAND Erasures", "", 145, F::U32),
        Whole("Beacon Count ", "", 149, F::U16),
        Whole("RTC", "s", 151, F::U32),
        Whole("Boot Time", "s", 155, F::U32),
        Whole("1 Min Load ", "", 161, F::U16),
        Whole("5 Min Load ", "", 163, F::U16),
        Whole("15 Min Load", "", 165, F::U32), // overlaps channel 78 by two bytes
        Whole("RX Packets ", "", 167, F::U32),
        Whole("RX Bytes ", "b", 171, F::U32),
        Whole("TX Packets ", "", 175, F::U32),
        Whole("TX Bytes ", "", 179, F::U32),
        Whole("Digipeats /hour", "", 183, F::U16),
        Whole("Digipeats Remaining", "", 185, F::U16),
        Whole("last RX 0", "", 194, F::U32),
        Whole("last RX 1", "", 205, F::U32),
        Whole("last RX 2", "", 216, F::U32), // its last byte is channel 87
        Whole("Pic Pwr Curr", "A", 219, F::U8),
        Whole("Pic Pwr Volt", "V", 220, F::U8),
        Whole("LEDs", "", 221, F::U8),
        Whole("Flags", "", 222, F::U8),
        {"Accel X", kMps2, D::Fixed3, kXyzTooltip, 223, F::S32, R::Accel},
        {"Accel Y", kMps2, D::Fixed3, kXyzTooltip, 227, F::S32, R::Accel},
        {"Accel Z", kMps2, D::Fixed3, kXyzTooltip, 231, F::S32, R::Accel},
        {"Gyro X", kDegPerS, D::Fixed3, kXyzTooltip, 235, F::S32, R::Divide, 1048576},
        {"Gyro Y", kDegPerS, D::Fixed3, kXyzTooltip, 239, F::S32, R::Divide, 1048576},
        {"Gyro Z", kDegPerS, D::Fixed3, kXyzTooltip, 243, F::S32, R::Divide, 1048576},
        {"Magn X", "nT", D::General, kXyzTooltip, 247, F::S32, R::Raw},
        {"Magn Y", "nT", D::General, kXyzTooltip, 251, F::S32, R::Raw},
        {"Magn Z", "nT", D::General, kXyzTooltip, 255, F::S32, R::Raw},
    }};
}();

static_assert(ChannelTable.size() == kChannelCount);

namespace detail {
constexpr bool DerivedOperandsComeFirst()
{
    for (int ch = 0; ch < kChannelCount; ++ch) {
        const ChannelDef& def = ChannelTable[ch];
        if (def.type == FieldType::None && !(def.a >= 0 && def.a < ch && def.b >= 0 && def.b < ch))
            return false;
    }
    return true;
}
} // namespace detail
static_assert(detail::DerivedOperandsComeFirst(), "a derived channel uses a later channel");

// The three X/Y/Z sensor groups: first channels 91 (accelerometer),
// 94 (gyroscope) and 97 (magnetometer).
inline constexpr int kFirstXyzChannel = 91;
inline constexpr bool IsXyzChannel(int ch)
{
    return ch >= kFirstXyzChannel && ch < kChannelCount;
}
// First channel (X) of the triple that holds channel ch (91..99).
inline constexpr int XyzGroupStart(int ch)
{
    return kFirstXyzChannel + (ch - kFirstXyzChannel) / 3 * 3;
}

} // namespace ardune
