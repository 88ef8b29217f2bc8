// SPDX-License-Identifier: MIT
#pragma once

#include "core/channel_list.h"
#include "core/limits.h"
#include "ui/watched_file.h"

#include <QObject>
#include <QString>

#include <chrono>
#include <functional>

class QWidget;

namespace ardune {

// The limits file the window uses (a WatchedFile): read once it is chosen
// and again whenever it changes on disk, or when the channel list it names
// channels by changes. A file that is not there means no limits, and no
// message.
class LimitMonitor : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kSettleTime = WatchedFile::kSettleTime;

    explicit LimitMonitor(QObject* parent = nullptr);

    // Uses the limits file `path` from now on: reads it (when it is there)
    // and watches it; an empty path means no limits. Emits changed().
    void Open(const QString& path);
    // The channels the file's lines name (the 100 and the derived ones): the
    // file is read again with them. Emits changed(). `list` outlives this.
    void SetChannelList(const ChannelList& list);
    const QString& path() const { return file_->path(); }
    const limits::LimitTable& table() const { return table_; }
    // Whether any channel has a limit.
    bool hasLimits() const { return !table_.Empty(); }
    // Whether the file was there when last read.
    bool fileFound() const { return file_->fileFound(); }

signals:
    // The limits were read (again): states and events are to be worked out anew.
    void changed();

private:
    void read();

    WatchedFile* file_;
    const ChannelList* list_ = &ChannelList::Telemetry();
    limits::LimitTable table_;
};

// Asks for a limits file to open, starting at `current`; the chosen path,
// or empty when cancelled. Tests put their own in its place.
using LimitsDialog = std::function<QString(QWidget* parent, const QString& current)>;
// Qt's file dialog for it: "Limits files (*.conf *.txt)" and "All Files (*)".
QString RunOpenLimitsDialog(QWidget* parent, const QString& current);

// Where the limits file is looked for when nothing else names one:
// <config>/ardune/limits.conf, <config> being $XDG_CONFIG_HOME or ~/.config.
QString DefaultLimitsPath();

} // namespace ardune
