// SPDX-License-Identifier: MIT
#include "ui/trend/trend_band_plottable.h"

#include "ui/limit_palette.h"

#include <algorithm>
#include <cmath>

namespace ardune {

TrendBandPlottable::TrendBandPlottable(QCPAxis* keyAxis, QCPAxis* valueAxis) : QCPAbstractPlottable(keyAxis, valueAxis)
{}

double TrendBandPlottable::selectTest(const QPointF&, bool, QVariant*) const
{
    // A negative distance, so clicks never select the band.
    return -1;
}

QCPRange TrendBandPlottable::getKeyRange(bool& foundRange, QCP::SignDomain) const
{
    foundRange = !boxes_.empty();
    // Takes the first box's start and the last box's end. This depends on boxes_ being in key
    // order, which the binary searches in draw also need.
    return foundRange ? QCPRange(boxes_.front().from, boxes_.back().to) : QCPRange();
}

QCPRange TrendBandPlottable::getValueRange(bool& foundRange, QCP::SignDomain, const QCPRange& inKeyRange) const
{
    // A default QCPRange (0 to 0) as the key range means every box is considered.
    const bool all = inKeyRange == QCPRange();
    QCPRange range;
    foundRange = false;
    for (const TrendBox& box : boxes_) {
        // A box counts when any part of it lies inside the key range.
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

namespace {

// The pixels of a box: whole pixels, at least `minWidth` wide (widened
// about its middle) and one high.
QRect BoxPixels(const QCPAxis& keyAxis, const QCPAxis& valueAxis, const TrendBox& box, int minWidth)
{
    // For example, with from at pixel 10.4 and to at 10.6, the box runs 10 to 11. With minWidth 3,
    // left = floor((10 + 11 − 3) / 2) = 9 and right = 12.
    double left = std::round(keyAxis.coordToPixel(box.from));
    double right = std::max(std::round(keyAxis.coordToPixel(box.to)), left + 1);
    if (right - left < minWidth) {
        left = std::floor((left + right - minWidth) / 2);
        right = left + minWidth;
    }
    const double top = std::round(valueAxis.coordToPixel(box.high));
    // Pixel y grows downwards, so high gives the top. The box is kept at least one pixel tall.
    const double bottom = std::max(std::round(valueAxis.coordToPixel(box.low)), top + 1);
    return QRect(static_cast<int>(left), static_cast<int>(top), static_cast<int>(right - left),
                 static_cast<int>(bottom - top));
}

} // namespace

void TrendBandPlottable::draw(QCPPainter* painter)
{
    QCPAxis* keyAxis = mKeyAxis.data();
    QCPAxis* valueAxis = mValueAxis.data();
    if (!keyAxis || !valueAxis || boxes_.empty())
        return;
    const QCPRange keys = keyAxis->range();
    // Finds the first box not ending before the visible range; the loop below stops at the first
    // box starting past it.
    auto it = std::lower_bound(boxes_.begin(), boxes_.end(), keys.lower,
                               [](const TrendBox& box, double key) { return box.to < key; });
    painter->setPen(Qt::NoPen);
    painter->setBrush(mBrush);
    applyDefaultAntialiasingHint(painter);
    // Whole pixels: boxes of neighbouring columns meet without a seam or
    // an overlap.
    for (; it != boxes_.end() && it->from <= keys.upper; ++it)
        painter->fillRect(BoxPixels(*keyAxis, *valueAxis, *it, 1), mBrush);
    // Over all of them, so that a neighbour's box never hides a part; red
    // over yellow.
    const auto first = std::lower_bound(limitBoxes_.begin(), limitBoxes_.end(), keys.lower,
                                        [](const TrendLimitBox& p, double key) { return p.box.to < key; });
    // Two passes over the visible limit boxes: yellow first, so red is painted over it wherever
    // they overlap.
    for (const limits::Severity severity : {limits::Severity::Yellow, limits::Severity::Red}) {
        const QColor colour = SeverityColour(severity);
        for (auto part = first; part != limitBoxes_.end() && part->box.from <= keys.upper; ++part) {
            if (part->severity == static_cast<int>(severity))
                painter->fillRect(BoxPixels(*keyAxis, *valueAxis, part->box, kLimitPixels), colour);
        }
    }
}

void TrendBandPlottable::drawLegendIcon(QCPPainter* painter, const QRectF& rect) const
{
    painter->setPen(Qt::NoPen);
    painter->setBrush(mBrush);
    // The legend icon fills the middle half of the rectangle's height, with no outline.
    painter->drawRect(rect.adjusted(0, rect.height() * 0.25, 0, -rect.height() * 0.25));
}

} // namespace ardune
