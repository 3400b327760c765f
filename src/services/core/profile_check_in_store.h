#pragma once

#include "platform/clock.h"
#include "services/core/profile_check_in_state.h"

#include <QCoroTask>
#include <QString>

namespace zl {

// The daily check-in days in "checkin.json". Stateless: every call reads the
// file again; reads never fail.
class ProfileCheckInStore {
public:
    explicit ProfileCheckInStore(const Clock &clock = Clock::system()) : m_clock(&clock) {}

    QCoro::Task<ProfileCheckInState> load() const;
    // Adds today's local date; a day already recorded writes nothing. Throws
    // PlainError when the file cannot be written.
    QCoro::Task<ProfileCheckInState> checkInToday() const;

private:
    static QString file();
    static ProfileCheckInState read();
    static void save(const ProfileCheckInState &state);

    const Clock *m_clock;
};

} // namespace zl
