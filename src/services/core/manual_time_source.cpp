/*
 * Simulates timers on a time that moves only through advanceMs, which runs the due callbacks in
 * the caller's own thread. start files an entry under a fresh id and returns a handle whose
 * destruction cancels it. The handle reaches the source through a weak pointer, so it may outlive
 * it.
 */
#include "services/core/manual_time_source.h"

namespace zl {

class ManualTimeSource::Handle : public RunningTimer {
public:
    Handle(std::weak_ptr<ManualTimeSource *> owner, std::uint64_t id) : m_owner(std::move(owner)), m_id(id) {}
    ~Handle() override
    {
        // For a one-shot timer that has already fired the id is gone, and the erase does nothing.
        if (auto owner = m_owner.lock())
            (*owner)->m_entries.erase(m_id);
    }

private:
    std::weak_ptr<ManualTimeSource *> m_owner;
    std::uint64_t m_id;
};

ManualTimeSource::ManualTimeSource() : m_self(std::make_shared<ManualTimeSource *>(this)) {}

ManualTimeSource::~ManualTimeSource() = default;

std::unique_ptr<RunningTimer> ManualTimeSource::start(int ms, bool periodic, std::function<void()> tick)
{
    const std::uint64_t id = m_nextId++;
    const qint64 interval = qMax(0, ms);
    m_entries.emplace(id, Entry{m_monotonicMs + interval, interval, periodic, std::move(tick)});
    return std::make_unique<Handle>(m_self, id);
}

void ManualTimeSource::advanceMs(qint64 ms)
{
    const qint64 target = m_monotonicMs + ms;
    const auto moveTo = [this](qint64 at) {
        m_clock.advanceMs(at - m_monotonicMs);
        m_monotonicMs = at;
    };
    // Searches again after each tick, since a tick may start or cancel timers. A 100 ms periodic
    // timer advanced by 250 ticks at 100 and 200, and time then ends at 250.
    for (;;) {
        // The earliest due timer; ties go in the order the timers started.
        auto next = m_entries.end();
        for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
            if (it->second.dueMs <= target && (next == m_entries.end() || it->second.dueMs < next->second.dueMs))
                next = it;
        }
        if (next == m_entries.end())
            break;
        moveTo(next->second.dueMs);
        // Copied because the entry may be erased before or during the call.
        std::function<void()> tick = next->second.tick;
        if (next->second.periodic)
            next->second.dueMs += qMax<qint64>(1, next->second.intervalMs);
        else
            m_entries.erase(next);
        tick();
    }
    moveTo(target);
}

} // namespace zl
