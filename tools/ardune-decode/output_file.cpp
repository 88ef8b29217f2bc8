// SPDX-License-Identifier: MIT
#include "tools/ardune-decode/output_file.h"

#include "tools/ardune-decode/options.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace ardune::decode {

namespace {
constexpr std::size_t kMaxPendingChunks = 4;
}

void OutputFile::Fail(int number)
{
    failed_ = true;
    if (error_.empty()) // the later failures follow from the first
        error_ = std::strerror(number);
}

OutputFile::~OutputFile()
{
    StopWriter();
    if (file_ && !path_.empty()) { // never closed: drop the partial file
        std::fclose(file_);
        ::unlink(temp_.c_str());
    }
}

bool OutputFile::Open(const std::optional<std::string>& path)
{
    if (IsStandardOutput(path)) {
        file_ = stdout;
        StartWriter();
        return true;
    }
    name_ = *path;
    struct stat info {};
    if (::stat(path->c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
        // A device or a pipe (/dev/null, /dev/stdout, a FIFO) is written as
        // it is: renaming a file over it would replace it.
        file_ = std::fopen(path->c_str(), "wb");
        if (!file_) {
            Fail(errno);
            return false;
        }
        StartWriter();
        return true;
    }
    path_ = *path;
    temp_ = path_ + ".XXXXXX";
    const int fd = ::mkstemp(temp_.data());
    if (fd < 0) {
        Fail(errno);
        return false;
    }
    const mode_t mask = ::umask(0); // mkstemp makes 0600; give the file the usual mode
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
    file_ = ::fdopen(fd, "wb");
    if (!file_) {
        Fail(errno);
        ::close(fd);
        ::unlink(temp_.c_str());
        return false;
    }
    StartWriter();
    return true;
}

void OutputFile::StartWriter()
{
    writer_ = std::thread([this] { WriterLoop(); });
}

void OutputFile::StopWriter()
{
    if (!writer_.joinable())
        return;
    {
        const std::lock_guard lock(mutex_);
        closing_ = true;
    }
    changed_.notify_all();
    writer_.join();
}

void OutputFile::WriterLoop()
{
    for (;;) {
        std::function<std::string()> makeChunk;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [this] { return closing_ || !pending_.empty(); });
            if (pending_.empty())
                return; // closing, and all written
            makeChunk = std::move(pending_.front());
            pending_.pop_front();
        }
        changed_.notify_all();
        const std::string chunk = makeChunk();
        if (!failed_ && std::fwrite(chunk.data(), 1, chunk.size(), file_) != chunk.size()) {
            Fail(errno); // the output is given up; the decoding goes on
        }
    }
}

void OutputFile::Write(std::string chunk)
{
    if (!chunk.empty())
        WriteLater([chunk = std::move(chunk)]() mutable { return std::move(chunk); });
}

void OutputFile::WriteLater(std::function<std::string()> makeChunk)
{
    if (!writer_.joinable())
        return;
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return pending_.size() < kMaxPendingChunks; });
    pending_.push_back(std::move(makeChunk));
    lock.unlock();
    changed_.notify_all();
}

bool OutputFile::Close()
{
    StopWriter();
    if (!file_)
        return false;
    if (std::fflush(file_) != 0 || std::ferror(file_))
        Fail(errno);
    if (file_ != stdout && std::fclose(file_) != 0)
        Fail(errno);
    file_ = nullptr;
    if (path_.empty())
        return !failed_;
    if (!failed_ && std::rename(temp_.c_str(), path_.c_str()) == 0)
        return true;
    if (!failed_)
        Fail(errno);
    ::unlink(temp_.c_str());
    return false;
}

} // namespace ardune::decode
