// SPDX-License-Identifier: MIT
// Records for the per-record benchmarks.
#pragma once

#include "core/decoder_state.h"

#include <vector>

namespace ardune::bench {

// 1000 records decoded from frames of random field values (the same on
// every run), a second apart, made once.
const std::vector<TelemetryRecord>& RandomRecords();

} // namespace ardune::bench
