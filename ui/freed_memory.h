// SPDX-License-Identifier: MIT
#pragma once

namespace ardune {

// Has the allocator give memory back to the system as it is freed, for a
// window that runs for hours. By default its threshold for blocks of their
// own rises to the largest block freed (up to 32 MiB), so that the debug
// page's text, the pictures and SQLite's pages, once freed, stay in the heap
// where only a trim would return them: about 10 MB of a live session's. Fixed
// thresholds of 128 KiB (the allocator's first ones) keep large blocks mapped
// on their own and trim the heap's free top. The viewer's main calls it
// before the window is made; so do the benchmarks that measure its memory.
void ReturnFreedMemory();

} // namespace ardune
