/*
 * Keeps simulated time for periodic callbacks: every() files an entry under a fresh id,
 * advanceMs() fires what falls due, and dropping the handle erases the entry.
 */
#include "services/social/manual_social_timers.h"

namespace zl {

class ManualSocialTimers::Handle : public SocialTimer {
public:
    Handle(std::weak_ptr<ManualSocialTimers *> owner, std::uint64_t id) : m_owner(std::move(owner)), m_id(id) {}
    ~Handle() override
    {
        // A handle may outlive the timers; the lock then fails.
        if (auto owner = m_owner.lock())
            (*owner)->m_entries.erase(m_id);
    }

private:
    std::weak_ptr<ManualSocialTimers *> m_owner;
    std::uint64_t m_id;
};

ManualSocialTimers::ManualSocialTimers() : m_self(std::make_shared<ManualSocialTimers *>(this)) {}

ManualSocialTimers::~ManualSocialTimers() = default;

std::unique_ptr<SocialTimer> ManualSocialTimers::every(int ms, std::function<void()> tick)
{
    const std::uint64_t id = m_nextId++;
    // At least 1, since a zero interval would keep the loop in advanceMs() from ending.
    const qint64 interval = qMax<qint64>(1, ms);
    m_entries.emplace(id, Entry{m_now + interval, interval, std::move(tick)});
    return std::make_unique<Handle>(m_self, id);
}

void ManualSocialTimers::advanceMs(qint64 ms)
{
    const qint64 target = m_now + ms;
    // With an interval of 4000, advancing 10000 from 0 ticks at 4000 and 8000 and leaves the next
    // due time at 12000.
    for (;;) {
        auto next = m_entries.end();
        for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
            if (it->second.dueMs <= target && (next == m_entries.end() || it->second.dueMs < next->second.dueMs))
                next = it;
        }
        if (next == m_entries.end())
            break;
        m_now = next->second.dueMs;
        // Copied and rescheduled before the call, because the tick may erase its own entry.
        std::function<void()> tick = next->second.tick;
        next->second.dueMs += next->second.intervalMs;
        tick();   // may stop this or other timers
    }
    m_now = target;
}

} // namespace zl
