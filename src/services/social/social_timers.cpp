/*
 * Runs the social pages' periodic ticks on QTimer, one per handle, so ticks need a running event
 * loop in the thread that made the handle.
 */
#include "services/social/social_timers.h"

#include <QTimer>

namespace zl {

namespace {

class QtSocialTimer : public SocialTimer {
public:
    QtSocialTimer(int ms, std::function<void()> tick)
    {
        m_timer.setInterval(ms);
        QObject::connect(&m_timer, &QTimer::timeout, [tick = std::move(tick)] { tick(); });
        m_timer.start();
    }

private:
    // Its destructor stops the timer and drops the connection with the tick.
    QTimer m_timer;
};

class QtSocialTimers : public SocialTimers {
public:
    std::unique_ptr<SocialTimer> every(int ms, std::function<void()> tick) override
    {
        return std::make_unique<QtSocialTimer>(ms, std::move(tick));
    }
};

} // namespace

SocialTimers &SocialTimers::system()
{
    static QtSocialTimers timers;
    return timers;
}

} // namespace zl
