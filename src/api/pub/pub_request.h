#pragma once

#include "platform/http_client.h"
#include "platform/json.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>
#include <utility>

namespace zl {

// How a request of the platform API carries the sign-in token.
enum class PubToken {
    required,    // the bearer header; without a token the request fails before it is sent
    ifPresent,   // the bearer header when a token is set, none otherwise
    never,       // no Authorization header, even with a token
};

// One request of the platform API as an operation describes it. Argument
// checks made while it is built are kept, not thrown: ZeltoPubApi raises the
// first of them only in network mode (the packed-data answer comes first),
// and before the token rule.
class PubRequest {
public:
    PubRequest(QByteArray method, QString path, PubToken token = PubToken::required);

    // `value` trimmed; when that is empty the request fails with StateError `message`.
    QString required(const QString &value, const char *message);
    // The request fails with StateError `message` when `failed`.
    void refuseIf(bool failed, const char *message);

    // Appends "/" and `id` as one percent-encoded path segment: "/", "?",
    // "#", "%" and blanks never change the path the request reaches. The ids
    // "." and ".." cannot be one segment: the request fails with StateError
    // "Invalid id: <id>".
    PubRequest &segment(const QString &id);
    PubRequest &append(const char *path);
    PubRequest &query(QString key, QString value);
    PubRequest &header(QByteArray name, QByteArray value);
    PubRequest &json(Json body);
    PubRequest &multipart(MultipartBody body);
    PubRequest &cancelWith(std::shared_ptr<CancelToken> cancel);

    PubToken token() const { return m_token; }
    // The first failed argument check, if any.
    const std::optional<QString> &failure() const { return m_failure; }
    // The HTTP request as built, without the token.
    HttpRequest take() && { return std::move(m_http); }

private:
    void fail(QString message);

    HttpRequest m_http;
    PubToken m_token;
    std::optional<QString> m_failure;
};

} // namespace zl
