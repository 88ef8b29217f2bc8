// SPDX-License-Identifier: MIT
#pragma once

namespace ardune {

// Gives the pages of freed blocks back to the system (malloc_trim), for a
// window that runs for hours. The allocator raises its threshold for blocks
// of their own to the largest block freed (up to 32 MiB), so that the debug
// page's text, the pictures and SQLite's pages, once freed, stay in the heap
// where only a trim returns them: about 10 MB of a live session's. Called
// where such blocks have just been freed (the debug page after dropping its
// oldest lines), not on every free, so loads allocate at full speed.
void ReturnFreedMemory();

} // namespace ardune
