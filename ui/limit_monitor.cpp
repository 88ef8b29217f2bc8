// SPDX-License-Identifier: MIT
#include "ui/limit_monitor.h"

#include "ui/file_dialogs.h"

#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QStandardPaths>

namespace ardune {

LimitMonitor::LimitMonitor(QObject* parent) : QObject(parent), watcher_(new QFileSystemWatcher(this))
{
    settle_.setSingleShot(true);
    settle_.setInterval(kSettleTime);
    connect(&settle_, &QTimer::timeout, this, [this] {
        read();
        emit changed();
    });
    // A file replaced by a rename is no longer watched: its folder tells
    // when it is back (and when it first appears).
    connect(watcher_, &QFileSystemWatcher::fileChanged, &settle_, qOverload<>(&QTimer::start));
    // Other files of the folder coming and going (the viewer's settings are
    // saved beside the default limits file) change nothing.
    connect(watcher_, &QFileSystemWatcher::directoryChanged, this, [this] {
        const bool there = QFileInfo::exists(path_);
        const bool watched = watcher_->files().contains(path_) || watcher_->directories().contains(path_);
        if (there != found_ || (there && !watched))
            settle_.start();
    });
}

void LimitMonitor::Open(const QString& path)
{
    settle_.stop();
    path_ = path;
    read();
    emit changed();
}

void LimitMonitor::read()
{
    found_ = !path_.isEmpty() && QFileInfo::exists(path_);
    table_ = found_ ? limits::ReadLimitsFile(QFile::encodeName(path_).toStdString()) : limits::LimitTable{};
    watch();
}

void LimitMonitor::watch()
{
    if (!watcher_->files().isEmpty())
        watcher_->removePaths(watcher_->files());
    if (!watcher_->directories().isEmpty())
        watcher_->removePaths(watcher_->directories());
    if (path_.isEmpty())
        return;
    const QString folder = QFileInfo(path_).absolutePath();
    if (QFileInfo(folder).isDir())
        watcher_->addPath(folder);
    if (found_)
        watcher_->addPath(path_);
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
