// SPDX-License-Identifier: MIT
#pragma once

#include "core/channel_table.h"
#include "core/decoder_state.h"
#include "core/window_hooks.h"

#include <cstdint>
#include <span>

namespace ardune {

// A data frame of exactly this many bytes is a telemetry frame.
inline constexpr int kTelemetryFrameLen = 263;
static_assert(kTelemetryFrameLen <= kFrameBufSize);

using FrameBytes = std::array<std::uint8_t, kFrameBufSize>;

// Decodes the telemetry frame in FrameBuf into a new record: reception time,
// header line, heard stations and the 100 channel values, and appends the
// frame's debug line. When the store is full the frame is dropped silently.
void DecodeTelemetry(DecoderState& state, WindowHooks& hooks);

// Builds a number from bytes[first..last], least significant byte first: each
// later byte weighs 256 times the one before; when `isUnsigned` is false the
// byte at `last` counts as two's complement.
double BytesToNumber(std::span<const std::uint8_t> bytes, int first, int last, bool isUnsigned);

// Big-endian field readers at frame offset p (p + width - 1 <= 512).
std::int16_t GetS8(const FrameBytes& frame, int p);
std::int32_t GetU16(const FrameBytes& frame, int p);
std::int32_t GetS32(const FrameBytes& frame, int p);
std::uint32_t GetU32(const FrameBytes& frame, int p);

// The value of channel `channel` for the frame, given the values of the lower
// channels already decoded into `values`.
double ChannelValue(int channel, const FrameBytes& frame, std::span<const double> values);
// The values of all channels for the frame, as ChannelValue gives them in
// channel order.
void DecodeChannels(const FrameBytes& frame, std::array<double, kChannelCount>& values);

} // namespace ardune
