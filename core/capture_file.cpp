// SPDX-License-Identifier: MIT
#include "capture_file.h"

#include "capture_encoding.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace ardune {

bool CaptureFile::Open(const std::string& path, std::string& error)
{
    Close();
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
            ::close(fd_);
            fd_ = -1;
            return false;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    dirty_ = true;
    SyncIfDue(now);
    return true;
}

void CaptureFile::SyncIfDue(Clock::time_point now)
{
    if (fd_ < 0 || !dirty_ || now - lastSync_ < kSyncInterval)
        return;
    ::fdatasync(fd_);
    ++syncs_;
    dirty_ = false;
    lastSync_ = now;
}

bool CaptureFile::Close()
{
    if (fd_ < 0)
        return true;
    bool ok = !dirty_ || ::fdatasync(fd_) == 0;
    ok = ::close(fd_) == 0 && ok;
    fd_ = -1;
    dirty_ = false;
    return ok;
}

} // namespace ardune
