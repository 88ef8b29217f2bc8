// SPDX-License-Identifier: MIT
// ardune-decode with --archive: inputs added to the mission archive, its
// records written, its counts shown, a source removed.
#pragma once

#include "tools/ardune-decode/options.h"

namespace ardune::decode {

// Runs the archive mode of `options` (ArchiveModeOf is not None) and
// returns the exit status: 0 success, 1 the archive or an input could not be
// read or the source to remove is not there, 3 an output (the archive while
// importing) could not be written.
int RunArchive(const Options& options);

} // namespace ardune::decode
