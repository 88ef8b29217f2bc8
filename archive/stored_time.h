// SPDX-License-Identifier: MIT
#pragma once

// Times are stored in whole seconds since 1970 UTC (every time text the
// program reads names whole seconds); the program's own are milliseconds.

#include "core/utc_time.h"

#include <cstdint>
#include <optional>

namespace ardune::archive {

// The stored whole second of an instant, if there is one.
inline std::optional<std::int64_t> StoredSeconds(std::optional<std::int64_t> ms)
{
    return ms ? std::optional<std::int64_t>(FloorSeconds(*ms)) : std::nullopt;
}

// The instant of a stored second, if there is one.
inline std::optional<std::int64_t> Milliseconds(std::optional<std::int64_t> seconds)
{
    return seconds ? std::optional<std::int64_t>(*seconds * 1000) : std::nullopt;
}

} // namespace ardune::archive
