// SPDX-License-Identifier: MIT
#include "ui/trend/trend_window.h"

#include "common/regional_settings.h"
#include "core/utc_time.h"
#include "derived/derived_stream.h"
#include "ui/chart/chart_export.h"
#include "ui/latin1.h"
#include "ui/trend/trend_plot.h"
#include "ui/trend/trend_readout.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QResizeEvent>
#include <QTimer>
#include <QVBoxLayout>

#include <qcustomplot.h>

#include <algorithm>
#include <cmath>

namespace ardune {
namespace {

// The narrowest view, in seconds: a few records.
constexpr double kMinSpanSeconds = 30;
// The read-out names what lies within this many pixels of the pointer.
constexpr double kHoverPixels = 8;

// Seconds to milliseconds, rounded to the nearest.
qint64 Ms(double seconds)
{
    return static_cast<qint64>(std::llround(seconds * 1000.0));
}

QString TimeText(qint64 ms)
{
    return QString::fromStdString(TrendShortTimeText(ms));
}

// The first and last record of the answers (of all channels): exact where
// each record came; for bands the edges of the first and last band, within
// the view and the mission, so exact at the mission's ends.
std::optional<TrendSpan> RecordsSpan(const TrendResult& result, const std::optional<archive::TrendExtent>& extent)
{
    std::optional<TrendSpan> span;
    // Widens the span to hold [first, last]; the first call sets it.
    const auto take = [&span](qint64 first, qint64 last) {
        span = span ? TrendSpan{std::min(span->fromMs, first), std::max(span->toMs, last)} : TrendSpan{first, last};
    };
    for (const TrendChannelAnswer& a : result.answers) {
        if (a.answer.eachRecord && !a.answer.records.empty()) {
            take(a.answer.records.front().utcMs, a.answer.records.back().utcMs);
        } else if (!a.answer.eachRecord && !a.answer.bands.empty()) {
            // The bands' edges are clipped to the span asked: the first band's start, and the last
            // band's end less one millisecond.
            qint64 first = std::max<qint64>(a.answer.bands.front().fromMs, result.query.fromMs);
            qint64 last = std::min<qint64>(a.answer.bands.back().toMs - 1, result.query.toMs);
            // Within the mission's known extent; `last` is clamped to no earlier than `first`, so
            // the span never runs backwards.
            if (extent && extent->firstMs && extent->lastMs) {
                first = std::clamp<qint64>(first, *extent->firstMs, *extent->lastMs);
                last = std::clamp<qint64>(last, first, *extent->lastMs);
            }
            take(first, last);
        }
    }
    return span;
}

} // namespace

TrendWindow::TrendWindow(const QString& archivePath, QWidget* parent)
    : QWidget(parent, Qt::Window), path_(archivePath), separator_(RegionalDecimalSeparator()),
      saveDialog_(RunSaveChartDialog)
{
    setObjectName(QStringLiteral("TrendWindow"));
    setWindowTitle(QStringLiteral("Mission Trend"));
    // Closing the window deletes it.
    setAttribute(Qt::WA_DeleteOnClose);

    chooser_ = new TrendChannelChooser(this);
    connect(chooser_, &TrendChannelChooser::channelsChosen, this, &TrendWindow::channelsTicked);

    chart_ = std::make_unique<TrendChart>(this);
    QCustomPlot* plot = chart_->plot();
    // Lets eventFilter see the plot's resizes.
    plot->installEventFilter(this);
    gestures_ = new ChartGestures(plot, this, this);
    plot->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(plot, &QWidget::customContextMenuRequested, this, &TrendWindow::showMenu);

    readout_ = new TrendReadout(this);
    // The read-out's request goes to the worker; with no worker it is dropped.
    connect(readout_, &TrendReadout::stationsWanted, this, [this](qint64 frameId) {
        if (worker_)
            worker_->AskReceptions(frameId);
    });
    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("status"));
    // A long text is cut rather than widen the window.
    status_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);

    auto* right = new QVBoxLayout;
    // The plot takes all height left over; read-out, buttons and status keep their own.
    right->addWidget(plot, 1);
    right->addWidget(readout_);
    right->addLayout(buildButtons());
    right->addWidget(status_);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(chooser_);
    layout->addLayout(right, 1);
    resize(1000, 600);

    // No query goes out yet: ask waits for viewSet_, which the worker's extent sets.
    startWorker();
}

QHBoxLayout* TrendWindow::buildButtons()
{
    const auto button = [this](const QString& name, const QString& text, void (TrendWindow::*slot)()) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(name);
        // Off so Enter in the window does not press the button.
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, slot);
        return b;
    };
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(
        button(QStringLiteral("showRecords"), QStringLiteral("Show These Records"), &TrendWindow::ShowTheseRecords));
    buttons->addWidget(button(QStringLiteral("writeReports"), QStringLiteral("Write Pass Reports\u2026"),
                              &TrendWindow::WritePassReports));
    buttons->addWidget(
        button(QStringLiteral("wholeMission"), QStringLiteral("Whole Mission"), &TrendWindow::ShowWholeMission));
    buttons->addWidget(
        button(QStringLiteral("saveChart"), QStringLiteral("Save Chart As\u2026"), &TrendWindow::SaveChartAs));
    buttons->addWidget(button(QStringLiteral("copyValues"), QStringLiteral("Copy Values"), &TrendWindow::CopyValues));
    buttons->addStretch(1);
    return buttons;
}

TrendWindow::~TrendWindow()
{
    // The gestures call this window: they go before it is half gone (the
    // plot, deleted with the QWidget, may still see its pointer leave).
    delete gestures_;
    // The worker goes with the window, so its mail stops calling readMail.
    stopWorker();
}

void TrendWindow::setArchivePath(const QString& path)
{
    // The same path keeps the worker, view and answer.
    if (path == path_)
        return;
    // The old archive's worker is stopped before the state tied to that archive is cleared.
    stopWorker();
    path_ = path;
    extent_.reset();
    // With the view unset, the new archive's extent sets it to the whole mission.
    viewSet_ = false;
    followWhole_ = true;
    shown_ = {};
    marked_.reset();
    // Draws the emptied answer, so the old archive's picture goes.
    draw();
    startWorker();
    scheduleAsk();
}

void TrendWindow::setDecimalSeparator(char separator)
{
    separator_ = separator;
    chart_->setDecimalSeparator(separator);
}

void TrendWindow::setLimits(const limits::LimitTable& table)
{
    chart_->setLimits(table);
    draw();
}

void TrendWindow::setDerived(const TrendDerived& derived)
{
    derived_ = derived;
    // Without a file the list is empty; the chooser, the chart and the texts all use this one
    // list.
    list_ = derived.file ? ChannelListOf(*derived.file) : ChannelList();
    chooser_->setDerivedChannels(list_);
    chart_->setChannelList(list_);
    derivedText_.clear();
    // The old progress is forgotten until the worker reports again.
    derivedDone_.reset();
    if (worker_)
        worker_->SetDerived(derived_);
    setStatus({});
    scheduleAsk();
}

void TrendWindow::startWorker()
{
    worker_ = std::make_unique<TrendWorkerThread>(path_);
    // Each piece of worker mail is read by readMail on this window.
    worker_->OnMail(this, [this] { readMail(); });
    derivedDone_.reset();
    derivedText_.clear();
    // A restarted worker is given the derived channels only when there is a file.
    if (derived_.file)
        worker_->SetDerived(derived_);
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
    if (mail.derivedDone) {
        derivedDone_ = mail.derivedDone;
        // Below 1 the share shows floored, 0.437 as "43 % summed"; at 1 or more the text goes.
        derivedText_ = *mail.derivedDone < 1.0 ? QStringLiteral("Derived channels: %1 % summed")
                                                     .arg(static_cast<int>(std::floor(*mail.derivedDone * 100)))
                                               : QString();
        setStatus({});
    }
    if (mail.stations)
        readout_->StationsFound(mail.stations->first, mail.stations->second);
    // The archive changed: the same view is asked for again.
    if (mail.changed)
        scheduleAsk();
}

void TrendWindow::stopWorker()
{
    worker_.reset();
}

void TrendWindow::setChannels(const std::vector<int>& channels)
{
    chooser_->setChannels(channels);
    scheduleAsk();
}

void TrendWindow::channelsTicked(const std::vector<int>& channels)
{
    scheduleAsk();
    emit channelsChosen(channels);
}

std::optional<TrendSpan> TrendWindow::wholeMission() const
{
    if (!extent_ || !extent_->firstMs || !extent_->lastMs)
        return std::nullopt;
    const qint64 first = *extent_->firstMs;
    const qint64 last = *extent_->lastMs;
    // The mission padded by 0.5 % of its length on each side, at least 5 s: 10,000,000 ms of
    // mission gives 50,000 ms, 100,000 ms gives 5000.
    const qint64 pad = std::max<qint64>((last - first) / 200, 5000);
    return TrendSpan{first - pad, last + pad};
}

TrendSpan TrendWindow::visibleSpan() const
{
    const KeyRange range = viewRange();
    return {Ms(range.lower), Ms(range.upper)};
}

KeyRange TrendWindow::viewRange() const
{
    const QCPRange range = plot()->xAxis->range();
    return {range.lower, range.upper};
}

void TrendWindow::ShowRange(KeyRange range)
{
    if (const std::optional<TrendSpan> whole = wholeMission()) {
        const KeyRange all{whole->fromMs / 1000.0, whole->toMs / 1000.0};
        // With a known mission the range passes through FitRange against the padded mission and
        // kMinSpanSeconds; it follows the mission only when the result is the whole of it.
        range = FitRange(range, all, kMinSpanSeconds);
        followWhole_ = range == all;
    }
    // An unchanged view neither replots nor asks again.
    if (viewSet_ && viewRange() == range)
        return;
    viewSet_ = true;
    plot()->xAxis->setRange(range.lower, range.upper);
    // Queued, so several gestures in one pass of the event loop replot once.
    plot()->replot(QCustomPlot::rpQueuedReplot);
    scheduleAsk();
}

void TrendWindow::ShowSpan(TrendSpan span)
{
    ShowRange({span.fromMs / 1000.0, span.toMs / 1000.0});
}

void TrendWindow::ShowWholeMission()
{
    if (const std::optional<TrendSpan> whole = wholeMission())
        ShowSpan(*whole);
}

void TrendWindow::MarkSpan(std::optional<TrendSpan> span)
{
    marked_ = span;
    chart_->DrawMark(marked_);
    plot()->replot(QCustomPlot::rpQueuedReplot);
}

void TrendWindow::ShowTheseRecords()
{
    // Before any view is set there is no span to send.
    if (!viewSet_)
        return;
    const TrendSpan span = marked_ ? *marked_ : visibleSpan();
    emit showRecordsRequested(span.fromMs, span.toMs);
}

void TrendWindow::WritePassReports()
{
    if (!viewSet_)
        return;
    const TrendSpan span = marked_ ? *marked_ : visibleSpan();
    emit reportsRequested(span.fromMs, span.toMs);
}

void TrendWindow::PlotTheseRecords()
{
    if (!viewSet_)
        return;
    const TrendSpan span = marked_ ? *marked_ : visibleSpan();
    emit xyPlotRequested(span.fromMs, span.toMs);
}

void TrendWindow::OverlayThesePasses()
{
    if (!viewSet_)
        return;
    const TrendSpan span = marked_ ? *marked_ : visibleSpan();
    emit passOverlayRequested(span.fromMs, span.toMs);
}

void TrendWindow::SaveChartAs()
{
    // Without a dialog, or when it is cancelled, the path is empty and nothing is saved.
    const QString path = saveDialog_ ? saveDialog_(this, QStringLiteral("Mission-Trend.png")) : QString();
    if (path.isEmpty())
        return;
    const QString error = SaveChartFile(plot(), path, windowTitle());
    setStatus(error.isEmpty() ? QStringLiteral("chart saved to ") + path
                              : path + QStringLiteral(" could not be saved: ") + error);
}

void TrendWindow::CopyValues()
{
    // Nothing to copy before the first answer, or while no channel is charted.
    if (shown_.answers.empty())
        return;
    QGuiApplication::clipboard()->setText(Latin1(TrendValuesText(shown_.answers, separator_, list_)));
}

void TrendWindow::extentFound(const archive::TrendExtent& extent)
{
    extent_ = extent;
    // The extent also says whether the summaries lag, before the view is set.
    showSummariesBehind(extent.summariesBehind);
    const std::optional<TrendSpan> whole = wholeMission();
    if (!whole) {
        setStatus(QStringLiteral("The archive holds no telemetry records with a time."));
        return;
    }
    // The mission text shows only while no answer is shown and no note is running.
    if (shown_.answers.empty())
        setStatus(note_.isEmpty() ? missionText() : QString());
    // On the first extent, or while following the whole mission, the view takes the padded
    // mission, so a growing archive widens it.
    if (!viewSet_ || followWhole_) {
        viewSet_ = true;
        plot()->xAxis->setRange(whole->fromMs / 1000.0, whole->toMs / 1000.0);
        followWhole_ = true;
        // Drawn now: without a channel no answer comes to draw it.
        plot()->replot(QCustomPlot::rpQueuedReplot);
        scheduleAsk();
    }
}

QString TrendWindow::missionText() const
{
    if (!extent_ || !extent_->firstMs || !extent_->lastMs)
        return {};
    QString text = QStringLiteral("The mission: %L1 records, %2 UTC.")
                       .arg(extent_->records)
                       .arg(QString::fromStdString(TrendSpanText(*extent_->firstMs, *extent_->lastMs)));
    // The hint appears only while no channel is ticked.
    if (chooser_->channels().empty())
        text += QStringLiteral(" Tick a channel on the left to chart it.");
    return text;
}

void TrendWindow::ShowNote(const QString& text)
{
    // The timer is made once; a new note restarts it, so the newest note lasts the full
    // kNoteTimeMs.
    if (!noteTimer_) {
        noteTimer_ = new QTimer(this);
        noteTimer_->setSingleShot(true);
        connect(noteTimer_, &QTimer::timeout, this, [this] {
            note_.clear();
            setStatus(shown_.answers.empty() ? missionText() : QString());
        });
    }
    note_ = text;
    noteTimer_->start(kNoteTimeMs);
    // An empty text lets setStatus show the note.
    setStatus({});
}

void TrendWindow::scheduleAsk()
{
    // Changes that come while an ask is already scheduled add nothing.
    if (askScheduled_)
        return;
    // Every change of one pass of the event loop makes one query.
    askScheduled_ = true;
    QTimer::singleShot(0, this, &TrendWindow::ask);
}

void TrendWindow::ask()
{
    // Cleared first, so a change made after this point schedules a new ask.
    askScheduled_ = false;
    if (!worker_ || !viewSet_)
        return;
    const std::vector<int>& channels = chooser_->channels();
    if (channels.empty()) {
        // With no channels a shown answer is dropped and redrawn away; if none was shown there is
        // nothing to redraw.
        if (!shown_.answers.empty()) {
            shown_ = {};
            answerText_.clear();
            setStatus(missionText());
            draw();
        }
        return;
    }
    TrendQuery query;
    // Each query gets a higher generation; answered drops answers older than the one shown.
    query.generation = ++generation_;
    query.channels = channels;
    const TrendSpan span = visibleSpan();
    query.fromMs = span.fromMs;
    query.toMs = span.toMs;
    // One column per pixel of the plot area; at least 1 before the plot is laid out.
    query.columns = std::max(plot()->axisRect()->width(), 1);
    lastQuery_ = query;
    worker_->Ask(query);
    emit asked(query.generation);
}

void TrendWindow::answered(const TrendResult& result)
{
    // A late answer to a query older than the one drawn is dropped; an older query's answer that
    // is still newer than the shown one is drawn.
    if (result.query.generation < shown_.query.generation)
        return;
    // On error the status line says it and the last picture stays.
    if (!result.error.isEmpty()) {
        setStatus(result.error);
        return;
    }
    shown_ = result;
    std::int64_t count = 0;
    bool behind = false;
    for (const TrendChannelAnswer& a : shown_.answers) {
        // The count is the largest of the channels' counts, not their sum: 40 and 25 records show
        // as 40.
        count = std::max(count, a.answer.count);
        behind = behind || a.answer.summariesBehind;
    }
    showSummariesBehind(behind);
    const std::optional<TrendSpan> records = RecordsSpan(shown_, extent_);
    // No channels: no answer text; no records: "No records in view"; one: its time; more: the
    // first and last time of all channels.
    if (shown_.answers.empty())
        answerText_.clear();
    else if (count == 0 || !records)
        answerText_ = QStringLiteral("No records in view");
    else if (count == 1)
        answerText_ = QStringLiteral("1 record in view, at %1 UTC").arg(TimeText(records->fromMs));
    else
        answerText_ = QStringLiteral("%L1 records in view, the first at %2, the last at %3 UTC")
                          .arg(count)
                          .arg(TimeText(records->fromMs), TimeText(records->toMs));
    setStatus({});
    draw();
    emit drawn(result.query.generation);
}

void TrendWindow::draw()
{
    chart_->Draw(shown_, chooser_->channels());
    // After the chart is drawn, the chooser shows each channel's colour.
    chooser_->ShowColours(TrendColour);
    chart_->DrawMark(marked_);
    plot()->replot();
}

void TrendWindow::showSummariesBehind(bool behind)
{
    summaryText_ = behind ? QString::fromUtf8(kSummariesBehindText) : QString();
    setStatus({});
}

void TrendWindow::setStatus(const QString& text)
{
    // Summary lag, then derived progress, then one of `text`, the note or the answer text, in that
    // order of preference, joined by three spaces.
    QStringList parts;
    if (!summaryText_.isEmpty())
        parts << summaryText_;
    if (!derivedText_.isEmpty())
        parts << derivedText_;
    if (!text.isEmpty())
        parts << text;
    else if (!note_.isEmpty())
        parts << note_;
    else if (!answerText_.isEmpty())
        parts << answerText_;
    status_->setText(parts.join(QStringLiteral("   ")));
}

bool TrendWindow::eventFilter(QObject* watched, QEvent* event)
{
    // More or fewer pixel columns: the bands are asked for again (a chart
    // only taller or shorter, as the read-out's lines come and go, keeps
    // its answer). The chart's own width is known once it is laid out.
    if (watched == plot() && event->type() == QEvent::Resize) {
        const auto* resize = static_cast<QResizeEvent*>(event);
        // Only a change of width asks again; a change of height keeps the answer.
        if (resize->size().width() != resize->oldSize().width())
            scheduleAsk();
    }
    return QWidget::eventFilter(watched, event);
}

void TrendWindow::BandMoved(const ChartBand& band)
{
    // The dragged band's keys in seconds become the marked span in milliseconds.
    MarkSpan(TrendSpan{Ms(band.keys.lower), Ms(band.keys.upper)});
}

void TrendWindow::BandEnded(const std::optional<ChartBand>& band)
{
    if (band)
        BandMoved(*band);
    else
        MarkSpan(std::nullopt);
}

void TrendWindow::Hovered(QPoint pos)
{
    // Outside the plot area, or with nothing charted, the read-out is emptied.
    if (shown_.answers.empty() || !plot()->axisRect()->rect().contains(pos)) {
        readout_->clear();
        return;
    }
    const double key = plot()->xAxis->pixelToCoord(pos.x());
    // The seconds that kHoverPixels span at the current zoom: 800 s across 800 pixels gives a
    // reach of 8 s.
    const double reach = std::abs(plot()->xAxis->pixelToCoord(pos.x() + static_cast<int>(kHoverPixels)) - key);
    readout_->ShowAt(shown_, key, reach, separator_, list_);
}

void TrendWindow::PointerLeft()
{
    readout_->clear();
}

void TrendWindow::showMenu(QPoint pos)
{
    QMenu menu(this);
    menu.addAction(QStringLiteral("Show These Records"), this, &TrendWindow::ShowTheseRecords);
    menu.addAction(QStringLiteral("Write Pass Reports\u2026"), this, &TrendWindow::WritePassReports);
    menu.addAction(QStringLiteral("Whole Mission"), this, &TrendWindow::ShowWholeMission);
    if (marked_)
        menu.addAction(QStringLiteral("Clear Marked Range"), this, [this] { MarkSpan(std::nullopt); });
    // Both need a view, as their slots do.
    menu.addAction(QStringLiteral("X-Y Plot\u2026"), this, &TrendWindow::PlotTheseRecords)->setEnabled(viewSet_);
    menu.addAction(QStringLiteral("Overlay Passes\u2026"), this, &TrendWindow::OverlayThesePasses)
        ->setEnabled(viewSet_);
    menu.addSeparator();
    menu.addAction(QStringLiteral("Save Chart As\u2026"), this, &TrendWindow::SaveChartAs);
    // Enabled only while an answer is shown, as CopyValues needs.
    menu.addAction(QStringLiteral("Copy Values"), this, &TrendWindow::CopyValues)->setEnabled(!shown_.answers.empty());
    menu.exec(plot()->mapToGlobal(pos));
}

} // namespace ardune
