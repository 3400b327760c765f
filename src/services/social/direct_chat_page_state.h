#pragma once

#include "services/social/social_chat_state.h"

namespace zl {

// The conversation with one friend: loaded when the page opens and after
// each of its own sends; no timer.
class DirectChatPageState : public SocialChatState {
    Q_OBJECT
public:
    DirectChatPageState(QString token, QString userId, QString username, QString myUsername, QObject *parent = nullptr);

    const QString &userId() const { return m_userId; }
    const QString &username() const { return m_username; }

    void start();
    QCoro::Task<> _refresh();

protected:
    QCoro::Task<> sendMessage(QString text, std::optional<MultipartFile> part) override;
    QCoro::Task<> afterSend() override;

private:
    QString m_userId;
    QString m_username;
    quint64 m_generation = 0;
};

} // namespace zl
