/*
 * Supplies real time behind TimeSource, with Qt timers for the ticks and a QElapsedTimer for the
 * monotonic reading. Each handle owns its QTimer, whose ticks need the event loop of the thread
 * that called start().
 */
#include "services/core/time_source.h"

#include <QElapsedTimer>
#include <QTimer>

namespace zl {

namespace {

class QtRunningTimer : public RunningTimer {
public:
    QtRunningTimer(int ms, bool periodic, std::function<void()> tick)
    {
        m_timer.setSingleShot(!periodic);
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, [tick = std::move(tick)] { tick(); });
        m_timer.start(ms);
    }

private:
    QTimer m_timer;
};

class SystemTimeSource : public TimeSource {
public:
    const Clock &clock() const override { return Clock::system(); }
    qint64 monotonicMs() const override { return m_started.elapsed(); }
    std::unique_ptr<RunningTimer> start(int ms, bool periodic, std::function<void()> tick) override
    {
        return std::make_unique<QtRunningTimer>(ms, periodic, std::move(tick));
    }

private:
    // Started while the source is built, so monotonicMs() counts from the first call of system().
    QElapsedTimer m_started = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
};

} // namespace

TimeSource &TimeSource::system()
{
    static SystemTimeSource timers;
    return timers;
}

} // namespace zl
