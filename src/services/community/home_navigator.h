#pragma once

#include "api/pub/content/zelto_article.h"
#include "api/pub/content/zelto_project_update.h"
#include "api/pub/forum/zelto_forum_thread.h"
#include "services/community/forum_rules.h"

#include <QCoroTask>
#include <QString>
#include <QUrl>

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

// What the full forum list is opened with; the callbacks run the home
// page's own openers, so both places use the same dialogs.
struct ForumMoreRequest {
    bool allowLocalFallback = true;
    int page = 1;
    bool isAdmin = false;
    std::function<QCoro::Task<>(ZeltoForumThread)> onOpenThread;
    std::function<QCoro::Task<>()> onCreateThread;
    std::function<QCoro::Task<>()> onModerate;   // empty unless administrator
};

// What a thread page is opened with.
struct ForumThreadRequest {
    ZeltoForumThread thread;
    bool allowLocalFallback = true;
    bool narrowDesktopContent = false;
    // Runs after each reply the page posted.
    std::function<void()> onReplied;
};

class BlogPostDialogState;
class ForumModerationState;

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

    // The forum's pages and dialogs; the defaults open nothing.
    virtual QCoro::Task<> openForumMore(ForumMoreRequest) { co_return; }
    virtual QCoro::Task<> openForumThread(ForumThreadRequest) { co_return; }
    // The new-thread dialog: the draft after "发布", none after "取消".
    virtual QCoro::Task<std::optional<forum::ThreadDraft>> showCreateForumDialog() { co_return std::nullopt; }
    // Ends when the dialog has closed; it closes on `decided`.
    virtual QCoro::Task<> showForumModeration(ForumModerationState *) { co_return; }

    // The blog post dialog over `state`; true only when it closed with "提交".
    virtual QCoro::Task<bool> showCreateBlogDialog(BlogPostDialogState *) { co_return false; }
    // "标签管理"; ends when the page has closed.
    virtual QCoro::Task<> openTopicManage(bool /*narrowDesktopContent*/) { co_return; }
    // The competition page full-window; ends when it has closed.
    virtual QCoro::Task<> openCompetitionSpecial(QUrl /*url*/, bool /*demoMode*/) { co_return; }
};

} // namespace zl
