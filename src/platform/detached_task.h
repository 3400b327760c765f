#pragma once

#include <QCoroTask>
#include <QString>

#include <exception>
#include <functional>

namespace zl {

// Receives failures of tasks that nobody awaits. The error log installs itself
// here at start-up; until then failures go to qWarning.
using UncaughtHandler = std::function<void(const QString &source, std::exception_ptr error)>;
void setUncaughtHandler(UncaughtHandler handler);
void reportUncaught(const QString &source, std::exception_ptr error);

// Starts `task` and lets it finish on its own; a failure never crosses the
// event loop, it goes to the uncaught handler labelled with `source`.
void runDetached(QCoro::Task<> task, const QString &source = QStringLiteral("async"));

// Detached tasks started and not yet ended; a test waits for none before it
// ends, so that no request is still on its way when the process goes.
int detachedRunning();

} // namespace zl
