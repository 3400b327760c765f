#include "startup/startup_trace.h"

#include <QElapsedTimer>
#include <QSet>

#include <chrono>
#include <cstdio>

namespace zl {

namespace {

struct TraceState {
    QElapsedTimer clock;
    QSet<QString> marked;
};

TraceState &state()
{
    static TraceState s;
    return s;
}

} // namespace

bool StartupTrace::enabled()
{
    static const bool on = qEnvironmentVariable("ZLDK_STARTUP_TRACE") == QLatin1String("1");
    return on;
}

void StartupTrace::begin()
{
    if (!state().clock.isValid())
        state().clock.start();
}

void StartupTrace::mark(const QString &name)
{
    if (!enabled())
        return;
    TraceState &s = state();
    if (!s.clock.isValid() || s.marked.contains(name))
        return;
    s.marked.insert(name);
    // The wall clock too, so that a benchmark can count from the moment it
    // spawned the process, library loading included.
    const auto epochMicros = std::chrono::duration_cast<std::chrono::microseconds>(
                                 std::chrono::system_clock::now().time_since_epoch())
                                 .count();
    std::fprintf(stderr, "%s %lld %lld\n", name.toUtf8().constData(), static_cast<long long>(s.clock.elapsed()),
                 static_cast<long long>(epochMicros));
    std::fflush(stderr);
}

} // namespace zl
