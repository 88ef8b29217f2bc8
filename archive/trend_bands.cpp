// SPDX-License-Identifier: MIT
#include "archive/trend_bands.h"

#include <algorithm>

namespace ardune::archive {

BandBuilder::BandBuilder(std::int64_t fromMs, std::int64_t toMs, int columns)
    : fromMs_(fromMs), width_(std::max<std::int64_t>(toMs - fromMs + 1, 1)), columns_(std::max(columns, 1))
{}

std::int64_t BandBuilder::Column(std::int64_t ms) const
{
    // The span is at most a few centuries of milliseconds, the columns a few
    // thousand: the product fits.
    return std::clamp<std::int64_t>((ms - fromMs_) * columns_ / width_, 0, columns_ - 1);
}

void BandBuilder::Close()
{
    if (openColumn_ < 0)
        return;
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
    const bool wide = (toMs - fromMs) * columns_ > width_;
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
