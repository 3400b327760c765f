/*
 * Shows one page of forum threads and reads it again after each visit to a thread or dialog. Every
 * path ends in _refresh(), which reads whatever page m_page names at that moment. The thread,
 * creation and moderation steps come from the request as callbacks and pass through
 * runThenRefresh.
 */
#include "services/community/forum_more_page_state.h"

#include "services/core/pub_api_executor.h"

#include <QPointer>

namespace zl {

ForumMorePageState::ForumMorePageState(ForumMoreRequest request, QObject *parent)
    : QObject(parent), m_request(std::move(request))
{
    // Pages count from 1, so 0 or -3 opens the first page.
    m_page = m_request.page > 0 ? m_request.page : 1;
}

QCoro::Task<> ForumMorePageState::start()
{
    co_await _refresh();
}

QCoro::Task<ZeltoForumThreadPage> ForumMorePageState::_load() const
{
    const int page = m_page;
    PubApiTask<ZeltoForumThreadPage> read = [page](ZeltoPubApi &api) {
        return api.listForumThreads(page, forum::kMorePageSize, forum::kSort);
    };
    return PubApiExecutor::runWithOptionalLocalFallback(read, m_request.allowLocalFallback);
}

QCoro::Task<> ForumMorePageState::_refresh()
{
    QCoro::Task<ZeltoForumThreadPage> pending = _load();
    QCoro::Task<> apply = decltype(m_content)::apply(this, &ForumMorePageState::m_content, std::move(pending),
                                                     &ForumMorePageState::changed);
    co_await std::move(apply);
}

QCoro::Task<> ForumMorePageState::_changePage(int page)
{
    if (page <= 0 || page == m_page)
        co_return;
    // Set before the refresh, because _load reads the number from here.
    m_page = page;
    co_await _refresh();
}

// An empty step is allowed and leads straight to the refresh. The page may be closed while the
// step runs, hence the check before reading.
QCoro::Task<> ForumMorePageState::runThenRefresh(std::function<QCoro::Task<>()> step)
{
    QPointer<ForumMorePageState> self(this);
    if (step) {
        QCoro::Task<> running = step();
        co_await std::move(running);
    }
    if (self)
        co_await _refresh();
}

QCoro::Task<> ForumMorePageState::openThread(ZeltoForumThread thread)
{
    const auto open = m_request.onOpenThread;
    std::function<QCoro::Task<>()> step;
    if (open)
        step = [open, thread] { return open(thread); };
    co_await runThenRefresh(std::move(step));
}

QCoro::Task<> ForumMorePageState::createThread()
{
    if (m_creating)
        co_return;
    QPointer<ForumMorePageState> self(this);
    m_creating = true;
    emit changed();
    // Includes the refresh, so m_creating blocks another creation until the list has been
    // reloaded.
    QCoro::Task<> run = runThenRefresh(m_request.onCreateThread);
    co_await std::move(run);
    if (!self)
        co_return;
    m_creating = false;
    emit changed();
}

QCoro::Task<> ForumMorePageState::moderate()
{
    co_await runThenRefresh(m_request.onModerate);
}

} // namespace zl
