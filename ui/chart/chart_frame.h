// SPDX-License-Identifier: MIT
#pragma once

#include "ui/chart/chart_description.h"
#include "ui/chart/chart_menu.h"

#include <QGroupBox>

#include <array>
#include <memory>
#include <vector>

class QCheckBox;
class QCustomPlot;
class QCPAbstractPlottable;
class QCPBarsGroup;

namespace ardune {

// When a change of the chart is drawn: at once, or in a turn of the event
// loop of its own (one drawing for all the changes made until then).
enum class Replot { Now, Queued };

class ChartInteraction;
class ChartLimitItems;
class ChartViewport;

// The chart frame Frame1: its caption names the selected channel; it holds
// the chart MSChart1 and, in front of the chart's lower right corner, the
// bar/line check box Check1 ("B").
class ChartFrame : public QGroupBox {
    Q_OBJECT
public:
    explicit ChartFrame(QWidget* parent = nullptr);
    ~ChartFrame() override;

    QCustomPlot* plot() const { return plot_; }
    QCheckBox* barCheck() const { return barCheck_; }

    // Draws a chart description on the plot. Settings the description leaves
    // unset (type and width for a triple) keep what the last chart set. A new
    // chart starts on the record axis, unless it is the same chart drawn
    // again for a click on "B", which keeps the time axis.
    void Show(const ChartDescription& chart, Replot replot = Replot::Now);
    ChartType chartType() const { return type_; }
    // The pen width a series drawing value maps to: thin for 1, thick for 30.
    static double PenWidth(float drawingValue);

    // Exploring the chart: zoom, pan, read-out, marker and context menu.
    ChartViewport* viewport() const { return viewport_.get(); }
    ChartInteraction* interaction() const { return interaction_; }
    ChartMenu* menu() const { return menu_; }
    // The bands, lines and edge labels of a single channel's limits.
    ChartLimitItems* limitItems() const { return limitItems_; }
    // Marks the shown record on the chart.
    void MarkRecord(int record, Replot replot = Replot::Now);
    // Whether the series are drawn antialiased on screen (they are unless
    // told). Saved chart files always are.
    void setAntialiased(bool on);
    void setDecimalSeparator(char separator);
    void setSaveDialog(SaveChartDialog dialog) { menu_->setSaveDialog(std::move(dialog)); }

signals:
    // A record was clicked on the chart.
    void recordClicked(int record);
    // The outcome of a context-menu command, for the status line.
    void message(const QString& text);

private:
    void setupAxes();
    void placeLegendAbove();
    void addSeries(const ChartDescription& chart);
    void addMarks(const ChartDescription& chart, const std::vector<QCPAbstractPlottable*>& series);

    QCustomPlot* plot_ = nullptr;
    QCheckBox* barCheck_ = nullptr;
    QCPBarsGroup* barsGroup_ = nullptr; // places the bars of a triple side by side
    // The out-of-limit bars of a triple, by severity, placed as its bars are.
    std::array<QCPBarsGroup*, 2> markGroups_{};
    ChartLimitItems* limitItems_ = nullptr;
    ChartType type_ = ChartType::Bars;
    float drawingValue_ = 1.0F;
    bool keepTimeAxis_ = false;
    std::unique_ptr<ChartViewport> viewport_;
    ChartInteraction* interaction_ = nullptr;
    ChartMenu* menu_ = nullptr;
};

} // namespace ardune
