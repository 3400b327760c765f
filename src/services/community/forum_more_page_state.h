#pragma once

#include "api/pub/forum/zelto_forum_thread_page.h"
#include "services/community/home_navigator.h"
#include "services/community/my_home_page_state.h"

#include <QCoroTask>
#include <QObject>

namespace zl {

// "论坛区 · 查看更多": twenty threads a page in the home section's order. Its
// dialogs and thread pages are the home page's; each one ended refreshes it.
class ForumMorePageState : public QObject {
    Q_OBJECT
public:
    // Starts no work; start() loads.
    explicit ForumMorePageState(ForumMoreRequest request, QObject *parent = nullptr);

    const ForumMoreRequest &request() const { return m_request; }
    int page() const { return m_page; }
    const HomeSection<ZeltoForumThreadPage> &content() const { return m_content; }
    // The new-thread dialog or its publication runs.
    bool creating() const { return m_creating; }

    QCoro::Task<> start();
    QCoro::Task<> _refresh();
    QCoro::Task<> _changePage(int page);
    QCoro::Task<> openThread(ZeltoForumThread thread);
    QCoro::Task<> createThread();
    QCoro::Task<> moderate();

signals:
    void changed();

private:
    QCoro::Task<ZeltoForumThreadPage> _load() const;
    QCoro::Task<> runThenRefresh(std::function<QCoro::Task<>()> step);

    ForumMoreRequest m_request;
    int m_page = 1;
    bool m_creating = false;
    HomeSection<ZeltoForumThreadPage> m_content;
};

} // namespace zl
