// SPDX-License-Identifier: MIT
// Passes laid over one another: one channel against the seconds since each
// pass's first readable reception time, one curve per pass.
#pragma once

#include "core/decoder_state.h"
#include "core/passes.h"

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace ardune {

struct OverlayCurve {
    int pass = 0; // counted from 0 in the order fed
    // Seconds since 1970 of the pass's first readable reception time; unset
    // while the pass has none.
    std::optional<std::int64_t> start;
    std::vector<double> seconds; // since `start`, one per point
    std::vector<double> values;
    std::vector<int> records; // the record number of each point
};

// Makes the curves of slot `slot` from records fed in their order, split
// into passes as the viewer does (PassSplitter). A record gives a point when
// its reception time can be read (UtcSeconds) and its value is finite; a
// record without a readable time still belongs to its pass, as the splitter
// says, but is left out of the curve.
class PassOverlayBuilder {
public:
    explicit PassOverlayBuilder(int slot, double gapMinutes = kDefaultPassGapMinutes);

    // Feeds record number `number`; returns whether it gave a point.
    bool Add(const TelemetryRecord& record, int number);
    void Reset();

    int slot() const { return slot_; }
    // One per pass, in the order fed, those without a point too.
    const std::vector<OverlayCurve>& curves() const { return curves_; }
    // Hands the curves over, leaving none.
    std::vector<OverlayCurve> TakeCurves() { return std::move(curves_); }

private:
    int slot_;
    PassSplitter passes_;
    std::vector<OverlayCurve> curves_;
};

// Which passes of `passCount` to draw: the last `last` of them, or, when
// `list` is set, the passes it names (1 for the first pass) that exist.
// Ascending pass indices from 0, each once.
std::vector<int> ChosenPasses(int passCount, int last, const std::optional<std::vector<int>>& list = std::nullopt);

// A list of passes as typed: numbers from 1 and ranges "3-5" separated by
// commas or blanks ("1, 3-5 9"). Nothing for any other text or an empty one.
std::optional<std::vector<int>> ParsePassList(std::string_view text);

} // namespace ardune
