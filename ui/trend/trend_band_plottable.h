// SPDX-License-Identifier: MIT
#pragma once

#include "ui/trend/trend_plot.h"

#include <qcustomplot.h>

#include <vector>

namespace ardune {

// The trend's bands as filled boxes, one rectangle each (at least a pixel
// wide and high). A band's records jump from column to column; a fill
// between two curves through them makes a polygon that zigzags across the
// whole plot at every column, which the painter takes most of a second to
// fill, while a thousand opaque rectangles take a millisecond or two.
// The parts of the boxes beyond a limit are drawn over them in the
// severity's colour, at least kLimitPixels wide and a pixel high, so that a
// single record past a limit stands out at any zoom.
class TrendBandPlottable : public QCPAbstractPlottable {
public:
    TrendBandPlottable(QCPAxis* keyAxis, QCPAxis* valueAxis);

    // In key order.
    void setBoxes(std::vector<TrendBox> boxes) { boxes_ = std::move(boxes); }
    const std::vector<TrendBox>& boxes() const { return boxes_; }
    // In key order (TrendLimitBoxes).
    void setLimitBoxes(std::vector<TrendLimitBox> boxes) { limitBoxes_ = std::move(boxes); }
    const std::vector<TrendLimitBox>& limitBoxes() const { return limitBoxes_; }

    static constexpr int kLimitPixels = 3;

    double selectTest(const QPointF& pos, bool onlySelectable, QVariant* details = nullptr) const override;
    QCPRange getKeyRange(bool& foundRange, QCP::SignDomain inSignDomain = QCP::sdBoth) const override;
    QCPRange getValueRange(bool& foundRange, QCP::SignDomain inSignDomain = QCP::sdBoth,
                           const QCPRange& inKeyRange = QCPRange()) const override;

protected:
    void draw(QCPPainter* painter) override;
    void drawLegendIcon(QCPPainter* painter, const QRectF& rect) const override;

private:
    std::vector<TrendBox> boxes_;
    std::vector<TrendLimitBox> limitBoxes_;
};

} // namespace ardune
