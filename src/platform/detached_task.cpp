/*
 * Runs coroutines that nobody awaits, counting them and catching their exceptions. runDetached
 * wraps the task in guarded, which passes a failure to reportUncaught, and that calls the
 * installed handler or, with none set, logs a warning.
 */
#include "platform/detached_task.h"

#include "platform/errors.h"

#include <QDebug>

#include <atomic>

namespace zl {

namespace {
std::atomic<int> g_running{0};

UncaughtHandler &handlerRef()
{
    static UncaughtHandler h;
    return h;
}

// Both parameters are taken by value so that they live in the coroutine frame; a reference to the
// caller's source could dangle after the first suspension.
QCoro::Task<> guarded(QCoro::Task<> task, QString source)
{
    // A task counts as running while it is suspended, too, until it ends or its failure has been
    // reported.
    ++g_running;
    try {
        co_await std::move(task);
    } catch (...) {
        reportUncaught(source, std::current_exception());
    }
    --g_running;
}
} // namespace

void setUncaughtHandler(UncaughtHandler handler)
{
    handlerRef() = std::move(handler);
}

void reportUncaught(const QString &source, std::exception_ptr error)
{
    if (auto &h = handlerRef()) {
        h(source, error);
        return;
    }
    qWarning().noquote() << "uncaught failure in" << source << ":" << describeError(error);
}

int detachedRunning()
{
    return g_running;
}

void runDetached(QCoro::Task<> task, const QString &source)
{
    // Tasks start eagerly; dropping the wrapper lets the coroutine run to its
    // end and free itself.
    [[maybe_unused]] auto wrapper = guarded(std::move(task), source);
}

} // namespace zl
