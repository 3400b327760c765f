#pragma once

#include <QString>

namespace zl {

// Start-up timings for the benchmark: with ZLDK_STARTUP_TRACE=1 each named
// moment is written once to stderr as "<name> <ms since begin()> <µs since
// the epoch>".
class StartupTrace {
public:
    // Called first thing in the entry; later calls do nothing.
    static void begin();
    static void mark(const QString &name);
    static bool enabled();
};

} // namespace zl
