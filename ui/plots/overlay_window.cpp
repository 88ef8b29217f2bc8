// SPDX-License-Identifier: MIT
#include "ui/plots/overlay_window.h"

#include "core/utc_time.h"
#include "text/number_text.h"
#include "ui/chart/chart_limits.h"
#include "ui/plots/xy_window.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QSpinBox>
#include <qcustomplot.h>

#include <algorithm>
#include <cmath>

namespace ardune {
namespace {

// The pass count shown in the Last passes box until it is changed.
constexpr int kDefaultLastPasses = 10;
// A point counts for a pick within this many pixels; pick compares squared distances against its
// square.
constexpr double kOverlayPickPixels = 8;

QString OverlayCaption(const ListedChannel& channel)
{
    return QString::fromStdString(channel.caption).trimmed();
}

// "Pass 12, 2026-03-01 14:05"
QString PassLegend(const OverlayCurve& curve)
{
    // Passes are counted from 0 in the curves and shown from 1. The first 16 characters of the UTC
    // text keep the date and the minutes, as in the example.
    QString text = QStringLiteral("Pass %1").arg(curve.pass + 1);
    if (curve.start)
        text += QStringLiteral(", ") + QString::fromStdString(UtcText(*curve.start)).left(16);
    return text;
}

} // namespace

OverlayWindow::OverlayWindow(QWidget* parent)
    : PlotWindow(QStringLiteral("OverlayWindow"), QStringLiteral("Overlay Passes"), parent)
{
    buildControls();
    limitItems_ = new ChartLimitItems(plot());
    plot()->legend->setVisible(true);
    plot()->legend->setFont(font());
    // Top left: a channel that rises through a pass leaves it free, and the
    // labels of limits beyond the value axis stand at the right.
    plot()->axisRect()->insetLayout()->setInsetAlignment(0, Qt::AlignTop | Qt::AlignLeft);
    plot()->xAxis->setLabel(QStringLiteral("Seconds since the pass's first reception time"));
}

void OverlayWindow::buildControls()
{
    channelBox_ = new QComboBox(this);
    channelBox_->setObjectName(QStringLiteral("OverlayChannel"));
    channelBox_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // Only a user's choice emits activated; it announces the new slot, then the curves are built
    // again for it.
    connect(channelBox_, &QComboBox::activated, this, [this] {
        emit slotChosen(slot());
        rebuild();
        Redraw(true);
    });
    lastBox_ = new QSpinBox(this);
    lastBox_->setObjectName(QStringLiteral("OverlayLast"));
    lastBox_->setRange(1, 1000);
    lastBox_->setValue(kDefaultLastPasses);
    // Any change of the count, by hand or by setLastPasses, redraws with the passes chosen again.
    connect(lastBox_, &QSpinBox::valueChanged, this, [this] { Redraw(true); });
    listEdit_ = new QLineEdit(this);
    listEdit_->setObjectName(QStringLiteral("OverlayPassList"));
    listEdit_->setPlaceholderText(QStringLiteral("1, 3-5 (empty: the last passes)"));
    // The typed list is read only once editing ends, not at each key.
    connect(listEdit_, &QLineEdit::editingFinished, this, [this] { Redraw(true); });

    controls()->addWidget(new QLabel(QStringLiteral("Channel:"), this));
    controls()->addWidget(channelBox_);
    controls()->addWidget(new QLabel(QStringLiteral("Last passes:"), this));
    controls()->addWidget(lastBox_);
    controls()->addWidget(new QLabel(QStringLiteral("or passes:"), this));
    controls()->addWidget(listEdit_, 1);
}

void OverlayWindow::setChannels(const ChannelList& list)
{
    // The slot chosen before is kept across the refill when the new list still holds it.
    const int chosen = slot();
    list_ = list;
    {
        // Signals are blocked so that clearing and refilling do not report a change of index.
        const QSignalBlocker quiet(channelBox_);
        channelBox_->clear();
        for (const ListedChannel& channel : list_) {
            QString text = QString::fromStdString(channel.id) + QStringLiteral(": ") + OverlayCaption(channel);
            if (!channel.unit.empty())
                text += QStringLiteral(" [") + QString::fromStdString(channel.unit) + QLatin1Char(']');
            // Each item carries the channel's slot as its data, which slot and setSlot look up.
            channelBox_->addItem(text, channel.index);
        }
    }
    setSlot(chosen);
}

int OverlayWindow::slot() const
{
    // Returns -1 when the box holds no channels; otherwise, the slot stored with the current item.
    return channelBox_->currentIndex() < 0 ? -1 : channelBox_->currentData().toInt();
}

void OverlayWindow::setSlot(int slot)
{
    {
        const QSignalBlocker quiet(channelBox_);
        const int at = channelBox_->findData(slot);
        // When the slot is not listed, min(0, count - 1) picks the first item, or -1 (no item)
        // when the box is empty.
        channelBox_->setCurrentIndex(at >= 0 ? at : std::min(0, channelBox_->count() - 1));
    }
    rebuild();
    Redraw(true);
}

void OverlayWindow::setLimits(const limits::LimitTable& table)
{
    limits_ = table;
    // Only the limits change, so the curves are not built again.
    Redraw(false);
}

int OverlayWindow::lastPasses() const
{
    return lastBox_->value();
}

void OverlayWindow::setLastPasses(int count)
{
    lastBox_->setValue(count);
}

void OverlayWindow::setPassList(const QString& text)
{
    listEdit_->setText(text);
    Redraw(true);
}

void OverlayWindow::ShowStore(const DecoderState* store)
{
    // Following the store again drops the archive's source name from the status line.
    store_ = store;
    source_.clear();
    rebuild();
    Redraw(true);
}

void OverlayWindow::Refresh()
{
    // Curves handed over by ShowCurves are not read again.
    if (!store_)
        return;
    rebuild();
    Redraw(false);
}

void OverlayWindow::ShowCurves(std::vector<OverlayCurve> curves, int records, const QString& source)
{
    // With no store, Refresh and rebuild do nothing, and pick reports record 0.
    store_ = nullptr;
    source_ = source;
    curves_ = std::move(curves);
    records_ = records;
    Redraw(true);
}

void OverlayWindow::rebuild()
{
    // Without a store or a channel, the previous curves stay as they are.
    if (!store_ || slot() < 0)
        return;
    PassOverlayBuilder builder(slot(), passGap_);
    // Each record goes in with its number from 1 to Count, which the curves keep as their record
    // numbers.
    for (int r = 1; r <= store_->Count(); ++r)
        builder.Add(store_->Records[static_cast<std::size_t>(r)], r);
    records_ = store_->Count();
    curves_ = builder.TakeCurves();
}

void OverlayWindow::choosePasses()
{
    const QString typed = listEdit_->text().trimmed();
    std::optional<std::vector<int>> list;
    if (!typed.isEmpty())
        list = ParsePassList(typed.toStdString());
    // Text that does not parse turns red, and no list is passed, just as when nothing is typed.
    listEdit_->setStyleSheet(!typed.isEmpty() && !list ? QStringLiteral("color: #b00000") : QString());
    drawnPasses_ = ChosenPasses(static_cast<int>(curves_.size()), lastPasses(), list);
}

std::optional<std::pair<KeyRange, KeyRange>> OverlayWindow::wholeRanges() const
{
    // The extent covers only the drawn passes and stays empty when they hold no points; points (0,
    // 5) and (30, 2) give seconds 0 to 30 and values 2 to 5.
    std::optional<std::pair<KeyRange, KeyRange>> whole;
    for (const int pass : drawnPasses_) {
        const OverlayCurve& curve = curves_[static_cast<std::size_t>(pass)];
        for (std::size_t i = 0; i < curve.seconds.size(); ++i) {
            const double s = curve.seconds[i];
            const double v = curve.values[i];
            if (!whole)
                whole = std::pair{KeyRange{s, s}, KeyRange{v, v}};
            whole->first = {std::min(whole->first.lower, s), std::max(whole->first.upper, s)};
            whole->second = {std::min(whole->second.lower, v), std::max(whole->second.upper, v)};
        }
    }
    return whole;
}

// The passes are chosen again before each draw, so a typed list or count takes effect on any
// redraw.
void OverlayWindow::drawView()
{
    choosePasses();
    plot()->clearPlottables();
    const ListedChannel* channel = list_.ByIndex(slot());
    plot()->yAxis->setLabel(channel ? OverlayCaption(*channel) +
                                          (channel->unit.empty()
                                               ? QString()
                                               : QStringLiteral(" [%1]").arg(QString::fromStdString(channel->unit)))
                                    : QString());
    // Grey passes first, then the coloured ones, the newest on top.
    const int chosen = static_cast<int>(drawnPasses_.size());
    int points = 0;
    bool greyNamed = false;
    for (int at = 0; at < chosen; ++at) {
        const OverlayCurve& curve = curves_[static_cast<std::size_t>(drawnPasses_[static_cast<std::size_t>(at)])];
        // Rank 0 gets the widest pen and the largest discs, and negative ranks get the thinnest
        // pen. Each ranked pass has its own legend entry, while only the first unranked one is
        // named, standing for all of them.
        const int rank = PassColourRank(at, chosen);
        auto* line = new QCPCurve(plot()->xAxis, plot()->yAxis);
        line->setPen(QPen(PassColour(rank), rank == 0 ? 2.5 : rank < 0 ? 1 : 1.5));
        line->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssDisc, rank == 0 ? 4 : 3));
        QVector<QCPCurveData> curvePoints;
        // The curve's parameter is the point's index, so points are joined in the order received
        // rather than sorted by seconds; that order is already sorted, hence the true.
        for (std::size_t i = 0; i < curve.seconds.size(); ++i)
            curvePoints.append(QCPCurveData(static_cast<double>(i), curve.seconds[i], curve.values[i]));
        line->data()->set(curvePoints, true);
        // Only the points of the drawn passes are counted, for the status line.
        points += static_cast<int>(curve.seconds.size());
        if (rank >= 0) {
            line->setName(PassLegend(curve));
        } else if (!greyNamed) {
            line->setName(QString::fromStdString(EarlierPassesText(chosen)));
            greyNamed = true;
        } else {
            line->removeFromLegend();
        }
    }
    listNewestFirst();
    drawLimits();
    setStatusText(QStringLiteral("%1 of %2 passes, %3 of %4 records shown%5")
                      .arg(chosen)
                      .arg(curves_.size())
                      .arg(points)
                      .arg(records_)
                      .arg(source_.isEmpty() ? QString() : QStringLiteral(" (") + source_ + QLatin1Char(')')));
}

void OverlayWindow::drawLimits()
{
    ChartDescription chart;
    const ListedChannel* channel = list_.ByIndex(slot());
    // With no channel, or no limits for its slot, an empty description goes to Show.
    if (channel && limits_.channels[static_cast<std::size_t>(channel->index)]) {
        // A derived channel has no slot of the store, marked -1, so its own format and unit travel
        // with the series.
        ChartSeries series{channel->captionLatin1, std::nullopt, {}, channel->IsDerived() ? -1 : channel->index};
        if (channel->IsDerived()) {
            series.format = channel->format;
            series.unit = QString::fromStdString(channel->unit).toLatin1().toStdString();
        }
        chart.series.push_back(series);
        chart.limits = limits_.channels[static_cast<std::size_t>(channel->index)];
    }
    limitItems_->setDecimalSeparator(separator());
    limitItems_->Show(chart);
}

QString OverlayWindow::valueText(double value) const
{
    const ListedChannel* channel = list_.ByIndex(slot());
    // Without a channel, the value is shown as a general number with no unit.
    if (!channel)
        return QString::fromStdString(GeneralNumberText(value, separator()));
    QString text = QString::fromStdString(DisplayText(channel->format, value, separator()));
    if (!channel->unit.empty())
        text += QLatin1Char(' ') + QString::fromStdString(channel->unit);
    return text;
}

std::optional<PlotWindow::Picked> OverlayWindow::pick(QPoint pos) const
{
    std::optional<Picked> best;
    // The best distance starts at the pick radius squared, so only points within it count, and
    // each closer point narrows it; on a tie, the later point wins.
    double bestDistance = kOverlayPickPixels * kOverlayPickPixels;
    for (const int pass : drawnPasses_) {
        const OverlayCurve& curve = curves_[static_cast<std::size_t>(pass)];
        for (std::size_t i = 0; i < curve.seconds.size(); ++i) {
            const double dx = plot()->xAxis->coordToPixel(curve.seconds[i]) - pos.x();
            const double dy = plot()->yAxis->coordToPixel(curve.values[i]) - pos.y();
            if (dx * dx + dy * dy > bestDistance)
                continue;
            bestDistance = dx * dx + dy * dy;
            // The point's time is the pass's start plus its seconds, truncated to whole seconds; a
            // pass without a start counts from 0.
            const std::int64_t at = curve.start.value_or(0) + static_cast<std::int64_t>(curve.seconds[i]);
            const ListedChannel* channel = list_.ByIndex(slot());
            // Handed-over curves give record 0, so a click goes nowhere; the text still shows the
            // record's number.
            best =
                Picked{store_ ? curve.records[i] : 0, QStringLiteral("#%1  %2  pass %3, %4 s after its start\n%5: %6")
                                                          .arg(curve.records[i])
                                                          .arg(QString::fromStdString(UtcText(at)))
                                                          .arg(curve.pass + 1)
                                                          .arg(curve.seconds[i])
                                                          .arg(channel ? OverlayCaption(*channel) : QString())
                                                          .arg(valueText(curve.values[i]))};
        }
    }
    return best;
}

std::pair<std::string, int> OverlayWindow::valuesInView() const
{
    const ListedChannel* channel = list_.ByIndex(slot());
    // The text is tab-separated: one header line, then one line per point inside both axes'
    // ranges. The count returned leaves out the header.
    std::string text = "Pass\tRecord\tSeconds\t" + (channel ? OverlayCaption(*channel).toStdString() : std::string()) +
                       (channel && !channel->unit.empty() ? " [" + channel->unit + "]" : std::string()) + "\n";
    const QCPRange x = plot()->xAxis->range();
    const QCPRange y = plot()->yAxis->range();
    int lines = 0;
    for (const int pass : drawnPasses_) {
        const OverlayCurve& curve = curves_[static_cast<std::size_t>(pass)];
        for (std::size_t i = 0; i < curve.seconds.size(); ++i) {
            if (!x.contains(curve.seconds[i]) || !y.contains(curve.values[i]))
                continue;
            text += std::to_string(curve.pass + 1) + "\t" + std::to_string(curve.records[i]) + "\t" +
                    GeneralNumberText(curve.seconds[i], separator()) + "\t" +
                    GeneralNumberText(curve.values[i], separator()) + "\n";
            ++lines;
        }
    }
    return {text, lines};
}

QString OverlayWindow::plotTitle() const
{
    const ListedChannel* channel = list_.ByIndex(slot());
    // Without a channel, the title is just " over passes".
    return (channel ? OverlayCaption(*channel) : QString()) + QStringLiteral(" over passes");
}

} // namespace ardune
