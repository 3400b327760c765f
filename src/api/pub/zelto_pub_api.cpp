#include "api/pub/zelto_pub_api.h"

#include "platform/asset_bundle.h"
#include "platform/errors.h"
#include "platform/hosts.h"
#include "platform/text.h"

#include <QUrl>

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

HeaderList ZeltoPubApi::_authOpt() const
{
    if (!m_token)
        throw StateError(QStringLiteral("Missing auth token for authenticated endpoint"));
    return _authIfPresent();
}

HeaderList ZeltoPubApi::_authIfPresent() const
{
    HeaderList headers;
    if (m_token)
        headers.push_back({QByteArrayLiteral("Authorization"), QByteArrayLiteral("Bearer ") + m_token->toUtf8()});
    return headers;
}

QCoro::Task<Json> ZeltoPubApi::_getJson(QString path, QString assetPath, QueryList query)
{
    if (m_mode == ZeltoPubMode::staticAssets)
        co_return _asMap(json::parse(assets::read(assetPath)));

    HttpRequest request;
    request.method = "GET";
    request.path = path;
    request.query = std::move(query);
    request.headers = _authOpt();
    const HttpResponse response = co_await m_client->send(std::move(request));
    co_return _asMap(response.data);
}

void ZeltoPubApi::_refuseStatic(const char *operation)
{
    throw StateError(QString::fromLatin1(operation) + QStringLiteral(" is unavailable in static assets mode"));
}

QString ZeltoPubApi::_pathSegment(const QString &id)
{
    // "." and ".." stay dot segments however they are written (%2E is
    // decoded again by the URL layer) and would move the request up the path.
    if (id == QLatin1String(".") || id == QLatin1String(".."))
        throw StateError(QStringLiteral("Invalid id: ") + id);
    // Unreserved characters stay; everything else, "/" included, becomes %XX.
    return QString::fromLatin1(QUrl::toPercentEncoding(id));
}

} // namespace zl
