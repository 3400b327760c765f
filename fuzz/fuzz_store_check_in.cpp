// "checkin.json" as the input, read by ProfileCheckInStore. Reads never fail;
// the days are unique and sorted; checking in today adds today and keeps
// every earlier day.

#include "fuzz_support.h"
#include "services/core/profile_check_in_store.h"

using namespace zl;

namespace {

void checkDays(const ProfileCheckInState &state)
{
    for (qsizetype i = 1; i < state.days.size(); ++i)
        ZLDK_FUZZ_CHECK(state.days[i - 1] < state.days[i], state.days.join(u',').toUtf8());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::ensureApplication();
    const auto &dir = fuzz::FuzzDataDir::instance();
    dir.reset();
    fuzz::FuzzDataDir::write(dir.dataFile(QStringLiteral("checkin.json")), fuzz::bytesOf(data, size));

    const ProfileCheckInStore store;
    const ProfileCheckInState state = fuzz::settle(store.load());
    checkDays(state);
    const ProfileCheckInState today = fuzz::settle(store.checkInToday());
    checkDays(today);
    ZLDK_FUZZ_CHECK(today.hasCheckedIn(today.lastCheckInDate), today.lastCheckInDate.toUtf8());
    for (const QString &day : state.days)
        ZLDK_FUZZ_CHECK(today.hasCheckedIn(day), day.toUtf8());
    ZLDK_FUZZ_CHECK(fuzz::settle(store.load()) == today, QByteArray());
    return 0;
}
