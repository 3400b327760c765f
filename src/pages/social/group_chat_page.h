#pragma once

#include "pages/social/social_chat_page.h"

namespace zl {

class GroupChatPageState;
class TimeSource;

// The conversation of one group, pushed by the my groups page; it refreshes
// itself every 4 s while it is open.
class GroupChatPage : public SocialChatPage {
    Q_OBJECT
public:
    GroupChatPage(QString token, QString groupId, QString groupName, QString myUsername, QWidget *parent = nullptr);
    explicit GroupChatPage(GroupChatPageState *state, QWidget *parent = nullptr);

    GroupChatPageState *state() const { return m_state; }

protected:
    void startState() override;
    std::optional<QString> errorText() const override;

private:
    GroupChatPageState *m_state;
};

} // namespace zl
