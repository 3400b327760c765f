/*
 * Keeps the page, topic and search text of the full blog list and loads the matching posts into
 * one section. Each user action changes the filter first and then awaits _refresh(), which builds
 * its request from the filter; an action that changes nothing loads nothing. Opening a post is the
 * exception and reloads with the filter unchanged.
 */
#include "services/community/blog_more_page_state.h"

#include "platform/text.h"
#include "services/community/home_rules.h"

#include <QPointer>

#include <utility>

namespace zl {

BlogMorePageState::BlogMorePageState(BlogMoreRequest request, QObject *parent)
    : QObject(parent)
    , m_request(std::move(request))
{
    // A requested page of 0 or -3 becomes 1, the same lower bound setPage() keeps.
    m_filter.page = m_request.page > 0 ? m_request.page : 1;
    m_filter.topicId = trimText(m_request.topicId);
    m_filter.query = trimText(m_request.query);
}

QString BlogMorePageState::pagerText(const ZeltoPubMeta &meta)
{
    return home::pagerText(meta) + QStringLiteral(" · 共 %1 篇").arg(meta.total);
}

QCoro::Task<> BlogMorePageState::start()
{
    co_await _refresh();
}

QCoro::Task<BlogMorePageState::BlogContent> BlogMorePageState::_load() const
{
    // The filter values are read when this is called, so the filter has to be updated before
    // _refresh().
    return MyHomePageState::loadBlogPage(m_filter.page, kPageSize, m_filter.topicId, m_filter.query,
                                         m_request.allowLocalFallback);
}

QCoro::Task<> BlogMorePageState::_refresh()
{
    QCoro::Task<BlogContent> pending = _load();
    QCoro::Task<> apply = decltype(m_content)::apply(this, &BlogMorePageState::m_content, std::move(pending),
                                                     &BlogMorePageState::changed);
    co_await std::move(apply);
}

QCoro::Task<> BlogMorePageState::_submitQuery(QString text)
{
    if (m_filter.setQuery(text))
        co_await _refresh();
}

QCoro::Task<> BlogMorePageState::_setTopicId(QString id)
{
    if (m_filter.setTopicId(id))
        co_await _refresh();
}

QCoro::Task<> BlogMorePageState::_changePage(int page)
{
    // Asking for the current page, or for one below 1, leaves the list alone.
    if (m_filter.setPage(page))
        co_await _refresh();
}

QCoro::Task<> BlogMorePageState::openArticle(ZeltoArticle article)
{
    QPointer<BlogMorePageState> self(this);
    if (m_request.onOpenArticle) {
        // A copy: the request may be replaced while the post is open.
        const auto open = m_request.onOpenArticle;
        QCoro::Task<> opened = open(std::move(article));
        co_await std::move(opened);
    }
    // The list may have been closed while the post was open, so its existence is checked before
    // the reload.
    if (self)
        co_await _refresh();
}

} // namespace zl
