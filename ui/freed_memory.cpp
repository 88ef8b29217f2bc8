// SPDX-License-Identifier: MIT
#include "ui/freed_memory.h"

#include <malloc.h>

namespace ardune {

void ReturnFreedMemory()
{
    ::malloc_trim(0);
}

} // namespace ardune
