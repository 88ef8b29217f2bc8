// SPDX-License-Identifier: MIT
#include "ui/archive_sources_window.h"

#include "core/utc_time.h"

#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <filesystem>

namespace ardune {

namespace {

// Column order of the table; RemoveSelected reads the kind, name and receptions back from cells by
// these indices, so reordering them changes what a removal reads, and ColumnCount sizes the table.
enum Column { KindColumn, NameColumn, ReceptionsColumn, FirstColumn, LastColumn, ColumnCount };

// Gives the word shown in the Kind column; RemoveSelected compares that cell with "file" to choose
// how the name is turned back into stored bytes, so the two must stay in step. An unlisted kind
// gives an empty string.
QString KindText(SourceKind kind)
{
    switch (kind) {
    case SourceKind::File:
        return QStringLiteral("file");
    case SourceKind::Station:
        return QStringLiteral("station");
    case SourceKind::Server:
        return QStringLiteral("server");
    }
    return {};
}

// An empty cell when the archive holds no time for the source; otherwise the time is cut to whole
// seconds by FloorSeconds before UtcText writes it, so milliseconds never show.
QString TimeText(const std::optional<std::int64_t>& ms)
{
    return ms ? QString::fromStdString(UtcText(FloorSeconds(*ms))) : QString();
}

// Whole numbers as digits alone, whatever the user's locale.
QString Count(qint64 n)
{
    // The C locale writes no group separators, and RemoveSelected parses the cell back with the
    // same locale: 12345 shows as "12345" and reads back as 12345.
    return QLocale::c().toString(n);
}

// Cells can be selected but not edited, so the texts RemoveSelected reads back are the ones
// showRows wrote.
QTableWidgetItem* Item(const QString& text, Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter)
{
    auto* item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    item->setTextAlignment(alignment);
    return item;
}

} // namespace

// One display row per archive source, in the archive's order; an empty list gives an empty list.
std::vector<SourceRow> SourceRows(const std::vector<archive::SourceInfo>& sources)
{
    std::vector<SourceRow> rows;
    rows.reserve(sources.size());
    for (const archive::SourceInfo& source : sources) {
        SourceRow row;
        row.kind = KindText(source.kind);
        // A file's path is file-system bytes; names of stations and servers are UTF-8.
        row.name = source.kind == SourceKind::File ? QFile::decodeName(QByteArray::fromStdString(source.name))
                                                   : QString::fromStdString(source.name);
        row.receptions = source.receptions;
        row.first = TimeText(source.firstUtcMs);
        row.last = TimeText(source.lastUtcMs);
        rows.push_back(std::move(row));
    }
    return rows;
}

// Qt::Window makes the widget a top-level window of its own although it has a parent. confirm_
// starts as a Yes/No message box that tests may replace, and the watcher's finished signal brings
// every result back to this thread.
ArchiveSourcesWindow::ArchiveSourcesWindow(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("ArchiveSourcesWindow"));
    setWindowTitle(QStringLiteral("Archive Sources"));
    table_ = new QTableWidget(0, ColumnCount, this);
    table_->setObjectName(QStringLiteral("SourcesTable"));
    table_->setHorizontalHeaderLabels({QStringLiteral("Kind"), QStringLiteral("Source"), QStringLiteral("Receptions"),
                                       QStringLiteral("First (UTC)"), QStringLiteral("Last (UTC)")});
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::ExtendedSelection); // several go at once
    table_->verticalHeader()->hide();
    table_->horizontalHeader()->setSectionResizeMode(NameColumn, QHeaderView::Stretch);
    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("SourcesStatus"));
    remove_ = new QPushButton(QStringLiteral("Remove\u2026"), this);
    remove_->setObjectName(QStringLiteral("RemoveSource"));
    refresh_ = new QPushButton(QStringLiteral("Refresh"), this);
    refresh_->setObjectName(QStringLiteral("RefreshSources"));
    auto* close = new QPushButton(QStringLiteral("Close"), this);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(status_, 1);
    buttons->addWidget(refresh_);
    buttons->addWidget(remove_);
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(table_);
    layout->addLayout(buttons);
    resize(760, 360);

    confirm_ = [this](const QString& question) {
        return QMessageBox::question(this, windowTitle(), question) == QMessageBox::Yes;
    };
    connect(remove_, &QPushButton::clicked, this, &ArchiveSourcesWindow::RemoveSelected);
    connect(refresh_, &QPushButton::clicked, this, &ArchiveSourcesWindow::Refresh);
    connect(close, &QPushButton::clicked, this, &QWidget::close);
    connect(table_, &QTableWidget::itemSelectionChanged, this, &ArchiveSourcesWindow::updateButtons);
    connect(&watcher_, &QFutureWatcher<Outcome>::finished, this, &ArchiveSourcesWindow::finished);
    updateButtons();
}

ArchiveSourcesWindow::~ArchiveSourcesWindow()
{
    // The work holds its own copies of what it needs; a removal is let end
    // so that it is not cut off between its transaction and its clean-up.
    watcher_.waitForFinished();
}

// True while a read or removal runs in the pool; Refresh and RemoveSelected return early then, so
// the watcher holds at most one job.
bool ArchiveSourcesWindow::busy() const
{
    return watcher_.isRunning();
}

void ArchiveSourcesWindow::setArchivePath(const std::string& path)
{
    path_ = path;
    Refresh();
}

void ArchiveSourcesWindow::Refresh()
{
    if (busy())
        return;
    // Copied so that the pool thread never reads the member while the window changes it.
    const std::string path = path_;
    run(
        [path] {
            Outcome outcome;
            archive::Status status;
            // Reading only: another user's archive, or one on a read-only
            // mount, is listed too. None yet: no sources.
            std::error_code missing;
            // A missing file, or one whose existence cannot be checked, gives an outcome with no
            // sources and no error: the table empties and the status reads "0 sources, 0
            // receptions".
            if (!std::filesystem::exists(path, missing))
                return outcome;
            // When the open fails, status carries the reason and no sources are read; finished
            // then keeps the old rows and shows the message.
            const auto store = archive::Archive::OpenReadOnly(path, status);
            if (store)
                status = store->Sources(outcome.sources);
            outcome.error = status.message;
            return outcome;
        },
        QStringLiteral("Reading the archive\u2026"));
}

void ArchiveSourcesWindow::RemoveSelected()
{
    if (busy())
        return;
    struct Chosen {
        QString name;
        std::string stored;
        qint64 receptions = 0;
    };
    std::vector<Chosen> chosen;
    // One index per fully selected row; a row without a name cell is skipped.
    for (const QModelIndex& index : table_->selectionModel()->selectedRows(NameColumn)) {
        const int row = index.row();
        if (!table_->item(row, NameColumn))
            continue;
        Chosen source;
        source.name = table_->item(row, NameColumn)->text();
        // A file's path is file-system bytes; names of stations and servers are UTF-8.
        source.stored = table_->item(row, KindColumn)->text() == QLatin1String("file")
                            ? QFile::encodeName(source.name).toStdString()
                            : source.name.toStdString();
        // Reads the Count text back; text that is not a number gives 0, which only changes the sum
        // in the question.
        source.receptions = QLocale::c().toLongLong(table_->item(row, ReceptionsColumn)->text());
        chosen.push_back(std::move(source));
    }
    if (chosen.empty())
        return;
    // Sorted by shown name, so the question's list and the order of removal do not depend on the
    // order of selection.
    std::sort(chosen.begin(), chosen.end(), [](const Chosen& a, const Chosen& b) { return a.name < b.name; });
    qint64 receptions = 0;
    for (const Chosen& source : chosen)
        receptions += source.receptions;
    QString question;
    if (chosen.size() == 1) {
        question = QStringLiteral("Remove %1 from the archive?\n\nIts %2 receptions go, and the frames "
                                  "that no other source brought.")
                       .arg(chosen.front().name, Count(receptions));
    } else {
        // At most ten names go into the question: with 13 chosen, ten are listed and then "and 3
        // more".
        constexpr std::size_t kListed = 10;
        QStringList names;
        for (std::size_t i = 0; i < chosen.size() && i < kListed; ++i)
            names << chosen[i].name;
        if (chosen.size() > kListed)
            names << QStringLiteral("and %1 more").arg(chosen.size() - kListed);
        question =
            QStringLiteral("Remove these %1 sources from the archive?\n\n%2\n\nTheir %3 receptions go, "
                           "and the frames that no other source brought.")
                .arg(Count(static_cast<qint64>(chosen.size())), names.join(QLatin1Char('\n')), Count(receptions));
    }
    // A no leaves the archive as it was and starts no work.
    if (!confirm_(question))
        return;
    const std::string path = path_;
    std::vector<std::string> stored;
    for (const Chosen& source : chosen)
        stored.push_back(source.stored);
    run(
        [path, stored] {
            Outcome outcome;
            archive::Status status;
            // Opened for writing, unlike Refresh; when the open fails the loop does not run and no
            // listing is tried.
            const auto store = archive::Archive::Open(path, status);
            // One after the other; a failure keeps the ones removed before it.
            for (std::size_t i = 0; store && status.ok() && i < stored.size(); ++i) {
                std::int64_t removedReceptions = 0;
                status = store->RemoveSource(stored[i], removedReceptions);
                if (status.ok())
                    outcome.removed.emplace_back(stored[i], removedReceptions);
            }
            // The sources are listed again even after a failed removal, so the table can show what
            // is left. A removal's error wins over the listing's; the listing's error is reported
            // only when every removal went through.
            if (store) {
                const archive::Status listed = store->Sources(outcome.sources);
                outcome.listed = listed.ok();
                if (status.ok())
                    status = listed;
            }
            outcome.error = status.message;
            return outcome;
        },
        chosen.size() == 1 ? QStringLiteral("Removing %1\u2026").arg(chosen.front().name)
                           : QStringLiteral("Removing %1 sources\u2026").arg(chosen.size()));
}

// The work goes to Qt's global thread pool; both buttons are disabled until finished runs on this
// thread.
void ArchiveSourcesWindow::run(std::function<Outcome()> work, const QString& doing)
{
    status_->setText(doing);
    watcher_.setFuture(QtConcurrent::run(std::move(work)));
    updateButtons();
}

void ArchiveSourcesWindow::finished()
{
    const Outcome outcome = watcher_.result();
    // Refresh never sets listed, so a failed read keeps the old rows, while a removal that failed
    // part of the way still shows the fresh list when that list could be read.
    if (outcome.error.empty() || outcome.listed)
        showRows(SourceRows(outcome.sources)); // what is left, also after a failure part of the way
    if (!outcome.error.empty()) {
        // The message is decoded as file-system bytes, since it may hold the archive's path.
        status_->setText(QFile::decodeName(QByteArray::fromStdString(outcome.error)));
    } else {
        qint64 receptions = 0;
        for (const archive::SourceInfo& source : outcome.sources)
            receptions += source.receptions;
        // For two sources with 10 and 32 receptions this reads "2 sources, 42 receptions".
        status_->setText(QStringLiteral("%1 sources, %2 receptions")
                             .arg(Count(static_cast<qint64>(outcome.sources.size())), Count(receptions)));
    }
    updateButtons();
    // Emitted after the table and buttons are up to date, once per removed source in the order of
    // removal; a removal that failed at once emits nothing.
    for (const auto& [name, receptions] : outcome.removed)
        emit sourceRemoved(QString::fromStdString(name), receptions);
}

void ArchiveSourcesWindow::showRows(const std::vector<SourceRow>& rows)
{
    // setRowCount drops surplus rows, and setItem replaces each remaining cell. The name column
    // stretches; the others fit their contents.
    table_->setRowCount(static_cast<int>(rows.size()));
    for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
        const SourceRow& row = rows[static_cast<std::size_t>(i)];
        const Qt::Alignment right = Qt::AlignRight | Qt::AlignVCenter;
        table_->setItem(i, KindColumn, Item(row.kind));
        table_->setItem(i, NameColumn, Item(row.name));
        table_->setItem(i, ReceptionsColumn, Item(Count(row.receptions), right));
        table_->setItem(i, FirstColumn, Item(row.first));
        table_->setItem(i, LastColumn, Item(row.last));
    }
    table_->resizeColumnToContents(KindColumn);
    table_->resizeColumnToContents(ReceptionsColumn);
    table_->resizeColumnToContents(FirstColumn);
    table_->resizeColumnToContents(LastColumn);
}

void ArchiveSourcesWindow::updateButtons()
{
    // Remove also needs a current row and at least one selected cell, so an empty table or a lost
    // selection disables it.
    remove_->setEnabled(!busy() && table_->currentRow() >= 0 && !table_->selectedItems().isEmpty());
    refresh_->setEnabled(!busy());
}

} // namespace ardune
