#pragma once

#include "platform/clock.h"

#include <QObject>

#include <functional>

namespace zl {

// Time for the shared views that wait: a clock to read and one-shot delays.
// Views take a scheduler so that tests can drive their waits step by step.
class DelayScheduler {
public:
    virtual ~DelayScheduler() = default;

    virtual const Clock &clock() const = 0;
    // Runs `callback` once after `ms` milliseconds (0: at the next turn of the
    // event loop); never when `context` has been destroyed by then.
    virtual void schedule(int ms, QObject *context, std::function<void()> callback) = 0;

    // Qt timers and the system clock.
    static DelayScheduler &system();
};

} // namespace zl
