// SPDX-License-Identifier: MIT
#pragma once

#include "archive/archive.h"
#include "core/decoder_state.h"
#include "core/window_hooks.h"

#include <cstdint>
#include <optional>

namespace ardune::archive {

// Makes a record of an archived telemetry frame in the store of `state`, as
// a load makes one: its time, its earliest reception as its source, and its
// receptions (the first kMaxReceptions, and how many there were in all).
// Returns the record's slot; nothing when the frame is no telemetry frame or
// the store is full.
std::optional<int> DecodeArchivedFrame(DecoderState& state, WindowHooks& hooks, const ArchivedFrame& frame);

// The record that comes just before a span of the archive's records that
// starts at `fromMs` (Archive::TelemetryBefore), for what reads the record
// before the span's first: pN of derived channels. Its reception time and
// its 100 values, as DecodeArchivedFrame gives them; nothing in `record`
// when there is none.
Status ReadRecordBefore(Archive& archive, std::int64_t fromMs, std::optional<TelemetryRecord>& record);

} // namespace ardune::archive
