// SPDX-License-Identifier: MIT
#include "core/xy_points.h"

#include "core/utc_time.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>

namespace ardune {

XyPointBuilder::XyPointBuilder(int xSlot, int ySlot, double gapMinutes)
    : xSlot_(xSlot), ySlot_(ySlot), passes_(gapMinutes)
{}

bool XyPointBuilder::Add(const TelemetryRecord& record, int number)
{
    // The record is counted and placed in a pass before its values are checked, so records without
    // a point still open passes and advance the count.
    ++records_;
    if (passes_.StartsPass(record.RxTime))
        ++passCount_;
    // The slots must be valid indices of record.Value; they are not range-checked here.
    const double x = record.Value[static_cast<std::size_t>(xSlot_)];
    const double y = record.Value[static_cast<std::size_t>(ySlot_)];
    if (!std::isfinite(x) || !std::isfinite(y))
        return false;
    // The point's pass is passCount_ - 1, the pass most recently opened by StartsPass. seconds
    // stays NaN when UtcSeconds refuses the reception time.
    XyPoint point{x, y, std::numeric_limits<double>::quiet_NaN(), number, passCount_ - 1};
    if (const std::optional<std::int64_t> seconds = UtcSeconds(record.RxTime))
        point.seconds = static_cast<double>(*seconds);
    points_.push_back(point);
    return true;
}

void XyPointBuilder::Reset()
{
    passes_.Reset();
    points_.clear();
    passCount_ = 0;
    records_ = 0;
}

int PassColourRank(int pass, int passCount)
{
    // age counts back from the newest pass. With 12 passes, pass 11 has age 0, pass 2 has age 9,
    // and pass 1 has age 10, which gives -1.
    const int age = passCount - 1 - pass;
    return age >= 0 && age < kPassColourCount ? age : -1;
}

std::string EarlierPassesText(int passCount)
{
    // With 12 passes and 10 colours, this gives "2 earlier passes".
    const int grey = passCount - kPassColourCount;
    if (grey <= 0)
        return {};
    return std::to_string(grey) + (grey == 1 ? " earlier pass" : " earlier passes");
}

std::vector<std::size_t> ThinToCells(const std::vector<XyPoint>& points, const XyCells& cells)
{
    std::vector<std::size_t> kept;
    const double width = cells.xUpper - cells.xLower;
    const double height = cells.yUpper - cells.yLower;
    // The negated comparisons also reject a NaN width or height.
    if (cells.columns < 1 || cells.rows < 1 || !(width > 0) || !(height > 0))
        return kept;
    const auto cellOf = [&](const XyPoint& p) -> std::int64_t {
        // This is written as a negation so that points with a NaN coordinate fall outside the grid
        // too.
        if (!(p.x >= cells.xLower && p.x <= cells.xUpper && p.y >= cells.yLower && p.y <= cells.yUpper))
            return -1;
        // A point on the upper edge would compute column `columns`, so it is clamped into the last
        // column. For example, with 4 columns over 0..1, x = 1 gives 4, which becomes 3.
        const int column = std::min(cells.columns - 1, static_cast<int>((p.x - cells.xLower) / width * cells.columns));
        const int row = std::min(cells.rows - 1, static_cast<int>((p.y - cells.yLower) / height * cells.rows));
        return static_cast<std::int64_t>(row) * cells.columns + column;
    };
    // Each cell remembers the last point in it; a point is kept when it is
    // the one its cell remembers.
    constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    std::vector<std::size_t> last(static_cast<std::size_t>(cells.columns) * static_cast<std::size_t>(cells.rows),
                                  kNone);
    std::vector<std::int64_t> cellOfPoint(points.size());
    // The first pass leaves, for each cell, the highest index among its points. The second pass
    // then emits those indices in ascending order.
    for (std::size_t i = 0; i < points.size(); ++i) {
        cellOfPoint[i] = cellOf(points[i]);
        if (cellOfPoint[i] >= 0)
            last[static_cast<std::size_t>(cellOfPoint[i])] = i;
    }
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (cellOfPoint[i] >= 0 && last[static_cast<std::size_t>(cellOfPoint[i])] == i)
            kept.push_back(i);
    }
    return kept;
}

} // namespace ardune
