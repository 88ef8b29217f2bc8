// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace ardune {

// A capture file written frame by frame while frames arrive. Each frame goes
// to the operating system at once (a crash of the program loses nothing
// written); the data reach the disk at most once a second (SyncIfDue), and
// whole on Close.
class CaptureFile {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::seconds kSyncInterval{1};

    CaptureFile() = default;
    ~CaptureFile() { Close(); }
    CaptureFile(const CaptureFile&) = delete;
    CaptureFile& operator=(const CaptureFile&) = delete;

    // Opens `path` for appending, creating it when needed; an existing file
    // keeps its frames. On failure returns false and sets `error` to the
    // system's reason.
    bool Open(const std::string& path, std::string& error);
    bool IsOpen() const { return fd_ >= 0; }
    const std::string& Path() const { return path_; }

    // Appends FEND, the escaped frame and FEND in one write. On failure
    // returns false, sets `error`, and closes the file (a later Open retries).
    bool WriteFrame(std::span<const std::uint8_t> frame, std::string& error, Clock::time_point now = Clock::now());
    // Syncs to disk when something was written since the last sync and that
    // sync is at least kSyncInterval old.
    void SyncIfDue(Clock::time_point now = Clock::now());
    // Syncs and closes; false when the sync or the close failed.
    bool Close();

    // Syncs done so far, for tests.
    int SyncCount() const { return syncs_; }

private:
    int fd_ = -1;
    std::string path_;
    std::vector<std::uint8_t> buffer_;
    bool dirty_ = false;
    Clock::time_point lastSync_{};
    int syncs_ = 0;
};

} // namespace ardune
