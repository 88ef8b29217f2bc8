// SPDX-License-Identifier: MIT
#include "output/export_files.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace ardune {
namespace {

QString Shown(const std::string& path)
{
    return QFile::decodeName(QByteArray::fromStdString(path));
}

std::size_t FileNameStart(std::string_view path)
{
    const auto slash = path.rfind('/');
    return slash == std::string_view::npos ? 0 : slash + 1;
}

// A file, folder or link (even a dangling one) of that name is there.
bool Exists(const std::string& path)
{
    const QFileInfo info(Shown(path));
    return info.exists() || info.isSymLink();
}

// Writes all of `bytes`. A short write (a disk that just filled up) is
// followed by another, whose failure gives the file the system's reason.
bool WriteAll(QFileDevice& file, std::string_view bytes)
{
    while (!bytes.empty()) {
        const qint64 n = file.write(bytes.data(), static_cast<qint64>(bytes.size()));
        if (n <= 0)
            return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

QString CanonicalOrAbsolute(const QString& path)
{
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? info.absoluteFilePath() : canonical;
}

} // namespace

std::string ExportPath(std::string_view inputPath, std::string_view extension)
{
    const std::size_t nameStart = FileNameStart(inputPath);
    const auto dot = inputPath.find('.', nameStart);
    std::string path(inputPath.substr(0, dot));
    path += extension;
    return path;
}

std::string BitmapName(std::string_view inputPath)
{
    const std::string_view name = inputPath.substr(FileNameStart(inputPath));
    const auto dot = name.rfind('.');
    return std::string(name.substr(0, dot)) + ".bmp";
}

std::string PngPathFor(std::string_view bitmapPath)
{
    std::string png(bitmapPath);
    if (png.size() >= 4 && png.compare(png.size() - 4, 4, ".bmp") == 0)
        png.replace(png.size() - 3, 3, "png");
    return png;
}

bool IsCaptureOfBatch(const std::string& path, const QStringList& batch)
{
    const QString target = CanonicalOrAbsolute(Shown(path));
    for (const QString& capture : batch) {
        if (CanonicalOrAbsolute(capture) == target)
            return true;
    }
    return false;
}

ExportName ChooseExportName(const std::string& inputPath, std::string_view extension, const std::string& previousPath,
                            const std::string& previousInput, const QStringList& batch)
{
    const std::string_view name = std::string_view(inputPath).substr(FileNameStart(inputPath));
    if (name.find('.') != std::string_view::npos) {
        std::string path = ExportPath(inputPath, extension);
        if (!IsCaptureOfBatch(path, batch))
            return {path, {}};
        std::string decoded = path.substr(0, path.size() - extension.size()) + "-decoded" + std::string(extension);
        return {std::move(decoded), std::move(path)};
    }
    if (inputPath == previousInput && !previousPath.empty())
        return {previousPath, {}}; // the re-export replaces its own earlier file
    for (int n = 1;; ++n) {
        std::string candidate = inputPath + (n == 1 ? std::string() : "-" + std::to_string(n)) + std::string(extension);
        if (!Exists(candidate) && candidate != previousPath)
            return {std::move(candidate), {}};
    }
}

ExportResult WriteExportFile(const std::string& path, std::string_view bytes, const QStringList& batch)
{
    if (IsCaptureOfBatch(path, batch))
        return {false, Shown(path) + QStringLiteral(" is a loaded capture file and was not overwritten")};
    QSaveFile file(Shown(path));
    const bool written =
        file.open(QIODevice::WriteOnly | QIODevice::Unbuffered) && WriteAll(file, bytes) && file.commit();
    if (written)
        return {true, Shown(path) + QStringLiteral(" has been written")};
    const QString reason = file.errorString();
    file.cancelWriting();
    return {false, Shown(path) + QStringLiteral(" could not be written") +
                       (reason.isEmpty() ? QString() : QStringLiteral(": ") + reason)};
}

std::string DocumentsPathFor(const std::string& path)
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return QFile::encodeName(documents).toStdString() + "/" + path.substr(FileNameStart(path));
}

namespace {

// The export's file and what it replaces: memory's pair of its kind.
struct ExportKind {
    std::string_view extension;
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
ExportResult WriteToDefault(const DecoderState& state, ExportKind kind, std::string_view bytes,
                            const QStringList& batch, const ExportPlaceDialog& ask)
{
    const ExportName name = ChooseExportName(state.InputPath, kind.extension, kind.path, kind.input, batch);
    kind.path = name.path;
    kind.input = state.InputPath;
    ExportResult result = WriteExportFile(name.path, bytes, batch);
    if (!result.written) {
        const std::string chosen = ask ? ask(DocumentsPathFor(name.path)) : std::string();
        return chosen.empty() ? result : WriteExportFile(chosen, bytes, batch);
    }
    if (!name.decodedBeside.empty()) {
        const std::string loaded = name.decodedBeside.substr(FileNameStart(name.decodedBeside));
        result.status += QStringLiteral(" (\"-decoded\" added: ") + Shown(loaded) + QStringLiteral(" is loaded)");
    }
    return result;
}

// Writes the export where the user says; the default names stay as they were.
ExportResult WriteToChosen(const DecoderState& state, ExportKind kind, std::string_view bytes, const QStringList& batch,
                           const ExportPlaceDialog& ask)
{
    const std::string proposed = ChooseExportName(state.InputPath, kind.extension, kind.path, kind.input, batch).path;
    const std::string chosen = ask(FolderWritable(proposed) ? proposed : DocumentsPathFor(proposed));
    if (chosen.empty())
        return {};
    return WriteExportFile(chosen, bytes, batch);
}

ExportResult RunExport(const DecoderState& state, ExportKind kind, std::string_view bytes, const QStringList& batch,
                       ExportPlace place, const ExportPlaceDialog& ask)
{
    if (place == ExportPlace::Ask && ask)
        return WriteToChosen(state, kind, bytes, batch, ask);
    return WriteToDefault(state, kind, bytes, batch, ask);
}

} // namespace

ExportResult RunCsvExport(const DecoderState& state, ExportMemory& memory, const ChannelTexts& captions,
                          char decimalSeparator, const QStringList& batch, ExportPlace place,
                          const ExportPlaceDialog& ask)
{
    if (state.InputPath.empty())
        return {false, kNoInputFile};
    return RunExport(state, {".csv", memory.csvPath, memory.csvInput}, BuildCsv(state, captions, decimalSeparator),
                     batch, place, ask);
}

ExportResult RunTlmExport(const DecoderState& state, ExportMemory& memory, const TlmChannels& channels,
                          const QStringList& batch, ExportPlace place, const ExportPlaceDialog& ask)
{
    if (state.InputPath.empty())
        return {false, kNoInputFile};
    return RunExport(state, {".tlm", memory.tlmPath, memory.tlmInput}, BuildTlm(channels), batch, place, ask);
}

} // namespace ardune
