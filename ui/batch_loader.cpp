// SPDX-License-Identifier: MIT
#include "ui/batch_loader.h"

#include "core/satnogs_export_decoder.h"
#include "core/station_frame_decoder.h"
#include "output/own_csv.h"
#include "ui/file_dialogs.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QMimeData>
#include <QSortFilterProxyModel>
#include <QUrl>

namespace ardune {
namespace {

// A multiple-selection open dialog with `filters`, the first in force.
std::unique_ptr<QFileDialog> MakeOpenDialog(QWidget* parent, const QStringList& filters)
{
    // ExistingFiles lets several existing files be chosen; filters must hold at least one entry,
    // as its first is selected.
    auto dialog = std::make_unique<QFileDialog>(parent);
    dialog->setFileMode(QFileDialog::ExistingFiles);
    dialog->setNameFilters(filters);
    dialog->selectNameFilter(filters.front());
    StartInCapturesFolder(*dialog);
    FitFileDialog(*dialog, parent);
    return dialog;
}

// The file list of the SatNOGS dialog: while its station-frame filter is in
// force, folders and the files whose names StationFrameTime takes; otherwise
// all that the dialog's model shows. Sorting stays the model's own (folders
// first, sizes by number).
class StationFrameNames : public QSortFilterProxyModel {
public:
    // Parented to the dialog, so it is deleted with the dialog.
    explicit StationFrameNames(QFileDialog* dialog) : QSortFilterProxyModel(dialog), dialog_(dialog)
    {
        // A filter chosen in the dialog; one chosen by selectNameFilter
        // re-sorts the model, which filters again too.
        connect(dialog, &QFileDialog::filterSelected, this, [this] { invalidateRowsFilter(); });
    }

    // Sorting is passed to the file-system model so that its own ordering stays in force.
    void sort(int column, Qt::SortOrder order) override { sourceModel()->sort(column, order); }

protected:
    // Under any other filter, or with a source model that is not a file-system model, every row
    // passes and the dialog's own name filters decide. Names are encoded to file-system bytes
    // before StationFrameTime looks at them.
    bool filterAcceptsRow(int row, const QModelIndex& parent) const override
    {
        const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
        if (!files || dialog_->selectedNameFilter() != QLatin1String(kStationFrameFilter))
            return true;
        const QModelIndex index = files->index(row, 0, parent);
        return files->isDir(index) ||
               StationFrameTime(QFile::encodeName(files->fileName(index)).toStdString()).has_value();
    }

private:
    QFileDialog* dialog_;
};

OpenDialogResult RunDialog(QFileDialog& dialog)
{
    OpenDialogResult result;
    // Cancelling leaves the list empty, and an empty list counts as Cancelled even after an
    // accept; RememberCapturesFolderOf is called with the empty list too.
    if (dialog.exec() == QDialog::Accepted)
        result.files = dialog.selectedFiles();
    RememberCapturesFolderOf(result.files);
    result.outcome = result.files.isEmpty() ? OpenDialogResult::Outcome::Cancelled : OpenDialogResult::Outcome::Chosen;
    return result;
}

} // namespace

std::unique_ptr<QFileDialog> MakeOpenKissDialog(QWidget* parent)
{
    return MakeOpenDialog(parent, {QStringLiteral("KISS Files (*.kss)"), QStringLiteral("All Files (*)")});
}

std::unique_ptr<QFileDialog> MakeOpenSatnogsDialog(QWidget* parent)
{
    auto dialog = MakeOpenDialog(parent, {QStringLiteral("SatNOGS CSV (*.csv)"), QLatin1String(kStationFrameFilter),
                                          QStringLiteral("All Files (*)")});
    // A proxy model needs Qt's own dialog, so the platform's dialog is turned off.
    dialog->setOption(QFileDialog::DontUseNativeDialog); // a platform's dialog knows no proxy model
    dialog->setProxyModel(new StationFrameNames(dialog.get()));
    return dialog;
}

OpenDialogResult RunOpenKissDialog(QWidget* parent)
{
    return RunDialog(*MakeOpenKissDialog(parent));
}

OpenDialogResult RunOpenSatnogsDialog(QWidget* parent)
{
    return RunDialog(*MakeOpenSatnogsDialog(parent));
}

// Skips the program name in arguments[0]; relative paths are made absolute against the current
// directory.
QStringList CommandLineFiles(const QStringList& arguments)
{
    QStringList files;
    for (qsizetype i = 1; i < arguments.size(); ++i)
        files << QFileInfo(arguments[i]).absoluteFilePath();
    return files;
}

QStringList DroppedFiles(const QMimeData* data)
{
    QStringList files;
    // Only local-file URLs are taken; any other dropped URL is passed over without a word.
    if (!data || !data->hasUrls())
        return files;
    for (const QUrl& url : data->urls())
        if (url.isLocalFile())
            files << QFileInfo(url.toLocalFile()).absoluteFilePath();
    return files;
}

// Splits the list in place: our own CSVs are returned, the rest stay in files, and both keep their
// order.
QStringList TakeOwnCsvFiles(QStringList& files)
{
    QStringList ours;
    QStringList others;
    for (const QString& file : std::as_const(files))
        (IsOwnCsvFile(QFile::encodeName(file).toStdString()) ? ours : others) << file;
    files = others;
    return ours;
}

QString OwnCsvText(const QStringList& files)
{
    return files.size() == 1 ? files.front() + QStringLiteral(" is a CSV written by this program, not a SatNOGS export")
                             : files.join(QStringLiteral(", ")) +
                                   QStringLiteral(" are CSVs written by this program, not SatNOGS exports");
}

// The cheap name tests come first (a .kss suffix in any case, or a station-frame name); only then
// are at most kSatnogsHeadLimit bytes read to look for an export. A file that cannot be opened is
// not recognised.
bool IsRecognisedInput(const QString& path)
{
    const QFileInfo info(path);
    if (info.suffix().compare(QStringLiteral("kss"), Qt::CaseInsensitive) == 0 ||
        StationFrameTime(QFile::encodeName(info.fileName()).toStdString()))
        return true;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = file.read(static_cast<qint64>(kSatnogsHeadLimit));
    return LooksLikeSatnogsExport(
        std::span(reinterpret_cast<const std::uint8_t*>(head.constData()), static_cast<std::size_t>(head.size())));
}

// Only the folder's own entries are looked at, not those of its subfolders; subfolders and
// unrecognised files are counted as left out. Paths that are not folders pass unchecked.
DroppedBatch ExpandDroppedFolders(const QStringList& paths)
{
    DroppedBatch batch;
    for (const QString& path : paths) {
        if (!QFileInfo(path).isDir()) {
            batch.files << path;
            continue;
        }
        DroppedBatch::Folder folder{path, 0};
        const QDir dir(path);
        const auto entries = dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        for (const QFileInfo& entry : entries) {
            if (entry.isFile() && IsRecognisedInput(entry.absoluteFilePath()))
                batch.files << entry.absoluteFilePath();
            else
                ++folder.leftOut;
        }
        batch.folders << folder;
    }
    return batch;
}

// Each part starts with "; " so that it can be appended to another message, e.g. "; 3 entries in
// /x not loaded (no capture or export)"; the text is empty when nothing was left out.
QString DroppedBatch::LeftOutText() const
{
    QString text;
    for (const Folder& folder : folders)
        if (folder.leftOut > 0)
            text += QStringLiteral("; %1 %2 in %3 not loaded (no capture or export)")
                        .arg(folder.leftOut)
                        .arg(folder.leftOut == 1 ? QStringLiteral("entry") : QStringLiteral("entries"), folder.path);
    return text;
}

QString DroppedBatch::NothingText() const
{
    QStringList names;
    for (const Folder& folder : folders)
        names << folder.path;
    return QStringLiteral("nothing loaded: no KISS capture, SatNOGS export or station frame file in ") +
           names.join(QStringLiteral(", "));
}

// One file counts its full path; several count the first file's folder once, plus a separator and
// the name for each file: "/a/b/x.kss" and "/a/b/yy.kss" give 4 + 6 + 7 = 17.
qsizetype SelectionTextLength(const QStringList& files)
{
    if (files.size() == 1)
        return files.front().size();
    qsizetype length = 0;
    for (const QString& file : files) {
        const QFileInfo info(file);
        if (length == 0)
            length = info.path().size();
        length += 1 + info.fileName().size();
    }
    return length;
}

OpenDialogResult CheckSelectionLength(OpenDialogResult result)
{
    // Only a Chosen selection longer than kMaxSelectionText becomes TooLong, with its files
    // dropped; every other result passes through unchanged.
    if (result.outcome == OpenDialogResult::Outcome::Chosen && SelectionTextLength(result.files) > kMaxSelectionText) {
        result.outcome = OpenDialogResult::Outcome::TooLong;
        result.files.clear();
    }
    return result;
}

} // namespace ardune
