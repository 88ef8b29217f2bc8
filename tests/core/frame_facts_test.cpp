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
    // The call must have exactly six characters; the char[7] parameter takes a six-character
    // literal and its terminator.
    Bytes out;
    for (int i = 0; i < 6; ++i)
        out.push_back(static_cast<std::uint8_t>(call[i] << 1));
    out.push_back(last ? 0x61 : 0x60);
    return out;
}

// With two addresses and the default rest, the frame is 1 + 2 × 7 + 3 = 18 bytes; only the last
// address gets its end bit set.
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

// Takes the frame by value, so the caller's frame is left as it was and a one-byte variant comes
// back.
Bytes With(Bytes frame, std::size_t at, std::uint8_t value)
{
    frame[at] = value;
    return frame;
}

// The frame is taken by value, so a shortened copy comes back; the case cut to 13 bytes ends five
// characters into the second address.
Bytes Truncated(Bytes frame, std::size_t size)
{
    frame.resize(size);
    return frame;
}

// A text timestamp frame: command byte 9, then `text`, padded with `pad` to
// `size` bytes.
Bytes Stamp(std::size_t size, const std::string& text = "2026-03-01 14:05:10.250 UTC", char pad = ' ')
{
    // Text longer than size - 1 is cut to fit: Stamp(8) keeps the command byte and the first seven
    // characters.
    Bytes out(size, static_cast<std::uint8_t>(pad));
    out[0] = 9;
    for (std::size_t i = 0; i < text.size() && i + 1 < size; ++i)
        out[i + 1] = static_cast<std::uint8_t>(text[i]);
    return out;
}

// A binary timestamp frame of `ms` milliseconds since 1970.
Bytes BinaryStamp(std::uint64_t ms)
{
    // The result is always nine bytes: command 9, then the eight bytes of `ms`, most significant
    // first.
    Bytes out{9};
    for (int shift = 56; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(ms >> shift));
    return out;
}

Bytes Sized(std::uint8_t command, std::size_t size)
{
    // The 0x40 filler has bit 0 clear, so no address in it ever ends the address field.
    Bytes out(size, 0x40);
    out[0] = command;
    return out;
}

// Every reader, the live client and the archive ask these two; a case per
// edge of each fact.
TEST(FrameFacts, ValidAndKind)
{
    using ardune::FrameKind;
    // Kind defaults to Data. The cases expect kind to follow command 9 first and then the 263-byte
    // length, whatever the validity, and among data commands 0x50 to pass while 0x01, 0x0F and
    // 0xFF fail.
    const struct {
        const char* name;
        Bytes frame;
        bool valid;
        FrameKind kind = FrameKind::Data;
    } cases[] = {
        {"empty", {}, false},
        // 2000-01-01 00:00:00 and 2100-01-01 00:00:00 UTC in milliseconds.
        {"binary timestamp", BinaryStamp(983455300000), true, FrameKind::Timestamp},
        {"binary timestamp, first instant", BinaryStamp(946684800000), true, FrameKind::Timestamp},
        {"binary timestamp, last instant", BinaryStamp(4102444799999), true, FrameKind::Timestamp},
        {"binary timestamp before 2000", BinaryStamp(946684799999), false, FrameKind::Timestamp},
        {"binary timestamp from 2100 on", BinaryStamp(4102444800000), false, FrameKind::Timestamp},
        {"binary timestamp of random bytes",
         {9, 0x8E, 0x13, 0x5A, 0x07, 0xC1, 0x22, 0x9F, 0x40},
         false,
         FrameKind::Timestamp},
        {"text timestamp", Stamp(20), true, FrameKind::Timestamp},
        {"long text timestamp", Stamp(28), true, FrameKind::Timestamp},
        {"text timestamp with T", Stamp(20, "2026-03-01T14:05:10"), true, FrameKind::Timestamp},
        {"text timestamp, not a time", Stamp(28, "2026-03-01 14:05:1x.250 UTC"), false, FrameKind::Timestamp},
        {"text timestamp, no such day", Stamp(20, "2026-02-30 14:05:10"), false, FrameKind::Timestamp},
        {"text timestamp, hour 24", Stamp(20, "2026-03-01 24:05:10"), false, FrameKind::Timestamp},
        {"text timestamp of random bytes", Stamp(40, "\x8e\x13Z\x07\xc1\"\x9f@\x11x"), false, FrameKind::Timestamp},
        {"text timestamp of digits", Stamp(20, "", '0'), false, FrameKind::Timestamp},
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
        {"cut inside the second address", Truncated(Frame(0x00, 2), 13), false},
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
    // The two single functions and FactsOf must give the same answer for every frame.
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
    // Starting from non-empty text shows the call replaces the text rather than appending to it.
    std::string text = "earlier text";
    ardune::AssignTimestampText(frame, text);
    return text;
}

TEST(FrameFacts, TimestampTextOfEitherForm)
{
    // 2001-03-01 14:01:40 UTC = 983455300000 ms, big-endian after the command byte.
    const Bytes binary{9, 0x00, 0x00, 0x00, 0xE4, 0xFA, 0x80, 0xF9, 0xA0};
    // The binary form gives seconds only, with no milliseconds and no zone.
    EXPECT_EQ(TextOf(binary), "2001-03-01 14:01:40");
    Bytes text{9};
    for (const char c : std::string("2001-03-01 14:01:40.123 extra"))
        text.push_back(static_cast<std::uint8_t>(c));
    EXPECT_EQ(TextOf(text), "2001-03-01 14:01:40") << "at most 19 characters";
    // Short text is copied as it stands, not checked as a time.
    EXPECT_EQ(TextOf(Bytes{9, '1', '2'}), "12");
    EXPECT_EQ(TextOf(Bytes{9}), "");
    // An empty frame, with no command byte, still clears the text.
    EXPECT_EQ(TextOf(Bytes{}), "");
}

} // namespace
