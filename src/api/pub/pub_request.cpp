/*
 * Collects one HTTP request step by step. The constructor sets method, path and token rule; the
 * chained calls then extend the path, query and headers or set the body. Failed checks go into one
 * shared slot and building continues, so operations can chain calls without testing each step.
 * Whoever sends the request has to look at failure() first.
 */
#include "api/pub/pub_request.h"

#include "platform/text.h"

#include <QUrl>

namespace zl {

PubRequest::PubRequest(QByteArray method, QString path, PubToken token)
    : m_token(token)
{
    m_http.method = std::move(method);
    m_http.path = std::move(path);
}

QString PubRequest::required(const QString &value, const char *message)
{
    // The trimmed text is returned even when it is empty; the recorded failure is what tells the
    // two cases apart.
    QString trimmed = trimText(value);
    refuseIf(trimmed.isEmpty(), message);
    return trimmed;
}

void PubRequest::refuseIf(bool failed, const char *message)
{
    if (failed)
        fail(QString::fromLatin1(message));
}

PubRequest &PubRequest::segment(const QString &id)
{
    // "." and ".." stay dot segments however they are written (%2E is decoded
    // again by the URL layer) and would move the request up the path.
    if (id == QLatin1String(".") || id == QLatin1String(".."))
        fail(QStringLiteral("Invalid id: ") + id);
    // Unreserved characters stay; everything else, "/" included, becomes %XX.
    m_http.path += QLatin1Char('/') + QString::fromLatin1(QUrl::toPercentEncoding(id));
    return *this;
}

PubRequest &PubRequest::append(const char *path)
{
    // Added as it stands, without encoding, so ids go through segment instead.
    m_http.path += QLatin1String(path);
    return *this;
}

PubRequest &PubRequest::query(QString key, QString value)
{
    m_http.query.push_back({std::move(key), std::move(value)});
    return *this;
}

PubRequest &PubRequest::header(QByteArray name, QByteArray value)
{
    m_http.headers.push_back({std::move(name), std::move(value)});
    return *this;
}

PubRequest &PubRequest::json(Json body)
{
    m_http.jsonBody = std::move(body);
    return *this;
}

PubRequest &PubRequest::multipart(MultipartBody body)
{
    m_http.multipart = std::move(body);
    return *this;
}

PubRequest &PubRequest::cancelWith(std::shared_ptr<CancelToken> cancel)
{
    m_http.cancel = std::move(cancel);
    return *this;
}

void PubRequest::fail(QString message)
{
    // The first failure wins, which makes the reported message follow the order of the builder
    // calls.
    if (!m_failure)
        m_failure = std::move(message);
}

} // namespace zl
