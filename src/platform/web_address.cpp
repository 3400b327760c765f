/*
 * Turns typed text into an http or https address and decides what a web view does with a
 * navigation, both through the same test of the lower-cased scheme.
 */
#include "platform/web_address.h"

#include "platform/text.h"

namespace zl {

namespace {

bool isWebScheme(const QString &scheme)
{
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

} // namespace

std::optional<QUrl> WebAddress::normalize(const QString &text)
{
    QString candidate = trimText(text);
    if (candidate.isEmpty())
        return std::nullopt;
    if (!candidate.contains(QLatin1String("://")))
        candidate.prepend(QLatin1String("http://"));
    const QUrl url(candidate, QUrl::TolerantMode);
    if (!url.isValid() || url.authority().isEmpty())
        return std::nullopt;
    if (!isWebScheme(schemeOf(url)))
        return std::nullopt;
    return url;
}

QString WebAddress::schemeOf(const QUrl &url)
{
    return url.scheme().toLower();
}

WebAddress::Decision WebAddress::navigation(const QUrl &url, bool mainFrame)
{
    const QString scheme = schemeOf(url);
    if (isWebScheme(scheme))
        return Decision::allow;
    // Decided before the about: exception, so about:blank is blocked in a main frame and allowed
    // in an inner one.
    if (mainFrame)
        return Decision::blockWithNotice;
    return scheme == QLatin1String("about") ? Decision::allow : Decision::cancelSilently;
}

bool WebAddress::opensInSameView(const QUrl &url)
{
    return !url.isEmpty() && isWebScheme(schemeOf(url));
}

} // namespace zl
