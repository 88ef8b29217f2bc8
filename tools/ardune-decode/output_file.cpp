// SPDX-License-Identifier: MIT
#include "tools/ardune-decode/output_file.h"

#include "tools/ardune-decode/options.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ardune::decode {

namespace {

// At most this many chunks wait for the writing thread; WriteLater blocks its caller while the
// queue is full, which is what keeps memory bounded.
constexpr std::size_t kMaxPendingChunks = 4;
// Chunks kept after writing, for the makers of chunks to fill again.
constexpr std::size_t kMaxSpentChunks = 2;

// The files being written, whose temporary files a run that ends at once
// removes.
std::mutex openFilesMutex;
// Holds the address of each OutputFile's ReplacingFile from a successful Open until Close or the
// destructor unregisters it, so EndByClosedPipe only reaches files still in use.
std::vector<const ReplacingFile*> openFiles;

void Register(const ReplacingFile* file)
{
    const std::lock_guard lock(openFilesMutex);
    openFiles.push_back(file);
}

void Unregister(const ReplacingFile* file)
{
    const std::lock_guard lock(openFilesMutex);
    std::erase(openFiles, file);
}

} // namespace

void EndByClosedPipe()
{
    {
        // The lock keeps another thread from registering or unregistering a file while the
        // temporary files are unlinked.
        const std::lock_guard lock(openFilesMutex);
        for (const ReplacingFile* file : openFiles)
            if (!file->temporaryPath().empty())
                ::unlink(file->temporaryPath().c_str());
    }
    // The default action is restored and SIGPIPE unblocked so that raising it ends the process
    // even if the program ignored or blocked it; the status is then 128 plus the signal number.
    std::signal(SIGPIPE, SIG_DFL);
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    ::pthread_sigmask(SIG_UNBLOCK, &pipe, nullptr);
    std::raise(SIGPIPE);
    // std::_Exit runs no destructors or atexit handlers.
    std::_Exit(128 + SIGPIPE); // not reached: SIGPIPE ends the process
}

void EndIfClosedPipe(int error)
{
    if (error == EPIPE)
        EndByClosedPipe();
}

void OutputFile::Fail(int number)
{
    failed_ = true;
    // Only the first failure's reason is kept.
    if (error_.empty()) // the later failures follow from the first
        error_ = std::strerror(number);
}

OutputFile::~OutputFile()
{
    StopWriter();
    if (replacing_) { // never closed: the partial file goes
        // Unregistering comes before Cancel, so the list never holds a file that is being
        // discarded.
        Unregister(&*replacing_);
        replacing_->Cancel();
    }
}

bool OutputFile::Open(const std::optional<std::string>& path)
{
    // name_ keeps its default "standard output".
    if (IsStandardOutput(path)) {
        file_ = stdout;
        StartWriter();
        return true;
    }
    name_ = *path;
    struct stat info {};
    // A path that stat cannot find, or a regular file, takes the ReplacingFile route; only an
    // existing non-regular file is opened directly.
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
    replacing_.emplace();
    if (!replacing_->Open(*path)) {
        failed_ = true;
        // The reason is copied before reset destroys the ReplacingFile that holds it.
        error_ = replacing_->error();
        replacing_.reset();
        return false;
    }
    Register(&*replacing_);
    StartWriter();
    return true;
}

void OutputFile::StartWriter()
{
    // The thread starts only after a successful open; WriteLater drops work when no thread runs.
    writer_ = std::thread([this] { WriterLoop(); });
}

void OutputFile::StopWriter()
{
    if (!writer_.joinable())
        return;
    {
        const std::lock_guard lock(mutex_);
        // Set under the mutex so the waiting predicate sees it; the loop still empties pending_
        // before it returns.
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
        // Wakes a WriteLater that is waiting for room in the queue.
        changed_.notify_all();
        // The chunk is made outside the lock, so the caller can queue more meanwhile, and it is
        // made even after a failure.
        std::string chunk = makeChunk();
        if (failed_) { // the output is given up; the decoding goes on
        } else if (replacing_) {
            if (!replacing_->Write(chunk)) {
                failed_ = true;
                error_ = replacing_->error();
            }
        } else if (std::fwrite(chunk.data(), 1, chunk.size(), file_) != chunk.size()) {
            EndIfClosedPipe(errno); // standard output, /dev/stdout or a FIFO whose reader left
            Fail(errno);
        }
        const std::lock_guard lock(mutex_);
        // Chunks beyond two are freed here when `chunk` goes out of scope.
        if (spent_.size() < kMaxSpentChunks)
            spent_.push_back(std::move(chunk));
    }
}

std::string OutputFile::TakeSpentChunk()
{
    const std::lock_guard lock(mutex_);
    if (spent_.empty())
        return {};
    std::string chunk = std::move(spent_.back());
    spent_.pop_back();
    return chunk;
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
    if (replacing_) {
        Unregister(&*replacing_);
        // Commit is tried only when every write succeeded; Cancel and reset follow either way.
        const bool written = !failed_ && replacing_->Commit();
        if (!written && error_.empty())
            error_ = replacing_->error();
        replacing_->Cancel();
        replacing_.reset();
        failed_ = failed_ || !written;
        return written;
    }
    if (!file_)
        return false;
    // ferror also catches fwrite errors that an earlier call already hit on the stream.
    if (std::fflush(file_) != 0 || std::ferror(file_)) {
        EndIfClosedPipe(errno);
        Fail(errno);
    }
    // Standard output is flushed but never closed.
    if (file_ != stdout && std::fclose(file_) != 0)
        Fail(errno);
    file_ = nullptr;
    return !failed_;
}

} // namespace ardune::decode
