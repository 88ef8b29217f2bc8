// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <span>

namespace ardune {

// Whether `frame` (as KissFramer gives it: the KISS command byte first) looks
// like something a TNC sends: a timestamp frame (command 9) of 9 bytes
// (binary) or of at least 20 (text), or a data frame (command byte with its
// low four bits 0, any port) that starts with an AX.25 address field of 2 to
// 10 addresses of 7 bytes, bit 0 of every byte clear except in the field's
// very last byte. Keeps random bytes out of recordings.
bool IsValidFrame(std::span<const std::uint8_t> frame);

} // namespace ardune
