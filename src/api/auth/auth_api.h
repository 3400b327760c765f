#pragma once

#include "platform/http_client.h"
#include "platform/json.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <memory>

namespace zl {

// What a sign-in or a registration posts.
struct AuthCredentials {
    QString username;
    QString password;
};

// The requests of the sign-in service, one operation per endpoint. Each
// operation goes to the host it is given (one of hostBaseUrls()), so that one
// client serves both hosts; which host and path are tried, and when, is the
// caller's rule. Every answer is its body as an object (a body that is not a
// JSON object reads as an empty one); every failure is the HTTP client's.
// TLS stays strict on both hosts.
class AuthApi {
public:
    // The owners of a sign-in client, each with its own time-outs.
    enum class Use {
        tokenCheck,   // connect 6 s, receive 8 s
        account,      // connect 12 s, receive 20 s
        gate,         // connect 6 s, receive 12 s, send 12 s
        profile,      // connect 15 s, receive 30 s, no send time-out
    };

    explicit AuthApi(Use use);
    explicit AuthApi(HttpClientOptions options);
    // Closes the client: a request in flight is aborted.
    ~AuthApi();
    AuthApi(const AuthApi &) = delete;
    AuthApi &operator=(const AuthApi &) = delete;

    static HttpClientOptions optionsFor(Use use);
    // "https://<platform API host>" and "https://<second API host>", in the order tried.
    static QStringList hostBaseUrls();

    const HttpClient &client() const { return *m_client; }

    // GETs that carry "Authorization: Bearer <token>".
    QCoro::Task<Json> getMe(QString host, QString token);            // /api/auth/me
    QCoro::Task<Json> getProfile(QString host, QString token);       // /api/auth/profile
    QCoro::Task<Json> validateToken(QString host, QString token);    // /v1/auth/validate

    // POSTs of {"username", "password"}, without an Authorization header.
    QCoro::Task<Json> login(QString host, AuthCredentials credentials);             // /api/auth/login
    QCoro::Task<Json> loginLegacy(QString host, AuthCredentials credentials);       // /api/login
    QCoro::Task<Json> registerAccount(QString host, AuthCredentials credentials);   // /api/auth/register
    QCoro::Task<Json> registerLegacy(QString host, AuthCredentials credentials);    // /api/register

    // Aborts a request in flight; later requests fail at once.
    void close();

private:
    static QCoro::Task<Json> answerAsMap(QCoro::Task<HttpResponse> sent);
    QCoro::Task<Json> getWithToken(QString url, QString token);
    QCoro::Task<Json> postCredentials(QString url, AuthCredentials credentials);

    std::unique_ptr<HttpClient> m_client;
};

} // namespace zl
