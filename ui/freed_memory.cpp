// SPDX-License-Identifier: MIT
#include "ui/freed_memory.h"

#include <malloc.h>

namespace ardune {

void ReturnFreedMemory()
{
    constexpr int kThreshold = 128 * 1024;
    ::mallopt(M_MMAP_THRESHOLD, kThreshold);
    ::mallopt(M_TRIM_THRESHOLD, kThreshold);
}

} // namespace ardune
