// SPDX-License-Identifier: MIT
// The main window's side of the mission archive: the files it loads and the
// frames it receives are queued for the archive's own thread.
#include "ui/main_window.h"

#include "core/utc_time.h"
#include "ui/archive_keeper.h"
#include "ui/batch_reader.h"
#include "ui/live_session.h"
#include "ui/viewer_settings.h"

#include <QAction>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QSignalBlocker>

#include <cstdio>

namespace ardune {

void MainWindow::buildArchive()
{
    archiveKeeper_ = new ArchiveKeeper(this);
    keepArchive_ = RememberedKeepArchive();
    archiveKeeper_->setEnabled(keepArchive_);
    connect(archiveKeeper_, &ArchiveKeeper::failed, this, &MainWindow::showArchiveProblem);
    connect(batchReader_, &BatchReader::fileRead, this, &MainWindow::archiveFileRead);
    connect(&liveSession_->client(), &live::KissClient::frameHandled, this, &MainWindow::archiveFrameHandled);
}

void MainWindow::applyArchiveConfiguration(const std::optional<std::string>& archivePath,
                                           std::optional<bool> keepArchive)
{
    if (archivePath && !archivePath->empty())
        archiveKeeper_->setPath(*archivePath);
    if (keepArchive.value_or(true))
        return;
    // Off for this run; the menu's remembered choice stays as it was.
    keepArchive_ = false;
    archiveKeeper_->setEnabled(false);
    if (auto* entry = findChild<QAction*>(QStringLiteral("MnuArchive"))) {
        const QSignalBlocker quiet(entry);
        entry->setChecked(false);
    }
}

void MainWindow::SetKeepArchive(bool on)
{
    keepArchive_ = on;
    archiveKeeper_->setEnabled(on);
    RememberKeepArchive(on);
}

void MainWindow::archiveFileRead()
{
    // The file is on disk: the archive's thread reads it again itself.
    const QString path = QFile::decodeName(QByteArray::fromStdString(state_->InputPath));
    archiveFiles_.push_back(QFile::encodeName(QFileInfo(path).absoluteFilePath()).toStdString());
}

void MainWindow::archiveBatchRead()
{
    for (const std::string& path : archiveFiles_)
        archiveKeeper_->AddFile(path);
    archiveFiles_.clear();
}

void MainWindow::archiveFrameHandled()
{
    // The frame and its time as the handler left them; a frame longer than
    // the frame buffer is in the recording only.
    const int length = state_->FrameLen;
    if (length <= 0 || length > kFrameBufSize)
        return;
    archive::ReceptionIn reception{state_->CurrentSource.kind, state_->CurrentSource.source, state_->RxTime, {}};
    if (const auto seconds = UtcSeconds(state_->RxTime))
        reception.utcMs = *seconds * 1000;
    archiveKeeper_->AddFrame(std::span(state_->FrameBuf.data(), static_cast<std::size_t>(length)), reception);
}

void MainWindow::showArchiveProblem(const QString& text)
{
    archiveProblem_ = QStringLiteral("mission archive: ") + text;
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
    archiveProblem_.clear();
}

void MainWindow::finishArchive()
{
    archiveBatchRead(); // what a load ended by Exit had read
    const int dropped = archiveKeeper_->Finish();
    if (dropped > 0)
        std::fprintf(stderr, "archive: %d imports not done; the files and recordings still hold them\n", dropped);
}

} // namespace ardune
