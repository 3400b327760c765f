/*
 * Fits the shared chat page to a group: the sender is shown above each message, and the state's
 * error reaches the base page's error line.
 */
#include "pages/social/group_chat_page.h"

#include "services/social/group_chat_page_state.h"

namespace zl {

GroupChatPage::GroupChatPage(QString token, QString groupId, QString groupName, QString myUsername, QWidget *parent)
    : GroupChatPage(new GroupChatPageState(std::move(token), std::move(groupId), std::move(groupName), std::move(myUsername)),
                    parent)
{
}

GroupChatPage::GroupChatPage(GroupChatPageState *state, QWidget *parent)
    : SocialChatPage(state, QStringLiteral("群聊 · ") + state->groupName(), QStringLiteral("输入群消息"), true, parent)
    , m_state(state)
{
    setObjectName(QStringLiteral("groupChatPage"));
}

void GroupChatPage::startState()
{
    m_state->start();
}

// Asked for by the base page on each render(); nullopt hides the error line.
std::optional<QString> GroupChatPage::errorText() const
{
    return m_state->error();
}

} // namespace zl
