// SPDX-License-Identifier: MIT
#include "tools/ardune-decode/batch_pool.h"

#include <algorithm>
#include <sched.h>

namespace ardune::decode {
namespace {

// Formatted batches kept for reuse: enough for the batches in flight.
constexpr std::size_t kMaxSpares = 4;

} // namespace

// Reads the affinity mask of the calling thread (pid 0), so a run held to fewer processors counts
// only those; if that call fails, hardware_concurrency is used, which may report 0, hence the
// floor of 1.
unsigned BatchPool::UsableProcessors()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0)
        return static_cast<unsigned>(std::max(1, CPU_COUNT(&set)));
    return std::max(1u, std::thread::hardware_concurrency());
}

BatchPool::BatchPool(OutputFile& output, BatchFormatter format, unsigned threads)
    : output_(output), format_(std::move(format))
{
    // With threads 0 and 8 usable processors this gives 4 workers; with 2 usable processors, 2.
    const unsigned count = threads != 0 ? threads : std::min(UsableProcessors(), 4u);
    for (unsigned i = 0; i < count; ++i)
        workers_.emplace_back([this] { WorkerLoop(); });
}

BatchPool::~BatchPool()
{
    Finish();
}

void BatchPool::Submit(RecordBatch batch)
{
    std::future<std::string> text;
    {
        const std::lock_guard lock(mutex_);
        jobs_.push_back({std::move(batch), {}});
        // The future is taken under the lock; once the lock is released a worker may pop the job,
        // and back() would then no longer be this one.
        text = jobs_.back().text.get_future();
    }
    changed_.notify_one();
    // The writer takes the texts in the order they were submitted; it waits
    // here for one that is still being made.
    output_.WriteLater([text = std::make_shared<std::future<std::string>>(std::move(text))] { return text->get(); });
}

std::optional<RecordBatch> BatchPool::TakeSpare()
{
    const std::lock_guard lock(mutex_);
    if (spares_.empty())
        return std::nullopt;
    // The most recently returned spare is handed out first.
    RecordBatch spare = std::move(spares_.back());
    spares_.pop_back();
    return spare;
}

void BatchPool::Finish()
{
    {
        const std::lock_guard lock(mutex_);
        // Set under the lock so a worker between its predicate check and its wait cannot miss the
        // change.
        closing_ = true;
    }
    changed_.notify_all();
    for (std::thread& worker : workers_)
        worker.join();
    // Cleared so a later Finish, such as the destructor's after an explicit call, joins nothing.
    workers_.clear();
}

void BatchPool::WorkerLoop()
{
    for (;;) {
        Job job;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [this] { return closing_ || !jobs_.empty(); });
            // Closing stops a worker only once the queue is empty, so every submitted batch is
            // still formatted.
            if (jobs_.empty())
                return; // closing, and every batch taken
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        try {
            // The text reuses a chunk the output has already written, keeping its capacity.
            std::string text = output_.TakeSpentChunk();
            format_(job.batch, text);
            job.text.set_value(std::move(text));
        } catch (...) {
            // A formatter exception travels through the future and is rethrown by get() on the
            // writer's side.
            job.text.set_exception(std::current_exception());
        }
        const std::lock_guard lock(mutex_);
        // At most kMaxSpares batches are kept; any further batch is dropped with its memory.
        if (spares_.size() < kMaxSpares)
            spares_.push_back(std::move(job.batch));
    }
}

} // namespace ardune::decode
