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
// The walks themselves are TwoHostAuthLoop's, shared with the profile page.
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

    // The gate's sign-in: the token and the trimmed name it was sent with.
    // Nothing is stored here; the gate stores what it gets.
    QCoro::Task<AuthState> _login(QString password, QString username);
    // The gate's registration, moving on after 401 and 403 too: the answer,
    // which may or may not hold a token (signInToken).
    QCoro::Task<Json> _register(QString password, QString username);

    // Aborts a request in flight; later requests fail at once.
    void close();

private:
    std::shared_ptr<AuthApi> m_api;
};

} // namespace zl
