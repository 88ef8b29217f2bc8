// SPDX-License-Identifier: MIT
#include "tools/ardune-decode/progress.h"

#include <cstdio>
#include <unistd.h>

namespace ardune::decode {

// The line is shown only when standard error is a terminal; bytes are counted either way.
Progress::Progress(std::size_t files) : enabled_(::isatty(STDERR_FILENO) == 1), files_(files) {}

void Progress::Bytes(std::size_t n)
{
    bytes_ += n;
    if (!enabled_)
        return;
    const auto now = Clock::now();
    // Nothing shows in the first second, then at most one line every 250 ms.
    if (now - start_ > std::chrono::seconds(1) && now - lastShown_ > std::chrono::milliseconds(250)) {
        lastShown_ = now;
        Show();
    }
}

void Progress::FileDone()
{
    ++filesDone_;
}

void Progress::Show()
{
    const double seconds = std::chrono::duration<double>(Clock::now() - start_).count();
    // The carriage return redraws the same line, and the trailing spaces cover what a longer
    // earlier line left.
    std::fprintf(stderr, "\r%zu/%zu files, %.1f MB, %.0f frames/s   ", filesDone_, files_,
                 static_cast<double>(bytes_) / 1e6, seconds > 0 ? static_cast<double>(frames_) / seconds : 0.0);
    shown_ = true;
}

void Progress::Clear()
{
    // ESC [K erases the rest of the line.
    if (shown_)
        std::fputs("\r\033[K", stderr);
}

void Progress::Finish()
{
    if (!shown_)
        return;
    // The last counts are drawn once more before the line ends.
    Show();
    std::fputc('\n', stderr);
}

} // namespace ardune::decode
