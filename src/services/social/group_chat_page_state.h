#pragma once

#include "services/social/social_chat_state.h"

#include <optional>

namespace zl {

class RunningTimer;
class TimeSource;

// The conversation of one group: loaded at the start and then every 4 s,
// silently. A tick is skipped while a refresh or a send runs; only the newest
// refresh applies its answer; a refused token stops the timer.
class GroupChatPageState : public SocialChatState {
    Q_OBJECT
public:
    static constexpr int kRefreshMs = 4000;

    GroupChatPageState(QString token, QString groupId, QString groupName, QString myUsername,
                       TimeSource *timers = nullptr, QObject *parent = nullptr);
    ~GroupChatPageState() override;

    const QString &groupId() const { return m_groupId; }
    const QString &groupName() const { return m_groupName; }
    const std::optional<QString> &error() const { return m_error; }
    bool polling() const { return m_timer != nullptr; }

    // The first refresh, then the timer.
    void start();
    QCoro::Task<> _refresh(bool silent = false);
    // One tick of the timer.
    void tick();

protected:
    QCoro::Task<> sendMessage(QString text, std::optional<MultipartFile> part) override;
    QCoro::Task<> afterSend() override;
    void onSendFailed(const std::exception_ptr &error) override;

private:
    bool stopForRefusedToken();

    QString m_groupId;
    QString m_groupName;
    TimeSource *m_timers;
    std::unique_ptr<RunningTimer> m_timer;
    std::optional<QString> m_error;
    quint64 m_generation = 0;
    int m_refreshing = 0;
    bool m_refused = false;
};

} // namespace zl
