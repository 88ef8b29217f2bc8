// SPDX-License-Identifier: MIT
// Keeps the decoder from writing over the files it reads or writes.
#pragma once

#include "tools/ardune-decode/options.h"

#include <string>

namespace ardune::decode {

// Why an output of `options` would write over one of the run's inputs (the
// files read, the limits file, an archive that is read) or over another of
// its outputs (the records, the TLM file, the recording of --connect, an
// archive that is added to), or "" when none would. Whether two names are one
// file is SameFile's answer (output/file_places.h). Standard input and
// standard output count when they are regular files; the outputs that all go
// to standard output are one.
std::string OutputOverOther(const Options& options);

} // namespace ardune::decode
