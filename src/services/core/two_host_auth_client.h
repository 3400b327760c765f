#pragma once

#include "api/auth/auth_api.h"
#include "platform/http_client.h"
#include "platform/json.h"
#include "services/core/auth_state.h"
#include "services/profile/profile_account_data.h"

#include <QCoroTask>
#include <QList>
#include <QString>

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
// API host, then the second API host, each over its own list of endpoints
// with its own rule for moving on. The requests themselves are AuthApi's.
//
// An instance is the first-launch gate's client, shared by its submissions;
// the token check and the account fetch make a client of their own per call.
// Running requests hold the API client, not this object, so destroying the
// owner mid-request is safe (the request is aborted).
class TwoHostAuthClient {
public:
    // The gate client (AuthApi::Use::gate).
    TwoHostAuthClient();
    explicit TwoHostAuthClient(HttpClientOptions options);
    ~TwoHostAuthClient();
    TwoHostAuthClient(const TwoHostAuthClient &) = delete;
    TwoHostAuthClient &operator=(const TwoHostAuthClient &) = delete;

    // Checks the stored token against both hosts. Never fails; a blank token
    // gives unknown without a request.
    static QCoro::Task<BootstrapAuthProbeResult> _probeBootstrapAuth(AuthState auth);
    // The account of the stored token; none when both hosts fail or the token
    // is blank. Never fails.
    static QCoro::Task<std::optional<ProfileAccountData>> _fetchAccountProfile(AuthState auth);
    // The account record of one answer; `auth` supplies the stored user name.
    static ProfileAccountData readAccount(const Json &answer, const AuthState &auth);

    // Whether a failed sign-in or registration try moves on to the next one.
    // Failures the client makes itself (cancelled, a refused redirect) never do.
    static bool _shouldTryNextAuthEndpoint(const HttpError &error, bool alsoOnUnauthorized);

    // Signs in and stores the sign-in. A 2xx answer without a token fails
    // with PlainError "登录成功但未返回 token". The password goes into the
    // request body and nowhere else.
    QCoro::Task<AuthState> _login(QString password, QString username);
    // Registers; with a token in the answer the new account is signed in and
    // stored, without one nothing is stored and the result is none.
    QCoro::Task<std::optional<AuthState>> _register(QString password, QString username);

    // Aborts a request in flight; later requests fail at once.
    void close();

private:
    using Post = QCoro::Task<Json> (AuthApi::*)(QString host, AuthCredentials credentials);

    // Posts `credentials` to each endpoint on each host until one answers 2xx
    // (its body as an object) or a failure may not move on (raised as it is);
    // after the last try the last failure is raised.
    static QCoro::Task<Json> _postAuthWithFallback(std::shared_ptr<AuthApi> api, bool alsoOnUnauthorized,
                                                   AuthCredentials credentials, QList<Post> posts);
    static QCoro::Task<std::optional<AuthState>> signInWith(std::shared_ptr<AuthApi> api, bool alsoOnUnauthorized,
                                                            QList<Post> posts, AuthCredentials credentials);
    static QCoro::Task<AuthState> loginWith(std::shared_ptr<AuthApi> api, AuthCredentials credentials);

    std::shared_ptr<AuthApi> m_api;
};

} // namespace zl
