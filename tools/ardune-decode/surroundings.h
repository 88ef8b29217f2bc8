// SPDX-License-Identifier: MIT
#pragma once

#include "tools/ardune-decode/options.h"

namespace ardune::decode {

// Fills in what the options leave to the surroundings, as the viewer does:
// the decimal separator of the regional settings (options.decimalSeparator,
// unless given) and the batch's reading order (options.files, unless
// options.keepOrder). Sets options.keepOrder: the files are then in order.
void SettleSurroundings(Options& options);

} // namespace ardune::decode
