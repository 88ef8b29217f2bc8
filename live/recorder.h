// SPDX-License-Identifier: MIT
#pragma once

#include "core/capture_file.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

namespace ardune::live {

struct DiskSpace {
    std::uint64_t freeBytes = 0;
    std::uint64_t totalBytes = 0;
};
// The space of the file system that holds `folder`; nothing when unknown.
using FreeSpaceProbe = std::function<std::optional<DiskSpace>(const std::string& folder)>;
// FreeSpaceProbe through statvfs (the space an unprivileged writer may use).
std::optional<DiskSpace> StatvfsFreeSpace(const std::string& folder);

// Below this much free space recording stops: 2 % of the file system or
// 500 MB, whichever is smaller.
std::uint64_t StopRecordingBelow(std::uint64_t totalBytes);
// Recording starts again above the stop mark plus 1 % or 100 MB, whichever
// is smaller.
std::uint64_t ResumeRecordingAbove(std::uint64_t totalBytes);

// Creates `folder` and the folders above it that are missing. On failure
// returns false and sets `error` to "cannot create the folder F (reason)".
bool MakeFolders(const QString& folder, QString& error);

// Writes the frames of a reception to capture files and keeps them safe:
// each failure is told once with the file's name and the system's reason,
// and retried at the next frame; before the disk is full the recording is
// closed whole and a new one starts when there is room again; a file
// removed or moved away while being written is noticed and replaced.
class Recorder {
public:
    using PathMaker = std::function<QString()>;
    using Changed = std::function<void()>;
    using Notice = std::function<void(const QString&)>;

    // `changed`: error() changed. `notice`: one-off news for the user.
    Recorder(Changed changed, Notice notice);
    void setFreeSpaceProbe(FreeSpaceProbe probe) { probe_ = std::move(probe); }

    // Starts recording to the path `makePath` gives now; each later new
    // recording (after a full disk, a removed file) asks it again. A null
    // maker: no recording.
    void Begin(PathMaker makePath);
    // Appends a frame, opening the file first when needed.
    void Write(std::span<const std::uint8_t> frame);
    // Regular care, every half second or so: starts a due sync, looks at
    // the free space and at the file's place.
    void Check();
    // Closes the recording whole; a failing last sync stays in error().
    void End();

    bool isActive() const { return static_cast<bool>(makePath_); }
    QString path() const { return path_; }
    // Why nothing is being recorded ("" while it is).
    QString error() const { return error_; }

private:
    bool Open();
    bool LowOnSpace(const QString& folder);
    bool SpaceBack();
    void ReplaceRemovedFile();
    void SetError(const QString& error);

    Changed changed_;
    Notice notice_;
    FreeSpaceProbe probe_ = StatvfsFreeSpace;
    PathMaker makePath_;
    QString path_;
    QString error_;
    bool newFileDue_ = false; // the next Open asks makePath_ for a path
    bool diskFull_ = false;
    CaptureFile file_;
};

} // namespace ardune::live
