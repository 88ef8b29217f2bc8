// SPDX-License-Identifier: MIT
#pragma once

#include "archive/archive.h"
#include "core/decoder_state.h"
#include "core/window_hooks.h"

#include <optional>

namespace ardune::archive {

// Makes a record of an archived telemetry frame in the store of `state`, as
// a load makes one: its time, its earliest reception as its source, and its
// receptions (the first kMaxReceptions, and how many there were in all).
// Returns the record's slot; nothing when the frame is no telemetry frame or
// the store is full.
std::optional<int> DecodeArchivedFrame(DecoderState& state, WindowHooks& hooks, const ArchivedFrame& frame);

} // namespace ardune::archive
