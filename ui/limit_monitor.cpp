// SPDX-License-Identifier: MIT
#include "ui/limit_monitor.h"

#include "ui/file_dialogs.h"

#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>

namespace ardune {

LimitMonitor::LimitMonitor(QObject* parent) : QObject(parent), file_(new WatchedFile(this))
{
    connect(file_, &WatchedFile::changed, this, [this] {
        read();
        emit changed();
    });
}

void LimitMonitor::Open(const QString& path)
{
    file_->Open(path);
}

void LimitMonitor::SetChannelList(const ChannelList& list)
{
    list_ = &list;
    read();
    emit changed();
}

void LimitMonitor::read()
{
    table_ =
        fileFound() ? limits::ReadLimitsFile(QFile::encodeName(path()).toStdString(), *list_) : limits::LimitTable{};
}

QString RunOpenLimitsDialog(QWidget* parent, const QString& current)
{
    QFileDialog dialog(parent, QStringLiteral("Open Limits File"));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilters({QStringLiteral("Limits files (*.conf *.txt)"), QStringLiteral("All Files (*)")});
    if (!current.isEmpty())
        dialog.selectFile(current);
    FitFileDialog(dialog, parent);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().front();
}

QString DefaultLimitsPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/ardune/limits.conf");
}

} // namespace ardune
