/*
 * Binds the shared chat page to a conversation with one user: the first constructor builds the
 * state from its four strings and delegates to the second, and the base page calls startState() on
 * its first show.
 */
#include "pages/social/direct_chat_page.h"

#include "services/social/direct_chat_page_state.h"

namespace zl {

DirectChatPage::DirectChatPage(QString token, QString userId, QString username, QString myUsername, QWidget *parent)
    : DirectChatPage(new DirectChatPageState(std::move(token), std::move(userId), std::move(username), std::move(myUsername)),
                     parent)
{
}

DirectChatPage::DirectChatPage(DirectChatPageState *state, QWidget *parent)
    : SocialChatPage(state, QStringLiteral("私聊 · ") + state->username(), QStringLiteral("输入消息"), false, parent)
    , m_state(state)
{
    setObjectName(QStringLiteral("directChatPage"));
}

void DirectChatPage::startState()
{
    m_state->start();
}

} // namespace zl
