#pragma once

// How long the drawing thread does not answer: a 1 ms precise timer on the
// thread that makes the meter, and the gap between each of its ticks and the
// one before. A gap is one turn of the event loop plus whatever ran in it, so
// the longest gap is the longest time the window could not have painted or
// taken input. For the benchmarks only.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace zl::bench {

struct StallFigures {
    double longestMs = 0;
    double p99Ms = 0;        // of the gaps between ticks
    double wholeMs = 0;      // from start() to stop()
    int over50 = 0;          // gaps longer than a browser's "long task"
    int over16 = 0;          // gaps longer than a frame
    size_t ticks = 0;
};

class StallMeter {
public:
    StallMeter()
    {
        m_tick.setTimerType(Qt::PreciseTimer);
        m_tick.setInterval(1);
        QObject::connect(&m_tick, &QTimer::timeout, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            m_gaps.push_back(now - m_last);
            m_last = now;
        });
        m_clock.start();
    }

    void start()
    {
        m_gaps.clear();
        m_gaps.reserve(1 << 16);
        m_started = m_last = m_clock.nsecsElapsed();
        m_tick.start();
    }

    // Waits for the tick after the call, which closes the last gap.
    StallFigures stop()
    {
        const qint64 ended = m_clock.nsecsElapsed();
        while (m_last < ended)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        m_tick.stop();
        StallFigures f;
        f.wholeMs = double(ended - m_started) / 1e6;
        f.ticks = m_gaps.size();
        if (m_gaps.empty())
            return f;
        std::vector<qint64> sorted = m_gaps;
        std::sort(sorted.begin(), sorted.end());
        f.longestMs = double(sorted.back()) / 1e6;
        f.p99Ms = double(sorted[std::min(sorted.size() - 1, sorted.size() * 99 / 100)]) / 1e6;
        for (const qint64 gap : m_gaps) {
            f.over50 += gap > 50'000'000 ? 1 : 0;
            f.over16 += gap > 16'000'000 ? 1 : 0;
        }
        // ZLDK_STALL_TRACE=1: when each gap over a frame began, to match it
        // with a profile or a log of the same run.
        // The monotonic clock's reading too, as `perf record -k CLOCK_MONOTONIC` stamps its samples.
        if (qEnvironmentVariableIntValue("ZLDK_STALL_TRACE") > 0) {
            std::printf("    %zu ticks\n", f.ticks);
            const double base = double(m_clock.msecsSinceReference()) / 1e3 + double(m_started) / 1e9;
            qint64 at = 0;
            for (const qint64 gap : m_gaps) {
                if (gap > 16'000'000)
                    std::printf("    gap %6.1f ms from %8.1f ms (monotonic %.6f s)\n", double(gap) / 1e6,
                                double(at) / 1e6, base + double(at) / 1e9);
                at += gap;
            }
        }
        return f;
    }

    // Runs the event loop until `done` holds (checked after every turn) or
    // `timeoutMs` passes; false on the time-out.
    static bool waitUntil(const std::function<bool()> &done, int timeoutMs)
    {
        QElapsedTimer t;
        t.start();
        // Wakes the loop while nothing else does.
        QTimer poll;
        poll.start(5);
        while (!done()) {
            if (t.elapsed() > timeoutMs)
                return false;
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
        return true;
    }

    static void print(const char *scenario, const StallFigures &f)
    {
        std::printf("%-58s longest %8.1f ms  p99 %6.1f ms  >16 ms %5d  >50 ms %4d  whole %9.1f ms\n", scenario,
                    f.longestMs, f.p99Ms, f.over16, f.over50, f.wholeMs);
        std::fflush(stdout);
    }

private:
    QElapsedTimer m_clock;
    QTimer m_tick;
    qint64 m_started = 0;
    qint64 m_last = 0;
    std::vector<qint64> m_gaps;
};

} // namespace zl::bench
