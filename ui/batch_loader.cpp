// SPDX-License-Identifier: MIT
#include "ui/batch_loader.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QMimeData>
#include <QScreen>
#include <QTreeView>
#include <QUrl>

namespace ardune {
namespace {

// A multiple-selection open dialog with `filters`, the first in force.
std::unique_ptr<QFileDialog> MakeOpenDialog(QWidget* parent, const QStringList& filters)
{
    auto dialog = std::make_unique<QFileDialog>(parent);
    dialog->setFileMode(QFileDialog::ExistingFiles);
    dialog->setNameFilters(filters);
    dialog->selectNameFilter(filters.front());
    // Qt's own dialog opens too small for its columns ("17....KiB"): give it
    // room, and let the size, type and date columns take their contents'
    // width, the name column the rest. A platform's dialog sizes itself.
    QSize size(860, 520);
    if (const QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen())
        size = size.boundedTo(screen->availableGeometry().size() * 9 / 10);
    dialog->resize(size);
    if (auto* details = dialog->findChild<QTreeView*>(QStringLiteral("treeView"))) {
        QHeaderView* header = details->header();
        header->setStretchLastSection(false);
        header->setSectionResizeMode(0, QHeaderView::Stretch);
        for (int column = 1; column < header->count(); ++column)
            header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    }
    return dialog;
}

OpenDialogResult RunDialog(QFileDialog& dialog)
{
    OpenDialogResult result;
    if (dialog.exec() == QDialog::Accepted)
        result.files = dialog.selectedFiles();
    result.outcome = result.files.isEmpty() ? OpenDialogResult::Outcome::Cancelled : OpenDialogResult::Outcome::Chosen;
    return result;
}

} // namespace

std::unique_ptr<QFileDialog> MakeOpenKissDialog(QWidget* parent)
{
    return MakeOpenDialog(parent, {QStringLiteral("KISS Files (*.kss)"), QStringLiteral("All Files (*)")});
}

std::unique_ptr<QFileDialog> MakeOpenSatnogsDialog(QWidget* parent)
{
    return MakeOpenDialog(parent, {QStringLiteral("SatNOGS CSV (*.csv)"), QStringLiteral("SatNOGS frames (data_*)"),
                                   QStringLiteral("All Files (*)")});
}

OpenDialogResult RunOpenKissDialog(QWidget* parent)
{
    return RunDialog(*MakeOpenKissDialog(parent));
}

OpenDialogResult RunOpenSatnogsDialog(QWidget* parent)
{
    return RunDialog(*MakeOpenSatnogsDialog(parent));
}

QStringList CommandLineFiles(const QStringList& arguments)
{
    QStringList files;
    for (qsizetype i = 1; i < arguments.size(); ++i)
        files << QFileInfo(arguments[i]).absoluteFilePath();
    return files;
}

QStringList DroppedFiles(const QMimeData* data)
{
    QStringList files;
    if (!data || !data->hasUrls())
        return files;
    for (const QUrl& url : data->urls())
        if (url.isLocalFile())
            files << QFileInfo(url.toLocalFile()).absoluteFilePath();
    return files;
}

qsizetype SelectionTextLength(const QStringList& files)
{
    if (files.size() == 1)
        return files.front().size();
    qsizetype length = 0;
    for (const QString& file : files) {
        const QFileInfo info(file);
        if (length == 0)
            length = info.path().size();
        length += 1 + info.fileName().size();
    }
    return length;
}

OpenDialogResult CheckSelectionLength(OpenDialogResult result)
{
    if (result.outcome == OpenDialogResult::Outcome::Chosen && SelectionTextLength(result.files) > kMaxSelectionText) {
        result.outcome = OpenDialogResult::Outcome::TooLong;
        result.files.clear();
    }
    return result;
}

} // namespace ardune
