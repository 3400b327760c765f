/*
 * Collects errors from Qt's message handler and from detached tasks into one in-memory list. Both
 * channels drop the known keyboard assertion and end in ErrorLogService::add, which redacts, puts
 * the entry in front and trims the list. Messages raised on other threads are queued to the
 * application's thread first, so the list needs no lock.
 */
#include "services/core/error_log_service.h"

#include "platform/detached_task.h"
#include "platform/errors.h"
#include "platform/timestamps.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

namespace zl {

ErrorLogService &ErrorLogService::instance()
{
    static ErrorLogService service;
    return service;
}

void ErrorLogService::add(const QString &error, const QString &source, const std::optional<QString> &stack)
{
    ErrorLogEntry entry;
    entry.timeMicros = timestamps::nowMicros();
    entry.source = source;
    entry.message = redactSecrets(error);
    if (stack)
        entry.stack = redactSecrets(*stack);
    m_entries.prepend(std::move(entry));
    // The newest entry is in front, so cutting the tail at the limit discards the oldest one.
    if (m_entries.size() > kMaxEntries)
        m_entries.resize(kMaxEntries);
}

void ErrorLogService::add(const std::exception_ptr &error, const QString &source,
                          const std::optional<QString> &stack)
{
    // Goes through the text overload, so the described exception is redacted and counted against
    // the limit too.
    add(describeError(error), source, stack);
}

namespace errorlog {

// Both fragments must be present; the file name alone would also hide other errors from that
// source.
bool isSpuriousKeyboardAssertion(const QString &text)
{
    return text.contains(QLatin1String("raw_keyboard.cpp"))
        && text.contains(QLatin1String("Attempted to send a key down event when no keys are in keysPressed"));
}

} // namespace errorlog

namespace {

QtMessageHandler g_previousHandler = nullptr;

void addOnGuiThread(QString message, std::optional<QString> stack)
{
    auto *app = QCoreApplication::instance();
    // Without an application object there is no event loop to post to, so the entry is added
    // directly.
    if (!app || QThread::currentThread() == app->thread()) {
        ErrorLogService::instance().add(message, errorlog::kMessageHandlerSource, stack);
        return;
    }
    // Qt reports from its own threads too; the log belongs to the GUI thread.
    QMetaObject::invokeMethod(
        app,
        [message = std::move(message), stack = std::move(stack)] {
            ErrorLogService::instance().add(message, errorlog::kMessageHandlerSource, stack);
        },
        Qt::QueuedConnection);
}

void messageHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtCriticalMsg || type == QtFatalMsg) {
        // Returning here also skips the previous handler, so this message is neither logged nor
        // printed.
        if (errorlog::isSpuriousKeyboardAssertion(message))
            return;
        std::optional<QString> where;
        // A message may carry no source location; the entry then has no stack. Otherwise it reads
        // like "at run (a.cpp:12)", with "?" for a missing function name.
        if (context.file) {
            where = QStringLiteral("at %1 (%2:%3)")
                        .arg(QString::fromUtf8(context.function ? context.function : "?"),
                             QString::fromUtf8(context.file))
                        .arg(context.line);
        }
        addOnGuiThread(message, std::move(where));
    }
    if (g_previousHandler)
        g_previousHandler(type, context, message);
}

} // namespace

void installGlobalErrorLogging()
{
    static bool installed = false;
    // A second installation would receive messageHandler itself as the previous handler, and it
    // would then call itself without end.
    if (installed)
        return;
    installed = true;

    // qInstallMessageHandler answers the handler it replaces (Qt's own printer
    // when none was installed).
    g_previousHandler = qInstallMessageHandler(messageHandler);

    setUncaughtHandler([](const QString &, std::exception_ptr error) {
        const QString text = describeError(error);
        if (errorlog::isSpuriousKeyboardAssertion(text))
            return;
        ErrorLogService::instance().add(text, errorlog::kDispatcherSource);
    });
}

// Reaches the log only through messageHandler, so installGlobalErrorLogging must have run before.
void reportFrameworkError(const std::exception_ptr &error)
{
    // No source location: it would name this function, not where the error arose.
    QMessageLogger(nullptr, 0, nullptr).critical().noquote() << describeError(error);
}

} // namespace zl
