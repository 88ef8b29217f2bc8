// SPDX-License-Identifier: MIT
#include "ui/watched_file.h"

#include <QFileInfo>
#include <QFileSystemWatcher>

namespace ardune {

WatchedFile::WatchedFile(QObject* parent) : QObject(parent), watcher_(new QFileSystemWatcher(this))
{
    settle_.setSingleShot(true);
    settle_.setInterval(kSettleTime);
    connect(&settle_, &QTimer::timeout, this, &WatchedFile::look);
    // A file replaced by a rename is no longer watched: its folder tells
    // when it is back (and when it first appears).
    connect(watcher_, &QFileSystemWatcher::fileChanged, &settle_, qOverload<>(&QTimer::start));
    // Other files of the folder coming and going (the viewer's settings are
    // saved beside the default files) change nothing.
    connect(watcher_, &QFileSystemWatcher::directoryChanged, this, [this] {
        const bool there = QFileInfo::exists(path_);
        const bool watched = watcher_->files().contains(path_) || watcher_->directories().contains(path_);
        if (there != found_ || (there && !watched))
            settle_.start();
    });
}

void WatchedFile::Open(const QString& path)
{
    settle_.stop();
    path_ = path;
    look();
}

void WatchedFile::look()
{
    found_ = !path_.isEmpty() && QFileInfo::exists(path_);
    watch();
    emit changed();
}

void WatchedFile::watch()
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

} // namespace ardune
