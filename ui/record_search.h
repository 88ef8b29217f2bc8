// SPDX-License-Identifier: MIT
// Finding a record by what a person types into "Go to Record": pure, for
// tests without a window.
#pragma once

#include "core/decoder_state.h"

#include <optional>
#include <string>
#include <string_view>

namespace ardune {

struct RecordSearch {
    int record = 0;    // 1..RecordCount when found, else 0
    std::string error; // why nothing was found (8-bit text)
};

// Seconds since midnight of "h:mm", "hh:mm" or "hh:mm:ss"; nothing for any
// other text.
std::optional<int> ParseTimeOfDay(std::string_view text);

// The record `text` names: a record number ("#" before it allowed) from 1
// to RecordCount; or a time, giving the first record (in record order)
// received at or after it. A time is a whole "YYYY-MM-DD hh:mm:ss", or a
// time of day on the day of the first record (a later day's records are
// reached through it too: 00:30 after a pass at 23:50 is the next day's).
// Records without a readable reception time are passed over.
RecordSearch FindRecord(const DecoderState& state, std::string_view text);

} // namespace ardune
