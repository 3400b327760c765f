#include "services/core/two_host_auth_client.h"

#include "api/auth/auth_answer_rules.h"
#include "platform/errors.h"
#include "platform/hosts.h"
#include "platform/text.h"
#include "services/core/auth_store.h"

#include <chrono>
#include <exception>
#include <utility>

namespace zl {

using namespace std::chrono_literals;

namespace {

const QStringList tokenCheckPaths{QStringLiteral("/api/auth/me"), QStringLiteral("/api/auth/profile"),
                                  QStringLiteral("/v1/auth/validate")};
const QStringList loginPaths{QStringLiteral("/api/auth/login"), QStringLiteral("/api/login")};
const QStringList registerPaths{QStringLiteral("/api/auth/register"), QStringLiteral("/api/register")};

HttpClientOptions options(std::chrono::milliseconds connect, std::chrono::milliseconds receive,
                          std::optional<std::chrono::milliseconds> send = std::nullopt)
{
    HttpClientOptions o;
    o.baseUrl = hosts::apiBaseUrl();
    o.connectTimeout = connect;
    o.receiveTimeout = receive;
    o.sendTimeout = send;
    return o;
}

// Closes a client on every way out of the call that made it.
struct CloseOnExit {
    HttpClient &client;
    ~CloseOnExit() { client.close(); }
};

HttpRequest get(const QString &url, const QString &token)
{
    HttpRequest r;
    r.method = "GET";
    r.path = url;
    r.headers = {{QByteArrayLiteral("Authorization"), QByteArrayLiteral("Bearer ") + token.toUtf8()}};
    return r;
}

bool isNotFound(const HttpError &e)
{
    return e.kind() == HttpErrorKind::Response && e.status() == 404;
}

// The try of one host of the account fetch; none moves on to the next host.
QCoro::Task<std::optional<HttpResponse>> fetchAccountOn(HttpClient &client, QString base, QString token)
{
    std::optional<HttpResponse> answer;
    bool tryProfile = false;
    try {
        answer = co_await client.send(get(base + QStringLiteral("/api/auth/me"), token));
    } catch (const HttpError &e) {
        tryProfile = isNotFound(e);
    } catch (...) {
    }
    if (!tryProfile)
        co_return answer;
    try {
        answer = co_await client.send(get(base + QStringLiteral("/api/auth/profile"), token));
    } catch (...) {
    }
    co_return answer;
}

QCoro::Task<Json> postAuth(std::shared_ptr<HttpClient> client, bool alsoOnUnauthorized, Json body,
                           QStringList paths)
{
    std::exception_ptr last;
    for (const QString &base : TwoHostAuthClient::hostBaseUrls()) {
        for (const QString &path : paths) {
            HttpRequest request;
            request.method = "POST";
            request.path = base + path;
            request.jsonBody = body;
            try {
                const HttpResponse response = co_await client->send(std::move(request));
                co_return json::asMap(response.data);
            } catch (const HttpError &e) {
                if (!TwoHostAuthClient::_shouldTryNextAuthEndpoint(e, alsoOnUnauthorized))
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

Json credentials(const QString &username, const QString &password)
{
    return Json{{"username", json::toStd(username)}, {"password", json::toStd(password)}};
}

QCoro::Task<std::optional<AuthState>> signInWith(std::shared_ptr<HttpClient> client, bool alsoOnUnauthorized,
                                                 QStringList paths, QString password, QString username)
{
    const Json answer = co_await postAuth(std::move(client), alsoOnUnauthorized, credentials(username, password),
                                          std::move(paths));
    const auto token = TwoHostAuthClient::_tokenOf(answer);
    if (!token)
        co_return std::nullopt;
    const AuthState auth{*token, username};
    co_await AuthStore().save(auth);
    co_return auth;
}

QCoro::Task<AuthState> login(std::shared_ptr<HttpClient> client, QString password, QString username)
{
    auto auth = co_await signInWith(std::move(client), false, loginPaths, std::move(password), std::move(username));
    if (!auth)
        throw PlainError(QStringLiteral("登录成功但未返回 token"));
    co_return *auth;
}

} // namespace

TwoHostAuthClient::TwoHostAuthClient()
    : TwoHostAuthClient(gateClientOptions())
{
}

TwoHostAuthClient::TwoHostAuthClient(HttpClientOptions options)
    : m_client(std::make_shared<HttpClient>(std::move(options)))
{
}

TwoHostAuthClient::~TwoHostAuthClient()
{
    close();
}

HttpClientOptions TwoHostAuthClient::gateClientOptions()
{
    return options(6s, 12s, 12s);
}

HttpClientOptions TwoHostAuthClient::tokenCheckClientOptions()
{
    return options(6s, 8s);
}

HttpClientOptions TwoHostAuthClient::accountClientOptions()
{
    return options(12s, 20s);
}

QStringList TwoHostAuthClient::hostBaseUrls()
{
    return {QStringLiteral("https://") + hosts::apiHost(), QStringLiteral("https://") + hosts::secondApiHost()};
}

QCoro::Task<BootstrapAuthProbeResult> TwoHostAuthClient::_probeBootstrapAuth(AuthState auth)
{
    const QString token = trimText(auth.token.value_or(QString()));
    if (token.isEmpty())
        co_return BootstrapAuthProbeResult::unknown;

    HttpClient client(tokenCheckClientOptions());
    CloseOnExit closeClient{client};
    for (const QString &base : hostBaseUrls()) {
        for (const QString &path : tokenCheckPaths) {
            try {
                co_await client.send(get(base + path, token));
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

    HttpClient client(accountClientOptions());
    CloseOnExit closeClient{client};
    for (const QString &base : hostBaseUrls()) {
        const auto answer = co_await fetchAccountOn(client, base, token);
        if (answer)
            co_return _readAccount(answer->data, auth);
    }
    co_return std::nullopt;
}

ProfileAccountData TwoHostAuthClient::_readAccount(const Json &answer, const AuthState &auth)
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

std::optional<QString> TwoHostAuthClient::_tokenOf(const Json &answer)
{
    if (auto token = pickString(answer, {"token", "access_token"}))
        return token;
    return pickString(json::asMap(json::member(answer, "data")), {"token", "access_token"});
}

QCoro::Task<Json> TwoHostAuthClient::_postAuthWithFallback(bool alsoOnUnauthorized, Json body, QStringList paths)
{
    return postAuth(m_client, alsoOnUnauthorized, std::move(body), std::move(paths));
}

QCoro::Task<AuthState> TwoHostAuthClient::_login(QString password, QString username)
{
    return login(m_client, std::move(password), std::move(username));
}

QCoro::Task<std::optional<AuthState>> TwoHostAuthClient::_register(QString password, QString username)
{
    return signInWith(m_client, true, registerPaths, std::move(password), std::move(username));
}

void TwoHostAuthClient::close()
{
    m_client->close();
}

} // namespace zl
