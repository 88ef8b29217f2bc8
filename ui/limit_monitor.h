// SPDX-License-Identifier: MIT
#pragma once

#include "core/limits.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <functional>

class QFileSystemWatcher;
class QWidget;

namespace ardune {

// The limits file the window uses: read once it is chosen and again
// whenever it changes on disk, also when an editor saves it by writing a
// new file and renaming it over the old one, or when it appears later. A
// file that is not there means no limits, and no message.
class LimitMonitor : public QObject {
    Q_OBJECT
public:
    // How long a change on disk settles before the file is read again (an
    // editor's save is several changes).
    static constexpr std::chrono::milliseconds kSettleTime{150};

    explicit LimitMonitor(QObject* parent = nullptr);

    // Uses the limits file `path` from now on: reads it (when it is there)
    // and watches it; an empty path means no limits. Emits changed().
    void Open(const QString& path);
    const QString& path() const { return path_; }
    const limits::LimitTable& table() const { return table_; }
    // Whether any channel has a limit.
    bool hasLimits() const { return !table_.Empty(); }
    // Whether the file was there when last read.
    bool fileFound() const { return found_; }

signals:
    // The limits were read (again): states and events are to be worked out anew.
    void changed();

private:
    void read();
    void watch();

    QString path_;
    limits::LimitTable table_;
    bool found_ = false;
    QFileSystemWatcher* watcher_ = nullptr;
    QTimer settle_;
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
