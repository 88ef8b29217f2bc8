// SPDX-License-Identifier: MIT
#pragma once

#include "tools/ardune-decode/options.h"

namespace ardune::decode {

// Fills in what the options leave to the surroundings: the decimal separator
// of the regional settings (options.decimalSeparator) and the batch's reading
// order (options.files, options.keepOrder then set). The build without Qt
// returns false where it cannot be certain to do it as the viewer does, and
// for live reception: then the Qt build takes over (qt_build.h).
bool SettleSurroundings(Options& options);

} // namespace ardune::decode
