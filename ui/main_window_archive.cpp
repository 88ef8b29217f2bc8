// SPDX-License-Identifier: MIT
// The main window's side of the mission archive: the files it loads and the
// frames it receives are queued for the archive's own thread.
#include "ui/main_window.h"

#include "core/utc_time.h"
#include "output/export_files.h"
#include "ui/archive_batch.h"
#include "ui/archive_keeper.h"
#include "ui/archive_sources_window.h"
#include "ui/batch_reader.h"
#include "ui/channel_pages.h"
#include "ui/live_session.h"
#include "ui/trend/trend_window.h"
#include "ui/viewer_settings.h"

#include <QAction>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QtConcurrent/QtConcurrentRun>

#include <cstdio>

namespace ardune {

// Wires the archive keeper. Each file the batch reader finishes is noted by archiveFileRead, each
// frame the live client handles goes straight to the keeper's AddFrame, and keeper failures reach
// the status line. It needs batchReader_ and liveSession_ to exist already, since both are
// dereferenced here.
void MainWindow::buildArchive()
{
    archiveKeeper_ = new ArchiveKeeper(this);
    keepArchive_ = RememberedKeepArchive();
    archiveKeeper_->setEnabled(keepArchive_);
    connect(archiveKeeper_, &ArchiveKeeper::failed, this, &MainWindow::showArchiveProblem);
    connect(batchReader_, &BatchReader::fileRead, this, &MainWindow::archiveFileRead);
    connect(&liveSession_->client(), &live::KissClient::frameHandled, archiveKeeper_, &ArchiveKeeper::AddFrame);
}

void MainWindow::applyArchiveConfiguration(const std::optional<std::string>& archivePath,
                                           std::optional<bool> keepArchive)
{
    // An absent or empty path leaves the keeper's own path in place.
    if (archivePath && !archivePath->empty())
        archiveKeeper_->setPath(*archivePath);
    // Absent or true keeps the remembered choice in force; only an explicit false turns the
    // archive off for this run.
    if (keepArchive.value_or(true))
        return;
    // Off for this run; the menu's remembered choice stays as it was.
    keepArchive_ = false;
    archiveKeeper_->setEnabled(false);
    if (auto* entry = findChild<QAction*>(QStringLiteral("MnuArchive"))) {
        // Blocked so that unchecking the entry to match emits no toggled signal.
        const QSignalBlocker quiet(entry);
        entry->setChecked(false);
    }
}

void MainWindow::SetKeepArchive(bool on)
{
    keepArchive_ = on;
    archiveKeeper_->setEnabled(on);
    // Unlike the configuration's switch, this choice is stored for later starts.
    RememberKeepArchive(on);
}

void MainWindow::archiveFileRead()
{
    // The file is on disk: the archive's thread reads it again itself.
    const QString path = QFile::decodeName(QByteArray::fromStdString(state_->InputPath));
    // The path of the file just read is made absolute and waits in archiveFiles_ until
    // archiveBatchRead hands the batch over.
    archiveFiles_.push_back(QFile::encodeName(QFileInfo(path).absoluteFilePath()).toStdString());
}

void MainWindow::archiveBatchRead()
{
    // Each collected path goes to the keeper, and the list is emptied so a later batch does not
    // add them again.
    for (const std::string& path : archiveFiles_)
        archiveKeeper_->AddFile(path);
    archiveFiles_.clear();
}

void MainWindow::showArchiveProblem(const QString& text)
{
    archiveProblem_ = QStringLiteral("mission archive: ") + text;
    // While a batch is being read, the problem waits so it can follow the load's summary. Only the
    // newest problem is kept, since each call overwrites it.
    if (!batchReader_->reading())
        appendArchiveProblem();
}

void MainWindow::appendArchiveProblem()
{
    if (archiveProblem_.isEmpty())
        return;
    const QString shown = statusLine_->text();
    // After what the status line says, such as the summary of the load that
    // met the problem.
    showStatus(shown.isEmpty() ? archiveProblem_ : shown + QStringLiteral("; ") + archiveProblem_, true);
    // Cleared so the same problem is shown only once.
    archiveProblem_.clear();
}

void MainWindow::ShowMissionTrend()
{
    // Built once and reused; later calls only bring it to the front.
    if (!trendWindow_) {
        trendWindow_ = new TrendWindow(QFile::decodeName(QByteArray::fromStdString(archiveKeeper_->path())), this);
        trendWindow_->setDecimalSeparator(decimalSeparator_);
        trendWindow_->setLimits(shownLimits() ? *shownLimits() : limits::LimitTable{});
        trendWindow_->setChannels(RememberedTrendChannels());
        connect(trendWindow_, &TrendWindow::channelsChosen, this, &RememberTrendChannels);
        connect(trendWindow_, &TrendWindow::showRecordsRequested, this, [this](qint64 fromMs, qint64 toMs) {
            // The records of a single channel's trend come with its chart.
            const std::vector<int> charted = trendWindow_->channels();
            // A trend of several channels, or none, passes -1, so showArchiveBatch falls back to
            // channel 5.
            ShowArchiveRecords(fromMs, toMs, charted.size() == 1 ? charted.front() : -1);
        });
    }
    trendWindow_->show();
    trendWindow_->raise();
    trendWindow_->activateWindow();
}

void MainWindow::ShowArchiveSources()
{
    if (!archiveSourcesWindow_) {
        archiveSourcesWindow_ = new ArchiveSourcesWindow(this);
        archiveSourcesWindow_->setArchivePath(archiveKeeper_->path());
    } else if (!archiveSourcesWindow_->isVisible()) {
        archiveSourcesWindow_->setArchivePath(archiveKeeper_->path()); // what changed since
    }
    archiveSourcesWindow_->show();
    archiveSourcesWindow_->raise();
    archiveSourcesWindow_->activateWindow();
}

bool MainWindow::readingArchive() const
{
    return archiveRead_ && archiveRead_->isRunning();
}

void MainWindow::ShowArchiveRecords(qint64 fromMs, qint64 toMs, int chartChannel)
{
    // One read at a time: a request made while a batch or an archive read runs is dropped without
    // a message.
    if (batchReader_->reading() || readingArchive())
        return;
    archiveChartChannel_ = chartChannel;
    // The watcher is made once; each read replaces its future, and its finished signal shows the
    // result in the window's thread.
    if (!archiveRead_) {
        archiveRead_ = new QFutureWatcher<ArchiveBatch>(this);
        connect(archiveRead_, &QFutureWatcher<ArchiveBatch>::finished, this,
                [this] { showArchiveBatch(archiveRead_->result()); });
    }
    showStatus(QStringLiteral("reading the mission archive\u2026"), false);
    const std::string path = archiveKeeper_->path();
    // The path is copied first, so the worker never touches the keeper; at most kMaxRecords
    // records come back.
    archiveRead_->setFuture(
        QtConcurrent::run([path, fromMs, toMs] { return ReadArchiveBatch(path, fromMs, toMs, kMaxRecords); }));
}

void MainWindow::showArchiveBatch(const ArchiveBatch& batch)
{
    // Both pending values are taken and reset before the error check, so a failed read leaves
    // nothing for the next one.
    const QString leftOut = std::exchange(archiveLeftOut_, QString());
    const int chartChannel = std::exchange(archiveChartChannel_, -1);
    if (!batch.error.empty())
        return showStatus(
            QStringLiteral("mission archive: ") + QFile::decodeName(QByteArray::fromStdString(batch.error)), true);
    // Ends any connection and empties the store and boxes, so the archive's records replace what
    // was shown, as a load's do.
    startLoad();
    batchFiles_.clear();
    archiveRange_ = {batch.fromMs, batch.toMs};
    state_->InputPath = DocumentsPathFor(ArchiveBatchName(batch.fromMs, batch.toMs));
    DecodeArchiveBatch(*state_, *this, batch);
    // A channel out of range, such as -1, charts channel 5 instead.
    if (chartChannel >= 0 && chartChannel < kChannelCount) {
        pages_->setCurrentIndex(pages_->pageOf(chartChannel));
        refreshOnChannel(chartChannel);
    } else {
        refreshOnChannel5();
    }
    updateLimitEvents();
    const auto shown = static_cast<std::int64_t>(batch.frames.size());
    QString text = QStringLiteral("%1 records from the mission archive, %2 to %3 UTC")
                       .arg(shown)
                       .arg(QString::fromStdString(UtcText(FloorSeconds(batch.fromMs))),
                            QString::fromStdString(UtcText(FloorSeconds(batch.toMs))));
    // For example, a range of 1500 records read as 1000 frames adds "the range holds 500 more".
    if (batch.count > shown)
        text += QStringLiteral("; the range holds %1 more").arg(batch.count - shown);
    text += outOfLimitsSuffix();
    if (!leftOut.isEmpty())
        text += QStringLiteral("; ") + leftOut;
    // Shown as a failure only when something was left out.
    showStatus(text, !leftOut.isEmpty());
}

void MainWindow::finishArchive()
{
    // A running archive read is waited for before the keeper finishes.
    if (archiveRead_)
        archiveRead_->waitForFinished();
    archiveBatchRead(); // what a load ended by Exit had read
    const int dropped = archiveKeeper_->Finish();
    // The keeper's count of unfinished imports goes to stderr.
    if (dropped > 0)
        std::fprintf(stderr, "archive: %d imports not done; the files and recordings still hold them\n", dropped);
}

} // namespace ardune
