#include "platform/detached_task.h"

#include "platform/errors.h"

#include <QDebug>

namespace zl {

namespace {
UncaughtHandler &handlerRef()
{
    static UncaughtHandler h;
    return h;
}

QCoro::Task<> guarded(QCoro::Task<> task, QString source)
{
    try {
        co_await std::move(task);
    } catch (...) {
        reportUncaught(source, std::current_exception());
    }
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

void runDetached(QCoro::Task<> task, const QString &source)
{
    // Tasks start eagerly; dropping the wrapper lets the coroutine run to its
    // end and free itself.
    [[maybe_unused]] auto wrapper = guarded(std::move(task), source);
}

} // namespace zl
