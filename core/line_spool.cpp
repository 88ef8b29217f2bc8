// SPDX-License-Identifier: MIT
#include "core/line_spool.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace ardune {
namespace {

// An unnamed file in `folder`: O_TMPFILE where the file system has it, else a
// named one removed at once. -1 when neither can be made.
int OpenUnnamed(const std::string& folder)
{
    // O_TMPFILE makes a file with no name in `folder`; where the file system or kernel lacks it,
    // open fails and the named fallback below runs instead.
    const int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0)
        return fd;
    std::string name = folder + "/ardune-spool-XXXXXX";
    // mkostemp replaces the six X's in place, which is why `name` is a modifiable copy; unlinking
    // it at once leaves only the descriptor, so the file goes away when it is closed.
    const int named = ::mkostemp(name.data(), O_CLOEXEC);
    if (named >= 0)
        ::unlink(name.c_str());
    return named;
}

} // namespace

LineSpool::~LineSpool()
{
    if (fd_ >= 0)
        ::close(fd_);
}

bool LineSpool::Open()
{
    // An unset TMPDIR and an empty one both fall back to /tmp.
    const char* tmp = std::getenv("TMPDIR");
    fd_ = OpenUnnamed(tmp && *tmp ? tmp : "/tmp");
    return fd_ >= 0 || Fail("cannot make the temporary file");
}

bool LineSpool::Fail(const char* what)
{
    // errno is taken first, because building the message below could change it.
    const int code = errno;
    failed_ = true;
    error_ = std::string(what) + " (" + std::strerror(code) + ")";
    return false;
}

bool LineSpool::Append(std::span<const std::uint8_t> bytes)
{
    if (failed_)
        return false;
    // A piece that would overflow the buffer first writes out what is held, so the buffer stays
    // within kBufferSize while each piece is at most kBufferSize: 200 KiB held plus a 100 KiB
    // piece flushes the 200 KiB, then holds 100 KiB.
    if (buffer_.size() + bytes.size() > kBufferSize && !Flush())
        return false;
    // Reserving once spares later inserts a reallocation; clear() in Flush keeps this capacity.
    if (buffer_.capacity() == 0)
        buffer_.reserve(kBufferSize);
    buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
    size_ += bytes.size();
    return true;
}

bool LineSpool::Flush()
{
    if (failed_)
        return false;
    if (buffer_.empty())
        return true;
    // The file is made only when there are bytes to write out, so a spool that never writes makes
    // no file.
    if (fd_ < 0 && !Open())
        return false;
    std::size_t done = 0;
    while (done < buffer_.size()) {
        const ssize_t n = ::write(fd_, buffer_.data() + done, buffer_.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A write of zero bytes makes no progress; reporting it as ENOSPC ends the loop
            // instead of spinning.
            if (n == 0)
                errno = ENOSPC;
            return Fail("cannot write the temporary file");
        }
        done += static_cast<std::size_t>(n);
        // stored_ grows with each partial write, so after a failure it still counts the bytes that
        // reached the file.
        stored_ += static_cast<std::uint64_t>(n);
    }
    buffer_.clear();
    return true;
}

bool LineSpool::LoadWindow(std::uint64_t start)
{
    // The window holds kBufferSize bytes or what is left up to stored_: with stored_ at 300 KiB
    // and start at 100 KiB it holds 200 KiB.
    window_.resize(static_cast<std::size_t>(std::min<std::uint64_t>(kBufferSize, stored_ - start)));
    std::size_t done = 0;
    while (done < window_.size()) {
        // pread reads at an absolute offset and leaves the file position alone, so later appends
        // through write still go to the end.
        const ssize_t n = ::pread(fd_, window_.data() + done, window_.size() - done, static_cast<off_t>(start + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = EIO; // the file is shorter than what was written
            // The window is cleared with the failure, so a half-filled window never serves a later
            // read.
            window_.clear();
            return Fail("cannot read the temporary file");
        }
        done += static_cast<std::size_t>(n);
    }
    windowStart_ = start;
    return true;
}

std::span<const std::uint8_t> LineSpool::Read(std::uint64_t offset, std::size_t length)
{
    // The unwritten tail is served from the buffer only when the whole piece lies there; a piece
    // across the file and the buffer falls through and fails the check below.
    if (offset >= stored_ && offset + length <= stored_ + buffer_.size() && !failed_) // not written out yet
        return std::span<const std::uint8_t>(buffer_).subspan(static_cast<std::size_t>(offset - stored_), length);
    if (length > kBufferSize || offset + length > stored_ || fd_ < 0)
        return {};
    const bool inWindow = offset >= windowStart_ && offset + length <= windowStart_ + window_.size();
    if (!inWindow) {
        // Going backwards, the window ends with this piece; else it starts with it.
        const std::uint64_t end = offset + length;
        // Backwards example: after a read at 500000, a piece at 400000 of 100 bytes ends at
        // 400100, so the window starts at 137956 and covers earlier pieces; min keeps a small end
        // from going below 0.
        const std::uint64_t start = offset < lastRead_ ? end - std::min<std::uint64_t>(end, kBufferSize) : offset;
        if (!LoadWindow(start))
            return {};
    }
    // lastRead_ tells the next call which way the reads are going.
    lastRead_ = offset;
    return std::span<const std::uint8_t>(window_).subspan(static_cast<std::size_t>(offset - windowStart_), length);
}

} // namespace ardune
