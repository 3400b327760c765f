/*
 * Keeps the check-in record in one user file that is read afresh for each call and written back
 * whole. A check-in reads, tests for today, inserts and saves without suspending in between.
 */
#include "services/core/profile_check_in_store.h"

#include "platform/json_file.h"
#include "platform/timestamps.h"
#include "platform/user_paths.h"

#include <algorithm>

namespace zl {

QString ProfileCheckInStore::file()
{
    return paths::userFile(QStringLiteral("checkin.json"));
}

ProfileCheckInState ProfileCheckInStore::read()
{
    try {
        const auto value = files::readJsonStrict(file());
        if (!value || !value->is_object())
            return {};
        return ProfileCheckInState::fromJson(*value);
    } catch (...) {
        return {};
    }
}

void ProfileCheckInStore::save(const ProfileCheckInState &state)
{
    files::writeJson(file(), state.toJson());
}

QCoro::Task<ProfileCheckInState> ProfileCheckInStore::load() const
{
    co_return read();
}

QCoro::Task<ProfileCheckInState> ProfileCheckInStore::checkInToday() const
{
    ProfileCheckInState state = read();
    const QString today = timestamps::localDate(m_clock->now());
    if (state.hasCheckedIn(today))
        co_return state;
    state.days.push_back(today);
    // Today can sort before a recorded day when the clock has been set back, so appending alone
    // would not keep the order.
    std::sort(state.days.begin(), state.days.end());
    state.lastCheckInDate = today;
    save(state);
    co_return state;
}

} // namespace zl
