// SPDX-License-Identifier: MIT
// Writes KISS captures for tests, benchmarks and the demo samples.
#pragma once

#include "core/capture_encoding.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ardune::capture {

using Bytes = std::vector<std::uint8_t>;

struct HeardStation {
    std::string call = "      "; // six characters, written as plain bytes
    std::uint8_t number = 0;
};

// Field values of one telemetry frame.
struct TelemetryFields {
    std::uint8_t command = 0; // KISS command byte; 9 would make it a timestamp frame
    std::string destCall = "CQ    ";
    std::string sourceCall = "ARDUNE"; // six characters, shifted left as AX.25 does
    std::uint8_t sourceSsid = 0x61;
    std::array<std::uint8_t, 4> ipSource = {10, 0, 0, 1};
    std::array<std::uint8_t, 4> ipDest = {10, 0, 0, 2};
    std::uint16_t udpSourcePort = 5000;
    std::uint16_t udpDestPort = 5001;
    // Raw field value per channel number (two's complement for signed
    // fields); derived channels ignore theirs. Fields are written in channel
    // order, so channel 78 overwrites the last two bytes of channel 77 and
    // channel 87 the last byte of channel 86.
    std::array<std::int64_t, 100> raw{};
    std::array<HeardStation, 3> heard{};
    // Bytes the decoder never reads (protocol bytes, IPv4 header, UDP length
    // and checksum, payload bytes 45 and 55, trailer); 0 to leave as is.
    std::uint8_t unreadFill = 0;
};

inline constexpr std::size_t kTelemetryFrameSize = 263;

// The 263-byte un-escaped telemetry frame for `fields`.
Bytes EncodeTelemetryFrame(const TelemetryFields& fields);

// The raw field value that decodes to (about) `value` in channel `channel`,
// clamped to the field's range; for building captures from engineering
// values. Derived channels give 0.
std::int64_t RawForValue(int channel, double value);

// The frame encoding is the program's own (core's capture encoding).
using ardune::KissEscape;
using ardune::TimestampFrame;

// A binary timestamp frame: command byte 9 followed by `ms`, milliseconds
// since 1970-01-01 00:00:00 UTC, as an unsigned 64-bit big-endian number.
Bytes BinaryTimestampFrame(std::uint64_t ms);

// Collects KISS frames into a capture.
class CaptureWriter {
public:
    // Appends FEND, the escaped frame and FEND.
    CaptureWriter& Frame(std::span<const std::uint8_t> frame);
    CaptureWriter& Timestamp(std::string_view text) { return Frame(TimestampFrame(text)); }
    CaptureWriter& BinaryTimestamp(std::uint64_t ms) { return Frame(BinaryTimestampFrame(ms)); }
    CaptureWriter& Telemetry(const TelemetryFields& fields) { return Frame(EncodeTelemetryFrame(fields)); }
    // Appends bytes as they are (no framing), for hand-made edge cases.
    CaptureWriter& Raw(std::span<const std::uint8_t> bytes);

    const Bytes& bytes() const { return bytes_; }
    // Writes the capture to a file; throws std::runtime_error on failure.
    void Save(const std::string& path) const;

private:
    Bytes bytes_;
};

// Writes bytes to a file; throws std::runtime_error on failure.
void WriteFile(const std::string& path, std::span<const std::uint8_t> bytes);

} // namespace ardune::capture
