// SPDX-License-Identifier: MIT
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

namespace ardune {

// Moves a file's written data to the disk on a thread of its own, so that
// the thread that writes never waits for the disk. One sync runs at a time;
// a request made while one runs is carried out right after it.
class BackgroundSync {
public:
    // 0, or -1 with errno set, as fdatasync.
    using SyncCall = std::function<int(int fd)>;

    explicit BackgroundSync(SyncCall call);
    // Waits for the sync in progress.
    ~BackgroundSync();
    BackgroundSync(const BackgroundSync&) = delete;
    BackgroundSync& operator=(const BackgroundSync&) = delete;

    // Asks for a sync of `fd`, which stays open until WaitIdle returned.
    void Request(int fd);
    // Returns when no sync runs or waits to run.
    void WaitIdle();
    // Whether a sync failed since the last TakeFailure; cheap.
    bool Failed() const { return failed_.load(std::memory_order_acquire); }
    // The system's reason of the first sync that failed since the last call,
    // once; empty when none did.
    std::string TakeFailure();

private:
    void Run();

    SyncCall call_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    int fd_ = -1;
    bool requested_ = false;
    bool running_ = false;
    bool stop_ = false;
    std::string failure_;
    std::atomic<bool> failed_{false};
    std::thread thread_; // started at the first request
};

} // namespace ardune
