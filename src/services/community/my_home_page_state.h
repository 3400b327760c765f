#pragma once

#include "api/pub/content/zelto_about.h"
#include "api/pub/content/zelto_article.h"
#include "api/pub/content/zelto_hero.h"
#include "api/pub/content/zelto_project_update.h"
#include "api/pub/content/zelto_topic.h"
#include "api/pub/forum/zelto_forum_thread_page.h"
#include "api/pub/zelto_pub_list.h"
#include "services/community/blog_filter.h"
#include "services/community/blog_post_dialog_state.h"
#include "services/community/forum_rules.h"
#include "services/community/home_navigator.h"
#include "services/startup/home_preload_snapshot.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace zl {

// One section's load: the last data that arrived, whether the newest load
// failed and whether one runs. A reload keeps what is shown until its own
// answer arrives; the answer of a load that a newer one replaced is dropped.
template<typename T>
struct HomeSection {
    std::optional<T> data;
    bool failed = false;
    bool loading = false;
    quint64 sequence = 0;   // of the newest load
    quint64 version = 0;    // of the data: raised whenever new data arrives

    // Runs one load of the section for `owner`: marks it loading, then, while
    // the owner lives and no newer load started, takes the data or the
    // failure mark (the last data stays under it). `changed` is called at
    // both ends.
    template<typename Owner>
    static QCoro::Task<> apply(Owner *owner, HomeSection Owner::*section, QCoro::Task<T> pending,
                               void (Owner::*changed)())
    {
        QPointer<Owner> self(owner);
        const quint64 started = ++(owner->*section).sequence;
        (owner->*section).loading = true;
        (owner->*changed)();
        std::optional<T> result;
        try {
            result = co_await std::move(pending);
        } catch (...) {
        }
        if (!self || started != (owner->*section).sequence)
            co_return;
        HomeSection &s = owner->*section;
        s.loading = false;
        s.failed = !result;
        if (result) {
            s.data = std::move(*result);
            ++s.version;
        }
        (owner->*changed)();
    }
};

// The state behind the home tab: the three loads (base, blog, forum), the
// pages and filters that feed them, the favourite marks, open requests and
// everything the sections open. No widget code: pages, dialogs and notices go
// through the installed navigator. "Still on screen" is this object existing.
class MyHomePageState : public QObject {
    Q_OBJECT
public:
    static constexpr int kPageSize = 6;

    struct BaseHomeContent {
        ZeltoHero hero;
        ZeltoAbout about;
        ZeltoPubList<ZeltoProjectUpdate> projects;
    };
    struct BlogContent {
        ZeltoPubList<ZeltoArticle> posts;
        ZeltoPubList<ZeltoTopic> topics;
    };
    struct ForumContent {
        ZeltoForumThreadPage threads;
        bool isAdmin = false;
    };

    // A pending open request that was taken: an article wins over a project.
    struct OpenRequest {
        enum class Kind { article, project };
        Kind kind = Kind::article;
        QString id;
    };

    // Starts no work; start() applies the snapshot or loads.
    explicit MyHomePageState(bool allowLocalFallback,
                             std::shared_ptr<const HomePreloadSnapshot> preload = nullptr,
                             QObject *parent = nullptr);

    // Not owned; must outlive this state or be cleared first.
    void setNavigator(HomeNavigator *navigator) { m_navigator = navigator; }
    void setNarrowDesktopContent(bool narrow) { m_narrowDesktopContent = narrow; }
    void setOnPublicContentMutated(std::function<void()> callback) { m_onPublicContentMutated = std::move(callback); }
    // The setting "competition_special_url" and the demo flag, as the page holds them now.
    void setCompetitionSpecial(QString url, bool demoMode)
    {
        m_competitionSpecialUrl = std::move(url);
        m_globalDemoMode = demoMode;
    }

    bool allowLocalFallback() const { return m_allowLocalFallback; }
    bool startedFromPreload() const { return m_startedFromPreload; }
    const HomeSection<BaseHomeContent> &baseSection() const { return m_base; }
    const HomeSection<BlogContent> &blogSection() const { return m_blog; }
    const HomeSection<ForumContent> &forumSection() const { return m_forum; }
    const std::optional<BaseHomeContent> &base() const { return m_base.data; }
    const std::optional<BlogContent> &blog() const { return m_blog.data; }
    const std::optional<ForumContent> &forum() const { return m_forum.data; }
    bool baseFailed() const { return m_base.failed; }
    bool blogFailed() const { return m_blog.failed; }
    bool forumFailed() const { return m_forum.failed; }

    int projectPage() const { return m_projectPage; }
    int blogPage() const { return m_blogFilter.page; }
    int forumPage() const { return m_forumPage; }
    const QString &blogQuery() const { return m_blogFilter.query; }
    const QString &blogTopicId() const { return m_blogFilter.topicId; }
    const QSet<QString> &favoriteIds() const { return m_favoriteIds; }
    // A favourite toggle of this post runs; its controls stay disabled.
    bool favoriteBusy(const QString &id) const { return m_favoriteBusy.contains(id); }
    const std::optional<int> &handledSearchSerial() const { return m_handledSearchSerial; }
    // The post or project whose page or dialog is open, empty when none.
    const QString &openArticleId() const { return m_openArticleId; }
    const QString &openProjectId() const { return m_openProjectId; }

    // The snapshot once, without a request, or the three loads; then the
    // favourite marks.
    QCoro::Task<> start();
    QCoro::Task<> reloadAll();
    QCoro::Task<> reloadBase();
    QCoro::Task<> reloadBlog();
    QCoro::Task<> reloadForum();
    // Only a changed fall-back flag reloads; pages and filters stay.
    QCoro::Task<> updateConfig(bool allowLocalFallback);

    // Marks the serial handled, whatever it carries, and gives the request
    // when the serial is new and a trimmed id is not empty.
    std::optional<OpenRequest> takeOpenRequest(int searchSerial, const std::optional<QString> &articleId,
                                               const std::optional<QString> &projectId);
    // A new open request: after the current frame calls `onConsumed`, then
    // opens the item. Every failure is dropped.
    QCoro::Task<> _maybeHandleSearchOpen(int searchSerial, std::optional<QString> articleId,
                                         std::optional<QString> projectId, std::function<void()> onConsumed);
    QCoro::Task<> open(OpenRequest request);

    QCoro::Task<> _changeProjectPage(int page);
    QCoro::Task<> _setBlogQuery(QString text);
    QCoro::Task<> _setBlogTopicId(QString id);
    QCoro::Task<> _changeBlogPage(int page);

    // Records the visit, pushes the detail page and, after it closed, reloads
    // the favourites; a deletion reloads the section and tells the shell.
    QCoro::Task<> _openArticleDetail(ZeltoArticle article);
    QCoro::Task<> _openArticleById(QString id);
    // Records the visit, refreshes the project by id and shows its dialog.
    QCoro::Task<> _openProjectDetail(ZeltoProjectUpdate project);
    QCoro::Task<> _openProjectById(QString id);
    // The full list at the next page when there is one; its close reloads.
    QCoro::Task<> _openBlogMorePage();
    QCoro::Task<> _toggleFavorite(ZeltoArticle article);

    // ---- forum ----
    // Only a new page above 0 reloads the section.
    QCoro::Task<> _changeForumPage(int page);
    // The full list at `startPage` (below 1: 1); its close reloads the section.
    QCoro::Task<> _openForumMorePage(bool isAdmin, int startPage);
    // The page "查看更多" opens from the current answer: the next one when
    // there is one, else the same.
    int forumMorePage() const;
    // The dialog, then the publication; one at a time.
    QCoro::Task<> _openCreateForumDialog();
    // The checks, the tags and the request; "帖子已发布" and page 1, or
    // "发布失败: " and the failure's text.
    QCoro::Task<> publishThread(forum::ThreadDraft draft);
    bool publishing() const { return m_publishing; }
    // Loads the pending threads, then shows the dialog; one load at a time.
    QCoro::Task<> _openForumModerationDialog();
    bool moderationLoading() const { return m_moderationLoading; }
    QCoro::Task<> _openForumThreadDetail(ZeltoForumThread thread);
    QCoro::Task<> _loadFavoriteIds();

    // ---- blog writes ----
    // The topics, then the dialog, then the submission; one opening at a time,
    // and none while a submission runs.
    QCoro::Task<> _openCreateBlogDialog();
    // The topic check and the request; "投稿成功", page 1 and one mutation
    // call, or the failure's notice.
    QCoro::Task<> submitBlogPost(BlogPostDraft draft);
    bool submittingPost() const { return m_submittingPost; }
    // The administrator check, then the management page; its close reloads
    // the blog content. One opening at a time.
    QCoro::Task<> _openTopicManagePage();

    // The configured address by the address rule, then its page until it
    // closes; without a usable address, the configuration message.
    QCoro::Task<> _openCompetitionSpecial();

    // One page of posts and every topic, both read at once; fails when either
    // does. Shared with the full list.
    static QCoro::Task<BlogContent> loadBlogPage(int page, int pageSize, QString topicId, QString query,
                                                 bool allowLocalFallback);

signals:
    void changed();
    // A detail page or dialog of this item was opened.
    void articleOpened(const QString &id);
    void projectOpened(const QString &id);

private:
    QCoro::Task<BaseHomeContent> _loadBaseContent() const;
    QCoro::Task<BlogContent> _loadBlogContent() const;
    QCoro::Task<ForumContent> _loadForumContent() const;

    bool m_allowLocalFallback;
    bool m_narrowDesktopContent = false;
    std::shared_ptr<const HomePreloadSnapshot> m_preload;
    bool m_startedFromPreload = false;
    HomeNavigator *m_navigator = nullptr;
    std::function<void()> m_onPublicContentMutated;
    QString m_competitionSpecialUrl;
    bool m_globalDemoMode = false;

    HomeSection<BaseHomeContent> m_base;
    HomeSection<BlogContent> m_blog;
    HomeSection<ForumContent> m_forum;
    int m_projectPage = 1;
    int m_forumPage = 1;
    BlogFilter m_blogFilter;
    std::optional<int> m_handledSearchSerial;
    QSet<QString> m_favoriteIds;
    QSet<QString> m_favoriteBusy;
    QString m_openArticleId;
    QString m_openProjectId;
    bool m_publishing = false;
    bool m_moderationLoading = false;
    bool m_openingCreatePost = false;
    bool m_submittingPost = false;
    bool m_openingTopicManage = false;
};

} // namespace zl
