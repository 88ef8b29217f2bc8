// SPDX-License-Identifier: MIT
#include "output/file_places.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace ardune {
namespace {

// A FileRef with an empty path stands for its descriptor, so fstat is used; otherwise stat follows
// links to the file they name.
bool StatOf(const FileRef& f, struct stat& info)
{
    return f.path.empty() ? ::fstat(f.fd, &info) == 0 : ::stat(f.path.c_str(), &info) == 0;
}

// For example, "d/a.csv" gives "d", "/a.csv" gives "/" and "a.csv" gives ".".
std::string FolderOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// A new, empty file of a name not taken beside `path`, made without following
// any link; -1 with errno set when none can be made.
int CreateBeside(const std::string& path, std::string& name)
{
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::random_device seed;
    std::mt19937 random(seed());
    // sizeof counts the closing NUL, so the last index is sizeof - 2, giving 62 letters.
    std::uniform_int_distribution<int> letter(0, sizeof kLetters - 2);
    // umask can only be read by setting it, so it is set to 0 and put back at once.
    const mode_t mask = ::umask(0); // the usual mode of a new file
    ::umask(mask);
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = path + ".";
        for (int i = 0; i < 6; ++i)
            name += kLetters[letter(random)];
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666 & ~mask);
        // Only a name already taken is retried; any other error ends the search with errno kept.
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

} // namespace

bool SameFile(const FileRef& written, const FileRef& other)
{
    struct stat in {};
    struct stat out {};
    const bool otherThere = StatOf(other, in);
    // A folder, device or pipe is never the same file, even if `written` names it.
    if (otherThere && !S_ISREG(in.st_mode))
        return false;
    // When `written` exists, only the device and inode decide; a missing `other` is then not the
    // same file.
    if (StatOf(written, out))
        return otherThere && out.st_dev == in.st_dev && out.st_ino == in.st_ino;
    // Neither exists as a file to compare, and a descriptor has no path to compare by.
    if (written.path.empty() || other.path.empty())
        return false;
    std::error_code a;
    std::error_code b;
    // Absolute first: "a.csv" and "./a.csv" are one file.
    const auto writtenPath = std::filesystem::weakly_canonical(std::filesystem::absolute(written.path, a), a);
    const auto otherPath = std::filesystem::weakly_canonical(std::filesystem::absolute(other.path, b), b);
    // A failure to resolve either path counts as different files.
    return !a && !b && writtenPath == otherPath;
}

ReplacingFile::~ReplacingFile()
{
    // A file never committed leaves no temporary file behind.
    Cancel();
}

bool ReplacingFile::Fail(std::string reason)
{
    if (error_.empty()) // the later failures follow from the first
        error_ = std::move(reason);
    return false;
}

bool ReplacingFile::Open(const std::string& path)
{
    path_ = path;
    budget_.SetFolder(FolderOf(path));
    fd_ = CreateBeside(path, temp_);
    if (fd_ < 0) {
        temp_.clear();
        return Fail(std::strerror(errno));
    }
    // A file replaced keeps its mode (a link's target is none of ours).
    struct stat earlier {};
    // lstat, not stat: a link at `path` is not followed, so its target's mode is not copied.
    if (::lstat(path.c_str(), &earlier) == 0 && S_ISREG(earlier.st_mode))
        ::fchmod(fd_, earlier.st_mode & 07777);
    return true;
}

bool ReplacingFile::Write(std::string_view bytes)
{
    // Once anything failed, nothing more is written, so a partial file is never committed.
    if (fd_ < 0 || !error_.empty())
        return false;
    if (!budget_.Spend(bytes.size()))
        return Fail(budget_.FullText());
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        // A write of zero bytes is taken as a full disk.
        if (n <= 0)
            return Fail(std::strerror(n < 0 ? errno : ENOSPC));
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

bool ReplacingFile::Commit()
{
    if (fd_ < 0)
        return Fail(std::strerror(EBADF));
    // A delayed write error may only show at close, so it counts as a failure.
    const int closed = ::close(fd_);
    fd_ = -1;
    if (closed != 0)
        Fail(std::strerror(errno));
    if (error_.empty() && std::rename(temp_.c_str(), path_.c_str()) == 0) {
        temp_.clear();
        return true;
    }
    // Keeps the first failure if one was already recorded; otherwise the rename's errno.
    Fail(std::strerror(errno));
    Cancel();
    return false;
}

void ReplacingFile::Cancel()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    if (!temp_.empty())
        ::unlink(temp_.c_str());
    temp_.clear();
}

int OpenForWriting(const std::string& path)
{
    struct stat there {};
    // No O_CREAT: a device or FIFO is written in place rather than replaced.
    if (::stat(path.c_str(), &there) == 0 && !S_ISREG(there.st_mode) && !S_ISDIR(there.st_mode))
        return ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    std::string temporary;
    const int fd = CreateBeside(path, temporary);
    if (fd < 0)
        return -1;
    struct stat earlier {};
    if (::lstat(path.c_str(), &earlier) == 0 && S_ISREG(earlier.st_mode))
        ::fchmod(fd, earlier.st_mode & 07777);
    // The descriptor stays open on the new file, which now carries the name `path`.
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        // close and unlink may change errno, so the rename's reason is saved and restored.
        const int error = errno;
        ::close(fd);
        ::unlink(temporary.c_str());
        errno = error;
        return -1;
    }
    return fd;
}

bool ReplaceFile(const std::string& path, std::string_view bytes, std::string& error, FreeSpaceProbe probe)
{
    ReplacingFile file(std::move(probe));
    // Each step runs only after the one before succeeded; the destructor then removes any
    // temporary file left.
    const bool written = file.Open(path) && file.Write(bytes) && file.Commit();
    error = file.error();
    return written;
}

} // namespace ardune
