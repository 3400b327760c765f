#pragma once

#include "api/pub/content/zelto_article.h"
#include "api/pub/content/zelto_project_update.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <optional>

namespace zl {

// What the full blog list is opened with.
struct BlogMoreRequest {
    bool allowLocalFallback = true;
    int page = 1;
    QString topicId;
    QString query;
    // Opens one post; ends when its page has closed and the follow-up is done.
    std::function<QCoro::Task<>(ZeltoArticle)> onOpenArticle;
};

// How the home state reaches pages, dialogs and notices without widget code:
// the page installs one; tests install a fake. Every opener ends with the
// result of what it opened.
class HomeNavigator {
public:
    virtual ~HomeNavigator() = default;
    // The detail page of a post; true only when the post was deleted there.
    virtual QCoro::Task<std::optional<bool>> openArticleDetail(ZeltoArticle article, bool allowLocalFallback,
                                                               bool narrowDesktopContent) = 0;
    // The full blog list; ends when it has closed.
    virtual QCoro::Task<> openBlogMore(BlogMoreRequest request) = 0;
    // The project dialog; ends when it has closed.
    virtual QCoro::Task<> showProjectDetail(ZeltoProjectUpdate project) = 0;
    virtual void showNotice(const QString &text) = 0;
};

} // namespace zl
