// SPDX-License-Identifier: MIT
#include "tools/ardune-decode/live_output.h"

#include "output/file_places.h"
#include "tools/ardune-decode/options.h"
#include "tools/ardune-decode/output_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace ardune::decode {

// A path that means standard output leaves path_ empty; Open then uses STDOUT_FILENO, and Close
// leaves that descriptor open.
LiveOutput::LiveOutput(const std::optional<std::string>& path, std::string header)
    : path_(IsStandardOutput(path) ? std::string() : *path), name_(path_.empty() ? "standard output" : path_),
      header_(std::move(header))
{
    // headerWritten_ holds only if the file opened and the header was written; otherwise Write
    // sends the header together with the next record.
    if (Open() && !header_.empty() && !WriteAll(header_))
        Failed(errno);
    headerWritten_ = fd_ >= 0 && !failing_;
}

LiveOutput::~LiveOutput()
{
    Close();
}

bool LiveOutput::Open()
{
    if (fd_ >= 0)
        return true;
    if (closed_)
        return false;
    fd_ = path_.empty() ? STDOUT_FILENO : OpenForWriting(path_);
    if (fd_ < 0) {
        Failed(errno);
        return false;
    }
    struct stat info {};
    regular_ = ::fstat(fd_, &info) == 0 && S_ISREG(info.st_mode);
    // A regular file keeps its current offset as the end of its whole lines; pipes and terminals
    // are never truncated, so whole_ stays 0 for them.
    whole_ = regular_ ? ::lseek(fd_, 0, SEEK_CUR) : 0;
    if (regular_) // the file system of the file open, whatever its name
        budget_.SetFolder("/proc/self/fd/" + std::to_string(fd_));
    return true;
}

bool LiveOutput::WriteAll(std::string_view text)
{
    while (!text.empty()) {
        const ssize_t n = ::write(fd_, text.data(), text.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            const int error = n < 0 ? errno : ENOSPC;
            // A failed or short write cuts a regular file back to its last whole line. A write of
            // zero bytes counts as ENOSPC, and errno is put back after the truncate and seek
            // calls.
            if (regular_ && ::ftruncate(fd_, whole_) == 0) // no part of a line stays
                ::lseek(fd_, whole_, SEEK_SET);
            errno = error;
            return false;
        }
        text.remove_prefix(static_cast<std::size_t>(n));
        whole_ += n;
    }
    return true;
}

void LiveOutput::Write(std::string_view record)
{
    if (record.empty() || closed_)
        return;
    if (budget_.full() || !Open()) {
        ++lost_;
        return;
    }
    // While the header is unwritten it shares the buffer with the record, so the two are written,
    // or cut back, together.
    pending_.assign(headerWritten_ ? std::string_view() : std::string_view(header_));
    pending_ += record;
    // Only a regular file is charged against the budget. A refusal sets failing_ directly, without
    // Failed, so it is said by this message alone.
    if (regular_ && !budget_.Spend(pending_.size())) {
        // Stopped for good: a file that fills the disk is no record kept.
        std::fprintf(stderr, "ardune-decode: could not write %s: %s\n", name_.c_str(), budget_.FullText().c_str());
        everFailed_ = true;
        failing_ = true;
        ++lost_;
        return;
    }
    if (!WriteAll(pending_)) {
        Failed(errno);
        ++lost_;
        return;
    }
    headerWritten_ = true;
    // The first success after a failure says once how many records were lost, then resets the
    // count.
    if (failing_) {
        std::fprintf(stderr, "ardune-decode: writing %s again; %lld %s not written\n", name_.c_str(), lost_,
                     lost_ == 1 ? "record was" : "records were");
        failing_ = false;
        lost_ = 0;
    }
}

void LiveOutput::Failed(int error)
{
    EndIfClosedPipe(error); // a reader that went away ends the run quietly
    everFailed_ = true;
    // failing_ keeps the message to once for each stretch of failures.
    if (!failing_)
        std::fprintf(stderr, "ardune-decode: could not write %s: %s\n", name_.c_str(), std::strerror(error));
    failing_ = true;
}

bool LiveOutput::Close()
{
    // Close returns false if any write ever failed, not only the last.
    if (fd_ >= 0 && !path_.empty() && ::close(fd_) != 0)
        Failed(errno);
    fd_ = -1;
    closed_ = true;
    if (failing_ && lost_ > 0)
        std::fprintf(stderr, "ardune-decode: %lld %s not written to %s\n", lost_,
                     lost_ == 1 ? "record was" : "records were", name_.c_str());
    lost_ = 0;
    return !everFailed_;
}

} // namespace ardune::decode
