#pragma once

#include <QCoroTask>
#include <QHostAddress>
#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

namespace zl {

// Where pictures named by outside content may come from: https only (or data
// addresses, which reach no host), never a loopback, private, link-local or
// unspecified address, so content cannot make the client send requests to the
// user's own machine or network. The platform's configured hosts are trusted
// as they are.
class PictureAddress {
public:
    enum class Verdict { allowed, refused, lookUp };

    // An absolute data address, or an https one with a host; none otherwise.
    static std::optional<QUrl> parse(const QString &address);

    // What can be said without a name lookup: data and the platform's hosts
    // are allowed, a literal address by its kind, anything else needs its
    // name resolved.
    static Verdict verdict(const QUrl &url);

    // Whether an address may be connected to: false for loopback, private,
    // shared, link-local, unspecified, multicast and reserved ranges,
    // including v4 addresses carried in v6 forms.
    static bool isPublic(const QHostAddress &address);
    // Every address public, and at least one.
    static bool allPublic(const QList<QHostAddress> &addresses);

    // One of ZLDK_API_HOST, ZLDK_SECOND_API_HOST, ZLDK_WEB_HOST with the same
    // port, over https.
    static bool isPlatformHost(const QUrl &url);

    // The full rule, resolving the name when needed (every address it
    // resolves to must be public).
    static QCoro::Task<bool> allowed(QUrl url);
};

} // namespace zl
