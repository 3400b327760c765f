/*
 * Loads the messages of one direct conversation and sends new ones to it. Both start() and a
 * finished send lead to the same load, whose result goes to the base class through setMessages.
 * Loads may overlap, so each takes a number from m_generation and gives up after its wait if a
 * newer one has started.
 */
#include "services/social/direct_chat_page_state.h"

#include "api/social/social_http.h"
#include "platform/detached_task.h"
#include "services/social/social_rules.h"

#include <QPointer>

namespace zl {

DirectChatPageState::DirectChatPageState(QString token, QString userId, QString username, QString myUsername,
                                         QObject *parent)
    : SocialChatState(std::move(token), std::move(myUsername), parent)
    , m_userId(std::move(userId))
    , m_username(std::move(username))
{
}

void DirectChatPageState::start()
{
    runDetached(_refresh(), QStringLiteral("DirectChat.refresh"));
}

QCoro::Task<> DirectChatPageState::_refresh()
{
    QPointer<DirectChatPageState> self(this);
    const quint64 generation = ++m_generation;
    m_loading = true;
    emit changed();
    QList<Json> messages;
    std::exception_ptr failure;
    try {
        QCoro::Task<QList<Json>> loading = api().dmMessages(m_userId);
        messages = co_await std::move(loading);
    } catch (...) {
        failure = std::current_exception();
    }
    // Only the newest load applies its answer.
    if (!self || generation != m_generation)
        co_return;
    if (failure && social::isAuthRefusal(failure))
        noteAuthRefusal();
    // After a failure messages is still empty, so the failed load clears the conversation.
    setMessages(std::move(messages));
    m_loading = false;
    emit changed();
}

QCoro::Task<> DirectChatPageState::sendMessage(QString text, std::optional<MultipartFile> part)
{
    QCoro::Task<> sending = api().sendDm(m_userId, m_username, text, std::move(part));
    co_await std::move(sending);
}

QCoro::Task<> DirectChatPageState::afterSend()
{
    QCoro::Task<> reloading = _refresh();
    co_await std::move(reloading);
}

} // namespace zl
