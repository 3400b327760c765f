#include "platform/heap_trim.h"

#include <QThreadPool>

#include <atomic>
#include <cstdlib>   // defines __GLIBC__ where glibc is the C library

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace zl {

void releaseFreedHeap()
{
#if defined(__GLIBC__)
    // The trim walks every free block of every arena, tens to hundreds of
    // milliseconds on a fragmented heap: a worker does it, so the drawing
    // thread goes on (it waits at most for one arena's lock, briefly).
    // Calls while one waits to start fold into it.
    static std::atomic_bool pending{false};
    if (pending.exchange(true))
        return;
    QThreadPool::globalInstance()->start([] {
        pending = false;   // what is freed from here on waits for the next call
        malloc_trim(0);
    });
#endif
}

} // namespace zl
