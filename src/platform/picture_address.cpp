/*
 * Decides whether a picture address may be fetched. The verdict settles what the URL alone can
 * tell, and the asynchronous check resolves the name for the rest. Literal and resolved addresses
 * go through the same range tests, where v6 forms that carry a v4 address are reduced to the v4
 * table. A failed lookup or an unknown protocol ends in refusal. Nothing is kept between calls.
 */
#include "platform/picture_address.h"

#include "platform/hosts.h"
#include "platform/text.h"

#include <QCoreApplication>
#include <QCoroFuture>
#include <QFuture>
#include <QHostInfo>
#include <QPromise>

#include <memory>

namespace zl {

namespace {

bool inRange(quint32 address, quint32 network, int prefix)
{
    const quint32 mask = prefix == 0 ? 0 : ~quint32(0) << (32 - prefix);
    return (address & mask) == (network & mask);
}

bool isPublicV4(quint32 a)
{
    static constexpr struct { quint32 network; int prefix; } kRefused[] = {
        {0x00000000, 8},    // "this network", 0.0.0.0 included
        {0x0A000000, 8},    // private
        {0x64400000, 10},   // shared (carrier NAT)
        {0x7F000000, 8},    // loopback
        {0xA9FE0000, 16},   // link-local
        {0xAC100000, 12},   // private
        {0xC0A80000, 16},   // private
        {0xE0000000, 4},    // multicast
        {0xF0000000, 4},    // reserved, broadcast included
    };
    for (const auto &range : kRefused) {
        if (inRange(a, range.network, range.prefix))
            return false;
    }
    return true;
}

quint32 v4At(const Q_IPV6ADDR &b, int at)
{
    // The bytes are in network order, first byte highest. Each is widened before the shift so that
    // the top one does not land in the sign bit of an int.
    return quint32(b[at]) << 24 | quint32(b[at + 1]) << 16 | quint32(b[at + 2]) << 8 | quint32(b[at + 3]);
}

bool isPublicV6(const Q_IPV6ADDR &b)
{
    bool zero96 = true;
    for (int i = 0; i < 10; ++i)
        zero96 = zero96 && b[i] == 0;
    if (zero96 && b[10] == 0xFF && b[11] == 0xFF)
        return isPublicV4(v4At(b, 12));           // v4-mapped
    if (zero96 && b[10] == 0 && b[11] == 0)
        return false;                             // ::, ::1 and the old v4-compatible form
    if (b[0] == 0x00 && b[1] == 0x64 && b[2] == 0xFF && b[3] == 0x9B) {
        bool wellKnown = true;                    // 64:ff9b::/96, v4 through a NAT64 gateway
        for (int i = 4; i < 12; ++i)
            wellKnown = wellKnown && b[i] == 0;
        if (wellKnown)
            return isPublicV4(v4At(b, 12));
    }
    if (b[0] == 0x20 && b[1] == 0x02)
        return isPublicV4(v4At(b, 2));            // 6to4 carries a v4 address
    // The mask drops the lowest bit, so both fc and fd match.
    if ((b[0] & 0xFE) == 0xFC)
        return false;                             // unique local
    if (b[0] == 0xFE && (b[1] & 0xC0) == 0x80)
        return false;                             // link-local
    if (b[0] == 0xFE && (b[1] & 0xC0) == 0xC0)
        return false;                             // site-local
    if (b[0] == 0xFF)
        return false;                             // multicast
    return true;
}

std::optional<std::pair<QString, int>> hostAndPort(const QString &configured)
{
    // The configured value is a bare host with an optional port, so a scheme is put before it to
    // let QUrl split it. Without a port it counts as 443; without a host it matches nothing.
    const QUrl url(QStringLiteral("https://") + trimText(configured));
    if (!url.isValid() || url.host().isEmpty())
        return std::nullopt;
    return std::pair(url.host(), url.port(443));
}

QFuture<QList<QHostAddress>> lookUp(const QString &name)
{
    // QPromise can only be moved, so a shared pointer lets the callback hold it until the answer
    // arrives.
    auto promise = std::make_shared<QPromise<QList<QHostAddress>>>();
    QFuture<QList<QHostAddress>> future = promise->future();
    promise->start();
    QHostInfo::lookupHost(name, QCoreApplication::instance(), [promise](const QHostInfo &info) {
        // A failed lookup becomes an empty list, which allPublic() refuses.
        promise->addResult(info.error() == QHostInfo::NoError ? info.addresses() : QList<QHostAddress>());
        promise->finish();
    });
    return future;
}

} // namespace

std::optional<QUrl> PictureAddress::parse(const QString &address)
{
    const QString text = trimText(address);
    if (text.isEmpty())
        return std::nullopt;
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.isRelative())
        return std::nullopt;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("data"))
        return url;
    if (scheme == QLatin1String("https") && !url.host().isEmpty())
        return url;
    return std::nullopt;
}

bool PictureAddress::isPublic(const QHostAddress &address)
{
    switch (address.protocol()) {
    case QAbstractSocket::IPv4Protocol:
        return isPublicV4(address.toIPv4Address());
    case QAbstractSocket::IPv6Protocol:
        return isPublicV6(address.toIPv6Address());
    default:
        return false;
    }
}

bool PictureAddress::allPublic(const QList<QHostAddress> &addresses)
{
    // Without this the loop would accept an empty list, and so a failed lookup.
    if (addresses.isEmpty())
        return false;
    // One address outside the public ranges refuses the whole name, since the connection may pick
    // any of them.
    for (const QHostAddress &address : addresses) {
        if (!isPublic(address))
            return false;
    }
    return true;
}

bool PictureAddress::isPlatformHost(const QUrl &url)
{
    if (url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0 || url.host().isEmpty())
        return false;
    const QString host = url.host();
    const int port = url.port(443);
    // The port must match too: another service on a configured host gets no exception from the
    // address rules.
    for (const QString &configured : {hosts::apiHost(), hosts::secondApiHost(), hosts::webHost()}) {
        const auto known = hostAndPort(configured);
        if (known && known->second == port && known->first.compare(host, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

PictureAddress::Verdict PictureAddress::verdict(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("data"))
        return Verdict::allowed;
    if (scheme != QLatin1String("https") || url.host().isEmpty())
        return Verdict::refused;
    // Comes before the literal address test, so a configured host on a loopback or private address
    // still passes.
    if (isPlatformHost(url))
        return Verdict::allowed;
    const QHostAddress literal(url.host());
    if (!literal.isNull())
        return isPublic(literal) ? Verdict::allowed : Verdict::refused;
    return Verdict::lookUp;
}

// The URL is taken by value because the coroutine may suspend, and a reference could outlive the
// caller's object.
QCoro::Task<bool> PictureAddress::allowed(QUrl url)
{
    switch (verdict(url)) {
    case Verdict::allowed:
        co_return true;
    case Verdict::refused:
        co_return false;
    case Verdict::lookUp:
        break;
    }
    // The lookup needs the application object as the context its callback runs in.
    if (!QCoreApplication::instance())
        co_return false;
    // The network layer keeps names in this same lookup cache for a minute,
    // so the connection goes to the addresses checked here.
    QFuture<QList<QHostAddress>> resolving = lookUp(url.host());
    const QList<QHostAddress> addresses = co_await resolving;
    co_return allPublic(addresses);
}

} // namespace zl
