// SPDX-License-Identifier: MIT
#include "archive/trend_bands.h"

#include <algorithm>

namespace ardune::archive {

namespace {

// Any span of 64-bit milliseconds times the columns fits.
__extension__ typedef __int128 Wide;

} // namespace

// width_ counts the span's milliseconds with both ends included, so [0, 999] is 1000 wide. An
// empty or inverted span becomes 1, and columns become at least 1, so Column never divides by
// zero.
BandBuilder::BandBuilder(std::int64_t fromMs, std::int64_t toMs, int columns)
    : fromMs_(fromMs), width_(std::max<std::int64_t>(toMs - fromMs + 1, 1)), columns_(std::max(columns, 1))
{}

// Column computes (ms - from) * columns / width in 128 bits. For example, a span of 0..999 with 10
// columns puts 250 in column 2. Times outside the span are clamped to the first or last column.
std::int64_t BandBuilder::Column(std::int64_t ms) const
{
    const auto column = static_cast<Wide>(ms - fromMs_) * columns_ / width_;
    return static_cast<std::int64_t>(std::clamp<Wide>(column, 0, columns_ - 1));
}

void BandBuilder::Close()
{
    if (openColumn_ < 0)
        return;
    // count is at least 1 here, because Add ignores empty pieces.
    open_.mean = sum_ / static_cast<double>(open_.count);
    bands_.push_back(open_);
    openColumn_ = -1;
}

void BandBuilder::Add(std::int64_t fromMs, std::int64_t toMs, std::int64_t count, double min, double max, double sum)
{
    if (count <= 0)
        return;
    const std::int64_t column = Column(fromMs);
    // Wider than a column: it reaches past the next column's start.
    const bool wide = static_cast<Wide>(toMs - fromMs) * columns_ > width_;
    // A wide piece closes the open band before it and again after itself, so it never merges with
    // its neighbours. A narrow piece closes the open band only when it starts in another column.
    // For example, with 1000 ms columns, a record at 1500 joins the band opened at 1200.
    if (wide || column != openColumn_)
        Close();
    if (openColumn_ < 0) {
        open_ = TrendBand{fromMs, toMs, count, min, max, 0};
        sum_ = sum;
        openColumn_ = column;
    } else {
        open_.toMs = toMs;
        open_.count += count;
        open_.min = std::min(open_.min, min);
        open_.max = std::max(open_.max, max);
        sum_ += sum;
    }
    if (wide)
        Close();
}

std::vector<TrendBand> BandBuilder::Take()
{
    Close();
    std::vector<TrendBand> bands;
    bands.swap(bands_);
    return bands;
}

} // namespace ardune::archive
