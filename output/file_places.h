// SPDX-License-Identifier: MIT
// Where the program's outputs go: whether two names are one file, and a
// writer that replaces a file without ever following a link planted at its
// name. The viewer's exports, screenshots and charts and ardune-decode's
// outputs all go through these.
#pragma once

#include "core/disk_budget.h"

#include <string>
#include <string_view>

namespace ardune {

// A file that a run reads or writes: a path, or an open descriptor (standard
// input or output) when the path is empty.
struct FileRef {
    std::string path;
    int fd = -1;
};

// Whether writing `written` would write over the regular file `other` (an
// input, a recording, another output). Both existing: the same device and
// inode, however named (a symbolic or hard link, "./", "a/../"). Otherwise,
// when their canonical paths are equal (two outputs that do not exist yet).
// A folder, a device or a pipe is never the same file: writing there
// replaces nothing.
bool SameFile(const FileRef& written, const FileRef& other);
inline bool SameFile(const std::string& written, const std::string& other)
{
    return SameFile(FileRef{written}, FileRef{other});
}

// Writes a file as a whole: a new temporary file beside `path` (made with
// O_EXCL|O_NOFOLLOW, so never an existing file or a link) takes the bytes
// and is renamed over `path` when complete. A link planted at `path` is
// replaced, never followed; a regular file replaced keeps its mode; a failed
// or cancelled write leaves the earlier file whole and no temporary file
// behind. Every write is first taken from
// the DiskBudget of the folder: a write that would cross the margin fails
// with "disk nearly full (N MB free)".
class ReplacingFile {
public:
    explicit ReplacingFile(FreeSpaceProbe probe = StatvfsFreeSpace) : budget_(std::move(probe)) {}
    ~ReplacingFile();
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    // Makes the temporary file for `path`; false, with error() set, when it
    // cannot be made.
    bool Open(const std::string& path);
    // Appends `bytes`; false once anything failed (nothing more is written).
    bool Write(std::string_view bytes);
    // Puts the file in place; false when anything failed (the temporary file
    // is then removed).
    bool Commit();
    // Removes the temporary file; `path` stays as it was.
    void Cancel();

    // The temporary file's name while open (for removal by a run that must
    // end at once); empty otherwise.
    const std::string& temporaryPath() const { return temp_; }
    // Why the first failure happened: the system's reason, or the disk
    // budget's; "" while none did.
    const std::string& error() const { return error_; }

private:
    bool Fail(std::string reason);

    DiskBudget budget_;
    std::string path_;
    std::string temp_;
    int fd_ = -1;
    std::string error_;
};

// Opens `path` for an output written as it goes (a live run's records):
// a new file made beside it and renamed over the name at once, so a link
// planted there is replaced, never followed, and a regular file replaced
// keeps its mode; a device or a pipe already there (/dev/stdout, a FIFO) is
// written as it is. The descriptor, or -1 with errno set.
int OpenForWriting(const std::string& path);

// Writes `bytes` to `path` through a ReplacingFile; false with `error` set
// when it could not.
bool ReplaceFile(const std::string& path, std::string_view bytes, std::string& error,
                 FreeSpaceProbe probe = StatvfsFreeSpace);

} // namespace ardune
