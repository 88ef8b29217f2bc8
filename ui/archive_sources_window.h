// SPDX-License-Identifier: MIT
#pragma once

#include "archive/archive.h"

#include <QFutureWatcher>
#include <QString>
#include <QWidget>

#include <functional>
#include <string>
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
// with their receptions and first and last times, and the removal of one on
// request (its receptions and the frames no other source heard). The archive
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
    // Removes the selected source after `confirm` said yes.
    void RemoveSelected();
    // For tests: the question before a removal (yes: true).
    using ConfirmFn = std::function<bool(const QString& question)>;
    void setConfirm(ConfirmFn confirm) { confirm_ = std::move(confirm); }
    // Whether a read or removal is under way.
    bool busy() const;

    QTableWidget* table() const { return table_; }
    QLabel* statusLabel() const { return status_; }

signals:
    // A removal ended (the archive changed): the trend window asks again.
    void sourceRemoved(const QString& name, qint64 receptions);

private:
    struct Outcome {
        std::vector<archive::SourceInfo> sources;
        std::string removed; // the source removed, if this was a removal
        std::int64_t removedReceptions = 0;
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
