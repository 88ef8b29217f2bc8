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
    int record = 0;      // 1..RecordCount when found, else 0
    std::string error;   // why nothing was found (8-bit text)
    std::string takenAs; // a time of day: the moment it stood for, "YYYY-MM-DD hh:mm:ss"
};

// Seconds since midnight of "h:mm", "hh:mm" or "hh:mm:ss"; nothing for any
// other text.
std::optional<int> ParseTimeOfDay(std::string_view text);

// The record `text` names, `shownRecord` being the record on screen: a
// record number ("#" before it allowed) from 1 to RecordCount; or a time,
// giving the record received nearest at or after it in time order across
// the whole store (files need not come in time order; on equal times the
// lower record number), never one before it. A time is a date and time
// "YYYY-MM-DD hh:mm:ss" or "YYYY-MM-DD hh:mm" (second 0), or a time of day
// ("hh:mm" or "hh:mm:ss"), which stands for its next
// occurrence at or after the reception time of the shown record (of the
// earliest record when the shown one has none). Records without a readable
// reception time are passed over.
RecordSearch FindRecord(const DecoderState& state, std::string_view text, int shownRecord);

} // namespace ardune
