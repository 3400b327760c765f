#pragma once

#include "pages/social/social_chat_page.h"

namespace zl {

class DirectChatPageState;

// The conversation with one friend, pushed by the friends page.
class DirectChatPage : public SocialChatPage {
    Q_OBJECT
public:
    DirectChatPage(QString token, QString userId, QString username, QString myUsername, QWidget *parent = nullptr);
    // A page over a state made elsewhere (tests, previews); it takes the state.
    explicit DirectChatPage(DirectChatPageState *state, QWidget *parent = nullptr);

    DirectChatPageState *state() const { return m_state; }

protected:
    void startState() override;

private:
    DirectChatPageState *m_state;
};

} // namespace zl
