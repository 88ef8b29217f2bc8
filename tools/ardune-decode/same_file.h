// SPDX-License-Identifier: MIT
// Keeps the decoder from writing over the files it reads.
#pragma once

#include "tools/ardune-decode/options.h"

#include <string>

namespace ardune::decode {

// Why an output of `options` would write over one of its inputs, or "" when
// none would. An existing output is the same file as an input when both have
// the same device and inode (a symbolic or hard link, "./", "a/../"); one that
// does not exist yet, when their canonical paths are equal. Standard input
// and standard output count when they are regular files.
std::string OutputOverInput(const Options& options);

} // namespace ardune::decode
