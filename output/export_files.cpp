// SPDX-License-Identifier: MIT
#include "export_files.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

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

ExportResult WriteExportFile(const std::string& path, std::string_view bytes, const QStringList& batch)
{
    if (IsCaptureOfBatch(path, batch))
        return {false, Shown(path) + QStringLiteral(" is a loaded capture file and was not overwritten")};
    QSaveFile file(Shown(path));
    const bool written =
        file.open(QIODevice::WriteOnly) &&
        file.write(bytes.data(), static_cast<qint64>(bytes.size())) == static_cast<qint64>(bytes.size()) &&
        file.commit();
    if (!written)
        file.cancelWriting();
    return {written,
            Shown(path) + (written ? QStringLiteral(" has been written") : QStringLiteral(" could not be written"))};
}

QString RunCsvExport(DecoderState& state, const ChannelTexts& captions, char decimalSeparator, const QStringList& batch)
{
    if (state.InputPath.empty())
        return kNoInputFile;
    state.CsvPath = ExportPath(state.InputPath, ".csv");
    return WriteExportFile(state.CsvPath, BuildCsv(state, captions, decimalSeparator), batch).status;
}

QString RunTlmExport(DecoderState& state, const TlmChannels& channels, const QStringList& batch)
{
    if (state.InputPath.empty())
        return kNoInputFile;
    state.TlmPath = ExportPath(state.InputPath, ".tlm");
    return WriteExportFile(state.TlmPath, BuildTlm(channels), batch).status;
}

} // namespace ardune
