#pragma once

#include "api/pub/content/zelto_topic.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>

namespace zl {

// "标签管理": the blog topics sorted by name and their deletion, each after a
// confirmation. Never falls back to packed data.
class TopicManagePageState : public QObject {
    Q_OBJECT
public:
    enum class Status { loading, list, failed };
    // Asks "删除标签"; true only for "删除".
    using Confirm = std::function<QCoro::Task<bool>(const QString &title, const QString &text)>;
    using Notice = std::function<void(const QString &)>;

    explicit TopicManagePageState(QObject *parent = nullptr);

    void setConfirm(Confirm confirm) { m_confirm = std::move(confirm); }
    void setNotice(Notice notice) { m_notice = std::move(notice); }

    Status status() const { return m_status; }
    const QList<ZeltoTopic> &topics() const { return m_topics; }
    bool deleting(const QString &id) const { return m_deletingIds.contains(id); }

    // A newer load replaces an older one; the older answer is dropped.
    QCoro::Task<> load();
    QCoro::Task<> deleteTopic(ZeltoTopic topic);

    // "无描述" for an empty description, then " · " and the count with " 篇".
    static QString subtitle(const ZeltoTopic &topic);

signals:
    void changed();

private:
    Status m_status = Status::loading;
    QList<ZeltoTopic> m_topics;
    QSet<QString> m_deletingIds;
    quint64 m_loadSequence = 0;
    Confirm m_confirm;
    Notice m_notice;
};

} // namespace zl
