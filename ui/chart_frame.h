// SPDX-License-Identifier: MIT
#pragma once

#include "chart_description.h"

#include <QGroupBox>

class QCheckBox;
class QCustomPlot;
class QCPBarsGroup;

namespace ardune {

// The chart frame Frame1: its caption names the selected channel; it holds
// the chart MSChart1 and, in front of the chart's lower right corner, the
// bar/line check box Check1 ("B").
class ChartFrame : public QGroupBox {
    Q_OBJECT
public:
    explicit ChartFrame(QWidget* parent = nullptr);

    QCustomPlot* plot() const { return plot_; }
    QCheckBox* barCheck() const { return barCheck_; }

    // Draws a chart description on the plot. Settings the description leaves
    // unset (type and width for a triple) keep what the last chart set.
    void Show(const ChartDescription& chart);
    ChartType chartType() const { return type_; }
    // The pen width a series drawing value maps to: thin for 1, thick for 30.
    static double PenWidth(float drawingValue);

private:
    void setupAxes();
    void addSeries(const ChartDescription& chart);
    void setRowTicks(const ChartDescription& chart);

    QCustomPlot* plot_ = nullptr;
    QCheckBox* barCheck_ = nullptr;
    QCPBarsGroup* barsGroup_ = nullptr; // places the bars of a triple side by side
    ChartType type_ = ChartType::Bars;
    float drawingValue_ = 1.0F;
};

} // namespace ardune
