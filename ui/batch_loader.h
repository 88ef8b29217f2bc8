// SPDX-License-Identifier: MIT
#pragma once

#include "common/batch_order.h"

#include <QStringList>

#include <functional>
#include <memory>

class QFileDialog;
class QMimeData;
class QWidget;

namespace ardune {

// The outcome of the file-open dialog of "Open Kiss File".
struct OpenDialogResult {
    enum class Outcome { Chosen, Cancelled, TooLong, Failed };
    Outcome outcome = Outcome::Cancelled;
    QStringList files; // full paths, when chosen
};

// Shows the file-open dialog; tests put their own in its place.
using OpenDialog = std::function<OpenDialogResult(QWidget* parent)>;

// The file dialog of "Open Kiss File": several files, filters "KISS Files
// (*.kss)" (in force) and "All Files (*)", large enough to show each file's
// name, size and date whole.
std::unique_ptr<QFileDialog> MakeOpenKissDialog(QWidget* parent);

// Shows that dialog and waits for the user's choice.
OpenDialogResult RunOpenKissDialog(QWidget* parent);

// The dialog of "Open SatNOGS CSV", sized the same: several files, filters
// "SatNOGS CSV (*.csv)" (in force), "SatNOGS frames (data_*)" and "All Files
// (*)". The filters only choose what the dialog shows: every file's kind is
// recognised when it is read, whichever entry chose it. "SatNOGS frames"
// offers only the names of station frame files (StationFrameTime), not the
// viewer's exports named after them; this needs Qt's own dialog, which a
// platform's dialog would not filter so.
std::unique_ptr<QFileDialog> MakeOpenSatnogsDialog(QWidget* parent);
OpenDialogResult RunOpenSatnogsDialog(QWidget* parent);
// The name filter of that dialog for station frame files.
inline constexpr const char* kStationFrameFilter = "SatNOGS frames (data_*)";

// Takes the CSV files this program wrote (IsOwnCsvFile) out of `files` and
// returns them, in their order; the others stay in theirs.
QStringList TakeOwnCsvFiles(QStringList& files);
// The status line's word on such files, named by their paths: "<path> is a
// CSV written by this program, not a SatNOGS export", or "<path>, <path> are
// CSVs written by this program, not SatNOGS exports".
QString OwnCsvText(const QStringList& files);

// The files named on the viewer's command line (the arguments after the
// program's name that Qt left), as full paths.
QStringList CommandLineFiles(const QStringList& arguments);

// The local files of a drag or a drop, as full paths; empty when it carries
// none.
QStringList DroppedFiles(const QMimeData* data);

// Whether the file at `path` is an input the reader recognises by more than
// its being a file: a KISS capture by its extension ".kss" (of any case), a
// SatNOGS export by its first line, a station frame file by its name.
bool IsRecognisedInput(const QString& path);

// What a drop (or the command line) brings to load: the files given, and of
// each folder given the files one level inside it that IsRecognisedInput
// takes; the other entries of each folder are counted.
struct DroppedBatch {
    struct Folder {
        QString path;
        int leftOut = 0; // entries that are no recognised input (sub-folders too)
    };
    QStringList files;
    QList<Folder> folders;

    // "; 2 entries in <folder> not loaded (no capture or export)" for each
    // folder with such entries; empty without.
    QString LeftOutText() const;
    // Why nothing loads: "nothing loaded: no KISS capture, SatNOGS export or
    // station frame file in <folder>, <folder>".
    QString NothingText() const;
};
DroppedBatch ExpandDroppedFolders(const QStringList& paths);

// The longest selection the dialog reports, as the text of a multiple
// selection: the folder, then each name after one separator.
inline constexpr qsizetype kMaxSelectionText = 2048;
qsizetype SelectionTextLength(const QStringList& files);

// Turns a dialog result over the length limit into Outcome::TooLong.
OpenDialogResult CheckSelectionLength(OpenDialogResult result);

} // namespace ardune
