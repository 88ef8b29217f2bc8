// SPDX-License-Identifier: MIT
#pragma once

#include "core/load_summary.h"
#include "ui/batch_loader.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

namespace ardune {

class ArchiveController;
class BatchReader;
class LimitsController;
class LiveSession;

// The window's loads: "Open Kiss File", "Open SatNOGS CSV" (leaving out the
// CSV files this program wrote), and files given on the command line or
// dropped, each read as one batch (List3). A cancelled dialog, or one that
// chose only the program's own CSV files, reads the previous batch again,
// from the archive when it came from there. While connected, only files
// chosen end the reception.
class LoadController : public QObject {
    Q_OBJECT
public:
    // The window's part of a load: ends a connection and empties the store
    // and the value boxes.
    using StartLoadFn = std::function<void()>;

    LoadController(BatchReader& reader, const LiveSession& live, ArchiveController& archive, LimitsController& limits,
                   StartLoadFn startLoad, QWidget* window);

    void LoadKissFiles();
    void LoadSatnogsFiles();
    // Loads `files` as one batch, as if chosen in the dialog; a folder among
    // them gives the captures and exports one level inside it (see
    // ExpandDroppedFolders). Nothing when empty; when that leaves nothing,
    // the status line says so and everything else stays.
    void OpenFiles(const QStringList& files);
    // List3: the files of the last batch, sorted; empty for the archive's records.
    const QStringList& batchFiles() const { return batchFiles_; }
    void ClearBatch() { batchFiles_.clear(); }

    // For tests: the dialogs of the two loads.
    void setOpenDialog(OpenDialog dialog) { openDialog_ = std::move(dialog); }
    void setOpenSatnogsDialog(OpenDialog dialog) { openSatnogsDialog_ = std::move(dialog); }

signals:
    // For the status line: a load's summary, or why nothing was loaded.
    void status(const QString& text, bool failure);
    // The dialog's selection was longer than the dialog can hand over.
    void tooManyFiles();

private:
    // What a load does with the CSV files this program wrote.
    enum class OwnCsv { Read, Skip };
    void loadChosenFiles(const OpenDialog& dialog, OwnCsv ownCsv);
    void loadChosenWhileLive(const OpenDialog& dialog, OwnCsv ownCsv);
    void readChosenFiles(QStringList files, OwnCsv ownCsv);
    // Reads batchFiles_; the status line gets the load's summary and then
    // `leftOut` (what a dropped folder held besides).
    void readBatch(const QString& leftOut = QString());
    void useBatch(const QStringList& files);
    // The load's end: its files to the archive, its events.
    void finishRead();
    // The load's summary with the count of channels out of limits.
    QString summaryText(const LoadSummary& summary) const;

    BatchReader& reader_;
    const LiveSession& live_;
    ArchiveController& archive_;
    LimitsController& limits_;
    StartLoadFn startLoad_;
    QWidget* window_;
    QStringList batchFiles_; // List3
    OpenDialog openDialog_;
    OpenDialog openSatnogsDialog_;
};

} // namespace ardune
