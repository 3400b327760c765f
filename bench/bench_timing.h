#pragma once

// Timing of two variants run alternately, so that their ratio holds while
// the machine's speed drifts, and the set-up the page benches share. For the
// benchmarks only.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#ifdef QT_WIDGETS_LIB
#include <QWidget>
#endif

#include <algorithm>
#include <functional>
#include <vector>

namespace zl::bench {

inline double medianMs(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

struct Pair {
    std::vector<double> a, b, ratio;
};

// Median of `runs` timings of one function; what it deleted later goes
// between the runs, outside the timing.
inline double medianOfRuns(int runs, const std::function<void()> &run)
{
    std::vector<double> times;
    QElapsedTimer timer;
    for (int i = 0; i < runs; ++i) {
        timer.start();
        run();
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return medianMs(std::move(times));
}

// Made before the application: the offscreen platform and a throwaway data
// folder, so that a bench neither shows a window nor touches the user's
// files. With `noPlatform` every host points at a closed port, so a page's
// own loads fail at once and only the content the bench gives shows.
class Sandbox {
public:
    explicit Sandbox(bool noPlatform = false)
    {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        if (noPlatform) {
            for (const char *host : {"ZLDK_API_HOST", "ZLDK_SECOND_API_HOST", "ZLDK_WEB_HOST"})
                qputenv(host, "127.0.0.1:9");
        }
        qputenv("ZLDK_DATA_DIR", m_data.path().toLocal8Bit());
    }

private:
    QTemporaryDir m_data;
};

#ifdef QT_WIDGETS_LIB
// Shows a page at the desktop size and paints it once.
inline void firstPaint(QWidget *w)
{
    w->resize(1440, 900);
    w->show();
    w->grab();
}
#endif

// Runs a and b alternately `rounds` times after one warm-up; each sample in milliseconds.
inline Pair interleave(int rounds, const std::function<void()> &a, const std::function<void()> &b)
{
    Pair p;
    QElapsedTimer t;
    for (int r = 0; r < rounds + 1; ++r) {
        t.start();
        a();
        const double ta = double(t.nsecsElapsed()) / 1e6;
        t.start();
        b();
        const double tb = double(t.nsecsElapsed()) / 1e6;
        if (r == 0)
            continue;   // warm-up
        p.a.push_back(ta);
        p.b.push_back(tb);
        p.ratio.push_back(ta / tb);
    }
    return p;
}

} // namespace zl::bench
