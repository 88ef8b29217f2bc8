// SPDX-License-Identifier: MIT
#include "ui/archive_controller.h"

#include "archive/archived_record.h"
#include "core/utc_time.h"
#include "derived/derived_file.h"
#include "output/export_files.h"
#include "ui/archive_keeper.h"
#include "ui/archive_sources_window.h"
#include "ui/trend/trend_window.h"
#include "ui/viewer_settings.h"

#include <QFile>
#include <QFileInfo>
#include <QWidget>
#include <QtConcurrent/QtConcurrentRun>

#include <cstdio>
#include <limits>
#include <memory>

namespace ardune {
namespace {

// File names travel as bytes in the file system's encoding; encodeName in FileRead makes them, and
// this turns them back into text.
QString FromBytes(const std::string& bytes)
{
    return QFile::decodeName(QByteArray::fromStdString(bytes));
}

// "N records from the mission archive, FROM to TO UTC; the range holds M more".
QString BatchText(const ArchiveBatch& batch)
{
    // With 1000 frames shown and a count of 1450, the text ends "; the range holds 450 more".
    const auto shown = static_cast<std::int64_t>(batch.frames.size());
    QString text = QStringLiteral("%1 records from the mission archive, %2 to %3 UTC")
                       .arg(shown)
                       .arg(QString::fromStdString(UtcText(FloorSeconds(batch.fromMs))),
                            QString::fromStdString(UtcText(FloorSeconds(batch.toMs))));
    if (batch.count > shown)
        text += QStringLiteral("; the range holds %1 more").arg(batch.count - shown);
    return text;
}

// Shows a hidden window, puts it above the others and gives it the focus, so an open but buried
// window comes forward too.
template <typename Window> void Raise(Window* window)
{
    window->show();
    window->raise();
    window->activateWindow();
}

} // namespace

// The keeper has this controller as parent and goes with it; the keep-archive choice starts from
// the remembered one.
ArchiveController::ArchiveController(DecoderState& state, WindowHooks& hooks, WindowSteps window, QWidget* parent)
    : QObject(parent), state_(state), hooks_(hooks), window_(std::move(window)), parent_(parent),
      keeper_(new ArchiveKeeper(this)), keepArchive_(RememberedKeepArchive())
{
    keeper_->setEnabled(keepArchive_);
    connect(keeper_, &ArchiveKeeper::failed, this, &ArchiveController::keeperFailed);
    connect(keeper_, &ArchiveKeeper::waiting, this, &ArchiveController::keeperWaiting);
    // A frame left out of the archive is told as a standing notice, the same way as waiting for
    // the archive.
    connect(keeper_, &ArchiveKeeper::notArchived, this, &ArchiveController::keeperWaiting);
    connect(keeper_, &ArchiveKeeper::writable, this, [this] {
        // The frames not archived stay said: the recording holds them.
        if (!notice_.isEmpty() && keeper_->notArchivedCount() == 0)
            emit problemGone(std::exchange(notice_, QString()));
    });
}

void ArchiveController::keeperWaiting(const QString& text)
{
    const QString shown = QStringLiteral("mission archive: ") + text;
    // The same text again emits nothing; a new text first withdraws the old one, so at most one
    // notice stands at a time.
    if (shown == notice_)
        return;
    if (!notice_.isEmpty())
        emit problemGone(notice_);
    notice_ = shown;
    emit problem(shown);
}

void ArchiveController::Configure(const std::optional<std::string>& archivePath, std::optional<bool> keepArchive)
{
    // An empty path leaves the keeper's path as it was.
    if (archivePath && !archivePath->empty())
        keeper_->setPath(*archivePath);
    // Only an explicit false turns archiving off; no value or true keeps the remembered choice.
    if (keepArchive.value_or(true))
        return;
    // Off for this run; the menu's remembered choice stays as it was.
    keepArchive_ = false;
    keeper_->setEnabled(false);
    emit keepArchiveShown(false);
}

void ArchiveController::SetKeepArchive(bool on)
{
    // Unlike Configure, the menu's choice is stored for later runs.
    keepArchive_ = on;
    keeper_->setEnabled(on);
    RememberKeepArchive(on);
}

void ArchiveController::setDecimalSeparator(char separator)
{
    separator_ = separator;
    if (trendWindow_)
        trendWindow_->setDecimalSeparator(separator);
}

void ArchiveController::setLimits(const limits::LimitTable* table)
{
    limits_ = table;
    // No table is passed on as an empty one.
    if (trendWindow_)
        trendWindow_->setLimits(limits_ ? *limits_ : limits::LimitTable{});
}

void ArchiveController::setDerived(const DerivedFile* file, double passGapMinutes)
{
    // The file is copied into a shared pointer held here, so the caller's object need not outlive
    // this; a file with no channels counts as none.
    derived_.file = file && !file->channels.empty() ? std::make_shared<const DerivedFile>(*file) : nullptr;
    derived_.passGapMinutes = passGapMinutes;
    if (trendWindow_)
        trendWindow_->setDerived(derived_);
}

void ArchiveController::FileRead()
{
    // The file is on disk: the archive's thread reads it again itself.
    const QString path = FromBytes(state_.InputPath);
    // Made absolute now, so a later read does not depend on the current folder at that time.
    files_.push_back(QFile::encodeName(QFileInfo(path).absoluteFilePath()).toStdString());
}

void ArchiveController::LoadEnded()
{
    // Files go to the keeper only when the load ends, in the order they were read; clearing the
    // list keeps a file from being added twice.
    for (const std::string& path : files_)
        keeper_->AddFile(path);
    files_.clear();
}

void ArchiveController::keeperFailed(const QString& text)
{
    problem_ = QStringLiteral("mission archive: ") + text;
    // During a load the problem waits in problem_ for ShowPendingProblem; a later failure replaces
    // one not yet shown.
    if (!window_.loading())
        ShowPendingProblem();
}

void ArchiveController::ShowPendingProblem()
{
    // exchange empties problem_, so each problem is emitted once.
    if (!problem_.isEmpty())
        emit problem(std::exchange(problem_, QString()));
}

void ArchiveController::Finish()
{
    // Blocks until a running archive read ends before the keeper is finished.
    if (read_)
        read_->waitForFinished();
    LoadEnded(); // what a load ended by Exit had read
    // The keeper's Finish returns how many imports it dropped.
    const int dropped = keeper_->Finish();
    if (dropped > 0)
        std::fprintf(stderr, "archive: %d imports not done; the files and recordings still hold them\n", dropped);
}

void ArchiveController::ShowMissionTrend()
{
    // The trend window is made on the first call only, with parent_ as its parent; later calls
    // just raise it, and the setters above keep it up to date.
    if (!trendWindow_) {
        trendWindow_ = new TrendWindow(FromBytes(keeper_->path()), parent_);
        trendWindow_->setDecimalSeparator(separator_);
        trendWindow_->setLimits(limits_ ? *limits_ : limits::LimitTable{});
        trendWindow_->setDerived(derived_);
        trendWindow_->setChannels(RememberedTrendChannels());
        connect(trendWindow_, &TrendWindow::channelsChosen, this, &RememberTrendChannels);
        connect(trendWindow_, &TrendWindow::reportsRequested, this, &ArchiveController::ReadReportRecords);
        connect(trendWindow_, &TrendWindow::xyPlotRequested, this,
                [this](qint64 fromMs, qint64 toMs) { emit xyPlotRequested(FromBytes(keeper_->path()), fromMs, toMs); });
        connect(trendWindow_, &TrendWindow::passOverlayRequested, this, [this](qint64 fromMs, qint64 toMs) {
            emit passOverlayRequested(FromBytes(keeper_->path()), fromMs, toMs);
        });
        connect(trendWindow_, &TrendWindow::showRecordsRequested, this, [this](qint64 fromMs, qint64 toMs) {
            // The records of a single channel's trend come with its chart.
            const std::vector<int> charted = trendWindow_->channels();
            // A single charted channel is passed on, -1 otherwise; false means a load or another
            // read is running, and nothing was started.
            if (!ShowRecords(fromMs, toMs, charted.size() == 1 ? charted.front() : -1)) {
                trendWindow_->ShowNote(
                    QStringLiteral("The main window is still reading records: show these again when it is done."));
                return;
            }
            // Tells showBatch to report the outcome in the trend window and bring the main window
            // forward.
            forTrend_ = true;
            trendWindow_->ShowNote(QStringLiteral("Reading these records for the main window\u2026"));
        });
    }
    Raise(trendWindow_.data());
}

void ArchiveController::ShowSources()
{
    if (!sourcesWindow_) {
        sourcesWindow_ = new ArchiveSourcesWindow(parent_);
        // The path is set when the window is made, and again only while it is hidden, so a window
        // in view is not reloaded under the user.
        sourcesWindow_->setArchivePath(keeper_->path());
    } else if (!sourcesWindow_->isVisible()) {
        sourcesWindow_->setArchivePath(keeper_->path()); // what changed since
    }
    Raise(sourcesWindow_.data());
}

bool ArchiveController::reading() const
{
    return reading_;
}

bool ArchiveController::ShowRecords(qint64 fromMs, qint64 toMs, int chartChannel)
{
    // One read at a time, and none during a load, so the store is filled by only one of them.
    if (window_.loading() || reading())
        return false;
    chartChannel_ = chartChannel;
    // The watcher is made once and reused; its handler clears reading_ before showBatch, so
    // ShowRecords can be called again from there.
    if (!read_) {
        read_ = new QFutureWatcher<ArchiveBatch>(this);
        connect(read_, &QFutureWatcher<ArchiveBatch>::finished, this, [this] {
            reading_ = false;
            showBatch(read_->result());
        });
    }
    reading_ = true;
    emit status(QStringLiteral("reading the mission archive\u2026"), false);
    const std::string path = keeper_->path();
    read_->setFuture(
        QtConcurrent::run([path, fromMs, toMs] { return ReadArchiveBatch(path, fromMs, toMs, kMaxRecords); }));
    return true;
}

namespace {

struct ReportRecords {
    // A shared pointer lets the records go out by signal without copying them.
    std::shared_ptr<std::vector<TelemetryRecord>> records = std::make_shared<std::vector<TelemetryRecord>>();
    std::string error;
};

// Every telemetry record of the range, each frame decoded as the archive's
// export decodes it (a store of its own: this runs on the pool).
ReportRecords ReadRecordsForReports(const std::string& path, qint64 fromMs, qint64 toMs)
{
    ReportRecords read;
    // No limit: every frame of the range is read.
    const ArchiveBatch batch = ReadArchiveBatch(path, fromMs, toMs, std::numeric_limits<int>::max());
    read.error = batch.error;
    auto state = std::make_unique<DecoderState>();
    NullWindowHooks hooks;
    for (const archive::ArchivedFrame& frame : batch.frames) {
        // The store is emptied before each frame so Records holds that frame's decode only; frames
        // whose decode does not return 1 are left out.
        state->ClearRecords();
        state->KeepNewest = true;
        if (archive::DecodeArchivedFrame(*state, hooks, frame) == 1)
            read.records->push_back(std::move(state->Records[1]));
    }
    return read;
}

} // namespace

void ArchiveController::ReadReportRecords(qint64 fromMs, qint64 toMs)
{
    emit status(QStringLiteral("reading the mission archive for pass reports\u2026"), false);
    if (trendWindow_)
        trendWindow_->ShowNote(QStringLiteral("Writing the pass reports of these records\u2026"));
    // A new watcher for each request, deleted after its result is taken, so report reads are not
    // limited to one at a time as ShowRecords is.
    auto* watcher = new QFutureWatcher<ReportRecords>(this);
    connect(watcher, &QFutureWatcher<ReportRecords>::finished, this, [this, watcher] {
        const ReportRecords read = watcher->result();
        watcher->deleteLater();
        emit reportRecordsRead(
            read.records, read.error.empty() ? QString() : QStringLiteral("mission archive: ") + FromBytes(read.error));
    });
    const std::string path = keeper_->path();
    watcher->setFuture(QtConcurrent::run([path, fromMs, toMs] { return ReadRecordsForReports(path, fromMs, toMs); }));
}

bool ArchiveController::ShowRangeAgain(const QString& leftOut)
{
    // range_ is set only once a batch has been shown; before that there is nothing to show again.
    if (!range_)
        return false;
    // Kept for showBatch, which passes it on with the records.
    leftOut_ = leftOut;
    ShowRecords(range_->first, range_->second);
    return true;
}

void ArchiveController::showBatch(const ArchiveBatch& batch)
{
    // The values of a request are taken and reset first, so none carry over to the next batch, on
    // error too.
    const QString leftOut = std::exchange(leftOut_, QString());
    const int chartChannel = std::exchange(chartChannel_, -1);
    // The trend asked: it says what came of it, and the main window comes
    // to the front with the records.
    const bool forTrend = std::exchange(forTrend_, false) && trendWindow_;
    // On error the store and range_ stay as they were.
    if (!batch.error.empty()) {
        const QString text = QStringLiteral("mission archive: ") + FromBytes(batch.error);
        emit status(text, true);
        if (forTrend)
            trendWindow_->ShowNote(text);
        return;
    }
    // Started as a load before decoding, so the window treats the batch like records read from a
    // file.
    window_.startLoad();
    range_ = {batch.fromMs, batch.toMs};
    before_ = batch.before;
    // The input path is named after the range, such as archive_20240301_000000_20240302_120000, so
    // the batch's exports take that name.
    state_.InputPath = DocumentsPathFor(ArchiveBatchName(batch.fromMs, batch.toMs));
    DecodeArchiveBatch(state_, hooks_, batch);
    const QString text = BatchText(batch);
    emit recordsShown(chartChannel, text, leftOut);
    if (!forTrend)
        return;
    trendWindow_->ShowNote(QStringLiteral("In the main window: ") + text);
    // The main window comes forward only when it is shown at all.
    if (QWidget* main = parent_ ? parent_->window() : nullptr; main && main->isVisible()) {
        main->raise();
        main->activateWindow();
    }
}

} // namespace ardune
