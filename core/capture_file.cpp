// SPDX-License-Identifier: MIT
#include "core/capture_file.h"

#include "core/capture_encoding.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ardune {
namespace {

// "<what> (<the system's reason for errno>)".
std::string Because(const std::string& what, int error)
{
    return what + " (" + std::strerror(error) + ")";
}

// Device, inode and the time of the last change of the file open at `fd`:
// an inode number freed by a removal is soon given to a new file, the time
// tells them apart.
std::array<std::int64_t, 4> Identity(int fd)
{
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        return {};
    return {static_cast<std::int64_t>(info.st_dev), static_cast<std::int64_t>(info.st_ino), info.st_ctim.tv_sec,
            info.st_ctim.tv_nsec};
}

// The folder part of `path`, with its "/" ("" for a bare file name).
std::string FolderOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
}

} // namespace

CaptureFile::CaptureFile() : CaptureFile(::fdatasync) {}

CaptureFile::CaptureFile(BackgroundSync::SyncCall sync) : sync_(std::move(sync)) {}

std::string SteppedAsideName(const std::string& path, int n)
{
    if (n <= 1)
        return path;
    const std::size_t nameStart = path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1;
    std::size_t dot = path.rfind('.');
    if (dot == std::string::npos || dot <= nameStart)
        dot = path.size(); // no extension (a leading dot names a hidden file)
    return path.substr(0, dot) + "-" + std::to_string(n) + path.substr(dot);
}

bool CaptureFile::Create(const std::string& path, std::string& error)
{
    Close();
    syncFailure_.clear();
    // Enough names for every recording of a station's folder; beyond that the
    // name's owner is someone who plants names, and this is said.
    constexpr int kMostNames = 1000;
    for (int n = 1; n <= kMostNames; ++n) {
        const std::string name = SteppedAsideName(path, n);
        const int fd =
            ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_APPEND | O_CLOEXEC | O_NOCTTY, 0666);
        if (fd >= 0)
            return Opened(fd, name);
        if (errno != EEXIST)
            break;
        struct stat taken {};
        if (::lstat(name.c_str(), &taken) == 0 && S_ISDIR(taken.st_mode)) {
            errno = EISDIR; // a folder's name given for the file
            break;
        }
    }
    const int reason = errno;
    error =
        reason == EROFS ? Because(FolderOf(path) + " is read-only", reason) : Because("cannot open " + path, reason);
    return false;
}

bool CaptureFile::Reopen(std::string& error)
{
    if (fd_ >= 0)
        return true;
    if (path_.empty())
        return false;
    const int fd = ::open(path_.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        error = Because("cannot open " + path_, errno);
        return false;
    }
    if (Identity(fd) != identity_) {
        ::close(fd); // another file under its name, or changed since by another hand
        return false;
    }
    syncFailure_.clear();
    fd_ = fd;
    dirty_ = false;
    lastSync_ = Clock::now();
    return true;
}

bool CaptureFile::Opened(int fd, const std::string& path)
{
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
            error = n < 0 ? Because("cannot write " + path_, errno) : "cannot write " + path_ + " (nothing written)";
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
        syncFailure_ = "cannot sync " + path_ + " to disk (" + sync_.TakeFailure() + ")";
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
    identity_ = Identity(fd_);
    ::close(fd_);
    fd_ = -1;
    dirty_ = false;
}

bool CaptureFile::StillAtPath() const
{
    if (fd_ < 0)
        return true;
    struct stat opened {};
    struct stat named {};
    if (::fstat(fd_, &opened) != 0 || ::stat(path_.c_str(), &named) != 0)
        return false;
    return opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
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
        syncFailure_ = "cannot sync " + path_ + " to disk (" + failure + ")";
    identity_ = Identity(fd_);
    const bool closed = ::close(fd_) == 0;
    if (!closed && failure.empty())
        syncFailure_ = Because("cannot close " + path_, errno);
    fd_ = -1;
    dirty_ = false;
    return failure.empty() && closed;
}

} // namespace ardune
