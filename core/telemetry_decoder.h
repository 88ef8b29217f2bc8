// SPDX-License-Identifier: MIT
#pragma once

#include "core/decoder_state.h"
#include "core/frame_facts.h"
#include "core/window_hooks.h"

#include <array>
#include <cstdint>
#include <span>

namespace ardune {

// Decodes the telemetry frame in FrameBuf into a new record: reception time,
// header line, heard stations and the 100 channel values, and appends the
// frame's debug line. When the store is full the frame is dropped silently.
// A copy of a frame heard before in the load, where the load merges it (see
// DecoderState::MergeKissCopies), makes no record and no debug line: it is
// added to the earlier record's receptions and counted in MergedCopies.
// Returns the slot of the record made, if one was.
std::optional<int> DecodeTelemetry(DecoderState& state, WindowHooks& hooks);

// The 100 channel values of a telemetry frame (kTelemetryFrameLen bytes,
// command byte first), as DecodeTelemetry gives them to its record.
void DecodeChannelValues(std::span<const std::uint8_t> frame, std::span<double, kChannelCount> values);

// Adds the frame being handled (CurrentSource at RxTime) as a reception of
// `record`: listed while the record lists fewer than kMaxReceptions, counted
// always. A reception earlier than the record's time comes first and gives
// the record its time, so a record stands at its earliest reception whatever
// the order its copies were read in.
void AddReception(TelemetryRecord& record, const DecoderState& state);

} // namespace ardune
