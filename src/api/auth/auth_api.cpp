/*
 * Sends the requests of the sign-in service through one owned HttpClient and gives each answer
 * back as a JSON object. The public operations only join a host to a fixed path; getWithToken and
 * postCredentials build the request, and answerAsMap flattens the reply. An HTTP failure passes
 * unchanged to whoever awaits the task, while a body that cannot be decoded is not treated as a
 * failure.
 */
#include "api/auth/auth_api.h"

#include "platform/errors.h"
#include "platform/hosts.h"

#include <chrono>
#include <utility>

namespace zl {

using namespace std::chrono_literals;

AuthApi::AuthApi(Use use)
    : AuthApi(optionsFor(use))
{
}

AuthApi::AuthApi(HttpClientOptions options)
    : m_client(std::make_unique<HttpClient>(std::move(options)))
{
}

AuthApi::~AuthApi()
{
    // An owner may have called close() before, so the client's close has to stand a second call.
    close();
}

HttpClientOptions AuthApi::optionsFor(Use use)
{
    HttpClientOptions options;
    options.baseUrl = hosts::apiBaseUrl();   // every request names its host in full
    // Only the gate sets a send time-out; the other uses leave it as HttpClientOptions has it.
    switch (use) {
    case Use::tokenCheck:
        options.connectTimeout = 6s;
        options.receiveTimeout = 8s;
        break;
    case Use::account:
        options.connectTimeout = 12s;
        options.receiveTimeout = 20s;
        break;
    case Use::gate:
        options.connectTimeout = 6s;
        options.receiveTimeout = 12s;
        options.sendTimeout = 12s;
        break;
    case Use::profile:
        options.connectTimeout = 15s;
        options.receiveTimeout = 30s;
        break;
    }
    return options;
}

QStringList AuthApi::hostBaseUrls()
{
    return {QStringLiteral("https://") + hosts::apiHost(), QStringLiteral("https://") + hosts::secondApiHost()};
}

QCoro::Task<Json> AuthApi::getMe(QString host, QString token)
{
    return getWithToken(host + QStringLiteral("/api/auth/me"), std::move(token));
}

QCoro::Task<Json> AuthApi::getProfile(QString host, QString token)
{
    return getWithToken(host + QStringLiteral("/api/auth/profile"), std::move(token));
}

QCoro::Task<Json> AuthApi::validateToken(QString host, QString token)
{
    return getWithToken(host + QStringLiteral("/v1/auth/validate"), std::move(token));
}

QCoro::Task<Json> AuthApi::login(QString host, AuthCredentials credentials)
{
    return postCredentials(host + QStringLiteral("/api/auth/login"), std::move(credentials));
}

QCoro::Task<Json> AuthApi::loginLegacy(QString host, AuthCredentials credentials)
{
    return postCredentials(host + QStringLiteral("/api/login"), std::move(credentials));
}

QCoro::Task<Json> AuthApi::registerAccount(QString host, AuthCredentials credentials)
{
    return postCredentials(host + QStringLiteral("/api/auth/register"), std::move(credentials));
}

QCoro::Task<Json> AuthApi::registerLegacy(QString host, AuthCredentials credentials)
{
    return postCredentials(host + QStringLiteral("/api/register"), std::move(credentials));
}

void AuthApi::close()
{
    m_client->close();
}

// The sign-in service reads a 2xx answer by its status: a body that is no
// JSON object, or no JSON at all, is an empty object.
QCoro::Task<Json> AuthApi::answerAsMap(QCoro::Task<HttpResponse> sent)
{
    try {
        const HttpResponse response = co_await std::move(sent);
        co_return json::asMap(response.data);
    } catch (const JsonDecodeError &) {
        // A login answered 200 with an HTML page becomes {}; signInToken finds nothing in it, and
        // TwoHostAuthLoop::login raises its own error.
        co_return Json::object();
    }
}

QCoro::Task<Json> AuthApi::getWithToken(QString url, QString token)
{
    HttpRequest request;
    request.method = "GET";
    request.path = std::move(url);
    // The token goes in as given, neither trimmed nor checked for being empty; whether there is a
    // token to send is decided by the caller.
    request.headers = {{QByteArrayLiteral("Authorization"), QByteArrayLiteral("Bearer ") + token.toUtf8()}};
    QCoro::Task<HttpResponse> sent = m_client->send(std::move(request));
    co_return co_await answerAsMap(std::move(sent));
}

QCoro::Task<Json> AuthApi::postCredentials(QString url, AuthCredentials credentials)
{
    HttpRequest request;
    request.method = "POST";
    request.path = std::move(url);
    // Both values are posted untrimmed, so spaces around a password survive.
    request.jsonBody = Json{{"username", json::toStd(credentials.username)},
                            {"password", json::toStd(credentials.password)}};
    QCoro::Task<HttpResponse> sent = m_client->send(std::move(request));
    co_return co_await answerAsMap(std::move(sent));
}

} // namespace zl
