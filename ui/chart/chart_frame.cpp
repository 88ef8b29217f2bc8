// SPDX-License-Identifier: MIT
#include "ui/chart/chart_frame.h"

#include "ui/channel_pages.h"
#include "ui/chart/chart_interaction.h"
#include "ui/chart/chart_limits.h"
#include "ui/chart/chart_viewport.h"
#include "ui/form_layout.h"
#include "ui/latin1.h"
#include "ui/limit_texts.h"

#include <QCheckBox>
#include <QMenu>
#include <qcustomplot.h>

#include <cmath>
#include <utility>

namespace ardune {
namespace {

// Colour of the single-channel series, which the chart chooses itself.
const QColor kOwnColour(0, 94, 184);
// Room right of the plot area, so that the "B" box in front of the chart's
// lower right corner covers no row label.
constexpr int kRightMargin = 34;
// The drawing value a series has until a chart sets one.
constexpr float kDefaultDrawingValue = 1.0F;

QColor ToQColor(const std::optional<Rgb>& rgb)
{
    return rgb ? QColor(rgb->r, rgb->g, rgb->b) : kOwnColour;
}

// Hands `plottable` the rows of `values` that have a value, at their record keys.
template <typename Plottable> void SetValuedData(Plottable* plottable, const std::vector<double>& values)
{
    QVector<double> keys;
    QVector<double> shown;
    for (std::size_t row = 0; row < values.size(); ++row) {
        if (!std::isnan(values[row])) {
            keys.push_back(static_cast<double>(row + 1));
            shown.push_back(values[row]);
        }
    }
    plottable->setData(keys, shown, true);
}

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
    // Nothing is drawn on the overlay layer (the zoom band is a widget of
    // its own): drawn with the axes and the legend, it needs no picture of
    // its own to clear at every drawing and to lay over the others when
    // painted.
    plot_->layer(QStringLiteral("overlay"))->setMode(QCPLayer::lmLogical);
    barsGroup_ = new QCPBarsGroup(plot_);
    barsGroup_->setSpacing(0);
    for (QCPBarsGroup*& group : markGroups_) {
        group = new QCPBarsGroup(plot_);
        group->setSpacing(0);
    }
    limitItems_ = new ChartLimitItems(plot_);
    setupAxes();

    barCheck_ = new QCheckBox(QStringLiteral("B"), this);
    barCheck_->setObjectName(QLatin1String(layout::Check1.name));
    barCheck_->setGeometry(layout::PxRect(layout::Check1));
    barCheck_->setFont(WindowFont());
    barCheck_->setChecked(true);
    barCheck_->setToolTip(QStringLiteral("bars (ticked) or lines"));
    // The box is only 25 pixels wide: keep the "B" beside the indicator.
    barCheck_->setStyleSheet(QStringLiteral("QCheckBox { spacing: 1px; }"));
    barCheck_->raise();
    // Bars or lines of the same chart: it is drawn anew (the window's
    // slot, connected after this one), on the time axis when it was on it.
    connect(barCheck_, &QCheckBox::clicked, this, [this] { keepTimeAxis_ = viewport_->timeAxis(); });

    viewport_ = std::make_unique<ChartViewport>(plot_);
    interaction_ = new ChartInteraction(plot_, viewport_.get(), this);
    menu_ = new ChartMenu(plot_, viewport_.get(), this);
    connect(interaction_, &ChartInteraction::recordClicked, this, &ChartFrame::recordClicked);
    connect(menu_, &ChartMenu::message, this, &ChartFrame::message);
    // The read-out would stay drawn behind the menu and the dialogs it opens.
    connect(menu_->menu(), &QMenu::aboutToShow, interaction_, &ChartInteraction::HideReadout);
}

ChartFrame::~ChartFrame() = default;

void ChartFrame::setupAxes()
{
    const QFont font = WindowFont(7.5);
    plot_->xAxis->setTickLabelFont(font);
    plot_->yAxis->setTickLabelFont(font);
    plot_->xAxis->setTickLabelRotation(-90); // room for 50 time labels
    plot_->xAxis->grid()->setVisible(false);
    plot_->xAxis->setSubTicks(false);
    plot_->xAxis->setTicker(QSharedPointer<QCPAxisTickerText>::create());
    plot_->xAxis->setTickLabels(false); // nothing to label before the first chart
    plot_->yAxis->setTickLabels(false);
    plot_->axisRect()->setAutoMargins(QCP::msAll);
    plot_->axisRect()->setMinimumMargins(QMargins(0, 0, kRightMargin, 0));
    plot_->legend->setFont(WindowFont());
    plot_->legend->setBrush(QColor(255, 255, 255, 220));
    plot_->legend->setIconSize(14, 9);
    placeLegendAbove();
}

// The legend stands in a row of its own above the plot area, at the right,
// so that it never covers the newest bars.
void ChartFrame::placeLegendAbove()
{
    QCPLegend* legend = plot_->legend;
    plot_->axisRect()->insetLayout()->take(legend);
    legend->setFillOrder(QCPLayoutGrid::foColumnsFirst);
    auto* row = new QCPLayoutGrid;
    plot_->plotLayout()->insertRow(0);
    plot_->plotLayout()->addElement(0, 0, row);
    plot_->plotLayout()->setRowStretchFactor(0, 0.001);
    plot_->plotLayout()->setRowSpacing(0);
    row->addElement(0, 0, new QCPLayoutElement(plot_)); // takes the free width
    row->addElement(0, 1, legend);
    row->setColumnStretchFactor(1, 0.001);
    row->setMargins(QMargins(0, 2, kRightMargin, 0));
    legend->setLayer(QStringLiteral("legend"));
}

double ChartFrame::PenWidth(float drawingValue)
{
    return drawingValue >= 30.0F ? 2.5 : 1.0;
}

void ChartFrame::Show(const ChartDescription& chart, Replot replot)
{
    if (chart.type)
        type_ = *chart.type;
    if (chart.drawingValue)
        drawingValue_ = *chart.drawingValue;
    plot_->clearPlottables();
    plot_->legend->setVisible(chart.hasData());
    plot_->xAxis->setTickLabels(chart.hasData());
    plot_->yAxis->setTickLabels(chart.hasData());
    if (chart.hasData())
        addSeries(chart);
    limitItems_->Show(chart);
    interaction_->HideReadout();
    viewport_->Start(chart, type_); // the whole view: every row, the labels of the spacing rule
    if (std::exchange(keepTimeAxis_, false))
        viewport_->SetTimeAxis(true);
    plot_->replot(replot == Replot::Queued ? QCustomPlot::rpQueuedReplot : QCustomPlot::rpRefreshHint);
}

void ChartFrame::MarkRecord(int record, Replot replot)
{
    viewport_->MarkRecord(record, replot == Replot::Queued);
}

void ChartFrame::setAntialiased(bool on)
{
    plot_->setNotAntialiasedElements(on ? QCP::aeNone : QCP::aePlottables);
}

void ChartFrame::setDecimalSeparator(char separator)
{
    limitItems_->setDecimalSeparator(separator);
    interaction_->setDecimalSeparator(separator);
    menu_->setDecimalSeparator(separator);
}

void ChartFrame::addSeries(const ChartDescription& chart)
{
    const QVector<double> keys = RowKeys(chart.rows);
    barsGroup_->clear();
    QCPBarsGroup* group = type_ == ChartType::Bars && chart.series.size() > 1 ? barsGroup_ : nullptr;
    std::vector<QCPAbstractPlottable*> added;
    for (std::size_t i = 0; i < chart.series.size(); ++i) {
        const ChartSeries& s = chart.series[i];
        // The drawing value belongs to series 1; the others keep the default.
        const double width = PenWidth(i == 0 ? drawingValue_ : kDefaultDrawingValue);
        const QVector<double> values(s.values.begin(), s.values.end());
        const QColor colour = ToQColor(s.colour);
        const QString legend = Latin1(s.legend);
        if (type_ == ChartType::Bars) {
            auto* bars = new QCPBars(plot_->xAxis, plot_->yAxis);
            bars->setName(legend);
            bars->setWidth(group ? 0.8 / static_cast<double>(chart.series.size()) : 0.8);
            bars->setPen(QPen(colour.darker(130), width));
            bars->setBrush(colour);
            if (chart.marks.empty())
                bars->setData(keys, values, true);
            else
                SetValuedData(bars, UnmarkedValues(chart, i));
            if (group)
                bars->setBarsGroup(group);
            added.push_back(bars);
        } else {
            QCPGraph* graph = plot_->addGraph();
            graph->setName(legend);
            graph->setPen(QPen(colour, width));
            graph->setData(keys, values, true);
            added.push_back(graph);
        }
    }
    addMarks(chart, added);
}

// The out-of-limit rows over their series, in the severity's colour: bars
// as wide as the series' bars (in the same places of a triple), or dots on
// the line; none in the legend.
void ChartFrame::addMarks(const ChartDescription& chart, const std::vector<QCPAbstractPlottable*>& series)
{
    for (QCPBarsGroup* group : markGroups_)
        group->clear();
    for (const ChartMarks& m : chart.marks) {
        const QColor colour = LimitColour(m.severity > 1 ? limits::State::RedHigh : limits::State::YellowHigh);
        QCPAbstractPlottable* plottable = nullptr;
        if (auto* own = qobject_cast<QCPBars*>(series[m.series])) {
            auto* bars = new QCPBars(plot_->xAxis, plot_->yAxis);
            bars->setWidth(own->width());
            bars->setPen(QPen(colour.darker(130), own->pen().widthF()));
            bars->setBrush(colour);
            if (own->barsGroup())
                bars->setBarsGroup(markGroups_[static_cast<std::size_t>(m.severity - 1)]);
            SetValuedData(bars, m.values);
            plottable = bars;
        } else {
            QCPGraph* graph = plot_->addGraph();
            graph->setLineStyle(QCPGraph::lsNone);
            graph->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssDisc, colour, colour, 5));
            SetValuedData(graph, m.values);
            plottable = graph;
        }
        plottable->setName(QString());
        plottable->removeFromLegend();
    }
}

} // namespace ardune
