/*
 * Shows one group's messages, polling for new ones on a repeating timer until the token is
 * refused. Opening the page and sending run a visible refresh, while timer ticks run a silent one
 * that spares the shown messages on failure. m_generation picks the answer that counts, and
 * m_refreshing tells ticks whether a load is still under way.
 */
#include "services/social/group_chat_page_state.h"

#include "api/social/social_http.h"
#include "platform/detached_task.h"
#include "services/social/social_rules.h"
#include "services/core/time_source.h"

#include <QPointer>

namespace zl {

GroupChatPageState::GroupChatPageState(QString token, QString groupId, QString groupName, QString myUsername,
                                       TimeSource *timers, QObject *parent)
    : SocialChatState(std::move(token), std::move(myUsername), parent)
    , m_groupId(std::move(groupId))
    , m_groupName(std::move(groupName))
    , m_timers(timers ? timers : &TimeSource::system())
{
}

GroupChatPageState::~GroupChatPageState() = default;

void GroupChatPageState::start()
{
    runDetached(_refresh(), QStringLiteral("GroupChat.refresh"));
    // A refresh that fails before it first suspends may already have set m_refused, and then no
    // polling should begin.
    if (!m_refused)
        m_timer = m_timers->start(kRefreshMs, true, [this] { tick(); });
}

void GroupChatPageState::tick()
{
    // Skipping a tick keeps polls from piling up behind a slow answer or overtaking the reload
    // that follows a send.
    if (m_sending || m_refreshing > 0 || m_refused)
        return;
    runDetached(_refresh(true), QStringLiteral("GroupChat.refresh"));
}

QCoro::Task<> GroupChatPageState::_refresh(bool silent)
{
    QPointer<GroupChatPageState> self(this);
    const quint64 generation = ++m_generation;
    ++m_refreshing;
    if (!silent) {
        m_loading = true;
        emit changed();
    }
    QList<Json> messages;
    std::exception_ptr failure;
    try {
        QCoro::Task<QList<Json>> loading = api().groupMessages(m_groupId);
        messages = co_await std::move(loading);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    // This comes before the generation test because overtaken loads must be counted out too;
    // otherwise the count would stay above 0 and ticks would stop refreshing.
    --m_refreshing;
    // A later refresh has started: its answer is the one that counts.
    if (generation != m_generation)
        co_return;
    if (!failure) {
        setMessages(std::move(messages));
        m_error.reset();
    } else if (social::isAuthRefusal(failure)) {
        if (!silent)
            setMessages({});
        stopForRefusedToken();
    } else {
        if (!silent)
            setMessages({});
        m_error = QStringLiteral("群消息拉取失败，请稍后重试");
    }
    // A send can be refused while this load is waiting. If the load then succeeds it has just
    // cleared m_error, so the expired message is put back.
    if (m_refused)
        m_error = social::kAuthExpired;
    m_loading = false;
    emit changed();
}

bool GroupChatPageState::stopForRefusedToken()
{
    m_refused = true;
    m_timer.reset();
    return noteAuthRefusal();
}

QCoro::Task<> GroupChatPageState::sendMessage(QString text, std::optional<MultipartFile> part)
{
    QCoro::Task<> sending = api().sendGroup(m_groupId, text, std::move(part));
    co_await std::move(sending);
}

QCoro::Task<> GroupChatPageState::afterSend()
{
    QCoro::Task<> reloading = _refresh();
    co_await std::move(reloading);
}

void GroupChatPageState::onSendFailed(const std::exception_ptr &error)
{
    if (social::isAuthRefusal(error)) {
        m_error = social::kAuthExpired;
        // The general failure notice is given only when noteAuthRefusal returns false.
        if (!stopForRefusedToken())
            notify(social::kSendFailed);
        return;
    }
    notify(social::kSendFailed);
}

} // namespace zl
