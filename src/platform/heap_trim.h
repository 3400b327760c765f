#pragma once

namespace zl {

// Hands the heap's free pages back to the system. The allocator keeps what a
// large short-lived structure freed (a parsed cache file of megabytes) as
// resident memory of the process; call this once such a structure is gone.
// Returns at once: the pages go back on a worker thread.
// A no-op where the allocator offers no such call.
void releaseFreedHeap();

} // namespace zl
