// SPDX-License-Identifier: MIT
#pragma once

#include "core/capture_file.h"
#include "core/disk_budget.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

namespace ardune::live {

using ardune::DiskSpace;
using ardune::FreeSpaceProbe;

// Creates `folder` and the folders above it that are missing. On failure
// returns false and sets `error` to "cannot create the folder F (reason)".
bool MakeFolders(const QString& folder, QString& error);

// Writes the frames of a reception to capture files and keeps them safe:
// each recording is a new file, never one that exists and never through a
// link (a taken name steps aside to "-2", "-3", ..., which is told); each
// failure is told once with the file's name and the system's reason, and
// retried at the next frame (in the same file while it is there); before
// the disk is full (DiskBudget, spent at every frame) the recording is
// closed whole and a new one starts when there is room again; a file
// removed or moved away while being written is noticed and replaced.
class Recorder {
public:
    using PathMaker = std::function<QString()>;
    using Changed = std::function<void()>;
    using Notice = std::function<void(const QString&)>;

    // `changed`: error() changed. `notice`: one-off news for the user.
    Recorder(Changed changed, Notice notice);
    void setFreeSpaceProbe(FreeSpaceProbe probe) { budget_ = DiskBudget(std::move(probe)); }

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
    // Since Begin: frames written, frames that reached no recording (a full
    // disk, a failed write), and the recordings made.
    qint64 framesRecorded() const { return recorded_; }
    qint64 framesNotRecorded() const { return notRecorded_; }
    int fileCount() const { return files_; }
    // Why nothing is being recorded ("" while it is).
    QString error() const { return error_; }

private:
    bool Open();
    void StopForSpace();
    void ReplaceRemovedFile();
    void SetError(const QString& error);

    Changed changed_;
    Notice notice_;
    DiskBudget budget_;
    PathMaker makePath_;
    QString path_;
    QString error_;
    QString wantedPath_;   // the name path_ was made for (it stepped aside when taken)
    bool created_ = false; // path_ is a file this recording created
    qint64 recorded_ = 0;
    qint64 notRecorded_ = 0;
    int files_ = 0;
    bool newFileDue_ = false; // the next Open asks makePath_ for a path
    bool diskFull_ = false;
    CaptureFile file_;
};

} // namespace ardune::live
