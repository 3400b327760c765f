/*
 * Finds a user's avatar by asking two hosts in turn for the same profile path and taking the first
 * answer that names one. fetch builds each address from bases, then avatarFrom and pickString
 * reduce the answer to one string. A failed try is swallowed, so the caller sees an address or an
 * empty string.
 */
#include "api/pub/forum/forum_avatar_lookup.h"

#include "platform/hosts.h"
#include "platform/http_client.h"
#include "platform/text.h"

#include <QPointer>
#include <QUrl>

namespace zl {

ForumAvatarLookup::ForumAvatarLookup(QObject *parent)
    : QObject(parent), m_client(std::make_unique<HttpClient>(HttpClientOptions{}))
{
}

ForumAvatarLookup::~ForumAvatarLookup()
{
    close();
}

void ForumAvatarLookup::close()
{
    if (m_client)
        m_client->close();
}

QStringList ForumAvatarLookup::bases()
{
    return {QStringLiteral("https://") + hosts::secondApiHost(), QStringLiteral("https://") + hosts::webHost()};
}

std::optional<QString> ForumAvatarLookup::pickString(const Json &map)
{
    if (!map.is_object())
        return std::nullopt;
    for (const char *key : {"avatar_url", "avatar", "avatarUrl"}) {
        const auto found = map.find(key);
        if (found == map.end() || !found->is_string())
            continue;
        const QString value = trimText(json::toQString(found->get<std::string>()));
        if (!value.isEmpty())
            return value;
    }
    return std::nullopt;
}

QString ForumAvatarLookup::avatarFrom(const Json &body, const QString &base)
{
    const Json map = json::asMap(body);
    const Json user = json::asMap(map.contains("user") ? map.at("user") : Json());
    std::optional<QString> avatar = pickString(user);
    if (!avatar)
        avatar = pickString(map);
    const QString value = avatar ? trimText(*avatar) : QString();
    if (value.startsWith(QLatin1Char('/')))
        return base + value;
    return value;
}

QCoro::Task<QString> ForumAvatarLookup::fetch(QString userId)
{
    // This object can be destroyed while the coroutine is suspended, so the guarded pointer is
    // tested before m_client is touched again.
    QPointer<ForumAvatarLookup> self(this);
    const QString segment = QString::fromLatin1(QUrl::toPercentEncoding(userId));
    for (const QString &base : bases()) {
        // Tested before each try, so that closing during the first one also keeps the second host
        // from being asked.
        if (!self || m_client->isClosed())
            co_return QString();
        HttpRequest request;
        request.path = base + QStringLiteral("/api/profile/") + segment;
        request.sendTimeout = kTimeout;
        request.receiveTimeout = kTimeout;
        try {
            QCoro::Task<HttpResponse> sending = m_client->send(std::move(request));
            const HttpResponse response = co_await std::move(sending);
            if (!self)
                co_return QString();
            const QString avatar = avatarFrom(response.data, base);
            if (!avatar.isEmpty())
                co_return avatar;
        } catch (...) {
            // The next host, or none.
        }
    }
    co_return QString();
}

} // namespace zl
