// SPDX-License-Identifier: MIT
#include "core/background_sync.h"

#include <cerrno>
#include <cstring>

namespace ardune {

BackgroundSync::BackgroundSync(SyncCall call) : call_(std::move(call)) {}

BackgroundSync::~BackgroundSync()
{
    {
        const std::lock_guard lock(mutex_);
        // Run carries out a pending request before it looks at stop_, so a sync asked for just
        // before destruction still runs before the join.
        stop_ = true;
    }
    wake_.notify_one();
    if (thread_.joinable())
        thread_.join();
}

void BackgroundSync::Request(int fd)
{
    {
        const std::lock_guard lock(mutex_);
        // A second request made before the thread takes the first merges with it into one sync, of
        // the latest fd.
        fd_ = fd;
        requested_ = true;
        if (!thread_.joinable())
            thread_ = std::thread([this] { Run(); });
    }
    wake_.notify_one();
}

void BackgroundSync::WaitIdle()
{
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return !requested_ && !running_; });
}

std::string BackgroundSync::TakeFailure()
{
    const std::lock_guard lock(mutex_);
    failed_.store(false, std::memory_order_release);
    return std::exchange(failure_, std::string());
}

void BackgroundSync::Run()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return requested_ || stop_; });
        if (!requested_) // stopping, nothing asked for
            return;
        requested_ = false;
        running_ = true;
        const int fd = fd_;
        // Unlocked during the call so that Request and WaitIdle never wait on the disk; errno is
        // read before relocking can change it.
        lock.unlock();
        const bool ok = call_(fd) == 0;
        const int reason = errno;
        lock.lock();
        running_ = false;
        // Only the first failure's reason is kept until TakeFailure clears it.
        if (!ok && failure_.empty()) {
            failure_ = std::strerror(reason);
            failed_.store(true, std::memory_order_release);
        }
        // A request that came in meanwhile runs first.
        if (!requested_)
            idle_.notify_all();
    }
}

} // namespace ardune
