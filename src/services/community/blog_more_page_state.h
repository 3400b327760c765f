#pragma once

#include "services/community/home_navigator.h"
#include "services/community/my_home_page_state.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

namespace zl {

// The full blog list: twenty posts a page with its own search text, topic
// and page. Every post opened from it refreshes the list once it is back.
class BlogMorePageState : public QObject {
    Q_OBJECT
public:
    static constexpr int kPageSize = 20;
    using BlogContent = MyHomePageState::BlogContent;

    // Starts no work; start() loads.
    explicit BlogMorePageState(BlogMoreRequest request, QObject *parent = nullptr);

    int page() const { return m_filter.page; }
    const QString &topicId() const { return m_filter.topicId; }
    const QString &query() const { return m_filter.query; }
    const HomeSection<BlogContent> &content() const { return m_content; }
    // "第 2 / 3 页 · 共 41 篇"
    static QString pagerText(const ZeltoPubMeta &meta);

    QCoro::Task<> start();
    QCoro::Task<> _refresh();
    QCoro::Task<> _submitQuery(QString text);
    QCoro::Task<> _setTopicId(QString id);
    QCoro::Task<> _changePage(int page);
    // Opens the post through the home page, then refreshes, whatever happened.
    QCoro::Task<> openArticle(ZeltoArticle article);

signals:
    void changed();

private:
    QCoro::Task<BlogContent> _load() const;

    BlogMoreRequest m_request;
    BlogFilter m_filter;
    HomeSection<BlogContent> m_content;
};

} // namespace zl
