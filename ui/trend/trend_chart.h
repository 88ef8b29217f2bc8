// SPDX-License-Identifier: MIT
#pragma once

#include "core/channel_list.h"
#include "core/limits.h"
#include "ui/trend/trend_worker.h"

#include <QColor>

#include <array>
#include <optional>
#include <vector>

class QCPItemRect;
class QCPItemText;
class QCustomPlot;
class QWidget;

namespace ardune {

class ChartLimitItems;

// A span of the time axis in UTC milliseconds, both ends included.
struct TrendSpan {
    qint64 fromMs = 0;
    qint64 toMs = 0;
    bool operator==(const TrendSpan&) const = default;
};

// The colour of the line of the channel charted in place `place`.
QColor TrendColour(std::size_t place);

// The trend's plot: a time axis in UTC seconds, per channel a band of its
// lowest to highest records and a line through their means (or through each
// record), what lies beyond a channel's limits in amber and red, the limits
// of a single channel, the marked span shaded, and a hint while no channel
// is chosen. The legend stands above the chart.
class TrendChart {
public:
    explicit TrendChart(QWidget* parent);

    QCustomPlot* plot() const { return plot_; }
    void setDecimalSeparator(char separator);
    // The limits drawn behind a single charted channel (a copy).
    void setLimits(const limits::LimitTable& table);

    // Draws the answers of `shown`, each channel in the colour of its place
    // in `channels`. Does not replot.
    void Draw(const TrendResult& shown, const std::vector<int>& channels);
    // The channels' names and units (the 100 and the derived ones).
    void setChannelList(const ChannelList& list) { list_ = list; }
    // Shades the marked span (none: nothing). Does not replot.
    void DrawMark(const std::optional<TrendSpan>& span);

private:
    void setupAxes();
    void drawLimits(const TrendResult& shown);

    QCustomPlot* plot_ = nullptr;
    QCPItemRect* markItem_ = nullptr;
    QCPItemText* hint_ = nullptr;
    ChartLimitItems* limitItems_ = nullptr;
    std::array<std::optional<limits::ChannelLimits>, kAllChannelCount> limits_{};
    ChannelList list_;
    int limitsShownFor_ = -1; // the channel whose limits are drawn
};

} // namespace ardune
