#include "startup/startup_trace.h"

#include <QElapsedTimer>
#include <QSet>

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
    std::fprintf(stderr, "%s %lld\n", name.toUtf8().constData(), static_cast<long long>(s.clock.elapsed()));
    std::fflush(stderr);
}

} // namespace zl
