// SPDX-License-Identifier: MIT
#include "ui/archive_thread.h"

#include <sys/resource.h>
#include <unistd.h>

namespace ardune {

std::thread StartBelowWindow(std::function<void()> body)
{
    return std::thread([body = std::move(body)] {
        constexpr int kNice = 10;
        // gettid names the calling thread, so niceness 10 lowers this worker alone and not the
        // whole process.
        setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), kNice);
        body();
    });
}

} // namespace ardune
