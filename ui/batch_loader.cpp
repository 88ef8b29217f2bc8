// SPDX-License-Identifier: MIT
#include "batch_loader.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QScreen>
#include <QTreeView>

namespace ardune {

std::unique_ptr<QFileDialog> MakeOpenKissDialog(QWidget* parent)
{
    const QString kissFilter = QStringLiteral("KISS Files (*.kss)");
    auto dialog = std::make_unique<QFileDialog>(parent);
    dialog->setFileMode(QFileDialog::ExistingFiles);
    dialog->setNameFilters({kissFilter, QStringLiteral("All Files (*)")});
    dialog->selectNameFilter(kissFilter);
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

OpenDialogResult RunOpenKissDialog(QWidget* parent)
{
    const std::unique_ptr<QFileDialog> dialog = MakeOpenKissDialog(parent);
    OpenDialogResult result;
    if (dialog->exec() == QDialog::Accepted)
        result.files = dialog->selectedFiles();
    result.outcome = result.files.isEmpty() ? OpenDialogResult::Outcome::Cancelled : OpenDialogResult::Outcome::Chosen;
    return result;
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
