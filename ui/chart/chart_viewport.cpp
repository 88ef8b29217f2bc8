// SPDX-License-Identifier: MIT
#include "ui/chart/chart_viewport.h"

#include "ui/latin1.h"

#include <qcustomplot.h>

#include <QDateTime>
#include <QTimeZone>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace ardune {
namespace {

const QColor kMarkerColour(220, 50, 0);

// Times of day, with the date before the first tick's time and wherever the
// date changes, once the records span days.
class DatedTimeTicker : public QCPAxisTickerDateTime {
public:
    // Set from spansDays_ when the time ticker is made; while false the base labels pass through
    // unchanged.
    bool dated = false;

protected:
    QVector<QString> createLabelVector(const QVector<double>& ticks, const QLocale& locale, QChar formatChar,
                                       int precision) override
    {
        QVector<QString> labels = QCPAxisTickerDateTime::createLabelVector(ticks, locale, formatChar, precision);
        // A format holding a day field already shows the date in every label, as apply's
        // long-range format does, so dates are only added to time-of-day labels.
        if (!dated || dateTimeFormat().contains(QLatin1Char('d')))
            return labels;
        std::vector<std::string> shown;
        std::vector<std::string> dates;
        // Bounded by both sizes, so AddDates gets equally long lists even if the base class
        // returned fewer labels than ticks.
        for (qsizetype i = 0; i < ticks.size() && i < labels.size(); ++i) {
            shown.push_back(labels[i].toStdString());
            // Keys on the time axis are seconds, so they are scaled to milliseconds and rounded.
            // The date is taken in UTC, matching the ticker's UTC spec, so a tick's date is the
            // written date of the reception time it stands for.
            const QDateTime at = QDateTime::fromMSecsSinceEpoch(std::llround(ticks[i] * 1000.0), QTimeZone::utc());
            dates.push_back(at.toString(QStringLiteral("yyyy-MM-dd")).toStdString());
        }
        AddDates(shown, dates);
        for (std::size_t i = 0; i < shown.size(); ++i)
            labels[static_cast<qsizetype>(i)] = QString::fromStdString(shown[i]);
        return labels;
    }
};

} // namespace

ChartViewport::ChartViewport(QCustomPlot* plot) : plot_(plot)
{
    // The marker has a buffer of its own: moving it repaints only that layer.
    plot_->addLayer(QStringLiteral("marker"), plot_->layer(QStringLiteral("main")), QCustomPlot::limAbove);
    // The marker layer lies directly above "main", so the marker line is drawn over the
    // plottables.
    markerLayer_ = plot_->layer(QStringLiteral("marker"));
    markerLayer_->setMode(QCPLayer::lmBuffered);
    marker_ = new QCPItemStraightLine(plot_);
    marker_->setLayer(markerLayer_);
    marker_->setPen(QPen(kMarkerColour, 1.5));
    marker_->setSelectable(false);
    // Hidden until placeMarker finds a marked record with a key.
    marker_->setVisible(false);
}

void ChartViewport::Start(const ChartDescription& chart, ChartType type)
{
    chart_ = chart;
    spansDays_ = SpansDays(chart_);
    type_ = type;
    timeAxis_ = false;
    leftOut_ = 0;
    // Every chart starts on the record axis, where row n sits at key n and step_ is 1.
    keys_ = RecordKeys(chart_.rows);
    step_ = 1;
    whole_ = WholeRange(keys_);
    range_ = whole_;
    barWidths_.clear();
    lineBreaks_.clear();
    // Bar widths are read as drawn for the record axis, in row units, in plottable order;
    // setSeriesKeys multiplies them by step_ and hands them out in the same order.
    for (int i = 0; i < plot_->plottableCount(); ++i) {
        if (const auto* bars = qobject_cast<QCPBars*>(plot_->plottable(i)))
            barWidths_.push_back(bars->width());
    }
    // Without data the ticker and axes are left as they were; placeMarker then hides the marker,
    // since hasData is false.
    if (hasData()) {
        setRecordTicks(); // replaces a time axis ticker
        apply();
    } else {
        placeMarker();
    }
}

void ChartViewport::SetRange(KeyRange range)
{
    if (!hasData())
        return;
    // The range is fitted, so it stays inside whole_ and is never narrower than five typical steps
    // where whole_ allows.
    range_ = FitRange(range, whole_, minSize());
    apply();
    plot_->replot(QCustomPlot::rpQueuedReplot);
}

void ChartViewport::SetTimeAxis(bool on)
{
    // Switching to the axis already shown is a no-op, so the current view is not thrown away.
    if (!hasData() || on == timeAxis_)
        return;
    timeAxis_ = on;
    keys_ = on ? TimeKeys(chart_) : RecordKeys(chart_.rows);
    leftOut_ = KeylessRows(keys_);
    step_ = TypicalStep(keys_);
    whole_ = WholeRange(keys_);
    // If no time can be read, WholeRange is empty and hasData would turn false. Widening whole_ to
    // {-0.5, 0.5} keeps the viewport usable with every row left out.
    if (!(whole_.size() > 0)) // no readable time at all: a second around nothing
        whole_ = {-0.5, 0.5};
    range_ = whole_;
    // setSeriesKeys clears lineBreaks_ and reloads every plottable without gap points. apply's
    // breakLines then adds the gaps, or finds none and leaves them out.
    setSeriesKeys();
    if (on)
        setTimeTicks();
    else
        setRecordTicks();
    apply();
    plot_->replot(QCustomPlot::rpQueuedReplot);
}

namespace {

// A series' points at `keys` (rows without a key left out, and rows
// without a value when `valuedOnly`), and a gap point (NaN) at each of
// `breaks`, where a line is not drawn on.
void SeriesPoints(const std::vector<double>& keys, const std::vector<double>& values, const std::vector<double>& breaks,
                  QVector<double>& shownKeys, QVector<double>& shown, bool valuedOnly = false)
{
    shownKeys.clear();
    shown.clear();
    shownKeys.reserve(static_cast<qsizetype>(keys.size() + breaks.size()));
    shown.reserve(shownKeys.capacity());
    // Stops at the shorter of keys and values. Gap points are appended after the rows, unsorted;
    // QCustomPlot's setData sorts data by key unless told it is sorted.
    for (std::size_t i = 0; i < keys.size() && i < values.size(); ++i) {
        if (std::isnan(keys[i]) || (valuedOnly && std::isnan(values[i])))
            continue;
        shownKeys.push_back(keys[i]);
        shown.push_back(values[i]);
    }
    for (const double key : breaks) {
        shownKeys.push_back(key);
        shown.push_back(std::numeric_limits<double>::quiet_NaN());
    }
}

} // namespace

const std::vector<double>* ChartViewport::valuesOf(int plottable) const
{
    const auto p = static_cast<std::size_t>(plottable);
    // Plottables are counted series first, then marks. For example, with 2 series and 1 mark, p=2
    // gives marks[0] and p=3 gives null.
    if (p < chart_.series.size())
        return &chart_.series[p].values;
    if (p - chart_.series.size() < chart_.marks.size())
        return &chart_.marks[p - chart_.series.size()].values;
    return nullptr;
}

void ChartViewport::setSeriesKeys()
{
    lineBreaks_.clear();
    std::size_t barIndex = 0;
    QVector<double> keys;
    QVector<double> shown;
    // Stops at the first plottable that has no values.
    for (int p = 0; p < plot_->plottableCount() && valuesOf(p); ++p) {
        const auto series = static_cast<std::size_t>(p);
        QCPAbstractPlottable* plottable = plot_->plottable(p);
        // Mark plottables get only the rows that have a value.
        if (series >= chart_.series.size())
            SeriesPoints(keys_, *valuesOf(p), {}, keys, shown, true);
        else if (qobject_cast<QCPBars*>(plottable) && !chart_.marks.empty()) // a marked bar is drawn once
            SeriesPoints(keys_, UnmarkedValues(chart_, series), {}, keys, shown, true);
        else
            SeriesPoints(keys_, *valuesOf(p), {}, keys, shown);
        if (auto* bars = qobject_cast<QCPBars*>(plottable)) {
            bars->setData(keys, shown);
            if (barIndex < barWidths_.size())
                bars->setWidth(barWidths_[barIndex++] * step_);
        } else if (auto* graph = qobject_cast<QCPGraph*>(plottable)) {
            graph->setData(keys, shown);
        }
    }
}

void ChartViewport::breakLines()
{
    // Only the time axis breaks lines. When the breaks are unchanged, the data is not rebuilt, so
    // panning within one spacing costs nothing.
    std::vector<double> breaks = timeAxis_ ? LineBreaks(keys_, range_) : std::vector<double>();
    if (breaks == lineBreaks_)
        return;
    lineBreaks_ = std::move(breaks);
    QVector<double> keys;
    QVector<double> shown;
    // Only series graphs get gap points; bars and marks keep the points setSeriesKeys gave them.
    for (int p = 0; p < plot_->plottableCount() && static_cast<std::size_t>(p) < chart_.series.size(); ++p) {
        if (auto* graph = qobject_cast<QCPGraph*>(plot_->plottable(p))) {
            SeriesPoints(keys_, chart_.series[static_cast<std::size_t>(p)].values, lineBreaks_, keys, shown);
            graph->setData(keys, shown);
        }
    }
}

void ChartViewport::apply()
{
    plot_->xAxis->setRange(range_.lower, range_.upper);
    breakLines();
    if (timeAxis_) {
        if (auto ticker = plot_->xAxis->ticker().dynamicCast<QCPAxisTickerDateTime>()) {
            // Above one day (86400 s), the format carries the date itself.
            ticker->setDateTimeFormat(range_.size() > 86400 ? QStringLiteral("yyyy-MM-dd hh:mm")
                                                            : QStringLiteral("hh:mm:ss"));
        }
    } else {
        // Record labels depend on the visible row count, so they are recomputed for every range.
        setRecordTicks();
    }
    // Bar charts keep zero on the value axis. If no row is in view, the value axis keeps its last
    // range.
    if (const auto values = FitValueRange(chart_, keys_, range_, type_ == ChartType::Bars))
        plot_->yAxis->setRange(values->lower, values->upper);
    placeMarker();
}

void ChartViewport::setRecordTicks()
{
    // An existing text ticker is reused; otherwise a time ticker is replaced.
    auto ticker = plot_->xAxis->ticker().dynamicCast<QCPAxisTickerText>();
    if (!ticker) {
        ticker = QSharedPointer<QCPAxisTickerText>::create();
        plot_->xAxis->setTicker(ticker);
    }
    ticker->clear();
    const std::vector<int> rows = LabelledRows(chart_, VisibleRows(range_, chart_.rows));
    std::vector<std::string> labels;
    std::vector<std::string> dates;
    for (const int row : rows) {
        // LabelledRows counts from 1, while rowLabels and rowTimes count from 0.
        const auto i = static_cast<std::size_t>(row - 1);
        labels.push_back(chart_.rowLabels[i]);
        dates.push_back(spansDays_ && i < chart_.rowTimes.size() ? RowDate(chart_.rowTimes[i]) : std::string());
    }
    AddDates(labels, dates);
    for (std::size_t i = 0; i < rows.size(); ++i)
        ticker->addTick(rows[i], Latin1(labels[i]));
}

void ChartViewport::setTimeTicks()
{
    // A new ticker is made each time, so `dated` follows the current chart's spansDays_.
    auto ticker = QSharedPointer<DatedTimeTicker>::create();
    ticker->dated = spansDays_;
    ticker->setDateTimeSpec(Qt::UTC); // the keys count the written time as it stands
    ticker->setTickCount(8);
    plot_->xAxis->setTicker(ticker);
}

void ChartViewport::MarkRecord(int record, bool queued)
{
    marked_ = record;
    placeMarker();
    // The marker's layer alone, unless the whole chart is to be drawn anew
    // anyway (the layer would draw it all at once then).
    if (queued)
        plot_->replot(QCustomPlot::rpQueuedReplot);
    else
        markerLayer_->replot();
}

void ChartViewport::placeMarker()
{
    // A marked_ of 0 wraps i to a huge value, but the marked_ >= 1 test rules it out first.
    const auto i = static_cast<std::size_t>(marked_ - 1);
    const bool shown = hasData() && marked_ >= 1 && i < keys_.size() && !std::isnan(keys_[i]);
    marker_->setVisible(shown);
    if (shown) {
        // Two points at the same key with different values give a vertical line, whatever the
        // value range.
        marker_->point1->setCoords(keys_[i], 0);
        marker_->point2->setCoords(keys_[i], 1);
    }
}

double ChartViewport::KeyAt(int x) const
{
    return plot_->xAxis->pixelToCoord(x);
}

bool ChartViewport::InPlotArea(QPoint pos) const
{
    return plot_->axisRect()->rect().contains(pos);
}

int ChartViewport::RowAt(QPoint pos) const
{
    if (!hasData() || !InPlotArea(pos))
        return 0;
    const double key = KeyAt(pos.x());
    if (!timeAxis_)
        return std::clamp(static_cast<int>(std::lround(key)), 1, chart_.rows);
    return NearestRow(keys_, key);
}

} // namespace ardune
