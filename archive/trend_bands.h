// SPDX-License-Identifier: MIT
#pragma once

// Gathers the pieces of a span (single records, or the summaries of whole
// stretches of time) into a trend's bands, pixel column by pixel column.

#include "archive/trend.h"

#include <cstdint>
#include <vector>

namespace ardune::archive {

// A span [fromMs, toMs] (both ends included) split evenly into `columns`.
// Pieces come in time order and do not overlap. A piece joins the band of
// the column it starts in (the band then ends where its last piece ends, a
// little past the column at most); a piece wider than a column is a band of
// its own, drawn across every column it overlaps, so that no column it
// covers looks empty.
class BandBuilder {
public:
    BandBuilder(std::int64_t fromMs, std::int64_t toMs, int columns);

    // The records of [fromMs, toMs): their count, lowest, highest and sum.
    void Add(std::int64_t fromMs, std::int64_t toMs, std::int64_t count, double min, double max, double sum);
    void AddRecord(std::int64_t utcMs, double value) { Add(utcMs, utcMs + 1000, 1, value, value, value); }

    // The bands, means made; the builder is empty after.
    std::vector<TrendBand> Take();

private:
    std::int64_t Column(std::int64_t ms) const;
    void Close();

    std::int64_t fromMs_, width_, columns_;
    std::vector<TrendBand> bands_;
    TrendBand open_;
    std::int64_t openColumn_ = -1; // -1: no band open
    double sum_ = 0;
};

} // namespace ardune::archive
