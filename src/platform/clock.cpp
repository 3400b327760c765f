/*
 * Provides the real clock as one shared object, created on first use.
 */
#include "platform/clock.h"

namespace zl {

namespace {
class SystemClock final : public Clock {
public:
    QDateTime now() const override { return QDateTime::currentDateTimeUtc(); }
};
} // namespace

Clock &Clock::system()
{
    static SystemClock clock;
    return clock;
}

} // namespace zl
