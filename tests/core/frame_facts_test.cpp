// SPDX-License-Identifier: MIT
#include "core/frame_facts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// One AX.25 address: six characters shifted left by one, then the SSID byte;
// `last` sets bit 0 of the SSID byte (the end of the address field).
Bytes Address(const char (&call)[7], bool last)
{
    Bytes out;
    for (int i = 0; i < 6; ++i)
        out.push_back(static_cast<std::uint8_t>(call[i] << 1));
    out.push_back(last ? 0x61 : 0x60);
    return out;
}

Bytes Frame(std::uint8_t command, int addresses, Bytes rest = {0x03, 0xF0, 0x41})
{
    Bytes out{command};
    for (int i = 1; i <= addresses; ++i) {
        const Bytes a = Address("CQ    ", i == addresses);
        out.insert(out.end(), a.begin(), a.end());
    }
    out.insert(out.end(), rest.begin(), rest.end());
    return out;
}

Bytes With(Bytes frame, std::size_t at, std::uint8_t value)
{
    frame[at] = value;
    return frame;
}

Bytes Cut(Bytes frame, std::size_t size)
{
    frame.resize(size);
    return frame;
}

Bytes Stamp(std::size_t size)
{
    Bytes out(size, '0');
    out[0] = 9;
    return out;
}

Bytes Sized(std::uint8_t command, std::size_t size)
{
    Bytes out(size, 0x40);
    out[0] = command;
    return out;
}

// Every reader, the live client and the archive ask these two; a case per
// edge of each fact.
TEST(FrameFacts, ValidAndKind)
{
    using ardune::FrameKind;
    const struct {
        const char* name;
        Bytes frame;
        bool valid;
        FrameKind kind = FrameKind::Data;
    } cases[] = {
        {"empty", {}, false},
        {"binary timestamp", Stamp(9), true, FrameKind::Timestamp},
        {"text timestamp", Stamp(20), true, FrameKind::Timestamp},
        {"long text timestamp", Stamp(28), true, FrameKind::Timestamp},
        {"timestamp of 8", Stamp(8), false, FrameKind::Timestamp},
        {"timestamp of 10", Stamp(10), false, FrameKind::Timestamp},
        {"timestamp of 19", Stamp(19), false, FrameKind::Timestamp},
        {"two addresses", Frame(0x00, 2), true},
        {"ten addresses", Frame(0x00, 10), true},
        {"port 5 data", Frame(0x50, 2), true},
        {"two addresses, nothing after", Frame(0x00, 2, {}), true},
        {"one address", Frame(0x00, 1), false},
        {"eleven addresses", Frame(0x00, 11), false},
        {"field never ends", Frame(0x00, 0, Bytes(77, 0x40)), false},
        {"cut inside the second address", Cut(Frame(0x00, 2), 13), false},
        {"bit 0 set inside a call", With(Frame(0x00, 2), 3, 0x87), false},
        {"bit 0 set in a call's last character", With(Frame(0x00, 2), 13, 0x41), false},
        {"command 1 (TX delay)", Frame(0x01, 2), false},
        {"command 0x0F", Frame(0x0F, 2), false},
        {"command 0xFF", Frame(0xFF, 2), false},
        {"data frame of the command byte alone", {0x00}, false},
        {"telemetry length", Frame(0x00, 2, Bytes(263 - 15, 0x40)), true, FrameKind::Telemetry},
        {"telemetry length, not AX.25", Sized(0x01, 263), false, FrameKind::Telemetry},
        {"one byte short of telemetry", Sized(0x00, 262), false},
        {"one byte over telemetry", Sized(0x00, 264), false},
        {"timestamp of the telemetry length", Stamp(263), true, FrameKind::Timestamp},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ardune::IsValidFrame(c.frame), c.valid) << c.name;
        EXPECT_EQ(ardune::KindOfFrame(c.frame), c.kind) << c.name;
        const ardune::FrameFacts facts = ardune::FactsOf(c.frame);
        EXPECT_EQ(facts.valid, c.valid) << c.name;
        EXPECT_EQ(facts.kind, c.kind) << c.name;
    }
}

std::string TextOf(const Bytes& frame)
{
    std::string text = "earlier text";
    ardune::AssignTimestampText(frame, text);
    return text;
}

TEST(FrameFacts, TimestampTextOfEitherForm)
{
    // 2001-03-01 14:01:40 UTC = 983455300000 ms, big-endian after the command byte.
    const Bytes binary{9, 0x00, 0x00, 0x00, 0xE4, 0xFA, 0x80, 0xF9, 0xA0};
    EXPECT_EQ(TextOf(binary), "2001-03-01 14:01:40");
    Bytes text{9};
    for (const char c : std::string("2001-03-01 14:01:40.123 extra"))
        text.push_back(static_cast<std::uint8_t>(c));
    EXPECT_EQ(TextOf(text), "2001-03-01 14:01:40") << "at most 19 characters";
    EXPECT_EQ(TextOf(Bytes{9, '1', '2'}), "12");
    EXPECT_EQ(TextOf(Bytes{9}), "");
    EXPECT_EQ(TextOf(Bytes{}), "");
}

} // namespace
