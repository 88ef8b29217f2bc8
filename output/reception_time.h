// SPDX-License-Identifier: MIT
// Reception times as machine-readable instants.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ardune {

// The instant a record's reception-time text names, in seconds since
// 1970-01-01 00:00:00 UTC, when the text is a readable time: exactly
// "YYYY-MM-DD HH:MM:SS" (or with "T" between date and time), a real
// calendar date, hours 00-23, minutes and seconds 00-59, taken as UTC, in
// the years 1678 to 2261 (whose nanoseconds fit a signed 64-bit number, as
// time-series databases count them). Anything else gives nullopt.
std::optional<std::int64_t> ReceptionSeconds(std::string_view rxTime);

// The ISO 8601 UTC text of a readable reception time,
// "2026-03-01T14:05:09Z"; nullopt when the text is not a readable time.
std::optional<std::string> ReceptionIsoText(std::string_view rxTime);

} // namespace ardune
