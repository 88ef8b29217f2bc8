// SPDX-License-Identifier: MIT
#include "ui/file_dialogs.h"

#include "ui/viewer_settings.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QScreen>
#include <QTreeView>

namespace ardune {

// The starting size is bounded to nine tenths of the available area of the parent's screen, or of
// the primary screen without a parent; on an 800 x 600 area the 860 x 520 becomes 720 x 520, so
// the dialog is never wider than the screen.
void FitFileDialog(QFileDialog& dialog, QWidget* parent)
{
    // Qt's own dialog opens too small for its columns ("17....KiB").
    QSize size(860, 520);
    if (const QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen())
        size = size.boundedTo(screen->availableGeometry().size() * 9 / 10);
    dialog.resize(size);
    // Only Qt's own widget-based dialog has a child named "treeView"; a platform dialog has none,
    // so this block is skipped and only the resize applies.
    if (auto* details = dialog.findChild<QTreeView*>(QStringLiteral("treeView"))) {
        QHeaderView* header = details->header();
        // Without this the last column would also stretch, and the name column would not take all
        // the room left over.
        header->setStretchLastSection(false);
        header->setSectionResizeMode(0, QHeaderView::Stretch);
        for (int column = 1; column < header->count(); ++column)
            header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    }
}

void StartInCapturesFolder(QFileDialog& dialog)
{
    const QString folder = RememberedCapturesFolder();
    // A remembered folder that was deleted or is no longer a folder falls back to the current
    // folder, as does an empty one.
    dialog.setDirectory(!folder.isEmpty() && QFileInfo(folder).isDir() ? folder : QDir::currentPath());
}

void RememberCapturesFolderOf(const QStringList& chosen)
{
    // An empty list, such as a cancelled dialog, leaves the remembered folder as it was.
    if (!chosen.isEmpty())
        RememberCapturesFolder(QFileInfo(chosen.front()).absolutePath());
}

std::unique_ptr<QFileDialog> MakeSaveDialog(QWidget* parent, const QString& title, const QString& proposedPath)
{
    auto dialog = std::make_unique<QFileDialog>(parent, title);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    // For "run.csv" the suffix is "csv" and the first filter reads "CSV files (*.csv)"; a path
    // without an extension gets only the "All Files (*)" filter.
    const QString suffix = QFileInfo(proposedPath).suffix();
    QStringList filters;
    if (!suffix.isEmpty())
        filters << suffix.toUpper() + QStringLiteral(" files (*.") + suffix + QLatin1Char(')');
    filters << QStringLiteral("All Files (*)");
    dialog->setNameFilters(filters);
    // This sets both the folder the dialog opens in and the file name it proposes.
    dialog->selectFile(proposedPath);
    // The dialog is returned before it is shown, so the caller can change it before calling
    // exec().
    FitFileDialog(*dialog, parent);
    return dialog;
}

QString RunOpenFollowedFileDialog(QWidget* parent, const QString& title, const QString& filter, const QString& current)
{
    QFileDialog dialog(parent, title);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilters({filter, QStringLiteral("All Files (*)")});
    // With an empty `current` the dialog opens in its own default folder.
    if (!current.isEmpty())
        dialog.selectFile(current);
    FitFileDialog(dialog, parent);
    // A rejected dialog, or one that returns no file, gives an empty string.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().front();
}

QString RunSaveDialog(QWidget* parent, const QString& title, const QString& proposedPath)
{
    const auto dialog = MakeSaveDialog(parent, title, proposedPath);
    if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty())
        return {};
    return dialog->selectedFiles().front();
}

} // namespace ardune
