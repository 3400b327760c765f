#pragma once

#include "platform/clock.h"

#include <functional>
#include <memory>

namespace zl {

// A running timer; destroying the handle stops it.
class WorkspaceTimer {
public:
    virtual ~WorkspaceTimer() = default;
};

// Time for the solving workspace: the clock its rules read and the timers
// of its heartbeat, cache pull and scans. Tests drive a manual one.
class WorkspaceTimers {
public:
    virtual ~WorkspaceTimers() = default;

    virtual const Clock &clock() const = 0;
    // Milliseconds from a fixed start that only ever grow, whatever the wall
    // clock does; for throttles and spacing.
    virtual qint64 monotonicMs() const = 0;
    // Calls `tick` after `ms` milliseconds, and every `ms` after that when
    // periodic, until the handle goes.
    virtual std::unique_ptr<WorkspaceTimer> start(int ms, bool periodic, std::function<void()> tick) = 0;

    // Qt timers and the system clock.
    static WorkspaceTimers &system();
};

} // namespace zl
