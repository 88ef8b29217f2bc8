// SPDX-License-Identifier: MIT
#pragma once

#include "core/background_sync.h"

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

    // Opens `path` for appending, creating it when needed; an existing file
    // keeps its frames. On failure returns false and sets `error` to a
    // sentence naming the file (or its read-only folder) and the system's
    // reason: "cannot open PATH (Permission denied)".
    bool Open(const std::string& path, std::string& error);
    bool IsOpen() const { return fd_ >= 0; }
    const std::string& Path() const { return path_; }

    // Appends FEND, the escaped frame and FEND in one write, then SyncIfDue.
    // On failure, of the write or of an earlier sync, returns false, sets
    // `error` ("cannot write PATH (reason)", "cannot sync PATH to disk
    // (reason)"), and closes the file (a later Open retries).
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
    void Discard();

    BackgroundSync sync_;
    std::string syncFailure_;
    int fd_ = -1;
    std::string path_;
    std::vector<std::uint8_t> buffer_;
    bool dirty_ = false;
    Clock::time_point lastSync_{};
    int syncs_ = 0;
};

} // namespace ardune
