/*
 * Forwards each event to QApplication and turns an exception of whatever type into an error report
 * plus a true result.
 */
#include "startup/guarded_application.h"

#include "services/core/error_log_service.h"

namespace zl {

GuardedApplication::GuardedApplication(int &argc, char **argv)
    : QApplication(argc, argv)
{
}

bool GuardedApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        reportFrameworkError(std::current_exception());
        return true;
    }
}

} // namespace zl
