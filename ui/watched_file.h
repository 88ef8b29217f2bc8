// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>

class QFileSystemWatcher;

namespace ardune {

// A file the window reads and reads again whenever it changes on disk (the
// limits file, the derived-channels file): also when an editor saves it by
// writing a new file and renaming it over the old one, when it appears
// later, or when it goes. It does not read the file itself: changed() tells
// its owner to.
class WatchedFile : public QObject {
    Q_OBJECT
public:
    // How long a change on disk settles before the file is read again (an
    // editor's save is several changes).
    static constexpr std::chrono::milliseconds kSettleTime{150};

    explicit WatchedFile(QObject* parent = nullptr);

    // Uses the file `path` from now on and watches it; an empty path means
    // none. Emits changed().
    void Open(const QString& path);
    const QString& path() const { return path_; }
    // Whether the file was there when changed() was last emitted.
    bool fileFound() const { return found_; }

signals:
    // The file was chosen, changed, appeared or went: it is to be read (again).
    void changed();

private:
    void look();
    void watch();

    QString path_;
    bool found_ = false;
    QFileSystemWatcher* watcher_ = nullptr;
    QTimer settle_;
};

} // namespace ardune
