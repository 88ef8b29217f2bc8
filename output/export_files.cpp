// SPDX-License-Identifier: MIT
#include "output/export_files.h"

#include "output/file_places.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace ardune {
namespace {

QString Shown(const std::string& path)
{
    // Turns a path held as local 8-bit bytes back into a QString for messages and Qt file calls;
    // the inverse of QFile::encodeName.
    return QFile::decodeName(QByteArray::fromStdString(path));
}

std::size_t FileNameStart(std::string_view path)
{
    // The index just after the last '/', or 0 when there is none: "a/b.kss" gives 2.
    const auto slash = path.rfind('/');
    return slash == std::string_view::npos ? 0 : slash + 1;
}

// The user's Documents folder, made when it is missing (a new account, a
// desktop without one): the exports it is proposed for can go there.
// Another missing folder is never made.
void MakeDocumentsFolderFor(const std::string& path)
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const QString folder = QFileInfo(Shown(path)).absolutePath();
    // Only the documents folder itself is made, and only when the export's folder compares equal
    // to it and does not exist yet.
    if (!documents.isEmpty() && QDir(folder) == QDir(documents) && !QFileInfo::exists(folder))
        QDir().mkpath(documents);
}

// A file, folder or link (even a dangling one) of that name is there.
bool Exists(const std::string& path)
{
    const QFileInfo info(Shown(path));
    // exists() follows links and is false for a dangling one; isSymLink() catches that case, so no
    // candidate name lands on a link.
    return info.exists() || info.isSymLink();
}

} // namespace

std::string ExportPath(std::string_view inputPath, std::string_view extension)
{
    const std::size_t nameStart = FileNameStart(inputPath);
    // The first dot of the file name, not the last: "dir/cap.kss.bak" with ".csv" gives
    // "dir/cap.csv"; a name without a dot keeps the whole path, so "dir/cap" gives "dir/cap.csv".
    const auto dot = inputPath.find('.', nameStart);
    std::string path(inputPath.substr(0, dot));
    path += extension;
    return path;
}

std::string BitmapName(std::string_view inputPath)
{
    const std::string_view name = inputPath.substr(FileNameStart(inputPath));
    // Unlike ExportPath, the folder is dropped and only the last dot cut: "dir/a.b.kss" gives
    // "a.b.bmp".
    const auto dot = name.rfind('.');
    return std::string(name.substr(0, dot)) + ".bmp";
}

std::string PngPathFor(std::string_view bitmapPath)
{
    std::string png(bitmapPath);
    // Only a trailing ".bmp" changes, to ".png"; any other path comes back as given.
    if (png.size() >= 4 && png.compare(png.size() - 4, 4, ".bmp") == 0)
        png.replace(png.size() - 3, 3, "png");
    return png;
}

bool IsCaptureOfBatch(const std::string& path, const QStringList& batch)
{
    for (const QString& capture : batch) {
        // Each loaded capture is encoded to local bytes before SameFile compares it with the path.
        if (SameFile(path, QFile::encodeName(capture).toStdString()))
            return true;
    }
    return false;
}

QString InUseBy(const std::string& path, const FilesInUse& files)
{
    // The recording is checked first, so a path that is both gets the recording's text;
    // WriteToDefault tests for this exact text.
    if (!files.recording.isEmpty() && SameFile(path, QFile::encodeName(files.recording).toStdString()))
        return QStringLiteral("is the live recording");
    if (IsCaptureOfBatch(path, files.loaded))
        return QStringLiteral("is a loaded capture file");
    return {};
}

ExportName ChooseExportName(const std::string& inputPath, std::string_view extension, const std::string& previousPath,
                            const std::string& previousInput, const FilesInUse& files)
{
    const std::string_view name = std::string_view(inputPath).substr(FileNameStart(inputPath));
    // A name with a dot gets its extension replaced; when that path is in use, "dir/cap.csv"
    // becomes "dir/cap-decoded.csv" and the in-use path is returned as decodedBeside for the
    // status line.
    if (name.find('.') != std::string_view::npos) {
        std::string path = ExportPath(inputPath, extension);
        if (InUseBy(path, files).isEmpty())
            return {path, {}};
        std::string decoded = path.substr(0, path.size() - extension.size()) + "-decoded" + std::string(extension);
        return {std::move(decoded), std::move(path)};
    }
    // A dotless name exported again from the same input reuses the path it got last time.
    if (inputPath == previousInput && !previousPath.empty())
        return {previousPath, {}}; // the re-export replaces its own earlier file
    // Otherwise numbered candidates are tried, "dir/cap.csv", "dir/cap-2.csv", "dir/cap-3.csv" and
    // so on; one that exists or was the previous export is skipped, and the loop ends only at a
    // free name.
    for (int n = 1;; ++n) {
        std::string candidate = inputPath + (n == 1 ? std::string() : "-" + std::to_string(n)) + std::string(extension);
        if (!Exists(candidate) && candidate != previousPath)
            return {std::move(candidate), {}};
    }
}

ExportResult WriteExportFile(const std::string& path, std::string_view bytes, const FilesInUse& files)
{
    // A file in use is never replaced; the message names it and says why.
    if (const QString inUse = InUseBy(path, files); !inUse.isEmpty())
        return {false, Shown(path) + QLatin1Char(' ') + inUse + QStringLiteral(" and was not overwritten")};
    MakeDocumentsFolderFor(path);
    std::string reason;
    // ReplaceFile fills in its reason on failure; an empty reason leaves the message without the
    // colon part.
    if (ReplaceFile(path, bytes, reason))
        return {true, Shown(path) + QStringLiteral(" has been written")};
    return {false, Shown(path) + QStringLiteral(" could not be written") +
                       (reason.empty() ? QString() : QStringLiteral(": ") + QString::fromLocal8Bit(reason))};
}

std::string DocumentsPathFor(const std::string& path)
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // Keeps only the file name and puts it in the documents folder.
    std::string proposed = QFile::encodeName(documents).toStdString() + "/" + path.substr(FileNameStart(path));
    MakeDocumentsFolderFor(proposed); // the dialog opens in it
    return proposed;
}

namespace {

// The export's file and what it replaces: memory's pair of its kind.
struct ExportKind {
    // The extension with its dot, such as ".csv".
    std::string_view extension;
    // References into ExportMemory: WriteToDefault updates them, so the next export of the same
    // input finds its earlier path.
    std::string& path;
    std::string& input;
};

// Whether the folder of `path` is a folder this program may write in.
bool FolderWritable(const std::string& path)
{
    const QFileInfo folder(QFileInfo(Shown(path)).absolutePath());
    return folder.isDir() && folder.isWritable();
}

// Names the export, writes it and says in the status line when "-decoded"
// was added; asks for another place when that one cannot be written.
ExportResult WriteToDefault(const DecoderState& state, ExportKind kind, std::string_view bytes, const FilesInUse& batch,
                            const ExportPlaceDialog& ask)
{
    const ExportName name = ChooseExportName(state.InputPath, kind.extension, kind.path, kind.input, batch);
    // Memory is updated before the write, so it holds this name even when the write fails.
    kind.path = name.path;
    kind.input = state.InputPath;
    ExportResult result = WriteExportFile(name.path, bytes, batch);
    if (!result.written) {
        // When the default place fails and a dialog exists, the user is offered the same name in
        // documents; a cancelled dialog returns the first failure.
        const std::string chosen = ask ? ask(DocumentsPathFor(name.path)) : std::string();
        return chosen.empty() ? result : WriteExportFile(chosen, bytes, batch);
    }
    if (!name.decodedBeside.empty()) {
        const std::string loaded = name.decodedBeside.substr(FileNameStart(name.decodedBeside));
        // Tells the recording from a loaded capture by InUseBy's exact text.
        const bool recording = InUseBy(name.decodedBeside, batch) == QStringLiteral("is the live recording");
        result.status += QStringLiteral(" (\"-decoded\" added: ") + Shown(loaded) +
                         (recording ? QStringLiteral(" is being recorded)") : QStringLiteral(" is loaded)"));
    }
    return result;
}

// Writes the export where the user says; the default names stay as they were.
ExportResult WriteToChosen(const DecoderState& state, ExportKind kind, std::string_view bytes, const FilesInUse& batch,
                           const ExportPlaceDialog& ask)
{
    // The name is computed here but ExportMemory is left unchanged.
    const std::string proposed = ChooseExportName(state.InputPath, kind.extension, kind.path, kind.input, batch).path;
    // The proposed name is offered as is only when its folder is a writable folder; otherwise the
    // same name in documents is offered.
    const std::string chosen = ask(FolderWritable(proposed) ? proposed : DocumentsPathFor(proposed));
    if (chosen.empty())
        return {};
    return WriteExportFile(chosen, bytes, batch);
}

ExportResult RunExport(const DecoderState& state, ExportKind kind, std::string_view bytes, const FilesInUse& batch,
                       ExportPlace place, const ExportPlaceDialog& ask)
{
    // Ask without a dialog falls back to the default place.
    if (place == ExportPlace::Ask && ask)
        return WriteToChosen(state, kind, bytes, batch, ask);
    return WriteToDefault(state, kind, bytes, batch, ask);
}

} // namespace

ExportResult RunCsvExport(const DecoderState& state, ExportMemory& memory, const ChannelTexts& captions,
                          char decimalSeparator, const FilesInUse& batch, ExportPlace place,
                          const ExportPlaceDialog& ask)
{
    // Without an input path there is no name to derive, so nothing is built or written.
    if (state.InputPath.empty())
        return {false, kNoInputFile};
    return RunExport(state, {".csv", memory.csvPath, memory.csvInput}, BuildCsv(state, captions, decimalSeparator),
                     batch, place, ask);
}

ExportResult RunTlmExport(const DecoderState& state, ExportMemory& memory, const TlmChannels& channels,
                          const FilesInUse& batch, ExportPlace place, const ExportPlaceDialog& ask)
{
    if (state.InputPath.empty())
        return {false, kNoInputFile};
    return RunExport(state, {".tlm", memory.tlmPath, memory.tlmInput}, BuildTlm(channels), batch, place, ask);
}

} // namespace ardune
