// SPDX-License-Identifier: MIT
#include "ui/trend/trend_window.h"

#include "common/regional_settings.h"
#include "core/channel_table.h"
#include "core/utc_time.h"
#include "ui/chart/chart_export.h"
#include "ui/chart/chart_limits.h"
#include "ui/chart/chart_view.h"
#include "ui/form_layout.h"
#include "ui/latin1.h"
#include "ui/trend/trend_band_plottable.h"
#include "ui/trend/trend_plot.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimeZone>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <qcustomplot.h>

#include <algorithm>
#include <cmath>

namespace ardune {
namespace {

// One wheel notch shows this much of the view, as on the main chart.
constexpr double kZoomPerNotch = 0.8;
// The narrowest view, in seconds: a few records.
constexpr double kMinSpanSeconds = 30;
// The read-out names what lies within this many pixels of the pointer.
constexpr double kHoverPixels = 8;

const QColor kColours[] = {
    QColor(0, 94, 184),  QColor(200, 60, 20), QColor(20, 140, 60), QColor(140, 60, 170),
    QColor(200, 140, 0), QColor(0, 150, 160), QColor(120, 80, 40), QColor(90, 90, 90),
};

QColor ColourOf(std::size_t index)
{
    return kColours[index % std::size(kColours)];
}

// The colour a band is filled with: its line's colour, paled.
QColor Tint(const QColor& colour)
{
    const auto pale = [](int c) { return (c * 3 + 255 * 7) / 10; };
    return QColor(pale(colour.red()), pale(colour.green()), pale(colour.blue()));
}

QString CaptionOf(int channel)
{
    return Latin1(TrendCaption(channel));
}

qint64 Ms(double seconds)
{
    return static_cast<qint64>(std::llround(seconds * 1000.0));
}

// "2026-03-01 10:00:00" of the second `ms` lies in.
QString SecondText(qint64 ms)
{
    return QString::fromStdString(UtcText(FloorSeconds(ms)));
}

} // namespace

TrendWindow::TrendWindow(const QString& archivePath, QWidget* parent)
    : QWidget(parent, Qt::Window), path_(archivePath), separator_(RegionalDecimalSeparator()),
      saveDialog_(RunSaveChartDialog)
{
    setObjectName(QStringLiteral("TrendWindow"));
    setWindowTitle(QStringLiteral("Mission Trend"));
    setAttribute(Qt::WA_DeleteOnClose);

    chooser_ = new QTreeWidget(this);
    chooser_->setObjectName(QStringLiteral("channels"));
    chooser_->setHeaderHidden(true);
    chooser_->setMinimumWidth(220);
    buildChooser();
    connect(chooser_, &QTreeWidget::itemChanged, this, &TrendWindow::chooserChanged);

    plot_ = new QCustomPlot(this);
    plot_->setObjectName(QStringLiteral("trendPlot"));
    plot_->setMinimumSize(480, 300);
    plot_->setNoAntialiasingOnDrag(true);
    auto ticker = QSharedPointer<QCPAxisTickerDateTime>::create();
    ticker->setTimeZone(QTimeZone::utc());
    ticker->setTickCount(6);
    ticker->setDateTimeFormat(QStringLiteral("yyyy-MM-dd\nHH:mm:ss"));
    plot_->xAxis->setTicker(ticker);
    // Labels as fine as the span needs, however the range came.
    connect(plot_->xAxis, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), this, [ticker](const QCPRange& range) {
        ticker->setDateTimeFormat(QString::fromLatin1(TrendAxisFormat(range.size())));
    });
    plot_->xAxis->setLabel(QStringLiteral("UTC"));
    plot_->legend->setVisible(true);
    plot_->legend->setBrush(QColor(255, 255, 255, 220));
    plot_->axisRect()->insetLayout()->setInsetAlignment(0, Qt::AlignTop | Qt::AlignLeft);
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
    plot_->installEventFilter(this);
    plot_->setMouseTracking(true);
    plot_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(plot_, &QWidget::customContextMenuRequested, this, &TrendWindow::showMenu);

    readout_ = new QLabel(this);
    readout_->setObjectName(QStringLiteral("readout"));
    readout_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    readout_->setMinimumHeight(readout_->fontMetrics().lineSpacing() * 3);
    readout_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("status"));
    // A long text is cut rather than widen the window (or narrow the chart
    // under the pointer).
    readout_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    status_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);

    const auto button = [this](const QString& name, const QString& text, void (TrendWindow::*slot)()) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(name);
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, slot);
        return b;
    };
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(
        button(QStringLiteral("showRecords"), QStringLiteral("Show These Records"), &TrendWindow::ShowTheseRecords));
    buttons->addWidget(
        button(QStringLiteral("wholeMission"), QStringLiteral("Whole Mission"), &TrendWindow::ShowWholeMission));
    buttons->addWidget(
        button(QStringLiteral("saveChart"), QStringLiteral("Save Chart As\u2026"), &TrendWindow::SaveChartAs));
    buttons->addWidget(button(QStringLiteral("copyValues"), QStringLiteral("Copy Values"), &TrendWindow::CopyValues));
    buttons->addStretch(1);

    auto* right = new QVBoxLayout;
    right->addWidget(plot_, 1);
    right->addWidget(readout_);
    right->addLayout(buttons);
    right->addWidget(status_);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(chooser_);
    layout->addLayout(right, 1);
    resize(1000, 600);

    startWorker();
}

TrendWindow::~TrendWindow()
{
    stopWorker();
}

void TrendWindow::buildChooser()
{
    const QSignalBlocker block(chooser_);
    const auto addPage = [this](const QString& title, const auto& cells) {
        auto* page = new QTreeWidgetItem(chooser_, QStringList{title});
        page->setFlags(Qt::ItemIsEnabled);
        for (const layout::CellRow& row : cells) {
            for (const int channel : row.channels) {
                if (channel == layout::kNoCell)
                    continue;
                auto* item = new QTreeWidgetItem(page, QStringList{CaptionOf(channel)});
                item->setData(0, Qt::UserRole, channel);
                item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
                item->setCheckState(0, Qt::Unchecked);
                const QString unit = Latin1(ChannelTable[channel].unit);
                if (!unit.isEmpty())
                    item->setToolTip(0, CaptionOf(channel) + QStringLiteral(" (") + unit + QLatin1Char(')'));
            }
        }
        page->setExpanded(true);
    };
    addPage(QStringLiteral("SysMgr Data"), layout::kPage1Cells);
    addPage(QStringLiteral("COMM / PL / ADCS Data"), layout::kPage2Cells);
}

void TrendWindow::setArchivePath(const QString& path)
{
    if (path == path_)
        return;
    stopWorker();
    path_ = path;
    extent_.reset();
    viewSet_ = false;
    followWhole_ = true;
    shown_ = {};
    marked_.reset();
    draw();
    startWorker();
    scheduleAsk();
}

void TrendWindow::setDecimalSeparator(char separator)
{
    separator_ = separator;
    limitItems_->setDecimalSeparator(separator);
}

void TrendWindow::setLimits(const limits::LimitTable& table)
{
    limits_ = table.channels;
    limitsShownFor_ = -1;
    draw();
}

void TrendWindow::startWorker()
{
    worker_ = std::make_unique<TrendWorkerThread>(path_);
    worker_->OnMail(this, [this] { readMail(); });
    worker_->Start();
}

void TrendWindow::readMail()
{
    if (!worker_)
        return;
    TrendMail mail = worker_->TakeMail();
    if (mail.opened && !mail.opened->isEmpty())
        setStatus(*mail.opened);
    if (mail.extent)
        extentFound(*mail.extent);
    if (mail.result)
        answered(*mail.result);
    if (mail.stations)
        receptionsFound(mail.stations->first, mail.stations->second);
    if (mail.changed)
        scheduleAsk();
}

void TrendWindow::stopWorker()
{
    worker_.reset();
}

void TrendWindow::forEachChannelItem(const std::function<void(QTreeWidgetItem*, int channel)>& each)
{
    for (int p = 0; p < chooser_->topLevelItemCount(); ++p) {
        QTreeWidgetItem* page = chooser_->topLevelItem(p);
        for (int i = 0; i < page->childCount(); ++i)
            each(page->child(i), page->child(i)->data(0, Qt::UserRole).toInt());
    }
}

void TrendWindow::setChannels(const std::vector<int>& channels)
{
    {
        const QSignalBlocker block(chooser_);
        forEachChannelItem([&channels](QTreeWidgetItem* item, int channel) {
            const bool on = std::find(channels.begin(), channels.end(), channel) != channels.end();
            item->setCheckState(0, on ? Qt::Checked : Qt::Unchecked);
        });
    }
    channels_.clear();
    for (const int channel : channels) {
        if (channel >= 0 && channel < kChannelCount &&
            std::find(channels_.begin(), channels_.end(), channel) == channels_.end())
            channels_.push_back(channel);
    }
    scheduleAsk();
}

void TrendWindow::chooserChanged(QTreeWidgetItem* item)
{
    const QVariant channelData = item->data(0, Qt::UserRole);
    if (!channelData.isValid())
        return;
    const int channel = channelData.toInt();
    const auto it = std::find(channels_.begin(), channels_.end(), channel);
    if (item->checkState(0) == Qt::Checked && it == channels_.end())
        channels_.push_back(channel);
    else if (item->checkState(0) != Qt::Checked && it != channels_.end())
        channels_.erase(it);
    scheduleAsk();
    emit channelsChosen(channels_);
}

std::optional<TrendSpan> TrendWindow::wholeMission() const
{
    if (!extent_ || !extent_->firstMs || !extent_->lastMs)
        return std::nullopt;
    const qint64 first = *extent_->firstMs;
    const qint64 last = *extent_->lastMs;
    const qint64 pad = std::max<qint64>((last - first) / 200, 5000);
    return TrendSpan{first - pad, last + pad};
}

TrendSpan TrendWindow::visibleSpan() const
{
    const QCPRange range = plot_->xAxis->range();
    return {Ms(range.lower), Ms(range.upper)};
}

void TrendWindow::setView(double lower, double upper)
{
    KeyRange range{lower, upper};
    if (const std::optional<TrendSpan> whole = wholeMission()) {
        const KeyRange all{whole->fromMs / 1000.0, whole->toMs / 1000.0};
        range = FitRange(range, all, kMinSpanSeconds);
        followWhole_ = range == all;
    }
    const QCPRange now = plot_->xAxis->range();
    if (viewSet_ && now.lower == range.lower && now.upper == range.upper)
        return;
    viewSet_ = true;
    plot_->xAxis->setRange(range.lower, range.upper);
    plot_->replot(QCustomPlot::rpQueuedReplot);
    scheduleAsk();
}

void TrendWindow::ShowSpan(TrendSpan span)
{
    setView(span.fromMs / 1000.0, span.toMs / 1000.0);
}

void TrendWindow::ShowWholeMission()
{
    if (const std::optional<TrendSpan> whole = wholeMission())
        ShowSpan(*whole);
}

void TrendWindow::MarkSpan(std::optional<TrendSpan> span)
{
    marked_ = span;
    drawMark();
    plot_->replot(QCustomPlot::rpQueuedReplot);
}

void TrendWindow::ShowTheseRecords()
{
    if (!viewSet_)
        return;
    const TrendSpan span = marked_ ? *marked_ : visibleSpan();
    emit showRecordsRequested(span.fromMs, span.toMs);
}

void TrendWindow::SaveChartAs()
{
    const QString path = saveDialog_ ? saveDialog_(this, QStringLiteral("Mission-Trend.png")) : QString();
    if (path.isEmpty())
        return;
    const QString error = SaveChartFile(plot_, path, windowTitle());
    setStatus(error.isEmpty() ? QStringLiteral("chart saved to ") + path
                              : path + QStringLiteral(" could not be saved: ") + error);
}

void TrendWindow::CopyValues()
{
    if (shown_.answers.empty())
        return;
    QGuiApplication::clipboard()->setText(Latin1(TrendValuesText(shown_.answers, separator_)));
}

void TrendWindow::extentFound(const archive::TrendExtent& extent)
{
    extent_ = extent;
    showSummariesBehind(extent.summariesBehind);
    const std::optional<TrendSpan> whole = wholeMission();
    if (!whole) {
        setStatus(QStringLiteral("The archive holds no telemetry records with a time."));
        return;
    }
    if (!viewSet_ || followWhole_) {
        viewSet_ = true;
        plot_->xAxis->setRange(whole->fromMs / 1000.0, whole->toMs / 1000.0);
        followWhole_ = true;
        scheduleAsk();
    }
}

void TrendWindow::scheduleAsk()
{
    if (askScheduled_)
        return;
    // Every change of one pass of the event loop makes one query.
    askScheduled_ = true;
    QTimer::singleShot(0, this, &TrendWindow::ask);
}

void TrendWindow::ask()
{
    askScheduled_ = false;
    if (!worker_ || !viewSet_)
        return;
    if (channels_.empty()) {
        if (!shown_.answers.empty()) {
            shown_ = {};
            draw();
        }
        return;
    }
    TrendQuery query;
    query.generation = ++generation_;
    query.channels = channels_;
    const TrendSpan span = visibleSpan();
    query.fromMs = span.fromMs;
    query.toMs = span.toMs;
    query.columns = std::max(plot_->axisRect()->width(), 1);
    lastQuery_ = query;
    worker_->Ask(query);
    emit asked(query.generation);
}

void TrendWindow::answered(const TrendResult& result)
{
    if (result.query.generation < shown_.query.generation)
        return;
    if (!result.error.isEmpty()) {
        setStatus(result.error);
        return;
    }
    shown_ = result;
    std::int64_t count = 0;
    bool behind = false;
    for (const TrendChannelAnswer& a : shown_.answers) {
        count = std::max(count, a.answer.count);
        behind = behind || a.answer.summariesBehind;
    }
    showSummariesBehind(behind);
    answerText_ = shown_.answers.empty() ? QString()
                                         : QStringLiteral("%L1 records between %2 and %3 UTC")
                                               .arg(count)
                                               .arg(SecondText(result.query.fromMs), SecondText(result.query.toMs));
    setStatus({});
    draw();
    emit drawn(result.query.generation);
}

void TrendWindow::draw()
{
    plot_->clearPlottables();
    std::vector<TrendCurves> all;
    for (std::size_t i = 0; i < shown_.answers.size(); ++i) {
        const TrendChannelAnswer& a = shown_.answers[i];
        const std::size_t index =
            static_cast<std::size_t>(std::find(channels_.begin(), channels_.end(), a.channel) - channels_.begin());
        const QColor colour = ColourOf(index < channels_.size() ? index : i);
        TrendCurves curves = TrendCurvesOf(a.answer, shown_.query.fromMs, shown_.query.toMs, shown_.query.columns);
        if (!curves.eachRecord) {
            auto* band = new TrendBandPlottable(plot_->xAxis, plot_->yAxis);
            band->setLayer(QStringLiteral("bands"));
            // Opaque: a pale tint fills a box many times faster than a
            // translucent one is blended.
            band->setBrush(Tint(colour));
            band->setAntialiased(false);
            band->setBoxes(curves.boxes);
            band->removeFromLegend();
        }
        QCPGraph* line = plot_->addGraph();
        line->setName(CaptionOf(a.channel));
        line->setPen(QPen(colour, 1));
        const bool dots = curves.eachRecord && curves.lineKeys.size() <= 300;
        if (dots)
            line->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssDisc, 4));
        line->setData(QVector<double>(curves.lineKeys.begin(), curves.lineKeys.end()),
                      QVector<double>(curves.lineValues.begin(), curves.lineValues.end()), true);
        if (!dots && !curves.loneKeys.empty()) {
            // A short dash for each point the line cannot join, so that a
            // pass in one column shows its mean and a lone record its value.
            QCPGraph* lone = plot_->addGraph();
            lone->removeFromLegend();
            lone->setLineStyle(QCPGraph::lsNone);
            QPainterPath dash;
            dash.moveTo(-3, 0);
            dash.lineTo(3, 0);
            lone->setScatterStyle(QCPScatterStyle(dash, QPen(colour, 2), Qt::NoBrush, 6));
            lone->setData(QVector<double>(curves.loneKeys.begin(), curves.loneKeys.end()),
                          QVector<double>(curves.loneValues.begin(), curves.loneValues.end()), true);
        }
        all.push_back(std::move(curves));
    }
    if (const std::optional<TrendValueRange> values = FitTrendValues(all))
        plot_->yAxis->setRange(values->lower, values->upper);
    const int single = shown_.answers.size() == 1 ? shown_.answers.front().channel : -1;
    if (single != limitsShownFor_) {
        // A single channel's limits, as the main chart draws them.
        ChartDescription chart;
        if (single >= 0 && limits_[static_cast<std::size_t>(single)]) {
            chart.series.push_back({std::string(ChannelTable[single].caption), std::nullopt, {}, single});
            chart.limits = limits_[static_cast<std::size_t>(single)];
        }
        limitItems_->Show(chart);
        limitsShownFor_ = single;
    }
    {
        // The chooser shows each charted channel's colour.
        const QSignalBlocker block(chooser_);
        forEachChannelItem([this](QTreeWidgetItem* item, int channel) {
            const auto it = std::find(channels_.begin(), channels_.end(), channel);
            if (it == channels_.end()) {
                item->setIcon(0, QIcon());
                return;
            }
            QPixmap swatch(12, 12);
            swatch.fill(ColourOf(static_cast<std::size_t>(it - channels_.begin())));
            item->setIcon(0, QIcon(swatch));
        });
    }
    drawMark();
    plot_->replot();
}

void TrendWindow::drawMark()
{
    markItem_->setVisible(marked_.has_value());
    if (!marked_)
        return;
    markItem_->topLeft->setCoords(marked_->fromMs / 1000.0, 0);
    markItem_->bottomRight->setCoords(marked_->toMs / 1000.0, 1);
}

void TrendWindow::showSummariesBehind(bool behind)
{
    summaryText_ = behind ? QString::fromUtf8(kSummariesBehindText) : QString();
    setStatus({});
}

void TrendWindow::setStatus(const QString& text)
{
    QStringList parts;
    if (!summaryText_.isEmpty())
        parts << summaryText_;
    if (!text.isEmpty())
        parts << text;
    else if (!answerText_.isEmpty())
        parts << answerText_;
    status_->setText(parts.join(QStringLiteral("   ")));
}

double TrendWindow::keyAt(int x) const
{
    return plot_->xAxis->pixelToCoord(x);
}

bool TrendWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != plot_)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::Resize:
        // More or fewer pixel columns: the bands are asked for again.
        scheduleAsk();
        return false;
    case QEvent::Wheel: {
        const auto* wheel = static_cast<QWheelEvent*>(event);
        const int angle = wheel->angleDelta().y();
        if (angle == 0 || !viewSet_)
            return true;
        const QCPRange range = plot_->xAxis->range();
        const double anchor = keyAt(static_cast<int>(wheel->position().x()));
        const double factor = std::pow(kZoomPerNotch, angle / 120.0);
        setView(anchor - (anchor - range.lower) * factor, anchor + (range.upper - anchor) * factor);
        return true;
    }
    case QEvent::MouseButtonPress: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton || !viewSet_)
            return false;
        pressPos_ = mouse->position().toPoint();
        pressLower_ = plot_->xAxis->range().lower;
        pressUpper_ = plot_->xAxis->range().upper;
        drag_ = mouse->modifiers() & Qt::ControlModifier ? Drag::Mark : Drag::Pending;
        markAnchor_ = keyAt(pressPos_.x());
        return true;
    }
    case QEvent::MouseMove: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        const QPoint pos = mouse->position().toPoint();
        if (drag_ == Drag::None) {
            hover(pos);
            return false;
        }
        if (drag_ == Drag::Pending && (pos - pressPos_).manhattanLength() >= QApplication::startDragDistance())
            drag_ = Drag::Pan;
        if (drag_ == Drag::Pan) {
            const double perPixel = (pressUpper_ - pressLower_) / std::max(plot_->axisRect()->width(), 1);
            const double delta = -(pos.x() - pressPos_.x()) * perPixel;
            setView(pressLower_ + delta, pressUpper_ + delta);
        } else if (drag_ == Drag::Mark) {
            const double key = keyAt(pos.x());
            MarkSpan(TrendSpan{Ms(std::min(markAnchor_, key)), Ms(std::max(markAnchor_, key))});
        }
        return true;
    }
    case QEvent::MouseButtonRelease: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton || drag_ == Drag::None)
            return false;
        if (drag_ == Drag::Mark) {
            const int x = mouse->position().toPoint().x();
            if (std::abs(x - pressPos_.x()) < QApplication::startDragDistance()) {
                MarkSpan(std::nullopt);
            } else {
                const double key = keyAt(x);
                MarkSpan(TrendSpan{Ms(std::min(markAnchor_, key)), Ms(std::max(markAnchor_, key))});
            }
        }
        drag_ = Drag::None;
        return true;
    }
    case QEvent::MouseButtonDblClick: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton)
            return false;
        drag_ = Drag::None;
        ShowWholeMission();
        return true;
    }
    case QEvent::Leave:
        readout_->clear();
        return false;
    default:
        return false;
    }
}

void TrendWindow::hover(QPoint pos)
{
    if (shown_.answers.empty() || !plot_->axisRect()->rect().contains(pos)) {
        readout_->clear();
        return;
    }
    const double key = keyAt(pos.x());
    const double reach = std::abs(keyAt(pos.x() + static_cast<int>(kHoverPixels)) - key);
    const qint64 at = Ms(key);
    QStringList lines;
    qint64 frame = -1;
    for (const TrendChannelAnswer& a : shown_.answers) {
        const int item = NearestTrendItem(a.answer, at);
        if (item < 0)
            continue;
        if (a.answer.eachRecord) {
            const archive::TrendRecord& record = a.answer.records[static_cast<std::size_t>(item)];
            if (std::abs(record.utcMs / 1000.0 - key) > reach)
                continue;
            lines << Latin1(TrendRecordText(a.channel, record, separator_))
                         .replace(QLatin1Char('\n'), QStringLiteral("   "));
            if (frame < 0)
                frame = record.frameId;
        } else {
            const archive::TrendBand& band = a.answer.bands[static_cast<std::size_t>(item)];
            if (key < band.fromMs / 1000.0 - reach || key > band.toMs / 1000.0 + reach)
                continue;
            lines
                << Latin1(TrendBandText(a.channel, band, separator_)).replace(QLatin1Char('\n'), QStringLiteral("   "));
        }
    }
    readoutText_ = lines.join(QLatin1Char('\n'));
    readout_->setText(readoutText_);
    if (frame >= 0 && frame != readoutFrame_) {
        readoutFrame_ = frame;
        readoutStations_.clear();
        worker_->AskReceptions(frame);
    } else if (frame >= 0 && frame == readoutFrame_ && !readoutStations_.isEmpty()) {
        readout_->setText(readoutText_ + QStringLiteral("   ") + readoutStations_);
    }
    if (frame < 0)
        readoutFrame_ = -1;
}

void TrendWindow::receptionsFound(qint64 frameId, const QString& stations)
{
    if (frameId != readoutFrame_)
        return;
    readoutStations_ = stations;
    if (!readoutText_.isEmpty() && !stations.isEmpty())
        readout_->setText(readoutText_ + QStringLiteral("   ") + stations);
}

void TrendWindow::showMenu(QPoint pos)
{
    QMenu menu(this);
    menu.addAction(QStringLiteral("Show These Records"), this, &TrendWindow::ShowTheseRecords);
    menu.addAction(QStringLiteral("Whole Mission"), this, &TrendWindow::ShowWholeMission);
    if (marked_)
        menu.addAction(QStringLiteral("Clear Marked Range"), this, [this] { MarkSpan(std::nullopt); });
    menu.addSeparator();
    menu.addAction(QStringLiteral("Save Chart As\u2026"), this, &TrendWindow::SaveChartAs);
    menu.addAction(QStringLiteral("Copy Values"), this, &TrendWindow::CopyValues)->setEnabled(!shown_.answers.empty());
    menu.exec(plot_->mapToGlobal(pos));
}

} // namespace ardune
