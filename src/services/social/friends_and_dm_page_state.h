#pragma once

#include "platform/json.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace zl {

class SocialHttp;

// The friends and invites page: the friends, the friend invites waiting for
// the user, the user search (by the button only) and friend requests. It
// never polls. "Still shown" is this object existing.
class FriendsAndDmPageState : public QObject {
    Q_OBJECT
public:
    using Notice = std::function<void(const QString &)>;

    struct Friend {
        QString userId;
        QString name;   // "username", else the user id
        bool operator==(const Friend &) const = default;
    };
    struct Invite {
        QString id;
        QString fromUsername;
        QString fromUserId;
        bool operator==(const Invite &) const = default;
    };
    struct Hit {
        QString id;
        QString username;      // "username", else the id
        QString displayName;   // "display_name", else the user name
        bool operator==(const Hit &) const = default;
    };
    // What "私聊" opens.
    struct DirectChatTarget {
        QString token;
        QString userId;
        QString username;
        QString myUsername;
    };

    FriendsAndDmPageState(QString token, QString myUsername, QObject *parent = nullptr);
    ~FriendsAndDmPageState() override;

    void setNotice(Notice notice) { m_notice = std::move(notice); }
    void setBaseUrl(QString baseUrl) { m_baseUrl = std::move(baseUrl); }

    const QString &token() const { return m_token; }
    const QString &myUsername() const { return m_myUsername; }
    bool loadingFriends() const { return m_loadingFriends; }
    bool loadingInvites() const { return m_loadingInvites; }
    bool searching() const { return m_searching; }
    const QList<Friend> &friends() const { return m_friends; }
    const QList<Invite> &invites() const { return m_invites; }
    const QList<Hit> &searchResults() const { return m_searchResults; }
    bool isAdding(const QString &hitId) const { return m_adding.contains(hitId); }
    bool isAnswering(const QString &inviteId) const { return m_answering.contains(inviteId); }
    bool isRemoving(const QString &userId) const { return m_removing.contains(userId); }
    const QSet<QString> &adding() const { return m_adding; }
    const QSet<QString> &answering() const { return m_answering; }
    const QSet<QString> &removing() const { return m_removing; }

    static Friend friendOf(const Json &record);
    static Invite inviteOf(const Json &record);
    static Hit hitOf(const Json &record);

    // Both lists, side by side.
    void start();
    QCoro::Task<> _loadFriends();
    QCoro::Task<> _loadInvites();
    QCoro::Task<> search(QString text);
    QCoro::Task<> addFriend(Hit hit);
    QCoro::Task<> respondInvite(QString inviteId, bool accept);
    QCoro::Task<> removeFriend(QString userId);
    DirectChatTarget directChatWith(const Friend &f) const;

signals:
    void changed();

private:
    SocialHttp &api();
    void notify(const QString &text) const;
    // The notice of a failed action: a refused token once, else prefix + error.
    void notifyFailure(const QString &prefix, const std::exception_ptr &error);

    QString m_token;
    QString m_myUsername;
    std::optional<QString> m_baseUrl;
    std::unique_ptr<SocialHttp> m_api;
    bool m_loadingFriends = true;
    bool m_loadingInvites = true;
    bool m_searching = false;
    QList<Friend> m_friends;
    QList<Invite> m_invites;
    QList<Hit> m_searchResults;
    QSet<QString> m_adding;
    QSet<QString> m_answering;
    QSet<QString> m_removing;
    quint64 m_friendsGeneration = 0;
    quint64 m_invitesGeneration = 0;
    quint64 m_searchGeneration = 0;
    bool m_authNoticeShown = false;
    Notice m_notice;
};

} // namespace zl
