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

// The my groups page: the user's groups, the group invitations waiting for
// them, creating a group and inviting someone into one. It never polls.
// "Still shown" is this object existing.
class MyGroupsPageState : public QObject {
    Q_OBJECT
public:
    using Notice = std::function<void(const QString &)>;

    struct Group {
        QString id;
        QString name;   // "name", else the id
        bool operator==(const Group &) const = default;
    };
    struct Invite {
        QString id;
        QString groupId;
        QString groupName;
        QString fromUsername;
        bool operator==(const Invite &) const = default;
    };
    struct GroupChatTarget {
        QString token;
        QString groupId;
        QString groupName;
        QString myUsername;
    };

    MyGroupsPageState(QString token, QString myUsername, QObject *parent = nullptr);
    ~MyGroupsPageState() override;

    void setNotice(Notice notice) { m_notice = std::move(notice); }
    void setBaseUrl(QString baseUrl) { m_baseUrl = std::move(baseUrl); }

    const QString &token() const { return m_token; }
    bool loadingGroups() const { return m_loadingGroups; }
    bool loadingInvites() const { return m_loadingInvites; }
    bool creating() const { return m_creating; }
    const QList<Group> &groups() const { return m_groups; }
    const QList<Invite> &invites() const { return m_invites; }
    bool isAnswering(const QString &inviteId) const { return m_answering.contains(inviteId); }
    const QSet<QString> &answering() const { return m_answering; }

    // The two create fields; cleared after a successful creation.
    const QString &nameInput() const { return m_nameInput; }
    const QString &membersInput() const { return m_membersInput; }
    void setNameInput(const QString &text) { m_nameInput = text; }
    void setMembersInput(const QString &text) { m_membersInput = text; }

    static Group groupOf(const Json &record);
    static Invite inviteOf(const Json &record);

    void start();
    QCoro::Task<> _refresh();
    QCoro::Task<> _refreshInvites();
    // "创建群" with the two fields.
    QCoro::Task<> create();
    QCoro::Task<> respondInvite(QString inviteId, bool accept);
    // What the invite dialog gave: sends only when confirmed and at least one
    // text is not blank.
    QCoro::Task<> invite(QString groupId, bool confirmed, QString userId, QString username);
    GroupChatTarget groupChatWith(const Group &g) const;

signals:
    void changed();
    void inputsCleared();

private:
    SocialHttp &api();
    void notify(const QString &text) const;
    bool noteAuthRefusal(const std::exception_ptr &error);

    QString m_token;
    QString m_myUsername;
    std::optional<QString> m_baseUrl;
    std::unique_ptr<SocialHttp> m_api;
    QString m_nameInput;
    QString m_membersInput;
    bool m_loadingGroups = true;
    bool m_loadingInvites = true;
    bool m_creating = false;
    QList<Group> m_groups;
    QList<Invite> m_invites;
    QSet<QString> m_answering;
    quint64 m_groupsGeneration = 0;
    quint64 m_invitesGeneration = 0;
    bool m_authNoticeShown = false;
    Notice m_notice;
};

} // namespace zl
