// SPDX-License-Identifier: MIT
#pragma once

#include "ui/chart/chart_view.h"

#include <QPoint>

class QCPItemStraightLine;
class QCPLayer;
class QCustomPlot;

namespace ardune {

// What of the drawn chart is in view: the key range of the record axis (or
// of the time axis), the row labels and the value axis that go with it, and
// the marker of the shown record. Every new chart starts from the whole view
// on the record axis, which is the chart exactly as its description draws it.
class ChartViewport {
public:
    explicit ChartViewport(QCustomPlot* plot);

    // A new chart has been drawn from `chart` with one row per record: whole
    // view, record axis. Does not replot.
    void Start(const ChartDescription& chart, ChartType type);

    bool hasData() const { return chart_.hasData() && whole_.size() > 0; }
    const ChartDescription& chart() const { return chart_; }
    const std::vector<double>& keys() const { return keys_; }
    KeyRange range() const { return range_; }
    KeyRange whole() const { return whole_; }
    bool isWhole() const { return range_ == whole_; }
    // The narrowest view: a few rows.
    double minSize() const { return kMinViewRows * step_; }

    // Shows `range` (fitted into the whole view) and replots when asked.
    void SetRange(KeyRange range);
    void Reset() { SetRange(whole_); }

    // Rows placed at their reception time instead of one per record; rows
    // without a readable time are left out. Starts from the whole view. A
    // line is broken where neighbouring rows lie far apart (LineBreaks).
    void SetTimeAxis(bool on);
    bool timeAxis() const { return timeAxis_; }
    int leftOut() const { return timeAxis_ ? leftOut_ : 0; }

    // The shown record, marked by a thin vertical line (0: none).
    void MarkRecord(int record, bool queued = false);
    int markedRecord() const { return marked_; }
    QCPItemStraightLine* marker() const { return marker_; }

    // The key under a widget x position, and whether a widget position lies
    // in the plot area.
    double KeyAt(int x) const;
    bool InPlotArea(QPoint pos) const;
    // The row nearest to a widget position; 0 outside the plot area or
    // without data.
    int RowAt(QPoint pos) const;

private:
    void apply();
    // The values plottable p draws: a series, then the marks; null past them.
    const std::vector<double>* valuesOf(int plottable) const;
    void setRecordTicks();
    void setTimeTicks();
    void setSeriesKeys();
    void breakLines();
    void placeMarker();

    QCustomPlot* plot_;
    QCPLayer* markerLayer_ = nullptr;
    QCPItemStraightLine* marker_ = nullptr;
    ChartDescription chart_;
    ChartType type_ = ChartType::Bars;
    std::vector<double> keys_;
    std::vector<double> barWidths_;  // of each bar series on the record axis
    std::vector<double> lineBreaks_; // the gap points the lines hold
    KeyRange whole_;
    KeyRange range_;
    double step_ = 1;
    bool timeAxis_ = false;
    bool spansDays_ = false; // the records' times fall on more than one date: the axis says the dates
    int leftOut_ = 0;
    int marked_ = 0;
};

} // namespace ardune
