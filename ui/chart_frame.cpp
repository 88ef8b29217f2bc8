// SPDX-License-Identifier: MIT
#include "chart_frame.h"

#include "channel_pages.h"
#include "form_layout.h"
#include "latin1.h"

#include <QCheckBox>
#include <qcustomplot.h>

#include <cmath>

namespace ardune {
namespace {

// Colour of the single-channel series, which the chart chooses itself.
const QColor kOwnColour(0, 94, 184);
// With automatic spacing at most this many row labels are shown.
constexpr int kMaxAutoLabels = 50;

// A series without its own colour falls back to kOwnColour; an Rgb's components go straight into
// the QColor.
QColor ToQColor(const std::optional<Rgb>& rgb)
{
    return rgb ? QColor(rgb->r, rgb->g, rgb->b) : kOwnColour;
}

// Keys run from 1 to rows, so row i sits at x = i. For example, 3 rows give 1, 2, 3, matching the
// x range 0.5 to 3.5 that Show sets. Zero rows give an empty vector.
QVector<double> RowKeys(int rows)
{
    QVector<double> keys(rows);
    for (int i = 0; i < rows; ++i)
        keys[i] = i + 1;
    return keys;
}

} // namespace

ChartFrame::ChartFrame(QWidget* parent) : QGroupBox(parent)
{
    setObjectName(QLatin1String(layout::Frame1.name));
    setFont(WindowFont(9.75, true));

    plot_ = new QCustomPlot(this);
    plot_->setObjectName(QLatin1String(layout::MSChart1.name));
    plot_->setGeometry(layout::PxRect(layout::MSChart1));
    plot_->setToolTip(QStringLiteral("graphical value"));
    plot_->setBackground(QColor(240, 240, 240));
    plot_->setFont(WindowFont());
    plot_->setNoAntialiasingOnDrag(true);
    // The group takes plot_ as its parent plot; spacing 0 makes the bars of one key touch each
    // other.
    barsGroup_ = new QCPBarsGroup(plot_);
    barsGroup_->setSpacing(0);
    setupAxes();

    barCheck_ = new QCheckBox(QStringLiteral("B"), this);
    barCheck_->setObjectName(QLatin1String(layout::Check1.name));
    barCheck_->setGeometry(layout::PxRect(layout::Check1));
    barCheck_->setFont(WindowFont());
    barCheck_->setChecked(true);
    // The box is only 25 pixels wide: keep the "B" beside the indicator.
    barCheck_->setStyleSheet(QStringLiteral("QCheckBox { spacing: 1px; }"));
    // The plot is a sibling that covers the same corner, so the check box is raised to stay
    // clickable in front of it.
    barCheck_->raise();
}

void ChartFrame::setupAxes()
{
    const QFont font = WindowFont(7.5);
    plot_->xAxis->setTickLabelFont(font);
    plot_->yAxis->setTickLabelFont(font);
    plot_->xAxis->setTickLabelRotation(-90); // room for 50 time labels
    plot_->xAxis->grid()->setVisible(false);
    plot_->xAxis->setSubTicks(false);
    // This is an empty text ticker, so there are no x labels until setRowTicks supplies its own
    // ticks.
    plot_->xAxis->setTicker(QSharedPointer<QCPAxisTickerText>::create());
    plot_->xAxis->setTickLabels(false); // nothing to label before the first chart
    plot_->yAxis->setTickLabels(false);
    // Margins follow the tick labels, including the rotated row labels.
    plot_->axisRect()->setAutoMargins(QCP::msAll);
    plot_->legend->setFont(WindowFont());
    plot_->legend->setBrush(QColor(255, 255, 255, 220));
    plot_->legend->setIconSize(14, 9);
    plot_->axisRect()->insetLayout()->setInsetAlignment(0, Qt::AlignTop | Qt::AlignRight);
}

double ChartFrame::PenWidth(float drawingValue)
{
    // Values of 30 and above give 2.5; anything lower, such as 1 or 29.9, gives 1.0.
    return drawingValue >= 30.0F ? 2.5 : 1.0;
}

void ChartFrame::Show(const ChartDescription& chart)
{
    // Only the fields the description sets replace type_ and drawingValue_, so unset ones carry
    // over to later charts.
    if (chart.type)
        type_ = *chart.type;
    if (chart.drawingValue)
        drawingValue_ = *chart.drawingValue;
    // Every call starts from an empty plot. Without data, the legend and tick labels are hidden
    // and the empty plot is replotted.
    plot_->clearPlottables();
    plot_->legend->setVisible(chart.hasData());
    plot_->xAxis->setTickLabels(chart.hasData());
    plot_->yAxis->setTickLabels(chart.hasData());
    if (chart.hasData()) {
        addSeries(chart);
        setRowTicks(chart);
        // Half a unit beyond the first and last key leaves room for a 0.8-wide bar. For example,
        // 10 rows give 0.5 to 10.5.
        plot_->xAxis->setRange(0.5, chart.rows + 0.5);
        plot_->yAxis->rescale();
        const QCPRange y = plot_->yAxis->range();
        // Each end gets 5% of the y span. Flat data has span 0, so it gets 5% of |centre|, at
        // least 1. For example, all values at 200 give 190 to 210, and all at 0 give -1 to 1.
        const double margin = y.size() > 0 ? y.size() * 0.05 : std::max(1.0, std::abs(y.center()) * 0.05);
        plot_->yAxis->setRange(y.lower - margin, y.upper + margin);
    }
    plot_->replot();
}

void ChartFrame::addSeries(const ChartDescription& chart)
{
    const QVector<double> keys = RowKeys(chart.rows);
    const double width = PenWidth(drawingValue_);
    // The previous chart's bars are already gone with clearPlottables; the group is emptied before
    // new bars join it.
    barsGroup_->clear();
    // Bars are grouped only for bar charts with more than one series; a single series keeps the
    // full width.
    QCPBarsGroup* group = type_ == ChartType::Bars && chart.series.size() > 1 ? barsGroup_ : nullptr;
    for (const ChartSeries& s : chart.series) {
        const QVector<double> values(s.values.begin(), s.values.end());
        const QColor colour = ToQColor(s.colour);
        const QString legend = Latin1(s.legend);
        if (type_ == ChartType::Bars) {
            auto* bars = new QCPBars(plot_->xAxis, plot_->yAxis);
            bars->setName(legend);
            // Grouped bars share 0.8 of a unit. For example, with 3 series each is about 0.267
            // wide, and together they are 0.8 around the key.
            bars->setWidth(group ? 0.8 / static_cast<double>(chart.series.size()) : 0.8);
            // The outline is the fill colour darkened by 30%.
            bars->setPen(QPen(colour.darker(130), width));
            bars->setBrush(colour);
            // The third argument says the keys are already sorted, which RowKeys guarantees.
            bars->setData(keys, values, true);
            if (group)
                bars->setBarsGroup(group);
        } else {
            QCPGraph* graph = plot_->addGraph();
            graph->setName(legend);
            graph->setPen(QPen(colour, width));
            graph->setData(keys, values, true);
        }
    }
}

void ChartFrame::setRowTicks(const ChartDescription& chart)
{
    int step = chart.labelSpacing;
    if (step <= 0) // automatic: every row while they fit, else every n-th
        step = std::max(1, (chart.rows + kMaxAutoLabels - 1) / kMaxAutoLabels);
    auto ticker = QSharedPointer<QCPAxisTickerText>::create();
    for (int row = 1; row <= chart.rows; row += step) {
        // rowLabels must hold at least rows entries; row r reads entry r - 1.
        const std::string& label = chart.rowLabels[static_cast<std::size_t>(row - 1)];
        ticker->addTick(row, Latin1(label));
    }
    plot_->xAxis->setTicker(ticker);
}

} // namespace ardune
