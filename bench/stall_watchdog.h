// SPDX-License-Identifier: MIT
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

// Finds out what holds an event loop. The loop beats (Beat, from a fast timer
// on the watched thread); a thread of its own watches the beats, and while the
// loop is more than `threshold` late it samples the watched thread's stack
// (a signal and backtrace()) every few milliseconds. It also reads the
// scheduler's times of the watched thread, so that a stall spent waiting for a
// processor (other programs' load) is told apart from one spent running our
// code or blocked in the kernel (a disk sync, say).
class StallWatchdog {
public:
    using Clock = std::chrono::steady_clock;

    explicit StallWatchdog(std::chrono::milliseconds threshold);
    ~StallWatchdog();
    StallWatchdog(const StallWatchdog&) = delete;
    StallWatchdog& operator=(const StallWatchdog&) = delete;

    // On the watched thread, as often as it can (a 1-ms timer).
    void Beat();
    // Ends the watching; then the report.
    void Stop();
    // One line: how many stalls and where their time went.
    std::string Summary() const;
    // Every stall with its times and stack samples.
    void WriteDetails(std::FILE* out) const;

    struct Sample {
        int stall = -1;
        char state = '?'; // the thread's state when the signal was sent
        int depth = 0;
        void* frames[48];
    };

private:
    struct Times {
        std::int64_t runNs = 0;  // on a processor
        std::int64_t waitNs = 0; // runnable, waiting for a processor
        long minorFaults = 0;
        long majorFaults = 0; // pages read from a file (a library evicted, say)
        long systemTicks = 0; // time in the kernel, in clock ticks
    };
    struct Stall {
        Clock::time_point start, end;
        Times before, after;
        std::string states;
        double probeSlowest = 0; // the probe's slowest run in the stall, us
    };

    void Watch();
    // A fixed piece of work on the watching thread, timed by that thread's
    // processor clock: when it takes many times its usual time, the machine
    // itself ran slow (a processor shared with other machines), whatever
    // the watched thread did.
    double Probe();
    Times ReadTimes() const;
    char ReadState() const;

    std::chrono::milliseconds threshold_;
    int tid_;
    Clock::time_point started_;
    std::atomic<std::int64_t> lastBeat_;
    std::atomic<bool> stop_{false};
    std::vector<Stall> stalls_;
    std::vector<double> probes_; // every probe's time, us
    std::thread thread_;
};
