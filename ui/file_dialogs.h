// SPDX-License-Identifier: MIT
// What the viewer's file dialogs share: their size, and the save dialog.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QFileDialog;
class QWidget;

namespace ardune {

// Gives Qt's own file dialog room for its columns: 860 x 520 at most nine
// tenths of the screen of `parent`; the size, type and date columns take
// their contents' width, the name column the rest. A platform's dialog
// sizes itself.
void FitFileDialog(QFileDialog& dialog, QWidget* parent);

// An open dialog for captures starts in the folder of the captures opened
// last, across runs, whatever other dialog (the limits file's) was used
// since; before any, in the current folder.
void StartInCapturesFolder(QFileDialog& dialog);
// Remembers the folder of the first of `chosen` for StartInCapturesFolder.
void RememberCapturesFolderOf(const QStringList& chosen);

// Qt's file dialog for a file the window reads and follows (the limits
// file, the derived-channels file): `title`, the name filter `filter`
// ("Limits files (*.conf *.txt)") and "All Files (*)", starting at
// `current`; the chosen path, or empty when cancelled.
QString RunOpenFollowedFileDialog(QWidget* parent, const QString& title, const QString& filter, const QString& current);

// Asks where to save a file, under `title`, starting at `proposedPath`; the
// chosen path, or empty when cancelled. Tests put their own in its place.
using SaveDialog = std::function<QString(QWidget* parent, const QString& title, const QString& proposedPath)>;

// A save dialog sized as the open dialogs, filtering on the extension of
// `proposedPath` (".csv" shows "CSV files (*.csv)") and "All Files (*)".
// Asks before replacing a file.
std::unique_ptr<QFileDialog> MakeSaveDialog(QWidget* parent, const QString& title, const QString& proposedPath);

// Shows that dialog and waits for the user's choice.
QString RunSaveDialog(QWidget* parent, const QString& title, const QString& proposedPath);

} // namespace ardune
