/*
 * Signs in, registers, checks a stored token and turns an account answer into a record. Sign-in
 * and registration share m_api, while the token check and the account fetch each build a client of
 * their own, which close() does not reach. The token check walks hosts and endpoints itself; the
 * other requests go through TwoHostAuthLoop. The check and the fetch turn request failures into a
 * plain result, whereas sign-in and registration let them through to the caller.
 */
#include "services/core/two_host_auth_client.h"

#include "api/auth/auth_answer_rules.h"
#include "api/auth/two_host_auth_loop.h"
#include "platform/errors.h"
#include "platform/text.h"

#include <array>
#include <exception>
#include <utility>

namespace zl {

namespace {

using TokenGet = QCoro::Task<Json> (AuthApi::*)(QString host, QString token);

// The token check asks these on each host, in this order.
const std::array<TokenGet, 3> tokenChecks{&AuthApi::getMe, &AuthApi::getProfile, &AuthApi::validateToken};

} // namespace

TwoHostAuthClient::TwoHostAuthClient()
    : m_api(std::make_shared<AuthApi>(AuthApi::Use::gate))
{
}

TwoHostAuthClient::TwoHostAuthClient(HttpClientOptions options)
    : m_api(std::make_shared<AuthApi>(std::move(options)))
{
}

TwoHostAuthClient::~TwoHostAuthClient()
{
    close();
}

QCoro::Task<BootstrapAuthProbeResult> TwoHostAuthClient::_probeBootstrapAuth(AuthState auth)
{
    const QString token = trimText(auth.token.value_or(QString()));
    if (token.isEmpty())
        co_return BootstrapAuthProbeResult::unknown;

    // Closed when the check ends, on every way out.
    AuthApi api(AuthApi::Use::tokenCheck);
    // The first check that returns without an exception ends the walk as valid; the content of its
    // answer is not looked at. A 401 or 403 ends it as expired at once, even if the second host
    // has not been asked. Other failures, such as a 404 or a 500, move on to the next check.
    for (const QString &host : AuthApi::hostBaseUrls()) {
        for (const TokenGet check : tokenChecks) {
            try {
                QCoro::Task<Json> answer = (api.*check)(host, token);
                co_await std::move(answer);
                co_return BootstrapAuthProbeResult::valid;
            } catch (const HttpError &e) {
                if (e.kind() == HttpErrorKind::Response && (e.status() == 401 || e.status() == 403))
                    co_return BootstrapAuthProbeResult::expired;
            } catch (...) {
            }
        }
    }
    co_return BootstrapAuthProbeResult::unknown;
}

QCoro::Task<std::optional<ProfileAccountData>> TwoHostAuthClient::_fetchAccountProfile(AuthState auth)
{
    const QString token = trimText(auth.token.value_or(QString()));
    if (token.isEmpty())
        co_return std::nullopt;

    // The start-up never fails on the account: without one it goes on.
    const auto api = std::make_shared<AuthApi>(AuthApi::Use::account);
    try {
        QCoro::Task<Json> fetching = TwoHostAuthLoop::fetchAccount(api, token);
        const Json answer = co_await std::move(fetching);
        co_return readAccount(answer, auth);
    } catch (...) {
    }
    // A refused token, a failed request and an answer that readAccount throws on all end here, so
    // the caller cannot tell them apart.
    co_return std::nullopt;
}

ProfileAccountData TwoHostAuthClient::readAccount(const Json &answer, const AuthState &auth)
{
    const Json root = json::asMap(answer);
    const Json user = json::asMap(json::member(root, "user"));
    const Json data = json::asMap(json::member(root, "data"));
    const Json dataUser = json::asMap(json::member(data, "user"));

    // The top-level "user" wins over the "user" inside "data", which wins
    // over "data" itself.
    Json merged = data;
    // Later layers overwrite earlier ones key by key. With name A and role x in "data", name B in
    // its "user" and name C in the top-level "user", the result is name C and role x.
    for (const Json *layer : {&dataUser, &user}) {
        for (auto it = layer->begin(); it != layer->end(); ++it)
            merged[it.key()] = it.value();
    }

    const QString storedName = auth.username.value_or(QString());
    ProfileAccountData account;
    // An answer that holds only the username "li" gives "li" for both names; one without any name
    // gives the stored name for both.
    account.displayName = pickString(merged, {"display_name", "nickname", "name"})
                                  .value_or(pickString(merged, {"username"}).value_or(storedName));
    account.username = pickString(merged, {"username"}).value_or(storedName);
    account.role = pickString(merged, {"role"}).value_or(QString());
    account.email = pickString(merged, {"email"}).value_or(QString());
    account.avatarUrl = resolveAvatarUrl(pickString(merged, {"avatar_url", "avatar", "avatarUrl"}).value_or(QString()));
    return account;
}

QCoro::Task<AuthState> TwoHostAuthClient::_login(QString password, QString username)
{
    // The name is copied because the result below needs it again; the password is not needed after
    // this and is moved.
    QCoro::Task<QString> posting = TwoHostAuthLoop::login(m_api, AuthCredentials{username, std::move(password)});
    const QString token = co_await std::move(posting);
    co_return AuthState{token, username};
}

QCoro::Task<Json> TwoHostAuthClient::_register(QString password, QString username)
{
    QCoro::Task<Json> posting = TwoHostAuthLoop::registerAccount(m_api, AuthMoveOn::alsoOnUnauthorized,
                                                                 AuthCredentials{std::move(username), std::move(password)});
    co_return co_await std::move(posting);
}

void TwoHostAuthClient::close()
{
    m_api->close();
}

} // namespace zl
