/*
 * Keeps the friend list, the waiting invites and the user search results, and carries out the
 * actions on them. Requests are coroutines that can outlive the object, so they hold a QPointer
 * and test it after each wait before touching members. Each of the three lists has its own
 * generation counter, so a newer load of one overrides the older without disturbing the others.
 * Actions mark the affected id as busy while the request runs, and answering or removing then
 * reloads lists from the server instead of editing them here.
 */
#include "services/social/friends_and_dm_page_state.h"

#include "api/social/social_http.h"
#include "platform/detached_task.h"
#include "platform/text.h"
#include "services/social/social_invite_answer.h"
#include "services/social/social_rules.h"

#include <QPointer>

namespace zl {

FriendsAndDmPageState::FriendsAndDmPageState(QString token, QString myUsername, QObject *parent)
    : QObject(parent), m_token(std::move(token)), m_myUsername(std::move(myUsername))
{
}

FriendsAndDmPageState::~FriendsAndDmPageState() = default;

// The client is built at the first request and then kept, so a base URL meant for its construction
// has to be set before that.
SocialHttp &FriendsAndDmPageState::api()
{
    if (!m_api)
        m_api = std::make_unique<SocialHttp>(m_token, m_baseUrl);
    return *m_api;
}

void FriendsAndDmPageState::notify(const QString &text) const
{
    if (m_notice)
        m_notice(text);
}

// An empty prefix keeps ordinary failures quiet, as the loads and the search want, but a refused
// token is still reported. std::exchange sets the flag and returns its old value, so if both loads
// from start() are refused the user gets one notice.
void FriendsAndDmPageState::notifyFailure(const QString &prefix, const std::exception_ptr &error)
{
    if (social::isAuthRefusal(error)) {
        if (!std::exchange(m_authNoticeShown, true))
            notify(social::kAuthExpired);
        return;
    }
    if (!prefix.isEmpty())
        notify(prefix + social::failureText(error));
}

FriendsAndDmPageState::Friend FriendsAndDmPageState::friendOf(const Json &record)
{
    const QString id = SocialHttp::text(record, "user_id");
    return {id, SocialHttp::text(record, "username", id)};
}

FriendsAndDmPageState::Invite FriendsAndDmPageState::inviteOf(const Json &record)
{
    return {SocialHttp::text(record, "id"), SocialHttp::text(record, "from_username"),
            SocialHttp::text(record, "from_user_id")};
}

// The fallbacks chain: a record with nothing but an id shows that id as user name and as display
// name.
FriendsAndDmPageState::Hit FriendsAndDmPageState::hitOf(const Json &record)
{
    const QString id = SocialHttp::text(record, "id");
    const QString username = SocialHttp::text(record, "username", id);
    return {id, username, SocialHttp::text(record, "display_name", username)};
}

void FriendsAndDmPageState::start()
{
    runDetached(_loadFriends(), QStringLiteral("FriendsAndDm.loadFriends"));
    runDetached(_loadInvites(), QStringLiteral("FriendsAndDm.loadInvites"));
}

QCoro::Task<> FriendsAndDmPageState::_loadFriends()
{
    QPointer<FriendsAndDmPageState> self(this);
    const quint64 generation = ++m_friendsGeneration;
    m_loadingFriends = true;
    emit changed();
    QList<Friend> friends;
    try {
        QCoro::Task<QList<Json>> loading = api().friends();
        const QList<Json> records = co_await std::move(loading);
        for (const Json &record : records)
                friends.push_back(friendOf(record));
    } catch (...) {
        // notifyFailure is a member function, so it may run only if the object outlived the wait.
        if (self)
            notifyFailure(QString(), std::current_exception());
    }
    // "刷新" during a load: the newest load is the one that counts.
    if (!self || generation != m_friendsGeneration)
        co_return;
    // A failed load also gets here, and its empty list replaces the friends shown before.
    m_friends = std::move(friends);
    m_loadingFriends = false;
    emit changed();
}

QCoro::Task<> FriendsAndDmPageState::_loadInvites()
{
    QPointer<FriendsAndDmPageState> self(this);
    // This counter is separate from the friends' one, so reloading invites does not discard a
    // friend load in progress.
    const quint64 generation = ++m_invitesGeneration;
    m_loadingInvites = true;
    emit changed();
    QList<Invite> invites;
    try {
        QCoro::Task<QList<Json>> loading = api().friendInvites();
        const QList<Json> records = co_await std::move(loading);
        for (const Json &record : records)
                invites.push_back(inviteOf(record));
    } catch (...) {
        if (self)
            notifyFailure(QString(), std::current_exception());
    }
    if (!self || generation != m_invitesGeneration)
        co_return;
    m_invites = std::move(invites);
    m_loadingInvites = false;
    emit changed();
}

QCoro::Task<> FriendsAndDmPageState::search(QString text)
{
    const QString query = trimText(text);
    // Blank input returns before the counter is raised, so earlier results stay and a search
    // already running can still deliver.
    if (query.isEmpty())
        co_return;
    QPointer<FriendsAndDmPageState> self(this);
    const quint64 generation = ++m_searchGeneration;
    m_searching = true;
    emit changed();
    QList<Hit> hits;
    try {
        QCoro::Task<QList<Json>> searching = api().searchUsers(query);
        const QList<Json> records = co_await std::move(searching);
        for (const Json &record : records)
                hits.push_back(hitOf(record));
    } catch (...) {
        if (self)
            notifyFailure(QString(), std::current_exception());
    }
    if (!self || generation != m_searchGeneration)
        co_return;
    m_searchResults = std::move(hits);
    m_searching = false;
    emit changed();
}

QCoro::Task<> FriendsAndDmPageState::addFriend(Hit hit)
{
    // The id stays in the set until the request ends, which turns a second press for the same user
    // into a no-op.
    if (m_adding.contains(hit.id))
        co_return;
    QPointer<FriendsAndDmPageState> self(this);
    m_adding.insert(hit.id);
    emit changed();
    std::exception_ptr failure;
    try {
        QCoro::Task<> adding = api().addFriend(hit.id, hit.username);
        co_await std::move(adding);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure)
        notifyFailure(QStringLiteral("添加好友失败: "), failure);
    else
        notify(QStringLiteral("好友邀请已发送"));
    // Reached after success and failure alike, so a failed request can be tried again.
    m_adding.remove(hit.id);
    emit changed();
}

QCoro::Task<> FriendsAndDmPageState::respondInvite(QString inviteId, bool accept)
{
    QPointer<FriendsAndDmPageState> self(this);
    QCoro::Task<bool> answering = social::answerInvite(
            this, &m_answering, inviteId, [this, inviteId, accept] { return api().respondFriendInvite(inviteId, accept); },
            [this] { emit changed(); },
            // The reloads that would follow are skipped.
            [this](const std::exception_ptr &e) { notifyFailure(QStringLiteral("处理邀请失败: "), e); });
    // The left side waits first and self is read afterwards, so the test sees whether the object
    // survived the answer. A false result ends here without reloading.
    if (!co_await std::move(answering) || !self)
        co_return;
    QCoro::Task<> invites = _loadInvites();
    co_await std::move(invites);
    // Declining an invite adds no friend, so the friend list is reloaded only after accepting.
    if (!self || !accept)
        co_return;
    QCoro::Task<> friends = _loadFriends();
    co_await std::move(friends);
}

QCoro::Task<> FriendsAndDmPageState::removeFriend(QString userId)
{
    if (m_removing.contains(userId))
        co_return;
    QPointer<FriendsAndDmPageState> self(this);
    m_removing.insert(userId);
    emit changed();
    std::exception_ptr failure;
    try {
        QCoro::Task<> removing = api().removeFriend(userId);
        co_await std::move(removing);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    // The busy mark is cleared before the outcome is examined, so both paths release it.
    m_removing.remove(userId);
    emit changed();
    if (failure) {
        notifyFailure(QStringLiteral("删除好友失败: "), failure);
        co_return;
    }
    // The removed friend leaves m_friends through this reload; after a failed removal the list is
    // left as it was.
    QCoro::Task<> friends = _loadFriends();
    co_await std::move(friends);
}

FriendsAndDmPageState::DirectChatTarget FriendsAndDmPageState::directChatWith(const Friend &f) const
{
    return {m_token, f.userId, f.name, m_myUsername};
}

} // namespace zl
