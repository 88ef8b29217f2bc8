// SPDX-License-Identifier: MIT
#pragma once

namespace ardune::decode {

// ardune-decode comes as two programs built from the same code: this one,
// without Qt, which starts in about a millisecond, and ardune-decode-qt
// (in libexec/ardune, or beside this program in the build tree), which has
// live reception and reads every regional setting and file name exactly as
// the viewer does. Replaces this process with that program, given the same
// arguments; returns only when it cannot be started (after saying so), with
// the exit status to use.
int ContinueInQtBuild(char** argv);

} // namespace ardune::decode
