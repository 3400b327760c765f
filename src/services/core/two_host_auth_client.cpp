#include "services/core/two_host_auth_client.h"

#include "api/auth/auth_answer_rules.h"
#include "platform/errors.h"
#include "platform/text.h"
#include "services/core/auth_store.h"

#include <array>
#include <exception>
#include <utility>

namespace zl {

namespace {

using TokenGet = QCoro::Task<Json> (AuthApi::*)(QString host, QString token);

// The token check asks these on each host, in this order.
const std::array<TokenGet, 3> tokenChecks{&AuthApi::getMe, &AuthApi::getProfile, &AuthApi::validateToken};

bool isNotFound(const HttpError &e)
{
    return e.kind() == HttpErrorKind::Response && e.status() == 404;
}

// The try of one host of the account fetch; none moves on to the next host.
QCoro::Task<std::optional<Json>> fetchAccountOn(AuthApi &api, QString host, QString token)
{
    std::optional<Json> answer;
    bool tryProfile = false;
    try {
        QCoro::Task<Json> me = api.getMe(host, token);
        answer = co_await std::move(me);
    } catch (const HttpError &e) {
        tryProfile = isNotFound(e);
    } catch (...) {
    }
    if (!tryProfile)
        co_return answer;
    try {
        QCoro::Task<Json> profile = api.getProfile(host, token);
        answer = co_await std::move(profile);
    } catch (...) {
    }
    co_return answer;
}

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

    AuthApi api(AuthApi::Use::account);
    for (const QString &host : AuthApi::hostBaseUrls()) {
        const auto answer = co_await fetchAccountOn(api, host, token);
        if (answer)
            co_return readAccount(*answer, auth);
    }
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
    for (const Json *layer : {&dataUser, &user}) {
        for (auto it = layer->begin(); it != layer->end(); ++it)
            merged[it.key()] = it.value();
    }

    const QString storedName = auth.username.value_or(QString());
    ProfileAccountData account;
    account.displayName = pickString(merged, {"display_name", "nickname", "name"})
                                  .value_or(pickString(merged, {"username"}).value_or(storedName));
    account.username = pickString(merged, {"username"}).value_or(storedName);
    account.role = pickString(merged, {"role"}).value_or(QString());
    account.email = pickString(merged, {"email"}).value_or(QString());
    account.avatarUrl = resolveAvatarUrl(pickString(merged, {"avatar_url", "avatar", "avatarUrl"}).value_or(QString()));
    return account;
}

bool TwoHostAuthClient::_shouldTryNextAuthEndpoint(const HttpError &error, bool alsoOnUnauthorized)
{
    switch (error.kind()) {
    case HttpErrorKind::ConnectTimeout:
    case HttpErrorKind::SendTimeout:
    case HttpErrorKind::ReceiveTimeout:
    case HttpErrorKind::BadCertificate:
    case HttpErrorKind::Connection:
        return true;
    case HttpErrorKind::Cancelled:
    case HttpErrorKind::Redirect:
        return false;
    case HttpErrorKind::Response:
        break;
    }
    switch (error.status().value_or(0)) {
    case 404:
    case 405:
    case 501:
    case 502:
    case 503:
    case 504:
        return true;
    case 401:
    case 403:
        return alsoOnUnauthorized;
    default:
        return false;
    }
}

QCoro::Task<Json> TwoHostAuthClient::_postAuthWithFallback(std::shared_ptr<AuthApi> api, bool alsoOnUnauthorized,
                                                           AuthCredentials credentials, QList<Post> posts)
{
    std::exception_ptr last;
    for (const QString &host : AuthApi::hostBaseUrls()) {
        for (const Post post : posts) {
            try {
                QCoro::Task<Json> answer = ((*api).*post)(host, credentials);
                co_return co_await std::move(answer);
            } catch (const HttpError &e) {
                if (!_shouldTryNextAuthEndpoint(e, alsoOnUnauthorized))
                    throw;
                last = std::current_exception();
            }
            // Any other failure is not the network's: it leaves at once.
        }
    }
    if (last)
        std::rethrow_exception(last);
    throw HttpError(HttpErrorKind::Connection, QStringLiteral("all auth endpoints failed"));
}

QCoro::Task<std::optional<AuthState>> TwoHostAuthClient::signInWith(std::shared_ptr<AuthApi> api,
                                                                    bool alsoOnUnauthorized, QList<Post> posts,
                                                                    AuthCredentials credentials)
{
    const QString username = credentials.username;
    QCoro::Task<Json> posting =
            _postAuthWithFallback(std::move(api), alsoOnUnauthorized, std::move(credentials), std::move(posts));
    const Json answer = co_await std::move(posting);
    const auto token = signInToken(answer);
    if (!token)
        co_return std::nullopt;
    const AuthState auth{*token, username};
    co_await AuthStore().save(auth);
    co_return auth;
}

QCoro::Task<AuthState> TwoHostAuthClient::loginWith(std::shared_ptr<AuthApi> api, AuthCredentials credentials)
{
    QCoro::Task<std::optional<AuthState>> posting =
            signInWith(std::move(api), false, {&AuthApi::login, &AuthApi::loginLegacy}, std::move(credentials));
    const auto auth = co_await std::move(posting);
    if (!auth)
        throw PlainError(QStringLiteral("登录成功但未返回 token"));
    co_return *auth;
}

QCoro::Task<AuthState> TwoHostAuthClient::_login(QString password, QString username)
{
    return loginWith(m_api, AuthCredentials{std::move(username), std::move(password)});
}

QCoro::Task<std::optional<AuthState>> TwoHostAuthClient::_register(QString password, QString username)
{
    return signInWith(m_api, true, {&AuthApi::registerAccount, &AuthApi::registerLegacy},
                      AuthCredentials{std::move(username), std::move(password)});
}

void TwoHostAuthClient::close()
{
    m_api->close();
}

} // namespace zl
