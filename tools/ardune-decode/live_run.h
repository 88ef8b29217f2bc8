// SPDX-License-Identifier: MIT
#pragma once

#include "tools/ardune-decode/options.h"

namespace ardune::decode {

// --connect: receives from a KISS TCP server until SIGINT, SIGTERM or the
// end of --for, writing a CSV line per record as it arrives. Returns the exit
// status.
int RunLive(const Options& options);

} // namespace ardune::decode
