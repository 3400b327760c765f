/*
 * Holds what the operations share: mode, token and HTTP client. A network request passes through
 * prepare(), which checks arguments and adds the token header, before perform() sends it; in
 * staticAssets mode perform() answers without either step. The token counts as it stands when
 * prepare() runs, so setToken() must come before an operation that requires one.
 */
#include "api/pub/zelto_pub_api.h"

#include "platform/asset_bundle.h"
#include "platform/errors.h"
#include "platform/hosts.h"
#include "platform/sse_parser.h"
#include "platform/text.h"

namespace zl {

ZeltoPubApi::ZeltoPubApi(ZeltoPubMode mode)
    : m_mode(mode)
{
    // No time-outs of our own: a request waits as long as its connection lives.
    HttpClientOptions options;
    options.baseUrl = hosts::apiBaseUrl();
    m_client = std::make_unique<HttpClient>(std::move(options));
}

ZeltoPubApi::~ZeltoPubApi() = default;

std::unique_ptr<ZeltoPubApi> ZeltoPubApi::staticAssets()
{
    return std::make_unique<ZeltoPubApi>(ZeltoPubMode::staticAssets);
}

void ZeltoPubApi::setToken(const std::optional<QString> &token)
{
    // An absent or blank token clears an earlier one. A stored token is therefore not empty, and
    // the header code need only test whether one is set.
    const QString trimmed = token ? trimText(*token) : QString();
    if (trimmed.isEmpty())
        m_token.reset();
    else
        m_token = trimmed;
}

void ZeltoPubApi::dispose()
{
    m_client->close();
}

void ZeltoPubApi::refuseInStaticMode(const char *operation) const
{
    if (answersFromPackedData())
        StaticRefusal{operation}.raise();
}

HttpRequest ZeltoPubApi::prepare(PubRequest request) const
{
    // Argument checks come before the token rule: a bad argument is reported
    // as such even without a sign-in.
    if (const auto &failure = request.failure())
        throw StateError(*failure);
    HeaderList auth;
    switch (request.token()) {
    case PubToken::required:
        auth = _authOpt();
        break;
    case PubToken::ifPresent:
        auth = authIfPresent();
        break;
    case PubToken::never:
        break;
    }
    // take() receives the request as an rvalue, so failure() and token() are read before this
    // point.
    HttpRequest http = std::move(request).take();
    http.headers = auth + http.headers;
    return http;
}

HeaderList ZeltoPubApi::_authOpt() const
{
    if (!m_token)
        throw StateError(QStringLiteral("Missing auth token for authenticated endpoint"));
    return authIfPresent();
}

HeaderList ZeltoPubApi::authIfPresent() const
{
    HeaderList headers;
    if (m_token)
        headers.push_back({QByteArrayLiteral("Authorization"), QByteArrayLiteral("Bearer ") + m_token->toUtf8()});
    return headers;
}

QCoro::Task<Json> ZeltoPubApi::_getJson(QString path, QString assetPath, QueryList query)
{
    PubRequest request("GET", std::move(path));
    for (auto &[key, value] : query)
        request.query(std::move(key), std::move(value));
    // This function is no coroutine: its locals are gone once it returns perform()'s task, which
    // may still be running. The lambda therefore holds its own copy of assetPath. It runs in
    // staticAssets mode only.
    const auto packedFile = [assetPath] { return _asMap(json::parse(assets::read(assetPath))); };
    return perform<Json>(packedFile, std::move(request), [](const Json &answer) { return answer; });
}

std::optional<Json> ZeltoPubApi::_parseSseBlock(const QString &block)
{
    return parseSseBlock(block);
}

} // namespace zl
