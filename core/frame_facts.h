// SPDX-License-Identifier: MIT
#pragma once

// What a KISS frame is, said in one place for every reader, the live client,
// the archive and the tools: a timestamp frame (its reception time, in text
// or binary form), a telemetry frame, or another data frame; and whether it
// looks like something a TNC sends at all.

#include "core/decoder_state.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace ardune {

// The KISS command byte of a timestamp frame.
inline constexpr std::uint8_t kTimestampCommand = 9;
// A data frame of exactly this many bytes is a telemetry frame.
inline constexpr int kTelemetryFrameLen = 263;
static_assert(kTelemetryFrameLen <= kFrameBufSize);
// Characters of a text timestamp frame kept as the reception time.
inline constexpr int kRxTimeLength = 19;

enum class FrameKind : std::uint8_t {
    Timestamp, // command byte 9: the reception time of the frames after it
    Telemetry, // any other command byte, exactly kTelemetryFrameLen bytes
    Data,      // any other frame (also an empty one)
};

// The kind of a frame of `length` bytes whose command byte is `command`.
FrameKind KindOfFrame(std::uint8_t command, std::size_t length);
// The kind of `frame` (as KissFramer gives it: the KISS command byte first).
FrameKind KindOfFrame(std::span<const std::uint8_t> frame);

// Whether `frame` looks like something a TNC sends: a timestamp frame naming
// a time this program reads (binary: 9 bytes, milliseconds since 1970 from
// the year 2000 to 2100, see BinaryTimestampText; text: at least 20 bytes,
// the first kRxTimeLength characters after the command byte a time that
// UtcSeconds reads), or a data frame (command byte with its low four bits 0,
// any port) that starts with an AX.25 address field of 2 to 10 addresses of
// 7 bytes, bit 0 of every byte clear except in the field's very last byte.
// Keeps random bytes out of recordings and the archive.
bool IsValidFrame(std::span<const std::uint8_t> frame);

// Both at once, as a frame's handlers pass them on.
struct FrameFacts {
    FrameKind kind = FrameKind::Data;
    bool valid = false;
};
FrameFacts FactsOf(std::span<const std::uint8_t> frame);

// Sets `text` (its room used again: a reader's time of every frame) to the
// reception time a timestamp frame names: a binary one (9 bytes,
// milliseconds since 1970 between the years 2000 and 2100, see
// BinaryTimestampText) gives its UTC time "YYYY-MM-DD HH:MM:SS"; any other is
// text: its bytes 1 on, at most kRxTimeLength of them.
void AssignTimestampText(std::span<const std::uint8_t> frame, std::string& text);

// A frame as its handlers see it once it was handled: the bytes, what they
// are, and when and where it was received. The reception time is the frame's
// own for a timestamp frame, else that of the last timestamp frame.
struct HandledFrame {
    std::span<const std::uint8_t> bytes; // valid while the handler runs
    FrameFacts facts;
    std::string_view timeText;         // as RxTime
    std::optional<std::int64_t> utcMs; // its UTC value where it parses
    const Reception* source = nullptr; // where it came from (its time unused)
    bool madeRecord = false;           // the store's newest record is this frame's
};

} // namespace ardune
