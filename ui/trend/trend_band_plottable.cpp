// SPDX-License-Identifier: MIT
#include "ui/trend/trend_band_plottable.h"

#include <algorithm>
#include <cmath>

namespace ardune {

TrendBandPlottable::TrendBandPlottable(QCPAxis* keyAxis, QCPAxis* valueAxis) : QCPAbstractPlottable(keyAxis, valueAxis)
{}

double TrendBandPlottable::selectTest(const QPointF&, bool, QVariant*) const
{
    return -1;
}

QCPRange TrendBandPlottable::getKeyRange(bool& foundRange, QCP::SignDomain) const
{
    foundRange = !boxes_.empty();
    return foundRange ? QCPRange(boxes_.front().from, boxes_.back().to) : QCPRange();
}

QCPRange TrendBandPlottable::getValueRange(bool& foundRange, QCP::SignDomain, const QCPRange& inKeyRange) const
{
    const bool all = inKeyRange == QCPRange();
    QCPRange range;
    foundRange = false;
    for (const TrendBox& box : boxes_) {
        if (!all && (box.to < inKeyRange.lower || box.from > inKeyRange.upper))
            continue;
        if (!foundRange) {
            range = QCPRange(box.low, box.high);
            foundRange = true;
        } else {
            range.expand(QCPRange(box.low, box.high));
        }
    }
    return range;
}

void TrendBandPlottable::draw(QCPPainter* painter)
{
    QCPAxis* keyAxis = mKeyAxis.data();
    QCPAxis* valueAxis = mValueAxis.data();
    if (!keyAxis || !valueAxis || boxes_.empty())
        return;
    const QCPRange keys = keyAxis->range();
    auto it = std::lower_bound(boxes_.begin(), boxes_.end(), keys.lower,
                               [](const TrendBox& box, double key) { return box.to < key; });
    painter->setPen(Qt::NoPen);
    painter->setBrush(mBrush);
    applyDefaultAntialiasingHint(painter);
    for (; it != boxes_.end() && it->from <= keys.upper; ++it) {
        // Whole pixels: boxes of neighbouring columns meet without a seam
        // or an overlap.
        const double left = std::round(keyAxis->coordToPixel(it->from));
        const double right = std::max(std::round(keyAxis->coordToPixel(it->to)), left + 1);
        const double top = std::round(valueAxis->coordToPixel(it->high));
        const double bottom = std::max(std::round(valueAxis->coordToPixel(it->low)), top + 1);
        painter->fillRect(QRect(static_cast<int>(left), static_cast<int>(top), static_cast<int>(right - left),
                                static_cast<int>(bottom - top)),
                          mBrush);
    }
}

void TrendBandPlottable::drawLegendIcon(QCPPainter* painter, const QRectF& rect) const
{
    painter->setPen(Qt::NoPen);
    painter->setBrush(mBrush);
    painter->drawRect(rect.adjusted(0, rect.height() * 0.25, 0, -rect.height() * 0.25));
}

} // namespace ardune
