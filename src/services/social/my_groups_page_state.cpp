/*
 * Holds the page's two lists, groups and invitations, and runs the calls that load and change
 * them. start() loads both side by side; creating a group reloads the groups, and an accepted
 * invitation reloads the invitations and then the groups. Each list has its own generation
 * counter, raised when a load starts, so an older answer that arrives late is dropped. After a
 * wait the code checks a QPointer before touching members, since the page may have been destroyed
 * meanwhile.
 */
#include "services/social/my_groups_page_state.h"

#include "api/social/social_http.h"
#include "platform/detached_task.h"
#include "platform/http_client.h"
#include "platform/text.h"
#include "services/social/social_invite_answer.h"
#include "services/social/social_rules.h"

#include <QPointer>

namespace zl {

MyGroupsPageState::MyGroupsPageState(QString token, QString myUsername, QObject *parent)
    : QObject(parent), m_token(std::move(token)), m_myUsername(std::move(myUsername))
{
}

MyGroupsPageState::~MyGroupsPageState() = default;

SocialHttp &MyGroupsPageState::api()
{
    // Built on first use, so setBaseUrl() has to come before the first call.
    if (!m_api)
        m_api = std::make_unique<SocialHttp>(m_token, m_baseUrl);
    return *m_api;
}

void MyGroupsPageState::notify(const QString &text) const
{
    if (m_notice)
        m_notice(text);
}

// True for each refusal, so callers skip their own failure text, but the notice itself is shown
// once per page object.
bool MyGroupsPageState::noteAuthRefusal(const std::exception_ptr &error)
{
    if (!social::isAuthRefusal(error))
        return false;
    if (!std::exchange(m_authNoticeShown, true))
        notify(social::kAuthExpired);
    return true;
}

MyGroupsPageState::Group MyGroupsPageState::groupOf(const Json &record)
{
    const QString id = SocialHttp::text(record, "id");
    return {id, SocialHttp::text(record, "name", id)};
}

MyGroupsPageState::Invite MyGroupsPageState::inviteOf(const Json &record)
{
    return {SocialHttp::text(record, "id"), SocialHttp::text(record, "group_id"), SocialHttp::text(record, "group_name"),
            SocialHttp::text(record, "from_username")};
}

void MyGroupsPageState::start()
{
    runDetached(_refresh(), QStringLiteral("MyGroups.refresh"));
    runDetached(_refreshInvites(), QStringLiteral("MyGroups.refreshInvites"));
}

QCoro::Task<> MyGroupsPageState::_refresh()
{
    QPointer<MyGroupsPageState> self(this);
    const quint64 generation = ++m_groupsGeneration;
    m_loadingGroups = true;
    emit changed();
    QList<Group> groups;
    try {
        QCoro::Task<QList<Json>> loading = api().groups();
        const QList<Json> records = co_await std::move(loading);
        for (const Json &record : records)
            groups.push_back(groupOf(record));
    } catch (...) {
        // A refusal counts even when a newer load has taken over; other errors stay silent.
        if (self)
            noteAuthRefusal(std::current_exception());
    }
    // Only the newest load stores its list and ends the loading state. If load 2 starts while load
    // 1 waits, load 1 finds the counter at 2 and leaves both alone.
    if (!self || generation != m_groupsGeneration)
        co_return;
    // A failed call leaves the local list empty, and that replaces the old groups.
    m_groups = std::move(groups);
    m_loadingGroups = false;
    emit changed();
}

QCoro::Task<> MyGroupsPageState::_refreshInvites()
{
    QPointer<MyGroupsPageState> self(this);
    // Separate from the groups' counter, so reloading one list does not discard the other's
    // answer.
    const quint64 generation = ++m_invitesGeneration;
    m_loadingInvites = true;
    emit changed();
    QList<Invite> invites;
    try {
        QCoro::Task<QList<Json>> loading = api().groupInvites();
        const QList<Json> records = co_await std::move(loading);
        for (const Json &record : records)
            invites.push_back(inviteOf(record));
    } catch (...) {
        if (self)
            noteAuthRefusal(std::current_exception());
    }
    if (!self || generation != m_invitesGeneration)
        co_return;
    m_invites = std::move(invites);
    m_loadingInvites = false;
    emit changed();
}

QCoro::Task<> MyGroupsPageState::create()
{
    const QString name = trimText(m_nameInput);
    // m_creating blocks a second press until the reload below has finished as well.
    if (name.isEmpty() || m_creating)
        co_return;
    // Read before the wait, as the fields can change while the call runs.
    const QStringList members = social::splitMembers(m_membersInput);
    QPointer<MyGroupsPageState> self(this);
    m_creating = true;
    emit changed();
    std::exception_ptr failure;
    try {
        QCoro::Task<> creating = api().createGroup(name, members);
        co_await std::move(creating);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        // Both fields keep their text for another try.
        if (!noteAuthRefusal(failure))
            notify(QStringLiteral("创建群失败: ") + social::failureText(failure));
    } else {
        m_nameInput.clear();
        m_membersInput.clear();
        emit inputsCleared();
        QCoro::Task<> reloading = _refresh();
        co_await std::move(reloading);
        if (!self)
            co_return;
    }
    m_creating = false;
    emit changed();
}

QCoro::Task<> MyGroupsPageState::respondInvite(QString inviteId, bool accept)
{
    QPointer<MyGroupsPageState> self(this);
    // The lambdas capture this; after its wait answerInvite() calls them only while the owner
    // still exists.
    QCoro::Task<bool> answering = social::answerInvite(
            this, &m_answering, inviteId, [this, inviteId, accept] { return api().respondGroupInvite(inviteId, accept); },
            [this] { emit changed(); },
            [this](const std::exception_ptr &e) {
                if (!noteAuthRefusal(e))
                    notify(QStringLiteral("处理邀请失败: ") + social::failureText(e));
            });
    // False means already busy, failed or page gone: no reload is due.
    if (!co_await std::move(answering) || !self)
        co_return;
    QCoro::Task<> invites = _refreshInvites();
    co_await std::move(invites);
    // Declining adds no group, so the group list needs no reload.
    if (!self || !accept)
        co_return;
    QCoro::Task<> groups = _refresh();
    co_await std::move(groups);
}

QCoro::Task<> MyGroupsPageState::invite(QString groupId, bool confirmed, QString userId, QString username)
{
    const QString id = trimText(userId);
    const QString name = trimText(username);
    if (!confirmed || (id.isEmpty() && name.isEmpty()))
        co_return;
    QPointer<MyGroupsPageState> self(this);
    std::exception_ptr failure;
    try {
        // A blank text goes as nullopt, so the id, the name or both are sent.
        QCoro::Task<> inviting = api().inviteToGroup(groupId, id.isEmpty() ? std::nullopt : std::optional(id),
                                                     name.isEmpty() ? std::nullopt : std::optional(name));
        co_await std::move(inviting);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (!failure) {
        notify(QStringLiteral("群邀请已发送"));
        co_return;
    }
    if (noteAuthRefusal(failure))
        co_return;
    // Only an HTTP error may carry a body to take a reason from; others get a general text.
    if (isHttpError(failure))
        notify(QStringLiteral("邀请失败: ") + social::inviteFailureReason(failure));
    else
        notify(QStringLiteral("邀请失败，请稍后重试"));
}

MyGroupsPageState::GroupChatTarget MyGroupsPageState::groupChatWith(const Group &g) const
{
    return {m_token, g.id, g.name, m_myUsername};
}

} // namespace zl
