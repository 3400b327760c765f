#pragma once

#include <QString>

namespace zl::test {

// The one folder under which a CTest run keeps what its tests leave behind
// (ZLDK_TEST_DATA_ROOT, set by CTest to <build>/test-data), so that a last
// test can look through all of it. Empty when a test runs on its own.
QString testDataRoot();

// From the first call on, the process's error log is written at exit to
// <root>/error-logs/<program>-<pid>.txt, and every Qt message as it comes to
// <program>-<pid>.messages.txt beside it. Does nothing without a root.
void keepErrorLogAtExit();

} // namespace zl::test
