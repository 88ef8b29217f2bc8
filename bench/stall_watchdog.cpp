// SPDX-License-Identifier: MIT
#include "bench/stall_watchdog.h"

#include <cxxabi.h>
#include <execinfo.h>
#include <signal.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

namespace {

// Watches another thread's beats from a thread of its own and, while they are later than the
// threshold, records each stall's span, scheduler times, thread states and stack samples. Watch
// polls every 2 ms and times a probe on each pass. A late beat opens a Stall whose before times
// are the last fresh ones. Each sample reads the thread's state, fills a global slot's stall
// index, and sends SIGPROF to the watched thread; its handler writes the backtrace into that slot.
// Summary and WriteDetails read stalls_ and the slots without locks, so they belong after Stop.
// Slots are shared by all stalls, and samples past 4000 are dropped.
constexpr int kMaxSamples = 4000;
constexpr auto kPoll = std::chrono::milliseconds(2);
constexpr auto kSampleEvery = std::chrono::milliseconds(5);

// The signal handler writes into these; nothing else runs in it.
StallWatchdog::Sample gSamples[kMaxSamples];
std::atomic<int> gNextSample{0};
// Hands one slot index to the handler, or -1 for none.
std::atomic<int> gPending{-1};

void OnSampleSignal(int)
{
    // exchange empties the hand-off, so a second or stray SIGPROF finds -1 and writes nothing.
    const int i = gPending.exchange(-1);
    if (i >= 0 && i < kMaxSamples)
        gSamples[i].depth = ::backtrace(gSamples[i].frames, static_cast<int>(std::size(gSamples[i].frames)));
}

std::int64_t Nanoseconds(StallWatchdog::Clock::time_point t)
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
}

StallWatchdog::Clock::time_point TimePoint(std::int64_t ns)
{
    return StallWatchdog::Clock::time_point(std::chrono::nanoseconds(ns));
}

double Ms(std::int64_t ns)
{
    return ns / 1e6;
}

// "module(mangled+0x12) [0x...]" -> the demangled name, else the line.
std::string FrameName(const char* symbol)
{
    const std::string line(symbol);
    const auto open = line.find('(');
    // Searching from '(' keeps a '+' in the module path from being taken. A '+' right after '('
    // means no name, and the line is returned as is.
    const auto plus = line.find('+', open == std::string::npos ? 0 : open);
    if (open == std::string::npos || plus == std::string::npos || plus == open + 1)
        return line;
    const std::string mangled = line.substr(open + 1, plus - open - 1);
    int status = 0;
    char* name = abi::__cxa_demangle(mangled.c_str(), nullptr, nullptr, &status);
    std::string text = status == 0 && name ? name : mangled;
    std::free(name);
    // With no '/', npos + 1 wraps to 0, so the whole text before '(' is the module. For example,
    // "/lib/libx.so(_Z3foov+0x12)" gives "foo()  [libx.so]".
    const auto slash = line.rfind('/', open);
    return text + "  [" + line.substr(slash == std::string::npos ? 0 : slash + 1, open - (slash + 1)) + "]";
}

} // namespace

// tid_ is the calling thread, so construct on the watched thread. lastBeat_ starts now, so the
// first poll finds no stall.
StallWatchdog::StallWatchdog(std::chrono::milliseconds threshold)
    : threshold_(threshold), tid_(static_cast<int>(::syscall(SYS_gettid))), started_(Clock::now()),
      lastBeat_(Nanoseconds(Clock::now()))
{
    void* warm[4];
    ::backtrace(warm, 4); // loads the unwinder now, not inside the handler
    // The handler is process-wide for SIGPROF. SA_RESTART makes the watched thread's interrupted
    // system calls resume rather than fail with EINTR.
    struct sigaction action {};
    action.sa_handler = OnSampleSignal;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGPROF, &action, nullptr);
    thread_ = std::thread([this] { Watch(); });
}

StallWatchdog::~StallWatchdog()
{
    Stop();
}

void StallWatchdog::Beat()
{
    lastBeat_.store(Nanoseconds(Clock::now()), std::memory_order_relaxed);
}

void StallWatchdog::Stop()
{
    // Stop can be called more than once, and the destructor calls it again.
    if (!thread_.joinable())
        return;
    stop_ = true;
    thread_.join();
}

StallWatchdog::Times StallWatchdog::ReadTimes() const
{
    const std::string task = "/proc/self/task/" + std::to_string(tid_);
    // schedstat begins with run and wait nanoseconds. If a file can't be read, its fields stay 0.
    std::ifstream in(task + "/schedstat");
    Times times;
    in >> times.runNs >> times.waitNs;
    std::ifstream statFile(task + "/stat");
    const std::string stat((std::istreambuf_iterator<char>(statFile)), std::istreambuf_iterator<char>());
    // The name is in parentheses and may itself hold ')' or spaces, so the last ')' is taken.
    // close + 2 skips ") ".
    const auto close = stat.rfind(')');
    if (close != std::string::npos) {
        // After the name: state ppid pgrp session tty tpgid flags minflt
        // cminflt majflt cmajflt utime stime.
        std::istringstream fields(stat.substr(close + 2));
        std::string skip;
        long value = 0;
        // Skips state through flags. Then minflt, cminflt, majflt, cmajflt, utime and stime are
        // read, keeping three of them.
        for (int i = 0; i < 7; ++i)
            fields >> skip;
        fields >> times.minorFaults >> value >> times.majorFaults >> value >> value >> times.systemTicks;
    }
    return times;
}

char StallWatchdog::ReadState() const
{
    std::ifstream in("/proc/self/task/" + std::to_string(tid_) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto close = text.rfind(')');
    // This is the state letter right after ") ", or '?' when stat can't be read.
    return close != std::string::npos && close + 2 < text.size() ? text[close + 2] : '?';
}

double StallWatchdog::Probe()
{
    timespec a{}, b{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &a);
    volatile std::uint64_t x = 1;
    for (int i = 0; i < 20000; ++i)
        x = x * 6364136223846793005ULL + 1442695040888963407ULL;
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &b);
    // For example, 100000 ns at a and 350000 ns at b give 250 us.
    const double us = static_cast<double>((b.tv_sec - a.tv_sec) * 1'000'000'000LL + (b.tv_nsec - a.tv_nsec)) / 1e3;
    probes_.push_back(us);
    return us;
}

void StallWatchdog::Watch()
{
    // seen is the last beat value already handled.
    std::int64_t seen = lastBeat_.load();
    Times fresh = ReadTimes();
    bool inStall = false;
    Stall current;
    Clock::time_point nextSample;
    // Each call schedules the next sample 5 ms on. The state is appended even once slots run out.
    // stalls_.size() is the index the current stall gets when it is pushed.
    const auto sample = [&](Clock::time_point now) {
        nextSample = now + kSampleEvery;
        const char state = ReadState();
        current.states += state;
        const int i = gNextSample.fetch_add(1);
        if (i >= kMaxSamples)
            return;
        gSamples[i].stall = static_cast<int>(stalls_.size());
        gSamples[i].state = state;
        // The index is stored before the signal is sent, so the handler finds it.
        gPending.store(i);
        ::syscall(SYS_tgkill, ::getpid(), tid_, SIGPROF);
    };
    while (!stop_) {
        std::this_thread::sleep_for(kPoll);
        const double probe = Probe();
        const auto now = Clock::now();
        const std::int64_t beat = lastBeat_.load();
        if (inStall)
            current.probeSlowest = std::max(current.probeSlowest, probe);
        if (inStall) {
            // Any new beat ends the stall at that beat's time. Its after times become the next
            // stall's baseline.
            if (beat != seen) {
                current.end = TimePoint(beat);
                current.after = ReadTimes();
                stalls_.push_back(current);
                inStall = false;
                seen = beat;
                fresh = current.after;
            } else if (now >= nextSample) {
                sample(now);
            }
            continue;
        }
        seen = beat;
        const auto late = now - TimePoint(beat);
        // A beat within one poll refreshes the baseline, so a stall's before times are near its
        // start. Between kPoll and threshold the old baseline is kept.
        if (late <= kPoll) {
            fresh = ReadTimes();
        } else if (late > threshold_) {
            inStall = true;
            // The stall starts at the last beat, not at detection. With a 50 ms threshold and a
            // beat 60 ms old, it starts 60 ms back.
            current = Stall{TimePoint(beat), {}, fresh, {}, {}};
            sample(now);
        }
    }
}

std::string StallWatchdog::Summary() const
{
    std::int64_t total = 0, run = 0, wait = 0, longest = 0;
    for (const Stall& s : stalls_) {
        const std::int64_t length = (s.end - s.start).count();
        total += length;
        longest = std::max(longest, length);
        run += s.after.runNs - s.before.runNs;
        wait += s.after.waitNs - s.before.waitNs;
    }
    std::vector<double> probes = probes_;
    std::sort(probes.begin(), probes.end());
    // With an even count this takes the upper middle; for 4 probes, index 2.
    const double median = probes.empty() ? 0 : probes[probes.size() / 2];
    int slowMachine = 0; // stalls in which the probe took 3 times its median or more
    for (const Stall& s : stalls_)
        slowMachine += s.probeSlowest >= 3 * median;
    std::ostringstream text;
    text.setf(std::ios::fixed);
    text.precision(1);
    text << "stalls over " << threshold_.count() << " ms: " << stalls_.size() << ", " << Ms(total)
         << " ms in all (longest " << Ms(longest) << " ms): the loop's thread ran " << Ms(run)
         << " ms, waited for a processor " << Ms(wait) << " ms, was blocked or asleep " << Ms(total - run - wait)
         << " ms; in " << slowMachine
         << " of them a fixed probe on another thread ran 3 or more times slower than its median " << median << " us";
    return text.str();
}

void StallWatchdog::WriteDetails(std::FILE* out) const
{
    // gNextSample keeps counting past kMaxSamples, hence the clamp.
    const int samples = std::min(gNextSample.load(), kMaxSamples);
    for (std::size_t n = 0; n < stalls_.size(); ++n) {
        const Stall& s = stalls_[n];
        std::fprintf(out,
                     "stall %zu at %.3f s: %.1f ms, ran %.1f ms (%ld ticks in the kernel), waited for a processor %.1f "
                     "ms, %ld minor and %ld major page faults, probe at most %.0f us, states %s\n",
                     n, std::chrono::duration<double>(s.start - started_).count(), Ms((s.end - s.start).count()),
                     Ms(s.after.runNs - s.before.runNs), s.after.systemTicks - s.before.systemTicks,
                     Ms(s.after.waitNs - s.before.waitNs), s.after.minorFaults - s.before.minorFaults,
                     s.after.majorFaults - s.before.majorFaults, s.probeSlowest, s.states.c_str());
        std::map<std::string, int> stacks; // each different stack once, with its count
        for (int i = 0; i < samples; ++i) {
            // A depth of 0 skips slots whose signal was not yet handled.
            if (gSamples[i].stall != static_cast<int>(n) || gSamples[i].depth <= 0)
                continue;
            char** symbols = ::backtrace_symbols(gSamples[i].frames, gSamples[i].depth);
            std::string stack;
            // Frames 0 and 1 are the handler and the signal frame. At most 28 frames are printed.
            for (int f = 2; f < gSamples[i].depth && f < 30; ++f) // past the handler and the signal frame
                stack += "    " + FrameName(symbols[f]) + "\n";
            std::free(symbols);
            // Keyed by the whole text, equal stacks merge, and they print in text order.
            ++stacks[stack];
        }
        for (const auto& [stack, count] : stacks)
            std::fprintf(out, "  %d sample(s):\n%s", count, stack.c_str());
    }
}
