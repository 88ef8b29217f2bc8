// SPDX-License-Identifier: MIT
#include "ui/archive_keeper.h"

#include "ui/archive_thread.h"

#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace ardune {

// One thing to put into the archive: a file, or a received frame.
struct ArchiveJob {
    std::string file;
    std::vector<std::uint8_t> frame;
    FrameFacts facts;
    archive::ReceptionIn reception;
};

class ArchiveQueue {
public:
    // Queues a job unless Finish has begun.
    void Push(ArchiveJob job)
    {
        {
            const std::lock_guard lock(mutex_);
            if (stop_)
                return;
            jobs_.push_back(std::move(job));
        }
        wake_.notify_one();
    }
    // The next job (now running), or nothing once stopped with none left.
    std::optional<ArchiveJob> Take()
    {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [this] { return stop_ || !jobs_.empty(); });
        if (jobs_.empty())
            return std::nullopt;
        ArchiveJob job = std::move(jobs_.front());
        jobs_.pop_front();
        running_ = true;
        return job;
    }
    bool Empty()
    {
        const std::lock_guard lock(mutex_);
        return jobs_.empty();
    }
    // Nothing queued for `quiet` (and not stopped): time for work that can wait.
    bool StaysQuiet(std::chrono::milliseconds quiet)
    {
        std::unique_lock lock(mutex_);
        return !wake_.wait_for(lock, quiet, [this] { return stop_ || !jobs_.empty(); });
    }
    // Whether work that can wait may go on: nothing queued, not stopped.
    bool Quiet()
    {
        const std::lock_guard lock(mutex_);
        return !stop_ && jobs_.empty();
    }
    // The running job is done.
    void Release()
    {
        {
            const std::lock_guard lock(mutex_);
            running_ = false;
        }
        idle_.notify_all();
    }
    // The worker has ended.
    void End()
    {
        {
            const std::lock_guard lock(mutex_);
            done_ = true;
        }
        idle_.notify_all();
    }
    bool WaitIdle(std::chrono::milliseconds limit)
    {
        std::unique_lock lock(mutex_);
        return idle_.wait_for(lock, limit, [this] { return done_ || (jobs_.empty() && !running_); });
    }
    // Stops taking jobs, waits up to `limit` for the worker to end, then
    // drops what is left. Returns how many were dropped, and whether the
    // worker is still inside a job.
    std::pair<int, bool> Stop(std::chrono::milliseconds limit)
    {
        std::unique_lock lock(mutex_);
        stop_ = true;
        wake_.notify_all();
        if (idle_.wait_for(lock, limit, [this] { return done_; }))
            return {0, false};
        const int dropped = static_cast<int>(jobs_.size()) + (running_ ? 1 : 0);
        jobs_.clear();
        owner_ = nullptr;
        return {dropped, running_};
    }

    void SetPath(const std::string& path)
    {
        const std::lock_guard lock(mutex_);
        path_ = path;
    }
    std::string Path()
    {
        const std::lock_guard lock(mutex_);
        return path_;
    }
    void AllowRetry()
    {
        const std::lock_guard lock(mutex_);
        retry_ = true;
    }
    // Whether an archive refused before may be tried again (once).
    bool TakeRetry()
    {
        const std::lock_guard lock(mutex_);
        return std::exchange(retry_, false);
    }

    void SetOwner(ArchiveKeeper* owner)
    {
        const std::lock_guard lock(mutex_);
        owner_ = owner;
    }
    // Tells the keeper, on its own thread, while it is there.
    void Report(const std::string& message)
    {
        const std::lock_guard lock(mutex_);
        lastError_ = message;
        if (ArchiveKeeper* owner = owner_) {
            const QString text = QString::fromStdString(message);
            PostTo(owner, [owner, text] { emit owner->failed(text); });
        }
    }
    std::string LastError()
    {
        const std::lock_guard lock(mutex_);
        return lastError_;
    }

private:
    std::mutex mutex_;
    std::condition_variable wake_; // a job, or stop
    std::condition_variable idle_; // nothing queued or running, or the end
    std::deque<ArchiveJob> jobs_;
    bool running_ = false;
    bool stop_ = false;
    bool done_ = false;
    bool retry_ = false;
    std::string path_;
    std::string lastError_;
    ArchiveKeeper* owner_ = nullptr;
};

namespace {

// The worker's side: the open archive, opened with the first job.
class ArchiveWriter {
public:
    explicit ArchiveWriter(ArchiveQueue& queue) : queue_(queue) {}
    ~ArchiveWriter() { Idle(); }

    void Do(const ArchiveJob& job)
    {
        if (!Ready(Opening::SayWhyNot))
            return;
        archive::ImportCounts counts;
        // Its own commits leave the data version as this connection sees it.
        behind_ = true;
        if (!job.file.empty()) {
            Idle(); // the frames before it are committed first
            Check(archive_->ImportFile(job.file, counts));
        } else {
            Check(archive_->Add(job.frame, job.facts, job.reception, counts));
            unflushed_ = true;
        }
    }
    // Nothing more is queued: what was added is committed now, so that no
    // transaction stays open while the window waits for frames.
    void Idle()
    {
        if (archive_ && unflushed_)
            Check(archive_->Flush());
        unflushed_ = false;
    }
    // The trend summaries are this thread's to keep: whatever made them
    // stale (what came through here, another program's import, an import
    // that was killed), they are brought up to date a day at a time while
    // `goOn` says so, also while nothing is being kept. An archive that does
    // not exist yet is not made for it. Another writer holding the archive
    // is not waited for: the next quiet moment tries again.
    void LookAfterSummaries(const std::function<bool()>& goOn)
    {
        if (!archive_ && !std::filesystem::exists(queue_.Path()))
            return;
        if (!Ready(Opening::Quietly))
            return;
        std::int64_t version = 0;
        if (!archive_->DataVersion(version).ok() || (version == checkedVersion_ && !behind_))
            return;
        checkedVersion_ = version;
        bool stale = false;
        if (!archive_->TrendSummariesStale(stale).ok() || !stale) {
            behind_ = false;
            return;
        }
        const archive::Status status =
            archive_->UpdateTrendSummaries([&goOn](double) { return goOn(); }, archive::Archive::Writers::DoNotWait);
        Check(status);
        behind_ = status.ok() && archive_->TrendSummariesStale(stale).ok() && stale;
        if (!behind_ && archive_->DataVersion(version).ok())
            checkedVersion_ = version;
    }

private:
    enum class Opening { SayWhyNot, Quietly };
    bool Ready(Opening opening)
    {
        const std::string path = queue_.Path();
        if (archive_ && openPath_ == path)
            return true;
        Idle();
        archive_.reset();
        checkedVersion_ = -1;
        const bool retry = opening == Opening::SayWhyNot && queue_.TakeRetry();
        if (path == refusedPath_ && !retry)
            return false; // said once already
        archive::Status status;
        archive_ = archive::Archive::Open(path, status);
        if (!archive_) {
            // Only what was to go in says why the archive cannot be used.
            if (opening == Opening::SayWhyNot) {
                refusedPath_ = path;
                queue_.Report(status.ok() ? path + ": cannot open" : status.message);
            }
            return false;
        }
        openPath_ = path;
        refusedPath_.clear();
        return true;
    }
    // Problems of the archive itself are said; an input file that cannot
    // be read is the load's to say.
    void Check(const archive::Status& status)
    {
        if (status.ok() || status.message.rfind(openPath_ + ":", 0) != 0 || status.message == lastReported_)
            return;
        lastReported_ = status.message;
        queue_.Report(status.message);
    }

    ArchiveQueue& queue_;
    std::unique_ptr<archive::Archive> archive_;
    std::string openPath_;
    std::string refusedPath_;
    std::string lastReported_;
    bool unflushed_ = false;
    std::int64_t checkedVersion_ = -1; // the data version whose summaries were looked at
    bool behind_ = false;              // stale since: something went in here, or not all could be made
};

// How long nothing is queued before the trend summaries are looked after
// (a pass's frames come every few seconds; a load's files at once), and how
// often while nothing is.
constexpr auto kQuietBeforeSummaries = std::chrono::seconds(2);

void RunWorker(const std::shared_ptr<ArchiveQueue>& queue)
{
    {
        ArchiveWriter writer(*queue);
        for (;;) {
            // Quiet for a while: the trend summaries of what came.
            if (queue->StaysQuiet(kQuietBeforeSummaries)) {
                writer.LookAfterSummaries([&queue] { return queue->Quiet(); });
                continue;
            }
            const std::optional<ArchiveJob> job = queue->Take();
            if (!job)
                break;
            writer.Do(*job);
            if (queue->Empty())
                writer.Idle();
            queue->Release();
        }
    } // the archive closed before the end is told
    queue->End();
}

} // namespace

ArchiveKeeper::ArchiveKeeper(QObject* parent) : QObject(parent), queue_(std::make_shared<ArchiveQueue>())
{
    queue_->SetPath(archive::DefaultArchivePath());
    queue_->SetOwner(this);
    worker_ = StartBelowWindow([queue = queue_] { RunWorker(queue); });
}

ArchiveKeeper::~ArchiveKeeper()
{
    Finish();
}

void ArchiveKeeper::setPath(const std::string& path)
{
    queue_->SetPath(path);
}

std::string ArchiveKeeper::path() const
{
    return queue_->Path();
}

void ArchiveKeeper::setEnabled(bool on)
{
    if (on && !enabled_)
        queue_->AllowRetry();
    enabled_ = on;
}

void ArchiveKeeper::AddFile(const std::string& path)
{
    if (enabled_)
        queue_->Push({path, {}, {}, {}});
}

void ArchiveKeeper::AddFrame(const HandledFrame& frame)
{
    if (!enabled_ || frame.facts.kind == FrameKind::Timestamp || !frame.facts.valid)
        return;
    static const Reception kNoSource;
    const Reception& source = frame.source ? *frame.source : kNoSource;
    queue_->Push({{},
                  {frame.bytes.begin(), frame.bytes.end()},
                  frame.facts,
                  {source.kind, source.source, std::string(frame.timeText), frame.utcMs}});
}

int ArchiveKeeper::Finish(std::chrono::milliseconds limit)
{
    if (finished_)
        return 0;
    finished_ = true;
    const auto [dropped, stillRunning] = queue_->Stop(limit);
    queue_->SetOwner(nullptr);
    if (stillRunning)
        worker_.detach(); // ends with the program; its transaction is not committed
    else
        worker_.join();
    return dropped;
}

bool ArchiveKeeper::WaitIdle(std::chrono::milliseconds limit)
{
    return queue_->WaitIdle(limit);
}

QString ArchiveKeeper::lastError() const
{
    return QString::fromStdString(queue_->LastError());
}

} // namespace ardune
