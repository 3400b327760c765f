#pragma once

#include "api/pub/forum/zelto_forum_thread_page.h"

#include <QCoroTask>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>

namespace zl {

// The moderation dialog for one opening: the pending threads loaded before it
// opened and the decisions running per row. A decision that succeeds ends
// the dialog (decided()); one that fails leaves it with a notice.
class ForumModerationState : public QObject {
    Q_OBJECT
public:
    explicit ForumModerationState(ZeltoForumThreadPage pending, std::function<void(const QString &)> notice,
                                  QObject *parent = nullptr);

    const ZeltoForumThreadPage &pending() const { return m_pending; }
    // Both buttons of this row stay disabled while its request runs.
    bool busy(const QString &threadId) const { return m_busy.contains(threadId); }

    // action: "approve" or "reject".
    QCoro::Task<> decide(QString action, QString threadId);

signals:
    void changed();
    void decided();

private:
    ZeltoForumThreadPage m_pending;
    std::function<void(const QString &)> m_notice;
    QSet<QString> m_busy;
};

} // namespace zl
