#pragma once

#include "platform/http_client.h"
#include "platform/json.h"
#include "services/core/auth_state.h"
#include "services/profile/profile_account_data.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace zl {

// Outcome of the start-up token check.
enum class BootstrapAuthProbeResult {
    valid,     // the platform accepted the token
    expired,   // the platform refused it with 401 or 403
    unknown,   // no try gave an answer either way, or there was no token
};

// The sign-in service over its two hosts: every operation tries the platform
// API host, then the second API host, each over its own list of paths with
// its own rule for moving on. TLS stays strict on both: a certificate
// failure is one more failure kind, never a reason to relax the check.
//
// An instance is the first-launch gate's client, shared by its submissions;
// the token check and the account fetch make a client of their own per call.
// Running requests hold the HTTP client, not this object, so destroying the
// owner mid-request is safe (the request is aborted).
class TwoHostAuthClient {
public:
    // The gate client: connect 6 s, receive 12 s, send 12 s.
    TwoHostAuthClient();
    explicit TwoHostAuthClient(HttpClientOptions options);
    ~TwoHostAuthClient();
    TwoHostAuthClient(const TwoHostAuthClient &) = delete;
    TwoHostAuthClient &operator=(const TwoHostAuthClient &) = delete;

    static HttpClientOptions gateClientOptions();
    static HttpClientOptions tokenCheckClientOptions();   // connect 6 s, receive 8 s
    static HttpClientOptions accountClientOptions();      // connect 12 s, receive 20 s
    // "https://<platform API host>" and "https://<second API host>", in the order tried.
    static QStringList hostBaseUrls();

    // Checks the stored token against both hosts. Never fails; a blank token
    // gives unknown without a request.
    static QCoro::Task<BootstrapAuthProbeResult> _probeBootstrapAuth(AuthState auth);
    // The account of the stored token; none when both hosts fail or the token
    // is blank. Never fails.
    static QCoro::Task<std::optional<ProfileAccountData>> _fetchAccountProfile(AuthState auth);
    // The account record of one answer; `auth` supplies the stored user name.
    static ProfileAccountData _readAccount(const Json &answer, const AuthState &auth);

    // POSTs `body` to each path on each host until one answers 2xx (its body
    // as an object) or a failure may not move on (raised as it is); after the
    // last try the last failure is raised.
    QCoro::Task<Json> _postAuthWithFallback(bool alsoOnUnauthorized, Json body, QStringList paths);
    static bool _shouldTryNextAuthEndpoint(const HttpError &error, bool alsoOnUnauthorized);

    // Signs in and stores the sign-in. A 2xx answer without a token fails
    // with PlainError "登录成功但未返回 token". The password goes into the
    // request body and nowhere else.
    QCoro::Task<AuthState> _login(QString password, QString username);
    // Registers; with a token in the answer the new account is signed in and
    // stored, without one nothing is stored and the result is none.
    QCoro::Task<std::optional<AuthState>> _register(QString password, QString username);

    // The token of a sign-in answer: "token" or "access_token", at the top
    // level first, then under "data".
    static std::optional<QString> _tokenOf(const Json &answer);

    // Aborts a request in flight; later requests fail at once.
    void close();

private:
    std::shared_ptr<HttpClient> m_client;
};

} // namespace zl
