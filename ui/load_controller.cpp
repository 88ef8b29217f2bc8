// SPDX-License-Identifier: MIT
#include "ui/load_controller.h"

#include "ui/archive_controller.h"
#include "ui/batch_reader.h"
#include "ui/file_dialogs.h"
#include "ui/limits_controller.h"
#include "ui/live_session.h"

#include <QFile>

#include <algorithm>

namespace ardune {

LoadController::LoadController(BatchReader& reader, const LiveSession& live, ArchiveController& archive,
                               LimitsController& limits, StartLoadFn startLoad, QWidget* window)
    : QObject(window), reader_(reader), live_(live), archive_(archive), limits_(limits),
      startLoad_(std::move(startLoad)), window_(window), openDialog_(RunOpenKissDialog),
      openSatnogsDialog_(RunOpenSatnogsDialog)
{}

void LoadController::LoadKissFiles()
{
    loadChosenFiles(openDialog_, OwnCsv::Read);
}

void LoadController::LoadSatnogsFiles()
{
    loadChosenFiles(openSatnogsDialog_, OwnCsv::Skip);
}

void LoadController::loadChosenFiles(const OpenDialog& dialog, OwnCsv ownCsv)
{
    if (reader_.reading())
        return; // a second load from inside the event pump of the first
    if (live_.isActive())
        return loadChosenWhileLive(dialog, ownCsv);
    startLoad_();
    const OpenDialogResult result = CheckSelectionLength(dialog(window_));
    switch (result.outcome) {
    case OpenDialogResult::Outcome::Chosen:
        return readChosenFiles(SortedBatch(result.files), ownCsv);
    case OpenDialogResult::Outcome::Cancelled:
        if (archive_.ShowRangeAgain()) // the previous batch came from the archive
            return;
        break; // the previous batch is read again
    case OpenDialogResult::Outcome::TooLong:
        emit tooManyFiles();
        return;
    case OpenDialogResult::Outcome::Failed:
        return;
    }
    readBatch();
}

void LoadController::loadChosenWhileLive(const OpenDialog& dialog, OwnCsv ownCsv)
{
    // The dialog opens over the live records; only files chosen in it end
    // the reception. Anything else leaves connection, store and screen.
    const OpenDialogResult result = CheckSelectionLength(dialog(window_));
    if (result.outcome == OpenDialogResult::Outcome::TooLong) {
        emit tooManyFiles();
        return;
    }
    if (result.outcome != OpenDialogResult::Outcome::Chosen)
        return;
    QStringList others = result.files;
    const QStringList ours = ownCsv == OwnCsv::Skip ? TakeOwnCsvFiles(others) : QStringList();
    if (others.isEmpty()) {
        emit status(OwnCsvText(SortedBatch(ours)), true);
        return;
    }
    startLoad_();
    readChosenFiles(SortedBatch(result.files), ownCsv);
}

void LoadController::readChosenFiles(QStringList files, OwnCsv ownCsv)
{
    const QStringList ours = ownCsv == OwnCsv::Skip ? TakeOwnCsvFiles(files) : QStringList();
    if (ours.isEmpty()) {
        useBatch(files);
        return readBatch();
    }
    // The others load; with none, the previous batch is read again, as after
    // a cancel. The status line names what was left out.
    if (files.isEmpty() && archive_.ShowRangeAgain(OwnCsvText(ours)))
        return; // the previous batch came from the archive
    if (!files.isEmpty())
        useBatch(files);
    const auto summary = reader_.Read(batchFiles_);
    finishRead();
    QString text = OwnCsvText(ours);
    if (summary && !files.isEmpty())
        text = summaryText(*summary) + QStringLiteral("; ") + text;
    emit status(text, true);
    archive_.ShowPendingProblem();
}

void LoadController::OpenFiles(const QStringList& files)
{
    if (reader_.reading() || files.isEmpty())
        return;
    // A folder brings the captures and exports in it; one with none leaves
    // the batch on show, and a connection, as they are.
    const DroppedBatch dropped = ExpandDroppedFolders(files);
    if (dropped.files.isEmpty()) {
        emit status(dropped.NothingText(), true);
        return;
    }
    // While connected, only a drop with something to load ends the
    // reception: files that are no capture, export or station frame file
    // leave it (without a connection they are read as captures, as ever).
    if (live_.isActive() && std::none_of(dropped.files.begin(), dropped.files.end(), IsRecognisedInput)) {
        emit status(QStringLiteral("nothing loaded: no KISS capture, SatNOGS export or station frame file among ") +
                        files.join(QStringLiteral(", ")),
                    true);
        return;
    }
    // Files from the command line or dropped: the open dialogs start there next.
    RememberCapturesFolderOf(dropped.files);
    startLoad_();
    useBatch(SortedBatch(dropped.files));
    readBatch(dropped.LeftOutText());
}

void LoadController::useBatch(const QStringList& files)
{
    batchFiles_ = files;
    archive_.ForgetRange();
}

void LoadController::readBatch(const QString& leftOut)
{
    // The last file's path gives way to what the whole load found.
    const auto summary = reader_.Read(batchFiles_);
    finishRead();
    if (summary)
        emit status(summaryText(*summary) + leftOut, summary->NeedsAttention());
    archive_.ShowPendingProblem();
}

void LoadController::finishRead()
{
    archive_.LoadEnded();
    limits_.RecordsChanged();
}

QString LoadController::summaryText(const LoadSummary& summary) const
{
    return QFile::decodeName(QByteArray::fromStdString(summary.Text())) + limits_.OutOfLimitsSuffix();
}

} // namespace ardune
