// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>
#include <cstddef>

namespace ardune::decode {

// Progress on standard error, when it is a terminal and the work has taken
// more than a second: files, megabytes and frames per second.
class Progress {
public:
    explicit Progress(std::size_t files);
    void Bytes(std::size_t n);
    void Frame() { ++frames_; }
    void FileDone();
    // Wipes the line before a message is printed.
    void Clear();
    void Finish();

private:
    void Show();

    using Clock = std::chrono::steady_clock;
    const bool enabled_;
    const std::size_t files_;
    std::size_t filesDone_ = 0;
    unsigned long long bytes_ = 0;
    unsigned long long frames_ = 0;
    Clock::time_point start_ = Clock::now();
    Clock::time_point lastShown_ = start_;
    bool shown_ = false;
};

} // namespace ardune::decode
