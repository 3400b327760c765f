#include "test_support.h"

#include "fake_platform.h"

#include "platform/http_exchange.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEvent>

namespace zl::test {

void waitForRequestsToEnd(int ms)
{
    QDeadlineTimer deadline(ms);
    // An answer read is not yet handed out to its caller: its exchange stays open until then.
    while ((zl::detail::HttpExchange::repliesInFlight() > 0 || zl::detail::HttpExchange::exchangesOpen() > 0)
           && !deadline.hasExpired())
        QTest::qWait(10);
}

void endRequestsLeftOpen()
{
    FakePlatform::stopIfStarted();
    // A closed connection reaches its reply within a few turns of the loop.
    waitForRequestsToEnd(5000);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace zl::test
