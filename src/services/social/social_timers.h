#pragma once

#include <functional>
#include <memory>

namespace zl {

// A running timer; destroying the handle stops it.
class SocialTimer {
public:
    virtual ~SocialTimer() = default;
};

// The periodic timers of the social pages (the group chat's refresh). Tests
// drive a manual one.
class SocialTimers {
public:
    virtual ~SocialTimers() = default;
    // Calls `tick` every `ms` milliseconds until the handle goes.
    virtual std::unique_ptr<SocialTimer> every(int ms, std::function<void()> tick) = 0;

    // Qt timers.
    static SocialTimers &system();
};

} // namespace zl
