// SPDX-License-Identifier: MIT
#pragma once

namespace ardune {

// Writes the round-trip text of a finite value of channel `channel`, as
// WriteRoundTripNumber does. The channels read from one byte (byte / 2^k,
// byte / 2 - 75) have at most 256 values each: their texts are made once and
// copied after that; other values are made each time. Safe on any thread.
char* WriteChannelNumber(char* out, int channel, double value);

} // namespace ardune
