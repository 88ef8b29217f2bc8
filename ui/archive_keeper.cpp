// SPDX-License-Identifier: MIT
#include "ui/archive_keeper.h"

#include "ui/archive_thread.h"

#include <QTimer>

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <limits>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace ardune {

namespace {

// The viewer's writer takes received frames and the files the window loaded:
// a few pages at a time, the copies other stations heard of a frame close
// behind it. A smaller page cache and fewer recent frames than an import's
// keep the window's memory flat while it receives for hours; so does looking
// each new frame up in the key table instead of keeping a filter of its keys
// (an import's, at least 8 MiB and 6 bytes a key: 64 MiB at ten million
// frames), which only a large import would pay back.
archive::Tuning KeeperTuning()
{
    archive::Tuning tuning;
    tuning.cacheKiB = 8192;
    tuning.recentFrames = 4096;
    tuning.filterAfter = std::numeric_limits<std::int64_t>::max();
    return tuning;
}

} // namespace

// One thing to put into the archive: a file, or a received frame.
struct ArchiveJob {
    std::string file;
    std::vector<std::uint8_t> frame;
    FrameFacts facts;
    archive::ReceptionIn reception;
};

class ArchiveQueue {
public:
    // Queues a job unless Finish has begun. A frame is refused (false) once
    // the frames waiting, here and in the worker, hold `limit` bytes.
    bool Push(ArchiveJob job)
    {
        {
            const std::lock_guard lock(mutex_);
            if (stop_)
                return true;
            const std::size_t bytes = job.file.empty() ? BytesOf(job) : 0;
            if (frameBytes_ + bytes > limit_)
                return false;
            frameBytes_ += bytes;
            jobs_.push_back(std::move(job));
        }
        wake_.notify_one();
        return true;
    }
    // The next job, once one is queued, `until` has come, or Finish has
    // begun; nothing when none is queued then.
    std::optional<ArchiveJob> TakeUntil(std::chrono::steady_clock::time_point until)
    {
        std::unique_lock lock(mutex_);
        wake_.wait_until(lock, until, [this] { return stop_ || !jobs_.empty(); });
        if (jobs_.empty())
            return std::nullopt;
        ArchiveJob job = std::move(jobs_.front());
        jobs_.pop_front();
        ++held_;
        return job;
    }
    bool Stopping()
    {
        const std::lock_guard lock(mutex_);
        return stop_;
    }
    bool Empty()
    {
        const std::lock_guard lock(mutex_);
        return jobs_.empty();
    }
    // Whether work that can wait may go on: nothing queued, not stopped.
    bool Quiet()
    {
        const std::lock_guard lock(mutex_);
        return !stop_ && jobs_.empty();
    }
    // `jobs` the worker held are in (or refused for good), with the bytes
    // of their frames.
    void Done(int jobs, std::size_t frameBytes)
    {
        {
            const std::lock_guard lock(mutex_);
            held_ -= jobs;
            frameBytes_ -= std::min(frameBytes, frameBytes_);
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
        return idle_.wait_for(lock, limit, [this] { return done_ || (jobs_.empty() && held_ == 0); });
    }
    // Stops taking jobs, waits up to `limit` for the worker to end, then
    // drops what is left. Returns how many jobs were dropped (queued or
    // held by the worker), and whether the worker is still running.
    std::pair<int, bool> Stop(std::chrono::milliseconds limit)
    {
        std::unique_lock lock(mutex_);
        stop_ = true;
        wake_.notify_all();
        if (idle_.wait_for(lock, limit, [this] { return done_; }))
            return {held_, false};
        const int dropped = static_cast<int>(jobs_.size()) + held_;
        jobs_.clear();
        owner_ = nullptr;
        return {dropped, true};
    }

    void SetLimit(std::size_t bytes)
    {
        const std::lock_guard lock(mutex_);
        limit_ = bytes;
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
    void Report(const std::string& message) { Tell(message, &ArchiveKeeper::failed); }
    // The archive cannot be written for now; what waits goes in later.
    void ReportWaiting(const std::string& message) { Tell(message, &ArchiveKeeper::waiting); }
    void ReportWritable()
    {
        const std::lock_guard lock(mutex_);
        lastError_.clear();
        if (ArchiveKeeper* owner = owner_)
            PostTo(owner, [owner] { emit owner->writable(); });
    }
    // A file is in: its frames new to the archive and those it held already.
    void ReportImported(const std::string& file, const archive::ImportCounts& counts)
    {
        const std::lock_guard lock(mutex_);
        if (ArchiveKeeper* owner = owner_) {
            const QString name = QString::fromStdString(file);
            const qint64 added = counts.newFrames;
            const qint64 known = counts.knownFrames;
            PostTo(owner, [owner, name, added, known] { emit owner->fileImported(name, added, known); });
        }
    }
    void ReportFramesIn(const archive::ImportCounts& counts)
    {
        const std::lock_guard lock(mutex_);
        if (ArchiveKeeper* owner = owner_) {
            const qint64 added = counts.newFrames;
            const qint64 known = counts.knownFrames;
            PostTo(owner, [owner, added, known] { emit owner->framesArchived(added, known); });
        }
    }
    std::string LastError()
    {
        const std::lock_guard lock(mutex_);
        return lastError_;
    }

    // What a frame job holds in memory.
    static std::size_t BytesOf(const ArchiveJob& job)
    {
        return sizeof(ArchiveJob) + job.frame.size() + job.reception.source.size() + job.reception.timeText.size();
    }

private:
    void Tell(const std::string& message, void (ArchiveKeeper::*signal)(const QString&))
    {
        const std::lock_guard lock(mutex_);
        lastError_ = message;
        if (ArchiveKeeper* owner = owner_) {
            const QString text = QString::fromStdString(message);
            PostTo(owner, [owner, signal, text] { emit(owner->*signal)(text); });
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_; // a job, or stop
    std::condition_variable idle_; // nothing queued or held, or the end
    std::deque<ArchiveJob> jobs_;
    int held_ = 0;               // jobs taken by the worker, not in yet
    std::size_t frameBytes_ = 0; // of the frames queued and held
    std::size_t limit_ = ArchiveKeeper::kWaitingBytes;
    bool stop_ = false;
    bool done_ = false;
    bool retry_ = false;
    std::string path_;
    std::string lastError_;
    ArchiveKeeper* owner_ = nullptr;
};

namespace {

using Clock = std::chrono::steady_clock;

// The worker's side: the open archive, opened with the first job, and the
// jobs taken but not yet in.
class ArchiveWriter {
public:
    explicit ArchiveWriter(ArchiveQueue& queue) : queue_(queue) {}

    void Hold(ArchiveJob job)
    {
        if (waiting_.empty())
            firstWaiting_ = Clock::now();
        waiting_.push_back(std::move(job));
    }
    bool Holding() const { return !waiting_.empty(); }
    // When what is held is to be written: received frames at most a
    // transaction each kCommitEvery (at once after a quiet while), a file
    // at once; after a failure that may pass, at the next try.
    Clock::time_point WriteAt() const
    {
        if (waiting_.empty())
            return Clock::time_point::max();
        if (retryAt_)
            return *retryAt_;
        const bool file = std::ranges::any_of(waiting_, [](const ArchiveJob& job) { return !job.file.empty(); });
        return file ? Clock::now() : std::max(firstWaiting_, lastWrite_ + ArchiveKeeper::kCommitEvery);
    }
    // Writes what is held, in order: the frames before a file in one
    // transaction, then the file. What fails for a while (a lock held past
    // the busy timeout, a full disk) stays held and is tried again later,
    // each time after a longer pause, up to kLongestPause.
    void Write()
    {
        lastWrite_ = Clock::now();
        while (!waiting_.empty()) {
            const archive::Status status = WriteFront();
            if (status.retry) {
                Wait(status);
                return;
            }
        }
        if (retryAt_) {
            retryAt_.reset();
            pause_ = kFirstPause;
            lastReported_.clear();
            queue_.ReportWritable();
        }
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
        if (!status.retry)
            Check(status);
        behind_ = status.ok() && archive_->TrendSummariesStale(stale).ok() && stale;
        if (!behind_ && archive_->DataVersion(version).ok())
            checkedVersion_ = version;
    }

private:
    static constexpr auto kFirstPause = std::chrono::milliseconds(250);
    static constexpr auto kLongestPause = std::chrono::seconds(8);

    // Writes the frames at the front (up to the first file) or the file
    // there, and lets them go unless the failure may pass.
    archive::Status WriteFront()
    {
        const auto file = std::ranges::find_if(waiting_, [](const ArchiveJob& job) { return !job.file.empty(); });
        const bool fileFirst = file == waiting_.begin();
        const auto end = fileFirst ? file + 1 : file;
        archive::Status status;
        if (Ready(Opening::SayWhyNot, &status)) {
            // Its own commits leave the data version as this connection sees it.
            behind_ = true;
            archive::ImportCounts counts;
            if (fileFirst) {
                status = archive_->ImportFile(file->file, counts);
                if (status.ok())
                    queue_.ReportImported(file->file, counts);
            } else {
                for (auto job = waiting_.begin(); job != end && status.ok(); ++job)
                    status = archive_->Add(job->frame, job->facts, job->reception, counts);
                if (status.ok())
                    status = archive_->Flush();
                if (status.ok())
                    queue_.ReportFramesIn(counts);
            }
            if (!status.retry)
                Check(status);
        }
        if (status.retry)
            return status;
        std::size_t bytes = 0;
        for (auto job = waiting_.begin(); job != end; ++job)
            bytes += job->file.empty() ? ArchiveQueue::BytesOf(*job) : 0;
        const int jobs = static_cast<int>(end - waiting_.begin());
        waiting_.erase(waiting_.begin(), end);
        firstWaiting_ = Clock::now();
        queue_.Done(jobs, bytes);
        return {};
    }
    // Says once why the archive waits, and when it is tried again.
    void Wait(const archive::Status& status)
    {
        retryAt_ = Clock::now() + pause_;
        pause_ = std::min<Clock::duration>(pause_ * 2, kLongestPause);
        const auto frames = std::ranges::count_if(waiting_, [](const ArchiveJob& job) { return job.file.empty(); });
        const auto files = static_cast<std::ptrdiff_t>(waiting_.size()) - frames;
        // Said once for the reason, not again for each try.
        if (status.message == lastReported_)
            return;
        lastReported_ = status.message;
        std::string text = status.message + "; waiting to write";
        if (frames > 0)
            text += " the frames received";
        if (files > 0)
            text += std::string(frames > 0 ? " and" : "") + " the files read";
        queue_.ReportWaiting(text);
    }

    enum class Opening { SayWhyNot, Quietly };
    // Whether the archive is open; `busy` is told when it could not be
    // opened for a while only (another writer held it).
    bool Ready(Opening opening, archive::Status* busy = nullptr)
    {
        const std::string path = queue_.Path();
        if (archive_ && openPath_ == path)
            return true;
        archive_.reset();
        checkedVersion_ = -1;
        const bool retry = opening == Opening::SayWhyNot && queue_.TakeRetry();
        if (path == refusedPath_ && !retry)
            return false; // said once already
        archive::Status status;
        archive_ = archive::Archive::Open(path, status, KeeperTuning());
        if (!archive_ && status.retry && busy) {
            *busy = status;
            return false;
        }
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
    std::deque<ArchiveJob> waiting_;
    Clock::time_point firstWaiting_;
    Clock::time_point lastWrite_;
    std::optional<Clock::time_point> retryAt_;
    Clock::duration pause_ = kFirstPause;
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
        auto quietSince = Clock::now();
        for (;;) {
            const Clock::time_point wake = writer.Holding() ? writer.WriteAt() : quietSince + kQuietBeforeSummaries;
            if (std::optional<ArchiveJob> job = queue->TakeUntil(wake)) {
                writer.Hold(std::move(*job));
                quietSince = Clock::now();
                if (!queue->Empty() && Clock::now() < writer.WriteAt())
                    continue; // all that came, at once
            }
            const bool stopping = queue->Stopping();
            if (writer.Holding() && (stopping || Clock::now() >= writer.WriteAt())) {
                writer.Write();
                quietSince = Clock::now();
            } else if (stopping) {
                break;
            } else if (!writer.Holding() && Clock::now() >= quietSince + kQuietBeforeSummaries) {
                // Quiet for a while: the trend summaries of what came.
                writer.LookAfterSummaries([&queue] { return queue->Quiet(); });
                quietSince = Clock::now();
            }
            if (stopping && writer.Holding() && queue->Empty())
                break; // ending: one more try only; what is left is dropped
        }
    } // the archive closed before the end is told
    queue->End();
}

} // namespace

QString ArchivedFramesText(qint64 newFrames, qint64 knownFrames)
{
    return knownFrames == 0 ? QStringLiteral("%1 frames into the mission archive").arg(newFrames)
                            : QStringLiteral("%1 new frames into the mission archive, %2 it held already")
                                  .arg(newFrames)
                                  .arg(knownFrames);
}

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

void ArchiveKeeper::setWaitingLimit(std::size_t bytes)
{
    waitingLimit_ = bytes;
    queue_->SetLimit(bytes);
}

void ArchiveKeeper::setRecordingName(std::function<std::string()> name)
{
    recordingName_ = std::move(name);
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
    if (queue_->Push({{},
                      {frame.bytes.begin(), frame.bytes.end()},
                      frame.facts,
                      {source.kind, source.source, std::string(frame.timeText), frame.utcMs}}))
        return;
    // More waits than the memory kept for it: the recording has the frame.
    // Said at once, then at most once a second while more follow.
    ++notArchived_;
    if (notArchived_ == 1 || std::chrono::steady_clock::now() >= notArchivedSaid_ + std::chrono::seconds(1)) {
        SayNotArchived();
    } else if (!sayLater_) {
        sayLater_ = true;
        QTimer::singleShot(std::chrono::seconds(1), this, [this] {
            sayLater_ = false;
            if (notArchived_ != notArchivedShown_)
                SayNotArchived();
        });
    }
}

void ArchiveKeeper::SayNotArchived()
{
    notArchivedSaid_ = std::chrono::steady_clock::now();
    notArchivedShown_ = notArchived_;
    const std::string recording = recordingName_ ? recordingName_() : std::string();
    const QString text =
        QStringLiteral("%1 received frames not archived (more waiting than %2 MB)")
            .arg(notArchived_)
            .arg(static_cast<qulonglong>(waitingLimit_ / 1000000)) +
        (recording.empty() ? QString() : QStringLiteral("; import them from ") + QString::fromStdString(recording));
    emit notArchived(text);
}

std::int64_t ArchiveKeeper::notArchivedCount() const
{
    return notArchived_;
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
