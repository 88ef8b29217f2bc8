// SPDX-License-Identifier: MIT
#pragma once

#include "ui/chart/chart_description.h"

#include <QObject>
#include <QString>

#include <vector>

class QCPAbstractItem;
class QCPItemText;
class QCPLayer;
class QCPRange;
class QCustomPlot;

namespace ardune {

// The text of a limit that lies outside the value axis' range, shown at
// the edge it lies beyond: "red high 3.60 V ↑" (above), "yellow low 6.40 V ↓".
QString EdgeLabelText(const LimitMark& mark, int channel, bool above, char separator);
// The same for the channel of `series`: a derived channel in its display
// format and unit.
QString EdgeLabelText(const LimitMark& mark, const ChartSeries& series, bool above, char separator);

// The limits of a single-channel chart on the plot: pale bands in the
// severities' colours and dashed lines at the limits, behind the grid and
// the series, and a label at the top or bottom edge for each limit outside
// the value range (kept up to date as the range follows zoom and pan).
class ChartLimitItems : public QObject {
    Q_OBJECT
public:
    explicit ChartLimitItems(QCustomPlot* plot);

    // Draws the limits of `chart` (nothing without), replacing the last.
    void Show(const ChartDescription& chart);
    void setDecimalSeparator(char separator) { separator_ = separator; }
    // The edge labels on show, as they stand from the top down.
    std::vector<QCPItemText*> shownLabels() const;
    // The colour of a band, of a limit line.
    static QColor BandColour(int severity);
    static QColor LineColour(int severity);

private:
    void clear();
    void addBand(const LimitBand& band);
    void addLine(const LimitMark& mark);
    void placeLabels(const QCPRange& range);

    QCustomPlot* plot_;
    QCPLayer* layer_ = nullptr;
    std::vector<QCPAbstractItem*> items_;
    struct Label {
        LimitMark mark;
        QCPItemText* item = nullptr;
    };
    std::vector<Label> labels_;
    ChartSeries series_; // the charted channel (its values left out)
    char separator_ = '.';
};

} // namespace ardune
