#pragma once

#include "platform/clock.h"

#include <functional>
#include <memory>

namespace zl {

// A running timer; destroying the handle stops it.
class RunningTimer {
public:
    virtual ~RunningTimer() = default;
};

// Time for a controller: the clock its rules read and the timers it starts
// (the workspace's heartbeat and scans, the topic strip's rotation, a group
// chat's refresh, the competition page's hiding). Tests drive a manual one.
class TimeSource {
public:
    virtual ~TimeSource() = default;

    virtual const Clock &clock() const = 0;
    // Milliseconds from a fixed start that only ever grow, whatever the wall
    // clock does; for throttles and spacing.
    virtual qint64 monotonicMs() const = 0;
    // Calls `tick` after `ms` milliseconds, and every `ms` after that when
    // periodic, until the handle goes.
    virtual std::unique_ptr<RunningTimer> start(int ms, bool periodic, std::function<void()> tick) = 0;

    // Qt timers and the system clock.
    static TimeSource &system();
};

} // namespace zl
