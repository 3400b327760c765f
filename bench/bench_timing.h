#pragma once

// Timing helpers of the benchmarks: two pieces of work run alternately, so
// that their ratio holds while the machine's speed drifts.

#include <QElapsedTimer>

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

// Runs a and b alternately `rounds` times after one warm-up round; each
// sample in milliseconds.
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
