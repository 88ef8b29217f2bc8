// SPDX-License-Identifier: MIT
#pragma once

#include "archive/archive.h"

#include <QFutureWatcher>
#include <QString>
#include <QWidget>

#include <functional>
#include <string>
#include <utility>
#include <vector>

class QLabel;
class QPushButton;
class QTableWidget;

namespace ardune {

// One row of the sources list: the archive's figures as the window shows
// them.
struct SourceRow {
    QString kind; // "file", "station", "server"
    QString name; // a file's full path, a SatNOGS observer, host:port
    qint64 receptions = 0;
    QString first, last; // "2024-03-01 10:00:00" UTC, or "" without time
};
std::vector<SourceRow> SourceRows(const std::vector<archive::SourceInfo>& sources);

// "Archive > Sources…": the archive's sources (files, stations, servers)
// with their receptions and first and last times, and the removal of the
// selected ones on request (their receptions and the frames no other source
// heard). The archive
// is read and changed on a thread of the pool, never on the window's; the
// window says what it is doing meanwhile. Not modal; closing hides it.
class ArchiveSourcesWindow : public QWidget {
    Q_OBJECT
public:
    explicit ArchiveSourcesWindow(QWidget* parent = nullptr);
    ~ArchiveSourcesWindow() override;

    // The archive listed; read again at once.
    void setArchivePath(const std::string& path);
    // Reads the list again.
    void Refresh();
    // Removes the selected sources (one or several) after `confirm` said yes.
    void RemoveSelected();
    // For tests: the question before a removal (yes: true).
    using ConfirmFn = std::function<bool(const QString& question)>;
    void setConfirm(ConfirmFn confirm) { confirm_ = std::move(confirm); }
    // Whether a read or removal is under way.
    bool busy() const;

    QTableWidget* table() const { return table_; }
    QLabel* statusLabel() const { return status_; }

signals:
    // A source was removed (the archive changed): the trend window asks
    // again. Once for each source of a removal, when it ended.
    void sourceRemoved(const QString& name, qint64 receptions);

private:
    struct Outcome {
        std::vector<archive::SourceInfo> sources;
        // The sources removed and their receptions, if this was a removal.
        std::vector<std::pair<std::string, std::int64_t>> removed;
        bool listed = false; // `sources` read after a removal
        std::string error;
    };
    void run(std::function<Outcome()> work, const QString& doing);
    void finished();
    void showRows(const std::vector<SourceRow>& rows);
    void updateButtons();

    std::string path_;
    QTableWidget* table_ = nullptr;
    QLabel* status_ = nullptr;
    QPushButton* remove_ = nullptr;
    QPushButton* refresh_ = nullptr;
    QFutureWatcher<Outcome> watcher_;
    ConfirmFn confirm_;
};

} // namespace ardune
