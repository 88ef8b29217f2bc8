// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace ardune {

// A timestamp frame: the command byte 9 followed by the text.
std::vector<std::uint8_t> TimestampFrame(std::string_view text);

// KISS-escapes a frame: FEND -> FESC TFEND, FESC -> FESC TFESC.
std::vector<std::uint8_t> KissEscape(std::span<const std::uint8_t> frame);

// Appends one frame of a capture to `out`: FEND, the escaped frame, FEND.
void AppendKissFrame(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> frame);

} // namespace ardune
