// SPDX-License-Identifier: MIT
#include "ui/trend/trend_chart.h"

#include "core/channel_table.h"
#include "ui/chart/chart_limits.h"
#include "ui/latin1.h"
#include "ui/limit_palette.h"
#include "ui/trend/trend_band_plottable.h"
#include "ui/trend/trend_plot.h"

#include <QTimeZone>

#include <qcustomplot.h>

#include <algorithm>

namespace ardune {
namespace {

const QColor kColours[] = {
    QColor(0, 94, 184),  QColor(200, 60, 20), QColor(20, 140, 60), QColor(140, 60, 170),
    QColor(200, 140, 0), QColor(0, 150, 160), QColor(120, 80, 40), QColor(90, 90, 90),
};

// The colour a band is filled with: its line's colour, paled.
QColor Tint(const QColor& colour)
{
    const auto pale = [](int c) { return (c * 3 + 255 * 7) / 10; };
    return QColor(pale(colour.red()), pale(colour.green()), pale(colour.blue()));
}

// The records beyond the channel's limits: discs in the severity's colour
// over the line, whatever their number.
void AddLimitPoints(QCustomPlot* plot, const TrendCurves& curves, const limits::ChannelLimits& limits)
{
    for (const TrendLimitPoints& points : TrendLimitPointsOf(curves, limits)) {
        QCPGraph* graph = plot->addGraph();
        graph->removeFromLegend();
        graph->setLineStyle(QCPGraph::lsNone);
        const QColor colour = SeverityColour(points.severity > 1 ? limits::Severity::Red : limits::Severity::Yellow);
        graph->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssDisc, colour, colour, 6));
        graph->setData(QVector<double>(points.keys.begin(), points.keys.end()),
                       QVector<double>(points.values.begin(), points.values.end()), true);
    }
}

// Draws one channel's curves in `colour`, with what lies beyond its limits
// (when it has any) in the limits' colours.
void AddCurves(QCustomPlot* plot, const QString& name, const TrendCurves& curves, const QColor& colour,
               const std::optional<limits::ChannelLimits>& limits)
{
    if (!curves.eachRecord) {
        auto* band = new TrendBandPlottable(plot->xAxis, plot->yAxis);
        band->setLayer(QStringLiteral("bands"));
        // Opaque: a pale tint fills a box many times faster than a
        // translucent one is blended.
        band->setBrush(Tint(colour));
        band->setAntialiased(false);
        band->setBoxes(curves.boxes);
        if (limits)
            band->setLimitBoxes(TrendLimitBoxes(curves.boxes, *limits));
        band->removeFromLegend();
    }
    QCPGraph* line = plot->addGraph();
    line->setName(name);
    line->setPen(QPen(colour, 1));
    const bool dots = curves.eachRecord && curves.lineKeys.size() <= 300;
    if (dots)
        line->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssDisc, 4));
    line->setData(QVector<double>(curves.lineKeys.begin(), curves.lineKeys.end()),
                  QVector<double>(curves.lineValues.begin(), curves.lineValues.end()), true);
    if (!dots && !curves.loneKeys.empty()) {
        // A short dash for each point the line cannot join, so that a
        // pass in one column shows its mean and a lone record its value.
        QCPGraph* lone = plot->addGraph();
        lone->removeFromLegend();
        lone->setLineStyle(QCPGraph::lsNone);
        QPainterPath dash;
        dash.moveTo(-3, 0);
        dash.lineTo(3, 0);
        lone->setScatterStyle(QCPScatterStyle(dash, QPen(colour, 2), Qt::NoBrush, 6));
        lone->setData(QVector<double>(curves.loneKeys.begin(), curves.loneKeys.end()),
                      QVector<double>(curves.loneValues.begin(), curves.loneValues.end()), true);
    }
    if (limits)
        AddLimitPoints(plot, curves, *limits);
}

} // namespace

QColor TrendColour(std::size_t place)
{
    return kColours[place % std::size(kColours)];
}

TrendChart::TrendChart(QWidget* parent) : plot_(new QCustomPlot(parent))
{
    plot_->setObjectName(QStringLiteral("trendPlot"));
    plot_->setMinimumSize(480, 300);
    plot_->setNoAntialiasingOnDrag(true);
    setupAxes();
    // The legend in a row of its own above the chart, out of the data's
    // way, its entries side by side from the left. A grid cell is no wider
    // than its narrowest element allows, so the legend shares its row with
    // a filler that takes the rest (in the chart's column it would make the
    // chart as narrow as itself).
    plot_->legend->setFillOrder(QCPLayoutGrid::foColumnsFirst);
    plot_->legend->setBorderPen(Qt::NoPen);
    plot_->legend->setBrush(Qt::NoBrush);
    auto* legendRow = new QCPLayoutGrid;
    plot_->plotLayout()->insertRow(0);
    plot_->plotLayout()->addElement(0, 0, legendRow);
    plot_->plotLayout()->setRowStretchFactor(0, 0.001);
    legendRow->addElement(0, 0, plot_->legend);
    legendRow->addElement(0, 1, new QCPLayoutElement(plot_));
    legendRow->setColumnStretchFactor(0, 0.001);
    plot_->legend->setVisible(true);
    hint_ = new QCPItemText(plot_);
    hint_->position->setType(QCPItemPosition::ptAxisRectRatio);
    hint_->position->setCoords(0.5, 0.5);
    hint_->setText(QStringLiteral("Tick a channel on the left to chart it over the mission."));
    hint_->setColor(QColor(90, 90, 90));
    hint_->setSelectable(false);
    markItem_ = new QCPItemRect(plot_);
    markItem_->topLeft->setTypeX(QCPItemPosition::ptPlotCoords);
    markItem_->topLeft->setTypeY(QCPItemPosition::ptAxisRectRatio);
    markItem_->bottomRight->setTypeX(QCPItemPosition::ptPlotCoords);
    markItem_->bottomRight->setTypeY(QCPItemPosition::ptAxisRectRatio);
    markItem_->topLeft->setCoords(0, 0);
    markItem_->bottomRight->setCoords(0, 1);
    markItem_->setPen(QPen(QColor(80, 80, 160, 160)));
    markItem_->setBrush(QColor(80, 80, 160, 50));
    markItem_->setSelectable(false);
    markItem_->setVisible(false);
    limitItems_ = new ChartLimitItems(plot_);
    // The bands of every channel under the lines of all.
    plot_->addLayer(QStringLiteral("bands"), plot_->layer(QStringLiteral("grid")), QCustomPlot::limAbove);
}

void TrendChart::setupAxes()
{
    auto ticker = QSharedPointer<QCPAxisTickerDateTime>::create();
    ticker->setTimeZone(QTimeZone::utc());
    ticker->setTickCount(6);
    ticker->setDateTimeFormat(QStringLiteral("yyyy-MM-dd\nHH:mm:ss"));
    plot_->xAxis->setTicker(ticker);
    // Labels as fine as the span needs, however the range came.
    QObject::connect(plot_->xAxis, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), plot_,
                     [ticker](const QCPRange& range) {
                         ticker->setDateTimeFormat(QString::fromLatin1(TrendAxisFormat(range.size())));
                     });
    plot_->xAxis->setLabel(QStringLiteral("UTC"));
}

void TrendChart::setDecimalSeparator(char separator)
{
    limitItems_->setDecimalSeparator(separator);
}

void TrendChart::setLimits(const limits::LimitTable& table)
{
    // The 100 telemetry channels and the derived ones.
    std::copy_n(table.channels.begin(), limits_.size(), limits_.begin());
    limitsShownFor_ = -1;
}

void TrendChart::Draw(const TrendResult& shown, const std::vector<int>& channels)
{
    plot_->clearPlottables();
    std::vector<TrendCurves> all;
    for (std::size_t i = 0; i < shown.answers.size(); ++i) {
        const TrendChannelAnswer& a = shown.answers[i];
        const auto place =
            static_cast<std::size_t>(std::find(channels.begin(), channels.end(), a.channel) - channels.begin());
        TrendCurves curves = TrendCurvesOf(a.answer, shown.query.fromMs, shown.query.toMs, shown.query.columns);
        AddCurves(plot_, Latin1(TrendCaption(a.channel, list_)), curves,
                  TrendColour(place < channels.size() ? place : i), limits_[static_cast<std::size_t>(a.channel)]);
        all.push_back(std::move(curves));
    }
    if (const std::optional<TrendValueRange> values = FitTrendValues(all))
        plot_->yAxis->setRange(values->lower, values->upper);
    hint_->setVisible(channels.empty());
    drawLimits(shown);
}

void TrendChart::drawLimits(const TrendResult& shown)
{
    const int single = shown.answers.size() == 1 ? shown.answers.front().channel : -1;
    if (single == limitsShownFor_)
        return;
    // A single channel's limits, as the main chart draws them.
    ChartDescription chart;
    if (single >= 0 && limits_[static_cast<std::size_t>(single)]) {
        ChartSeries series{TrendCaption(single, list_), std::nullopt, {}, single};
        if (const ListedChannel* listed = list_.ByIndex(single); listed && listed->IsDerived()) {
            series.format = listed->format;
            series.unit = listed->unit;
        }
        chart.series.push_back(std::move(series));
        chart.limits = limits_[static_cast<std::size_t>(single)];
    }
    limitItems_->Show(chart);
    limitsShownFor_ = single;
}

void TrendChart::DrawMark(const std::optional<TrendSpan>& span)
{
    markItem_->setVisible(span.has_value());
    if (!span)
        return;
    markItem_->topLeft->setCoords(span->fromMs / 1000.0, 0);
    markItem_->bottomRight->setCoords(span->toMs / 1000.0, 1);
}

} // namespace ardune
