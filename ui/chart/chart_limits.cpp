// SPDX-License-Identifier: MIT
#include "ui/chart/chart_limits.h"

#include "core/channel_table.h"
#include "ui/channel_pages.h"
#include "ui/latin1.h"
#include "ui/limit_texts.h"

#include <qcustomplot.h>

#include <cmath>

namespace ardune {
namespace {

// Sets one coordinate of `position`: the plot coordinate `value`, or the
// axis rect's edge (`ratio`, 0 top, 1 bottom) for an infinite one.
void SetY(QCPItemPosition* position, double value, double ratio)
{
    if (std::isinf(value)) {
        position->setTypeY(QCPItemPosition::ptAxisRectRatio);
        position->setCoords(position->coords().x(), ratio);
    } else {
        position->setTypeY(QCPItemPosition::ptPlotCoords);
        position->setCoords(position->coords().x(), value);
    }
}

} // namespace

QString EdgeLabelText(const LimitMark& mark, int channel, bool above, char separator)
{
    ChartSeries series;
    series.channel = channel;
    return EdgeLabelText(mark, series, above, separator);
}

QString EdgeLabelText(const LimitMark& mark, const ChartSeries& series, bool above, char separator)
{
    const int channel = series.channel;
    const bool tabled = channel >= 0 && channel < kChannelCount;
    QString caption = Latin1(limits::StateCaption(mark.state)).toLower();
    QString text = caption + QLatin1Char(' ') +
                   Latin1(tabled ? LimitText(channel, mark.value, separator)
                                 : LimitText(series.format.value_or(DisplayFormat::General), mark.value, separator));
    const std::string_view unit = tabled ? ChannelTable[static_cast<std::size_t>(channel)].unit : series.unit;
    if (!unit.empty())
        text += QLatin1Char(' ') + Latin1(unit);
    return text + (above ? QStringLiteral(" \u2191") : QStringLiteral(" \u2193"));
}

ChartLimitItems::ChartLimitItems(QCustomPlot* plot) : QObject(plot), plot_(plot)
{
    // Behind the grid and the series, on the plot's picture.
    plot_->addLayer(QStringLiteral("limits"), plot_->layer(QStringLiteral("grid")), QCustomPlot::limBelow);
    layer_ = plot_->layer(QStringLiteral("limits"));
    layer_->setMode(QCPLayer::lmLogical);
    connect(plot_->yAxis, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), this, &ChartLimitItems::placeLabels);
}

QColor ChartLimitItems::BandColour(int severity)
{
    return LimitBandColour(severity > 1 ? limits::Severity::Red : limits::Severity::Yellow);
}

QColor ChartLimitItems::LineColour(int severity)
{
    return SeverityColour(severity > 1 ? limits::Severity::Red : limits::Severity::Yellow);
}

void ChartLimitItems::clear()
{
    for (QCPAbstractItem* item : items_)
        plot_->removeItem(item);
    items_.clear();
    labels_.clear();
}

void ChartLimitItems::Show(const ChartDescription& chart)
{
    clear();
    if (!chart.limits || chart.series.empty())
        return;
    series_ = chart.series.front();
    series_.values.clear();
    for (const LimitBand& band : LimitBands(*chart.limits))
        addBand(band);
    for (const LimitMark& mark : LimitMarks(*chart.limits)) {
        addLine(mark);
        auto* label = new QCPItemText(plot_);
        label->setLayer(QStringLiteral("axes"));
        label->setClipToAxisRect(false);
        label->setFont(WindowFont(7.5));
        label->setColor(LineColour(static_cast<int>(limits::SeverityOf(mark.state))).darker(120));
        label->position->setType(QCPItemPosition::ptAxisRectRatio);
        label->setSelectable(false);
        items_.push_back(label);
        labels_.push_back({mark, label});
    }
    placeLabels(plot_->yAxis->range());
}

void ChartLimitItems::addBand(const LimitBand& band)
{
    auto* rect = new QCPItemRect(plot_);
    rect->setLayer(layer_);
    rect->setAntialiased(false); // its edges on the pixel rows of the limits
    rect->setPen(Qt::NoPen);
    rect->setBrush(BandColour(band.severity));
    rect->setSelectable(false);
    rect->topLeft->setTypeX(QCPItemPosition::ptAxisRectRatio);
    rect->bottomRight->setTypeX(QCPItemPosition::ptAxisRectRatio);
    rect->topLeft->setCoords(0, 0);
    rect->bottomRight->setCoords(1, 0);
    SetY(rect->topLeft, band.upper, 0);
    SetY(rect->bottomRight, band.lower, 1);
    items_.push_back(rect);
}

void ChartLimitItems::addLine(const LimitMark& mark)
{
    auto* line = new QCPItemStraightLine(plot_);
    line->setLayer(layer_);
    line->setAntialiased(false);
    line->setPen(QPen(LineColour(static_cast<int>(limits::SeverityOf(mark.state))), 1, Qt::DashLine));
    line->setSelectable(false);
    line->point1->setTypeX(QCPItemPosition::ptAxisRectRatio);
    line->point2->setTypeX(QCPItemPosition::ptAxisRectRatio);
    line->point1->setCoords(0, mark.value);
    line->point2->setCoords(1, mark.value);
    items_.push_back(line);
}

void ChartLimitItems::placeLabels(const QCPRange& range)
{
    // Top edge: the highest limit at the top; bottom edge: the lowest at the bottom.
    const int lineHeight = QFontMetrics(WindowFont(7.5)).height();
    int above = 0;
    int below = 0;
    for (auto it = labels_.rbegin(); it != labels_.rend(); ++it) {
        const bool over = it->mark.value > range.upper;
        it->item->setVisible(over);
        if (!over)
            continue;
        it->item->setText(EdgeLabelText(it->mark, series_, true, separator_));
        it->item->setPositionAlignment(Qt::AlignRight | Qt::AlignTop);
        it->item->position->setCoords(1, 0);
        it->item->setPadding(QMargins(0, 1 + lineHeight * above++, 3, 0));
    }
    for (Label& l : labels_) {
        if (!(l.mark.value < range.lower))
            continue;
        l.item->setVisible(true);
        l.item->setText(EdgeLabelText(l.mark, series_, false, separator_));
        l.item->setPositionAlignment(Qt::AlignRight | Qt::AlignBottom);
        l.item->position->setCoords(1, 1);
        l.item->setPadding(QMargins(0, 0, 3, 1 + lineHeight * below++));
    }
}

std::vector<QCPItemText*> ChartLimitItems::shownLabels() const
{
    std::vector<QCPItemText*> shown;
    for (auto it = labels_.rbegin(); it != labels_.rend(); ++it) {
        if (it->item->visible() && it->mark.value > plot_->yAxis->range().upper)
            shown.push_back(it->item);
    }
    for (auto it = labels_.rbegin(); it != labels_.rend(); ++it) {
        if (it->item->visible() && it->mark.value < plot_->yAxis->range().lower)
            shown.push_back(it->item);
    }
    return shown;
}

} // namespace ardune
