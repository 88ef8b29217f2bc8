// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace ardune {

// Length of "YYYY-MM-DD HH:MM:SS", the form of every reception time the
// program makes itself.
inline constexpr std::size_t kUtcTextLength = 19;

// The whole second (since 1970) the instant `ms` milliseconds after 1970
// lies in: rounded down, also before 1970.
constexpr std::int64_t FloorSeconds(std::int64_t ms)
{
    return ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
}

// The first whole second at or after the instant `ms`.
constexpr std::int64_t CeilSeconds(std::int64_t ms)
{
    return -FloorSeconds(-ms);
}

// "YYYY-MM-DD HH:MM:SS" of the instant `unixSeconds` after 1970-01-01
// 00:00:00 UTC, for years 0 to 9999 (no time zone, no leap seconds).
std::string UtcText(std::int64_t unixSeconds);

// What UtcSeconds makes of second 60 (a leap second).
enum class LeapSecond {
    Reject,     // not a time
    NextMinute, // the first second of the next minute
};

// Seconds since 1970-01-01 00:00:00 UTC of `text` when it is exactly
// "YYYY-MM-DD HH:MM:SS", or the same with 'T' for the blank, naming a real
// instant: year 0000 to 9999 of the Gregorian calendar, month 1 to 12, a day
// that month has, hour 0 to 23, minute and second 0 to 59 (second 60 as
// `leapSecond` says). No time zone, no leap seconds. Nothing for any other
// text.
std::optional<std::int64_t> UtcSeconds(std::string_view text, LeapSecond leapSecond = LeapSecond::Reject);

// Whether `text` is exactly "YYYY-MM-DD HH:MM:SS" naming a real instant:
// month 1 to 12, a day that month has, hour 0 to 23, minute and second 0 to 59.
bool IsUtcText(std::string_view text);

// The first instant a binary timestamp may name, 2000-01-01 00:00:00 UTC, and
// the first it may no longer name, 2100-01-01 00:00:00 UTC, in milliseconds.
inline constexpr std::uint64_t kBinaryTimeFirstMs = 946684800000ULL;
inline constexpr std::uint64_t kBinaryTimeEndMs = 4102444800000ULL;

// A binary timestamp frame is 9 bytes: command byte 9, then an unsigned
// 64-bit big-endian count of milliseconds since 1970-01-01 00:00:00 UTC. For
// such a frame whose count lies in [kBinaryTimeFirstMs, kBinaryTimeEndMs),
// returns the UTC text of that instant, the milliseconds dropped; for any
// other frame nothing. No text can pass: eight printable characters read as
// milliseconds are at least 0x2020202020202020, far beyond the year 2100.
std::optional<std::string> BinaryTimestampText(std::span<const std::uint8_t> frame);

} // namespace ardune
