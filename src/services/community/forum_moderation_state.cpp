/*
 * Sends moderation decisions and reports how each one ends, by decided() on success and by the
 * notice on failure. m_busy holds the ids with a running request: a second decision on the same
 * thread is dropped, while other threads can proceed in parallel.
 */
#include "services/community/forum_moderation_state.h"

#include "platform/errors.h"
#include "services/core/pub_api_executor.h"

#include <QPointer>

namespace zl {

ForumModerationState::ForumModerationState(ZeltoForumThreadPage pending,
                                           std::function<void(const QString &)> notice, QObject *parent)
    : QObject(parent), m_pending(std::move(pending)), m_notice(std::move(notice))
{
}

QCoro::Task<> ForumModerationState::decide(QString action, QString threadId)
{
    if (m_busy.contains(threadId))
        co_return;
    QPointer<ForumModerationState> self(this);
    m_busy.insert(threadId);
    emit changed();
    QString failure;
    bool done = false;
    try {
        PubApiTask<void> write = [action, threadId](ZeltoPubApi &api) {
            return api.moderateForumThread(action, threadId);
        };
        QCoro::Task<> pending = PubApiExecutor::runWithOptionalLocalFallback(write, false);
        co_await std::move(pending);
        done = true;
    } catch (...) {
        failure = describeError(std::current_exception());
    }
    if (!self)
        co_return;
    // Released before the outcome is reported, and after a failure too, so the row can be decided
    // again.
    m_busy.remove(threadId);
    emit changed();
    if (done) {
        emit decided();
        co_return;
    }
    if (m_notice)
        m_notice(QStringLiteral("审核失败: ") + failure);
}

} // namespace zl
