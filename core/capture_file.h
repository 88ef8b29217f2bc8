// SPDX-License-Identifier: MIT
#pragma once

#include "core/background_sync.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace ardune {

// A capture file written frame by frame while frames arrive. Each frame goes
// to the operating system at once (a crash of the program loses nothing
// written); the data reach the disk at most once a second (SyncIfDue), and
// whole on Close. The syncs run on a thread of their own: a slow disk never
// holds the thread that writes (the window's, while receiving).
// `path` for n = 1; for n >= 2 the same with "-n" before the extension of
// its file name ("pass.kss" -> "pass-2.kss", "pass" -> "pass-2"): the names a
// new file steps aside to when its name is taken.
std::string SteppedAsideName(const std::string& path, int n);

class CaptureFile {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::seconds kSyncInterval{1};

    CaptureFile();
    // `sync` moves the data to the disk (fdatasync); tests give a slow or a
    // failing one.
    explicit CaptureFile(BackgroundSync::SyncCall sync);
    ~CaptureFile() { Close(); }
    CaptureFile(const CaptureFile&) = delete;
    CaptureFile& operator=(const CaptureFile&) = delete;

    // Creates a new file at `path` and opens it for writing. It never opens
    // a file that exists nor follows a link (O_EXCL | O_NOFOLLOW): when the
    // name is taken, by a file or by a link planted there, the first free
    // name SteppedAsideName gives is created instead (Path() says which). On
    // failure returns false and sets `error` to a sentence naming the file
    // (or its read-only folder) and the system's reason: "cannot open PATH
    // (Permission denied)".
    bool Create(const std::string& path, std::string& error);
    // Opens the file Create made last again for appending (after a failed
    // write), when that very file (device and inode) is still at its path;
    // false when it is not, or nothing was created, or it cannot be opened.
    bool Reopen(std::string& error);
    bool IsOpen() const { return fd_ >= 0; }
    const std::string& Path() const { return path_; }

    // Appends FEND, the escaped frame and FEND in one write, then SyncIfDue.
    // On failure, of the write or of an earlier sync, returns false, sets
    // `error` ("cannot write PATH (reason)", "cannot sync PATH to disk
    // (reason)"), and closes the file (a later Reopen retries).
    bool WriteFrame(std::span<const std::uint8_t> frame, std::string& error, Clock::time_point now = Clock::now());
    // Starts a sync when something was written since the last one started
    // and that one is at least kSyncInterval old; returns at once. False when
    // an earlier sync failed: SyncFailure says why, and the file is closed.
    bool SyncIfDue(Clock::time_point now = Clock::now());
    const std::string& SyncFailure() const { return syncFailure_; }
    // Whether the open file is still the one at its path (same device and
    // inode): false once it was removed, or moved away, or its folder was.
    bool StillAtPath() const;
    // Waits for a sync in progress, syncs what was written since, closes;
    // false when a sync or the close failed (SyncFailure says why).
    bool Close();

    // Syncs started so far, for tests.
    int SyncCount() const { return syncs_; }

private:
    bool Opened(int fd, const std::string& path);
    void Discard();

    BackgroundSync sync_;
    std::string syncFailure_;
    int fd_ = -1;
    std::string path_;
    std::array<std::int64_t, 4> identity_{}; // of the file Create made, when it was last closed
    std::vector<std::uint8_t> buffer_;
    bool dirty_ = false;
    Clock::time_point lastSync_{};
    int syncs_ = 0;
};

} // namespace ardune
