#pragma once

namespace zl {

// Hands the heap's free pages back to the system. The allocator keeps what a
// large short-lived structure freed (a parsed cache file of megabytes) as
// resident memory of the process; call this once such a structure is gone.
// Returns at once, from any thread: the pages go back on a worker thread
// once the window has drawn no run of frames and taken no input for a
// moment (see the source for why), or after a few seconds at the latest.
// A no-op where the allocator offers no such call.
void releaseFreedHeap();

// For tests: how many trims have started, and the waits (quiet time before
// one starts, longest wait after it was asked for) in milliseconds.
int _heapTrimsStarted();
void _setHeapTrimWaits(int quietMs, int longestMs);

} // namespace zl
