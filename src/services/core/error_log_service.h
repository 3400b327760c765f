#pragma once

#include "services/core/error_log_entry.h"

#include <QList>
#include <QString>

#include <exception>
#include <optional>

namespace zl {

// The in-memory log of errors nothing else caught: newest first, at most 200,
// never written to disk. Used on the GUI thread only.
class ErrorLogService {
public:
    static constexpr int kMaxEntries = 200;

    static ErrorLogService &instance();

    // Texts pass through redactSecrets() first: the log is shown and copied,
    // so it must never hold a token or an Authorization value.
    void add(const QString &error, const QString &source, const std::optional<QString> &stack = std::nullopt);
    void add(const std::exception_ptr &error, const QString &source,
             const std::optional<QString> &stack = std::nullopt);

    // A live view: it reflects later additions and clear().
    const QList<ErrorLogEntry> &entries() const { return m_entries; }
    void clear() { m_entries.clear(); }

    ErrorLogService(const ErrorLogService &) = delete;
    ErrorLogService &operator=(const ErrorLogService &) = delete;

private:
    ErrorLogService() = default;

    QList<ErrorLogEntry> m_entries;
};

namespace errorlog {

// Source labels of the two channels.
inline const QString kMessageHandlerSource = QStringLiteral("QtMessageHandler");
inline const QString kDispatcherSource = QStringLiteral("QAbstractEventDispatcher");

// A known spurious keyboard assertion that both channels drop.
bool isSpuriousKeyboardAssertion(const QString &text);

} // namespace errorlog

// Hooks the two error channels into ErrorLogService; call once, right after the
// application object exists and before the first window is shown.
// 1. Qt's message handler: critical and fatal messages are logged (labelled
//    kMessageHandlerSource), then handed to the handler that was installed
//    before, which prints them. Debug, info and warning messages go straight to
//    that handler: Qt reports plenty of harmless warnings, and they are not errors.
// 2. The uncaught-failure handler of detached tasks (zl::setUncaughtHandler):
//    logged with kDispatcherSource; the failure ends there.
// Calling it again changes nothing.
void installGlobalErrorLogging();

// Routes an exception caught around event delivery (e.g. an overridden
// QApplication::notify) into the message channel as a critical message.
void reportFrameworkError(const std::exception_ptr &error);

} // namespace zl
