// SPDX-License-Identifier: MIT
#include "core/capture_file.h"

#include "core/capture_encoding.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace ardune {

CaptureFile::CaptureFile() : CaptureFile(::fdatasync) {}

CaptureFile::CaptureFile(BackgroundSync::SyncCall sync) : sync_(std::move(sync)) {}

bool CaptureFile::Open(const std::string& path, std::string& error)
{
    Close();
    syncFailure_.clear();
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    fd_ = fd;
    path_ = path;
    dirty_ = false;
    lastSync_ = Clock::now();
    return true;
}

bool CaptureFile::WriteFrame(std::span<const std::uint8_t> frame, std::string& error, Clock::time_point now)
{
    if (fd_ < 0) {
        error = "not open";
        return false;
    }
    buffer_.clear();
    AppendKissFrame(buffer_, frame);
    const std::uint8_t* p = buffer_.data();
    std::size_t left = buffer_.size();
    while (left > 0) {
        const ssize_t n = ::write(fd_, p, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            error = n < 0 ? std::strerror(errno) : "nothing written";
            Discard();
            return false;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    dirty_ = true;
    if (!SyncIfDue(now)) {
        error = syncFailure_;
        return false;
    }
    return true;
}

bool CaptureFile::SyncIfDue(Clock::time_point now)
{
    if (fd_ < 0)
        return true;
    if (sync_.Failed()) {
        syncFailure_ = "sync to disk failed: " + sync_.TakeFailure();
        Discard();
        return false;
    }
    if (!dirty_ || now - lastSync_ < kSyncInterval)
        return true;
    sync_.Request(fd_);
    ++syncs_;
    dirty_ = false;
    lastSync_ = now;
    return true;
}

void CaptureFile::Discard()
{
    sync_.WaitIdle(); // the syncing thread is done with the descriptor
    ::close(fd_);
    fd_ = -1;
    dirty_ = false;
}

bool CaptureFile::Close()
{
    if (fd_ < 0)
        return true;
    if (dirty_)
        sync_.Request(fd_);
    sync_.WaitIdle();
    const std::string failure = sync_.TakeFailure();
    if (!failure.empty())
        syncFailure_ = "sync to disk failed: " + failure;
    const bool closed = ::close(fd_) == 0;
    if (!closed && failure.empty())
        syncFailure_ = std::strerror(errno);
    fd_ = -1;
    dirty_ = false;
    return failure.empty() && closed;
}

} // namespace ardune
