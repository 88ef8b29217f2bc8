// SPDX-License-Identifier: MIT
// Names and writing of the files the viewer exports. Paths are file-system
// bytes, as the decoding state holds them.
#pragma once

#include "core/decoder_state.h"
#include "output/text_exports.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <string>
#include <string_view>
#include <utility>

namespace ardune {

// The CSV or TLM path of an input file: the file name (after the last "/")
// cut at its first ".", followed by `extension` (".csv", ".tlm"); a name
// without "." gets the extension appended. The folder is kept as it is.
std::string ExportPath(std::string_view inputPath, std::string_view extension);

// The screenshot's bitmap name: the input's file name with its last
// extension replaced by "bmp"; a name without "." gets ".bmp" appended.
std::string BitmapName(std::string_view inputPath);

// The PNG that the converter writes for a bitmap: the extension "bmp"
// replaced by "png" (only the extension).
std::string PngPathFor(std::string_view bitmapPath);

// Whether `path` names one of the capture files of the loaded batch
// (SameFile: however it is named).
bool IsCaptureOfBatch(const std::string& path, const QStringList& batch);

// The files an export must never replace: the loaded batch's captures and
// the live recording (empty while there is none).
struct FilesInUse {
    FilesInUse(QStringList loadedFiles = {}, QString recordingFile = {})
        : loaded(std::move(loadedFiles)), recording(std::move(recordingFile))
    {}
    QStringList loaded;
    QString recording;
};

// Why `path` must not be written, as the end of a status text ("is the live
// recording", "is a loaded capture file"); empty when it may be.
QString InUseBy(const std::string& path, const FilesInUse& files);

// The name an export gets.
struct ExportName {
    std::string path;
    // The file in use (of the loaded batch, or the live recording) that the
    // plain name would have replaced, so "-decoded" was put before the
    // extension; empty when not.
    std::string decodedBeside;
};

// The name of the CSV or TLM export of `inputPath`, given the previous export
// of that kind (`previousPath`, made from `previousInput`):
// - a file name with "." gets ExportPath's name;
// - a name without "." gets "<input><extension>" while no file of that name
//   exists, else the first free "<input>-2<extension>", "-3", ...; the name
//   of the previous export is never taken for another input, and a re-export
//   from the same input replaces its own earlier file;
// - a name that is a file in use gets "-decoded" before its extension, so an
//   export never takes the name of a loaded input or the live recording.
ExportName ChooseExportName(const std::string& inputPath, std::string_view extension, const std::string& previousPath,
                            const std::string& previousInput, const FilesInUse& files);

struct ExportResult {
    bool written = false;
    QString status; // for the status line
};

// Writes `bytes` to `path` through a ReplacingFile (output/file_places.h):
// a failed write leaves an earlier file whole, a link at `path` is replaced
// rather than followed, and the disk keeps its margin; a failure names the
// system's reason. Refuses, writing nothing, to replace a file in use. A file
// that goes into a missing Documents folder makes the folder.
ExportResult WriteExportFile(const std::string& path, std::string_view bytes, const FilesInUse& files);

// What the export commands remember between runs: the previous file of each
// kind and the InputPath it was named after, so that a re-export from that
// input replaces its file and another input never does.
struct ExportMemory {
    std::string csvPath;
    std::string csvInput;
    std::string tlmPath;
    std::string tlmInput;
};

// Asks where to write an export, proposing `proposedPath`; the chosen path,
// or empty when the user cancelled.
using ExportPlaceDialog = std::function<std::string(const std::string& proposedPath)>;

// The file name of `path` in the user's Documents folder
// (QStandardPaths::DocumentsLocation); a missing Documents folder is made.
// WriteExportFile makes it too for a file that goes there.
std::string DocumentsPathFor(const std::string& path);

// Where an export goes.
enum class ExportPlace {
    // Its default name (ChooseExportName), remembered in the ExportMemory.
    // When that file cannot be written the dialog, if given, is asked,
    // proposing the same name in the Documents folder; a cancel keeps the
    // failure.
    Default,
    // Where the dialog says, proposing the default name (in the Documents
    // folder when its own folder is no folder that can be written). The
    // memory is left as it was; a cancel writes nothing and says nothing.
    Ask,
};

// "Write CSV File": every record of the store, named after InputPath.
// Updates memory's CSV pair for a default place; returns whether it was
// written and the status text (empty when the user cancelled an "As").
// A chosen file is written as the default one is (WriteExportFile).
ExportResult RunCsvExport(const DecoderState& state, ExportMemory& memory, const ChannelTexts& captions,
                          char decimalSeparator, const FilesInUse& files, ExportPlace place = ExportPlace::Default,
                          const ExportPlaceDialog& ask = {});

// "Write TLM File": the channels as the window shows them; the rest as
// RunCsvExport, with memory's TLM pair.
ExportResult RunTlmExport(const DecoderState& state, ExportMemory& memory, const TlmChannels& channels,
                          const FilesInUse& files, ExportPlace place = ExportPlace::Default,
                          const ExportPlaceDialog& ask = {});

// The answer of every export while no file has been loaded.
inline const QString kNoInputFile = QStringLiteral("no input file");

} // namespace ardune
