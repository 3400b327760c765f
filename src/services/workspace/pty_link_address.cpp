/*
 * Builds the address and handshake request for a shell connection, and strips the queries of such
 * addresses from text meant for display. request builds on url; redact works on text alone.
 */
#include "services/workspace/pty_link_address.h"

#include "platform/errors.h"

#include <QRegularExpression>

namespace zl {

namespace {

QString encoded(const QString &value)
{
    // Turns "a+b/c" into "a%2Bb%2Fc"; a bare "+" could be read back as a space, and a bare "&"
    // would end the value.
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

} // namespace

QUrl PtyLinkAddress::url(const QString &apiHost, const QString &sessionId, const QString &token)
{
    QUrl url(QStringLiteral("wss://") + apiHost + QLatin1String(kPath));
    url.setQuery(QStringLiteral("session_id=") + encoded(sessionId) + QStringLiteral("&token=") + encoded(token),
                 QUrl::StrictMode);
    return url;
}

QNetworkRequest PtyLinkAddress::request(const QString &apiHost, const QString &sessionId, const QString &token)
{
    QNetworkRequest request(url(apiHost, sessionId, token));
    request.setRawHeader("Authorization", QByteArrayLiteral("Bearer ") + token.toUtf8());
    return request;
}

QString PtyLinkAddress::redact(const QString &text)
{
    // A URL runs from its scheme to the first blank, quote or angle bracket.
    static const QRegularExpression urlPattern(QStringLiteral("[A-Za-z][A-Za-z0-9+.-]*://[^\\s\"'<>]*"));
    QString out;
    out.reserve(text.size());
    qsizetype last = 0;
    auto it = urlPattern.globalMatch(text);
    while (it.hasNext()) {
        const auto match = it.next();
        out += QStringView(text).mid(last, match.capturedStart() - last);
        const QString found = match.captured();
        const qsizetype query = found.indexOf(QLatin1Char('?'));
        out += query < 0 ? found : found.left(query);
        last = match.capturedEnd();
    }
    out += QStringView(text).mid(last);
    return redactSecrets(out);
}

} // namespace zl
