#pragma once

#include "api/pub/content/zelto_about.h"
#include "api/pub/content/zelto_article.h"
#include "api/pub/content/zelto_hero.h"
#include "api/pub/content/zelto_project_update.h"
#include "api/pub/forum/zelto_forum_thread_page.h"
#include "api/pub/zelto_pub_list.h"
#include "services/startup/home_preload_snapshot.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

namespace zl {

// The state behind the home tab: the three content groups (base, blog,
// forum), each with the last data that arrived and whether its newest load
// failed, and the article or project opened in the detail view. Every change
// is announced with changed(); the page redraws from the getters. Created
// with each home page and gone with it; a result that arrives later is
// dropped.
class MyHomePageState : public QObject {
    Q_OBJECT
public:
    static constexpr int kPageSize = 6;

    // What each load gives, kept as it came.
    struct BaseHomeContent {
        ZeltoHero hero;
        ZeltoAbout about;
        ZeltoPubList<ZeltoProjectUpdate> projects;
    };
    struct BlogContent {
        ZeltoPubList<ZeltoArticle> posts;
    };
    struct ForumContent {
        ZeltoForumThreadPage threads;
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

    bool allowLocalFallback() const { return m_allowLocalFallback; }
    bool startedFromPreload() const { return m_startedFromPreload; }
    const std::optional<BaseHomeContent> &base() const { return m_base; }
    const std::optional<BlogContent> &blog() const { return m_blog; }
    const std::optional<ForumContent> &forum() const { return m_forum; }
    // The newest load of the group failed; its last data, if any, stays.
    bool baseFailed() const { return m_baseFailed; }
    bool blogFailed() const { return m_blogFailed; }
    bool forumFailed() const { return m_forumFailed; }
    // The item in the detail view; at most one of the two is set.
    const std::optional<ZeltoArticle> &openArticle() const { return m_openArticle; }
    const std::optional<ZeltoProjectUpdate> &openProject() const { return m_openProject; }

    // The snapshot once, without a request; otherwise the three loads.
    QCoro::Task<> start();
    // The three loads side by side; a group fills in as its load ends.
    QCoro::Task<> reloadAll();
    // Reloads all three when the fall-back preference changed.
    QCoro::Task<> updateConfig(bool allowLocalFallback);

    // Marks the serial handled, whatever it carries, and gives the request
    // when the serial is new and a trimmed id is not empty.
    std::optional<OpenRequest> takeOpenRequest(int searchSerial, const std::optional<QString> &articleId,
                                               const std::optional<QString> &projectId);
    QCoro::Task<> open(OpenRequest request);
    // Each opens its detail view and records the visit; a failed read opens
    // nothing and reports nothing.
    QCoro::Task<> _openArticleById(QString id);
    QCoro::Task<> _openProjectById(QString id);
    void closeDetail();

signals:
    void changed();
    void articleOpened(const QString &id);
    void projectOpened(const QString &id);

private:
    QCoro::Task<BaseHomeContent> _loadBaseContent() const;
    QCoro::Task<BlogContent> _loadBlogContent() const;
    QCoro::Task<ForumContent> _loadForumContent() const;
    template<typename T>
    QCoro::Task<> applyLoad(QCoro::Task<T> pending, quint64 generation, std::optional<T> MyHomePageState::*data,
                            bool MyHomePageState::*failed);

    bool m_allowLocalFallback;
    std::shared_ptr<const HomePreloadSnapshot> m_preload;
    bool m_startedFromPreload = false;
    std::optional<BaseHomeContent> m_base;
    std::optional<BlogContent> m_blog;
    std::optional<ForumContent> m_forum;
    bool m_baseFailed = false;
    bool m_blogFailed = false;
    bool m_forumFailed = false;
    std::optional<ZeltoArticle> m_openArticle;
    std::optional<ZeltoProjectUpdate> m_openProject;
    std::optional<int> m_handledSearchSerial;
    // Every reload takes a new number; an answer of an older one is dropped.
    quint64 m_loadGeneration = 0;
};

} // namespace zl
