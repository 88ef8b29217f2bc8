// SPDX-License-Identifier: MIT
#include "ui/plots/plots_controller.h"

#include "common/regional_settings.h"
#include "ui/plots/overlay_window.h"
#include "ui/plots/xy_window.h"
#include "ui/viewer_settings.h"

#include "core/utc_time.h"

#include <QEvent>
#include <QFile>
#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>

namespace ardune {
namespace {

// Keys under which RememberedPlotWindow and RememberPlotWindow keep each window's size and
// channels.
const QString kXyMemory = QStringLiteral("xy");
const QString kOverlayMemory = QStringLiteral("overlay");
// Magn X against Magn Y until chosen otherwise.
constexpr int kFirstXSlot = 97;
constexpr int kFirstYSlot = 98;
// Used only when nothing with the right channel count is remembered.
constexpr int kFirstOverlaySlot = 1;

// Brings a window to the front.
void RaisePlot(QWidget* window)
{
    // raise lifts the window and activateWindow gives it focus; show also reopens a hidden one.
    window->show();
    window->raise();
    window->activateWindow();
}

} // namespace

// The separator starts as the regional one until setDecimalSeparator replaces it.
PlotsController::PlotsController(const DecoderState& state, QWidget* parent)
    : QObject(parent), state_(state), parent_(parent), separator_(RegionalDecimalSeparator())
{}

PlotsController::~PlotsController()
{
    // A read under way is cancelled and waited for: it hands its result to
    // no one.
    for (Read* read : {xyRead_, overlayRead_}) {
        if (read && read->isRunning()) {
            // cancel only asks the task to stop; waitForFinished blocks until the worker returns.
            // The watchers, children of this, go afterwards.
            read->future().cancel();
            read->waitForFinished();
        }
    }
}

bool PlotsController::reading() const
{
    // True while either watcher's task is still running.
    return (xyRead_ && xyRead_->isRunning()) || (overlayRead_ && overlayRead_->isRunning());
}

ArchivePlotQuery PlotsController::queryOf(const QString& path, qint64 fromMs, qint64 toMs,
                                          std::vector<int> channels) const
{
    // encodeName gives the path as local 8-bit file-name bytes. The query copies the current pass
    // gap and derived file, so later changes affect only new reads.
    return {QFile::encodeName(path).toStdString(), fromMs, toMs, std::move(channels), passGap_, derived_};
}

void PlotsController::ShowXyPlotOfRange(const QString& path, qint64 fromMs, qint64 toMs)
{
    XyWindow* window = openXy();
    RaisePlot(window);
    // The channels come from the window's current choice. The query is kept, so choosing other
    // channels can read the same span again.
    xyQuery_ = queryOf(path, fromMs, toMs, {window->xSlot(), window->ySlot()});
    readArchive(window, xyRead_, *xyQuery_);
}

void PlotsController::ShowPassOverlayOfRange(const QString& path, qint64 fromMs, qint64 toMs)
{
    OverlayWindow* window = openOverlay();
    RaisePlot(window);
    overlayQuery_ = queryOf(path, fromMs, toMs, {window->slot()});
    readArchive(window, overlayRead_, *overlayQuery_);
}

void PlotsController::readArchive(PlotWindow* window, Read*& read, ArchivePlotQuery query)
{
    // One watcher per window kind, created on first use and reused. Its finished signal is
    // connected once, to xyRead or overlayRead depending on whether the window is xy_.
    if (!read) {
        read = new Read(this);
        connect(read, &Read::finished, this, window == xy_ ? &PlotsController::xyRead : &PlotsController::overlayRead);
    } else if (read->isRunning()) {
        // The newer span replaces the one under way, whose result is dropped.
        read->future().cancel();
        read->waitForFinished();
    }
    // The window may be a new one since the last read.
    disconnect(read, &Read::progressValueChanged, nullptr, nullptr);
    disconnect(window, &PlotWindow::cancelRequested, read, nullptr);
    // The lambdas capture this copy of the pointer, not the reference `read`, which names a
    // member.
    Read* watcher = read;
    connect(read, &Read::progressValueChanged, window,
            [window, watcher](int value) { window->ShowProgress(value, watcher->progressMaximum()); });
    connect(window, &PlotWindow::cancelRequested, read, [watcher] { watcher->future().cancel(); });
    // Busy indicator and Cancel button until the first progress value.
    window->ShowProgress(0, 0);
    window->setStatusText(QStringLiteral("Reading the records of %1 to %2 UTC\u2026")
                              .arg(QString::fromStdString(UtcText(FloorSeconds(query.fromMs))),
                                   QString::fromStdString(UtcText(FloorSeconds(query.toMs)))));
    // The query is captured by value, so the worker owns its copy. The task runs on Qt's global
    // thread pool and reports progress and cancellation through the QPromise.
    read->setFuture(
        QtConcurrent::run([query](QPromise<ArchivePlotData>& promise) { ReadArchivePlotData(promise, query); }));
}

namespace {

// The status line's words on a span read: what was read of what the span
// holds.
QString ReadText(const ArchivePlotData& data)
{
    QString text = QStringLiteral("archive");
    // An error replaces the whole text.
    if (!data.error.empty())
        return QStringLiteral("the archive could not be read: ") + QString::fromStdString(data.error);
    // When fewer records were read than the span holds, it says so: records 50000 of inRange
    // 120000 gives "archive, the first 50000 of the range's 120000 records".
    if (data.records < data.inRange)
        text += QStringLiteral(", the first %1 of the range's %2 records").arg(data.records).arg(data.inRange);
    return text;
}

} // namespace

void PlotsController::xyRead()
{
    // The window may have been closed while the read ran; its QPointer is then null and the result
    // is left.
    if (!xy_ || !xyRead_)
        return;
    xy_->EndProgress();
    // A cancelled future holds no result, so resultCount is checked before takeResult.
    if (xyRead_->future().resultCount() == 0) { // cancelled: the plot shown stays
        xy_->setStatusText(QStringLiteral("cancelled"));
        return;
    }
    // takeResult moves the data out, so the points are moved into the window rather than copied.
    ArchivePlotData data = xyRead_->future().takeResult();
    const QString text = ReadText(data);
    xy_->ShowPoints(std::move(data.points), data.passCount, static_cast<int>(data.records), text);
}

void PlotsController::overlayRead()
{
    if (!overlay_ || !overlayRead_)
        return;
    overlay_->EndProgress();
    if (overlayRead_->future().resultCount() == 0) {
        overlay_->setStatusText(QStringLiteral("cancelled"));
        return;
    }
    ArchivePlotData data = overlayRead_->future().takeResult();
    const QString text = ReadText(data);
    overlay_->ShowCurves(std::move(data.curves), static_cast<int>(data.records), text);
}

XyWindow* PlotsController::xyWindow() const
{
    // Null once the window has closed, since it deletes itself on close.
    return xy_.data();
}

OverlayWindow* PlotsController::overlayWindow() const
{
    return overlay_.data();
}

void PlotsController::setChannels(const ChannelList& list)
{
    // Kept so a window opened later gets the same list.
    list_ = list;
    if (xy_)
        xy_->setChannels(list_);
    if (overlay_)
        overlay_->setChannels(list_);
}

void PlotsController::setLimits(const limits::LimitTable* table)
{
    // A null table gives an empty one; the table is copied, so later changes to the caller's table
    // are not seen.
    limits_ = table ? *table : limits::LimitTable{};
    if (overlay_)
        overlay_->setLimits(limits_);
}

void PlotsController::setDecimalSeparator(char separator)
{
    separator_ = separator;
    if (xy_)
        xy_->setDecimalSeparator(separator);
    if (overlay_)
        overlay_->setDecimalSeparator(separator);
}

void PlotsController::setCurrentRecord(int record)
{
    // Kept for an X-Y window opened later; the overlay is not told the record.
    current_ = record;
    if (xy_)
        xy_->setCurrentRecord(record);
}

void PlotsController::setLive(bool live)
{
    live_ = live;
    if (xy_)
        xy_->setLive(live);
}

void PlotsController::Refresh()
{
    if (xy_)
        xy_->Refresh();
    if (overlay_)
        overlay_->Refresh();
}

void PlotsController::ShowXyPlot()
{
    // Clearing the query marks the window as showing the store, so a channel change no longer
    // reads the archive.
    xyQuery_.reset();
    XyWindow* window = openXy();
    // The window keeps a pointer to state_, which the header says outlives this controller.
    window->ShowStore(&state_);
    window->setCurrentRecord(current_);
    RaisePlot(window);
}

void PlotsController::ShowPassOverlay()
{
    overlayQuery_.reset();
    OverlayWindow* window = openOverlay();
    window->ShowStore(&state_);
    RaisePlot(window);
}

XyWindow* PlotsController::openXy()
{
    // Each window is created once and reused while open.
    if (xy_)
        return xy_;
    xy_ = new XyWindow(parent_);
    const PlotWindowMemory memory = RememberedPlotWindow(kXyMemory);
    // A remembered size is applied only when valid; remembered channels are used only when their
    // count fits the window (two here, one for the overlay).
    if (memory.size.isValid())
        xy_->resize(memory.size);
    xy_->setDecimalSeparator(separator_);
    xy_->setPassGap(passGap_);
    xy_->setChannels(list_);
    // setSlots runs after setChannels, so the boxes already hold the items to choose from.
    xy_->setSlots(memory.channels.size() == 2 ? memory.channels[0] : kFirstXSlot,
                  memory.channels.size() == 2 ? memory.channels[1] : kFirstYSlot);
    xy_->setLive(live_);
    // The filter catches Close, which remembers the window and cancels its read.
    xy_->installEventFilter(this);
    connect(xy_, &XyWindow::slotsChosen, this, [this](int x, int y) {
        remember(xy_);
        // The span is read again only while the window still shows the archive's records.
        if (xyQuery_ && !xy_->showsStore()) { // the archive's span again, with these channels
            xyQuery_->channels = {x, y};
            readArchive(xy_, xyRead_, *xyQuery_);
        }
    });
    connect(xy_, &PlotWindow::recordChosen, this, &PlotsController::recordChosen);
    return xy_;
}

OverlayWindow* PlotsController::openOverlay()
{
    if (overlay_)
        return overlay_;
    overlay_ = new OverlayWindow(parent_);
    const PlotWindowMemory memory = RememberedPlotWindow(kOverlayMemory);
    if (memory.size.isValid())
        overlay_->resize(memory.size);
    overlay_->setDecimalSeparator(separator_);
    overlay_->setPassGap(passGap_);
    overlay_->setLimits(limits_);
    overlay_->setChannels(list_);
    overlay_->setSlot(memory.channels.size() == 1 ? memory.channels[0] : kFirstOverlaySlot);
    overlay_->installEventFilter(this);
    connect(overlay_, &OverlayWindow::slotChosen, this, [this](int slot) {
        remember(overlay_);
        if (overlayQuery_ && !overlay_->showsStore()) {
            overlayQuery_->channels = {slot};
            readArchive(overlay_, overlayRead_, *overlayQuery_);
        }
    });
    connect(overlay_, &PlotWindow::recordChosen, this, &PlotsController::recordChosen);
    return overlay_;
}

void PlotsController::remember(QObject* window)
{
    // Comparing against the QPointer: once a window is gone it is null, so nothing is stored for
    // it.
    if (window == xy_ && xy_)
        RememberPlotWindow(kXyMemory, {{xy_->xSlot(), xy_->ySlot()}, xy_->size()});
    else if (window == overlay_ && overlay_)
        RememberPlotWindow(kOverlayMemory, {{overlay_->slot()}, overlay_->size()});
}

bool PlotsController::eventFilter(QObject* watched, QEvent* event)
{
    // A window's size is kept when it closes (also with the main window),
    // and its read of the archive ends.
    if (event->type() == QEvent::Close) {
        remember(watched);
        // Only the window's own read is cancelled; its result is later dropped if the window is
        // gone.
        Read* read = watched == xy_ ? xyRead_ : watched == overlay_ ? overlayRead_ : nullptr;
        if (read)
            read->future().cancel();
    }
    // The event is passed on, never swallowed.
    return QObject::eventFilter(watched, event);
}

} // namespace ardune
