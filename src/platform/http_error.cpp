/*
 * Implements the HTTP failure, the queries that recover one from an exception_ptr, and the cancel
 * handle whose signal ends requests.
 */
#include "platform/http_client.h"

#include "platform/errors.h"

namespace zl {

// m_what copies the already redacted m_message, which works because m_message is declared before
// it.
HttpError::HttpError(HttpErrorKind kind, QString message, std::optional<int> status, Json body)
    : m_kind(kind), m_message(redactSecrets(message)), m_status(status), m_body(std::move(body)),
      m_what(m_message.toStdString())
{
}

std::optional<int> httpStatusOf(const std::exception_ptr &error)
{
    if (!error)
        return std::nullopt;
    try {
        std::rethrow_exception(error);
    } catch (const HttpError &e) {
        return e.status();
    } catch (...) {
        return std::nullopt;
    }
}

bool isHttpError(const std::exception_ptr &error)
{
    if (!error)
        return false;
    try {
        std::rethrow_exception(error);
    } catch (const HttpError &) {
        return true;
    } catch (...) {
        return false;
    }
}

std::shared_ptr<CancelToken> CancelToken::create()
{
    return std::make_shared<CancelToken>();
}

void CancelToken::cancel(const QString &reason)
{
    if (m_cancelled)
        return;
    // Set before the signal, so a slot reading isCancelled() or reason() sees the new values; a
    // second cancel keeps the first reason.
    m_cancelled = true;
    m_reason = reason;
    emit cancelled(reason);
}

} // namespace zl
