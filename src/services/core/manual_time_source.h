#pragma once

#include "services/core/time_source.h"

#include <cstdint>
#include <map>
#include <memory>

namespace zl {

// Time that moves only when told to: advancing fires every due
// timer in the order of its due time, with both clocks moved on to that time.
// Setting the wall clock (manualClock().set) moves it alone, as a clock step
// does; timers and the monotonic clock do not see it. For tests.
class ManualTimeSource : public TimeSource {
public:
    ManualTimeSource();
    ~ManualTimeSource() override;

    const Clock &clock() const override { return m_clock; }
    ManualClock &manualClock() { return m_clock; }
    qint64 monotonicMs() const override { return m_monotonicMs; }
    std::unique_ptr<RunningTimer> start(int ms, bool periodic, std::function<void()> tick) override;

    void advanceMs(qint64 ms);
    // Timers running now.
    int activeCount() const { return int(m_entries.size()); }

private:
    struct Entry {
        qint64 dueMs;
        qint64 intervalMs;
        bool periodic;
        std::function<void()> tick;
    };
    class Handle;

    ManualClock m_clock;
    qint64 m_monotonicMs = 0;
    std::map<std::uint64_t, Entry> m_entries;
    std::uint64_t m_nextId = 1;
    std::shared_ptr<ManualTimeSource *> m_self;
};

} // namespace zl
