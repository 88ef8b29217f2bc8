// SPDX-License-Identifier: MIT
#include "batch_loader.h"

#include <QFileDialog>
#include <QFileInfo>

namespace ardune {

OpenDialogResult RunOpenKissDialog(QWidget* parent)
{
    const QString kissFilter = QStringLiteral("KISS Files (*.kss)");
    const QString filters = kissFilter + QStringLiteral(";;All Files (*)");
    QString selected = kissFilter;
    OpenDialogResult result;
    result.files = QFileDialog::getOpenFileNames(parent, QString(), QString(), filters, &selected);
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
