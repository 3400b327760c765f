#pragma once

#include "services/social/social_timers.h"

#include <QtGlobal>

#include <cstdint>
#include <map>
#include <memory>

namespace zl {

// Social timers that move only when told to: advancing fires every due tick
// in the order of its due time. For tests and previews.
class ManualSocialTimers : public SocialTimers {
public:
    ManualSocialTimers();
    ~ManualSocialTimers() override;

    std::unique_ptr<SocialTimer> every(int ms, std::function<void()> tick) override;
    void advanceMs(qint64 ms);
    int activeCount() const { return int(m_entries.size()); }
    qint64 nowMs() const { return m_now; }

private:
    struct Entry {
        qint64 dueMs;
        qint64 intervalMs;
        std::function<void()> tick;
    };
    class Handle;

    qint64 m_now = 0;
    std::map<std::uint64_t, Entry> m_entries;
    std::uint64_t m_nextId = 1;
    std::shared_ptr<ManualSocialTimers *> m_self;
};

} // namespace zl
