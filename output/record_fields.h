// SPDX-License-Identifier: MIT
// The parts of a decoded record's texts that the machine-readable outputs
// write as fields of their own.
#pragma once

#include "core/decoder_state.h"

#include <string_view>

namespace ardune {

// Trailing blanks removed: AX.25 pads calls of fewer than six characters
// with blanks.
std::string_view WithoutTrailingBlanks(std::string_view text);

// The source call that heads the record's header line (its first six
// characters), trailing blanks removed.
std::string_view RecordSourceCall(const TelemetryRecord& record);

// A heard-station entry "CALL  :7" in its parts: the six-character call,
// trailing blanks removed, and the number's decimal digits. An entry of
// another shape is all call, with an empty number.
struct HeardStation {
    std::string_view call;
    std::string_view number;
};
HeardStation SplitHeardStation(std::string_view entry);

} // namespace ardune
