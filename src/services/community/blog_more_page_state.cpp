#include "services/community/blog_more_page_state.h"

#include "platform/text.h"
#include "services/community/home_rules.h"

#include <QPointer>

#include <utility>

namespace zl {

BlogMorePageState::BlogMorePageState(BlogMoreRequest request, QObject *parent)
    : QObject(parent)
    , m_request(std::move(request))
    , m_page(m_request.page > 0 ? m_request.page : 1)
    , m_topicId(trimText(m_request.topicId))
    , m_query(trimText(m_request.query))
{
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
    return MyHomePageState::loadBlogPage(m_page, kPageSize, m_topicId, m_query, m_request.allowLocalFallback);
}

QCoro::Task<> BlogMorePageState::_refresh()
{
    QPointer<BlogMorePageState> self(this);
    const quint64 sequence = ++m_content.sequence;
    m_content.loading = true;
    emit changed();
    QCoro::Task<BlogContent> pending = _load();
    std::optional<BlogContent> result;
    try {
        result = co_await std::move(pending);
    } catch (...) {
    }
    if (!self || sequence != m_content.sequence)
        co_return;
    m_content.loading = false;
    m_content.failed = !result;
    if (result) {
        m_content.data = std::move(*result);
        ++m_content.version;
    }
    emit changed();
}

QCoro::Task<> BlogMorePageState::_submitQuery(QString text)
{
    const QString query = trimText(text);
    if (query == m_query)
        co_return;
    m_query = query;
    m_page = 1;
    co_await _refresh();
}

QCoro::Task<> BlogMorePageState::_setTopicId(QString id)
{
    if (id == m_topicId)
        co_return;
    m_topicId = id;
    m_page = 1;
    co_await _refresh();
}

QCoro::Task<> BlogMorePageState::_changePage(int page)
{
    if (page <= 0 || page == m_page)
        co_return;
    m_page = page;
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
    if (self)
        co_await _refresh();
}

} // namespace zl
