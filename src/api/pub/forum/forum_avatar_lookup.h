#pragma once

#include "platform/json.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>
#include <optional>

namespace zl {

class HttpClient;

// A poster's avatar from the platform's public profile: tried on the second
// API host, then on the web host, never with the Authorization header. Each
// try has 4 s to send and 4 s between bytes of its answer. Closing (or
// destroying) it cuts every look-up still running.
class ForumAvatarLookup : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kTimeout{4000};

    explicit ForumAvatarLookup(QObject *parent = nullptr);
    ~ForumAvatarLookup() override;

    // The avatar URL, empty when neither host names one or both fail.
    QCoro::Task<QString> fetch(QString userId);
    void close();

    // "https://host" of each try, in order.
    static QStringList bases();
    // The first of "avatar_url", "avatar", "avatarUrl" that is a string and
    // not blank, trimmed.
    static std::optional<QString> pickString(const Json &map);
    // From "user", else from the body itself; "" when neither names one. A
    // "/" path gets `base` in front.
    static QString avatarFrom(const Json &body, const QString &base);

private:
    std::unique_ptr<HttpClient> m_client;
};

} // namespace zl
