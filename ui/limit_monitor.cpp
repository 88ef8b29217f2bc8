// SPDX-License-Identifier: MIT
#include "ui/limit_monitor.h"

#include "ui/file_dialogs.h"

#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace ardune {

// The WatchedFile is created with this monitor as its parent, so it is deleted with the monitor.
LimitMonitor::LimitMonitor(QObject* parent) : QObject(parent), file_(new WatchedFile(this))
{
    // Each change the WatchedFile reports re-reads the table before changed() goes out, so
    // listeners that ask for table() get the new limits.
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
    // Only the pointer is kept, which is why the list must outlive the monitor; the file is then
    // read again so its lines name channels of the new list.
    list_ = &list;
    read();
    emit changed();
}

void LimitMonitor::read()
{
    // A file not found gives an empty LimitTable, so hasLimits() turns false; the path goes
    // through the file-name encoding for the std::string reader.
    table_ =
        fileFound() ? limits::ReadLimitsFile(QFile::encodeName(path()).toStdString(), *list_) : limits::LimitTable{};
}

QString RunOpenLimitsDialog(QWidget* parent, const QString& current)
{
    return RunOpenFollowedFileDialog(parent, QStringLiteral("Open Limits File"),
                                     QStringLiteral("Limits files (*.conf *.txt)"), current);
}

QString DefaultLimitsPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/ardune/limits.conf");
}

} // namespace ardune
