// SPDX-License-Identifier: MIT
// How ardune-decode tells how a run went: its lines on standard error and
// its exit statuses.
#pragma once

#include <cstdio>
#include <string>

namespace ardune::decode {

// Exit statuses (--check-limits has those of a monitoring check instead,
// limit_check.h).
inline constexpr int kInputFailed = 1; // an input (a file, the archive) could not be read
inline constexpr int kWrongUsage = 2;
inline constexpr int kOutputFailed = 3;    // an output could not be written, whatever else failed
inline constexpr int kDerivedUnusable = 3; // the --derived file could not be read, or was refused whole

// Says `message` on standard error, as "ardune-decode: MESSAGE".
inline void Say(const std::string& message)
{
    std::fprintf(stderr, "ardune-decode: %s\n", message.c_str());
}

} // namespace ardune::decode
