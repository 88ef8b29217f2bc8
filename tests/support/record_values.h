// SPDX-License-Identifier: MIT
// A record's values as tests compare them.
#pragma once

#include "core/decoder_state.h"

#include <cmath>
#include <optional>
#include <vector>

namespace ardune::testing {

// Every slot's value, nullopt where there is none (NaN: a derived channel
// not computed), so that two records compare equal slot by slot, derived
// slots included (NaN never equals itself).
inline std::vector<std::optional<double>> ComparableValues(const TelemetryRecord& record)
{
    std::vector<std::optional<double>> values;
    values.reserve(record.Value.size());
    for (const double v : record.Value)
        values.push_back(std::isnan(v) ? std::nullopt : std::optional<double>(v));
    return values;
}

} // namespace ardune::testing
