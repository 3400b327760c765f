/*
 * Implements the delay interface with Qt's single-shot timers and the system clock.
 */
#include "widgets/common/delay_scheduler.h"

#include <QTimer>

namespace zl {

namespace {

class SystemDelayScheduler final : public DelayScheduler {
public:
    const Clock &clock() const override { return Clock::system(); }
    void schedule(int ms, QObject *context, std::function<void()> callback) override
    {
        QTimer::singleShot(ms, context, std::move(callback));
    }
};

} // namespace

DelayScheduler &DelayScheduler::system()
{
    // Built on the first call and shared by later callers, who must not delete it.
    static SystemDelayScheduler scheduler;
    return scheduler;
}

} // namespace zl
