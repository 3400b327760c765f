#pragma once

#include <QtTest/qtest.h>

namespace zl::test {

// Ends what a test process left in flight while its application object and
// test object are still there: the stand-in platform stops, so every open
// connection closes, and the requests on them end and resume their callers.
// A request left open past the application object crashes the exit from the
// network thread.
void endRequestsLeftOpen();

// Waits, up to the given time, until no request of this process is in
// flight and every answer read has been handed out to its caller. A test whose state went with requests still on the wire calls it
// before the next test resets the stand-in, or the late arrivals land in the
// next test's recordings.
void waitForRequestsToEnd(int ms = 5000);

} // namespace zl::test

// QtTest's main, with the requests a test left open ended before the exit.
#define ZLDK_TEST_MAIN_WRAPPER(TestObject, ...)                               \
    int main(int argc, char *argv[])                                          \
    {                                                                         \
        QT_PREPEND_NAMESPACE(QTest::Internal::callInitMain)<TestObject>();    \
        __VA_ARGS__                                                           \
        TestObject tc;                                                        \
        QTEST_SET_MAIN_SOURCE_PATH                                            \
        const int rc = QTest::qExec(&tc, argc, argv);                         \
        zl::test::endRequestsLeftOpen();                                      \
        return rc;                                                            \
    }

#define ZLDK_TEST_MAIN(TestObject) ZLDK_TEST_MAIN_WRAPPER(TestObject, QTEST_MAIN_SETUP())
#define ZLDK_TEST_GUILESS_MAIN(TestObject) \
    ZLDK_TEST_MAIN_WRAPPER(TestObject, QTEST_QAPP_SETUP(QCoreApplication))
