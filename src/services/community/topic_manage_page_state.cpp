/*
 * Reads the blog topics into a name-sorted list and deletes single topics, both through
 * PubApiExecutor with the local fallback switched off. Each coroutine keeps a QPointer to its
 * object and checks it after waiting, since the object may be destroyed meanwhile. A successful
 * deletion ends in load(), so the row disappears through a fresh read, not by editing m_topics.
 */
#include "services/community/topic_manage_page_state.h"

#include "platform/errors.h"
#include "services/core/pub_api_executor.h"

#include <QPointer>

#include <algorithm>
#include <optional>

namespace zl {

TopicManagePageState::TopicManagePageState(QObject *parent) : QObject(parent) {}

QString TopicManagePageState::subtitle(const ZeltoTopic &topic)
{
    const QString description = topic.description.isEmpty() ? QStringLiteral("无描述") : topic.description;
    return description + QStringLiteral(" · ") + QString::number(topic.articleCount) + QStringLiteral(" 篇");
}

QCoro::Task<> TopicManagePageState::load()
{
    QPointer<TopicManagePageState> self(this);
    // With two overlapping calls the first holds 1, later finds the counter at 2 and leaves status
    // and topics to the second.
    const quint64 started = ++m_loadSequence;
    m_status = Status::loading;
    emit changed();
    // Stays unset when the read throws, which separates a failure from an empty list; the latter
    // still ends in Status::list.
    std::optional<QList<ZeltoTopic>> topics;
    try {
        PubApiTask<ZeltoPubList<ZeltoTopic>> read = [](ZeltoPubApi &api) { return api.listBlogTopics(); };
        QCoro::Task<ZeltoPubList<ZeltoTopic>> pending = PubApiExecutor::runWithOptionalLocalFallback(read, false);
        ZeltoPubList<ZeltoTopic> list = co_await std::move(pending);
        topics = std::move(list.items);
    } catch (...) {
    }
    if (!self || started != m_loadSequence)
        co_return;
    if (topics) {
        // Case is ignored, so "alpha" comes before "Beta"; names that differ only in case keep the
        // order of the answer.
        std::stable_sort(topics->begin(), topics->end(), [](const ZeltoTopic &a, const ZeltoTopic &b) {
            return a.name.toLower() < b.name.toLower();
        });
        m_topics = std::move(*topics);
        m_status = Status::list;
    } else {
        m_status = Status::failed;
    }
    emit changed();
}

QCoro::Task<> TopicManagePageState::deleteTopic(ZeltoTopic topic)
{
    const QString id = topic.id;
    if (m_deletingIds.contains(id) || !m_confirm)
        co_return;
    QPointer<TopicManagePageState> self(this);
    // The copy lives in the coroutine frame, so the callable survives the wait even if
    // setConfirm() replaces it or this object goes away.
    const Confirm confirm = m_confirm;
    QCoro::Task<bool> asking =
        confirm(QStringLiteral("删除标签"), QStringLiteral("确认删除标签 \"") + topic.name + QStringLiteral("\"？"));
    const bool confirmed = co_await std::move(asking);
    // A second tap while the first question was open asks nothing more.
    if (!self || !confirmed || m_deletingIds.contains(id))
        co_return;
    m_deletingIds.insert(id);
    emit changed();
    bool deleted = false;
    QString failure;
    try {
        PubApiTask<void> write = [id](ZeltoPubApi &api) { return api.deleteBlogTopic(id); };
        QCoro::Task<> pending = PubApiExecutor::runWithOptionalLocalFallback(write, false);
        co_await std::move(pending);
        deleted = true;
    } catch (...) {
        failure = describeError(std::current_exception());
    }
    if (!self)
        co_return;
    // Unmarked on success and failure alike, so a topic whose deletion failed can be tried again.
    m_deletingIds.remove(id);
    emit changed();
    if (!deleted) {
        if (m_notice)
            m_notice(QStringLiteral("删除失败: ") + failure);
        co_return;
    }
    co_await load();
}

} // namespace zl
