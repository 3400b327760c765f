#include "services/community/my_home_page_state.h"

#include "platform/detached_task.h"
#include "platform/text.h"
#include "services/core/history_store.h"
#include "services/core/pub_api_executor.h"

#include <QPointer>

#include <utility>

namespace zl {

namespace {

// Each open is recorded on its own; a failed write does not stop the opening.
QCoro::Task<> recordVisit(HistoryKind kind, QString title, QString subtitle, QString targetId)
{
    const HistoryStore store;
    QCoro::Task<> pending = store.record(kind, std::move(title), std::move(subtitle), std::move(targetId));
    co_await std::move(pending);
}

// The home tab reports no failure text: a read that fails gives none.
template<typename T>
QCoro::Task<std::optional<T>> orNone(QCoro::Task<T> pending)
{
    try {
        co_return co_await std::move(pending);
    } catch (...) {
        co_return std::nullopt;
    }
}

} // namespace

MyHomePageState::MyHomePageState(bool allowLocalFallback, std::shared_ptr<const HomePreloadSnapshot> preload,
                                 QObject *parent)
    : QObject(parent), m_allowLocalFallback(allowLocalFallback), m_preload(std::move(preload))
{
}

QCoro::Task<> MyHomePageState::start()
{
    if (!m_preload) {
        co_await reloadAll();
        co_return;
    }
    const std::shared_ptr<const HomePreloadSnapshot> snapshot = std::move(m_preload);
    m_preload.reset();
    m_startedFromPreload = true;
    m_base = BaseHomeContent{snapshot->hero, snapshot->about, snapshot->projects};
    m_blog = BlogContent{snapshot->blogPosts};
    m_forum = ForumContent{snapshot->forumThreads};
    emit changed();
}

QCoro::Task<> MyHomePageState::reloadAll()
{
    const quint64 generation = ++m_loadGeneration;
    // All three start before any is awaited, so they run side by side.
    QCoro::Task<> base = applyLoad(_loadBaseContent(), generation, &MyHomePageState::m_base,
                                   &MyHomePageState::m_baseFailed);
    QCoro::Task<> blog = applyLoad(_loadBlogContent(), generation, &MyHomePageState::m_blog,
                                   &MyHomePageState::m_blogFailed);
    QCoro::Task<> forum = applyLoad(_loadForumContent(), generation, &MyHomePageState::m_forum,
                                    &MyHomePageState::m_forumFailed);
    co_await std::move(base);
    co_await std::move(blog);
    co_await std::move(forum);
}

QCoro::Task<> MyHomePageState::updateConfig(bool allowLocalFallback)
{
    if (allowLocalFallback == m_allowLocalFallback)
        co_return;
    m_allowLocalFallback = allowLocalFallback;
    co_await reloadAll();
}

// ---- the three loads ----

QCoro::Task<MyHomePageState::BaseHomeContent> MyHomePageState::_loadBaseContent() const
{
    PubApiTask<BaseHomeContent> read = [](ZeltoPubApi &api) -> QCoro::Task<BaseHomeContent> {
        BaseHomeContent content;
        content.hero = co_await api.getHero();
        content.about = co_await api.getAbout();
        content.projects = co_await api.listProjectUpdates(1, kPageSize);
        co_return content;
    };
    return PubApiExecutor::runWithOptionalLocalFallback(read, m_allowLocalFallback);
}

QCoro::Task<MyHomePageState::BlogContent> MyHomePageState::_loadBlogContent() const
{
    PubApiTask<BlogContent> read = [](ZeltoPubApi &api) -> QCoro::Task<BlogContent> {
        BlogContent content;
        content.posts = co_await api.listBlogPosts(1, kPageSize);
        co_return content;
    };
    return PubApiExecutor::runWithOptionalLocalFallback(read, m_allowLocalFallback);
}

QCoro::Task<MyHomePageState::ForumContent> MyHomePageState::_loadForumContent() const
{
    PubApiTask<ForumContent> read = [](ZeltoPubApi &api) -> QCoro::Task<ForumContent> {
        ForumContent content;
        content.threads = co_await api.listForumThreads(1, kPageSize, QStringLiteral("latest_reply"));
        co_return content;
    };
    return PubApiExecutor::runWithOptionalLocalFallback(read, m_allowLocalFallback);
}

// Applies one group's result while the state lives and no newer reload
// started: the data on success, the failure mark otherwise (the last data
// stays under it).
template<typename T>
QCoro::Task<> MyHomePageState::applyLoad(QCoro::Task<T> pending, quint64 generation,
                                         std::optional<T> MyHomePageState::*data, bool MyHomePageState::*failed)
{
    QPointer<MyHomePageState> self(this);
    QCoro::Task<std::optional<T>> quiet = orNone(std::move(pending));
    std::optional<T> result = co_await std::move(quiet);
    if (!self || generation != m_loadGeneration)
        co_return;
    this->*failed = !result;
    if (result)
        this->*data = std::move(*result);
    emit changed();
}

// ---- the detail view ----

std::optional<MyHomePageState::OpenRequest> MyHomePageState::takeOpenRequest(int searchSerial,
                                                                             const std::optional<QString> &articleId,
                                                                             const std::optional<QString> &projectId)
{
    if (m_handledSearchSerial == searchSerial)
        return std::nullopt;
    m_handledSearchSerial = searchSerial;
    const QString article = trimText(articleId.value_or(QString()));
    if (!article.isEmpty())
        return OpenRequest{OpenRequest::Kind::article, article};
    const QString project = trimText(projectId.value_or(QString()));
    if (!project.isEmpty())
        return OpenRequest{OpenRequest::Kind::project, project};
    return std::nullopt;
}

QCoro::Task<> MyHomePageState::open(OpenRequest request)
{
    if (request.kind == OpenRequest::Kind::article)
        co_await _openArticleById(std::move(request.id));
    else
        co_await _openProjectById(std::move(request.id));
}

QCoro::Task<> MyHomePageState::_openArticleById(QString id)
{
    QPointer<MyHomePageState> self(this);
    // Built in statements of their own: GCC 12 copies the temporaries of a
    // co_await expression into the frame bitwise, which would share the
    // captured text without counting it.
    PubApiTask<ZeltoArticle> read = [id](ZeltoPubApi &api) { return api.getBlogPostById(id); };
    QCoro::Task<std::optional<ZeltoArticle>> pending =
        orNone(PubApiExecutor::runWithOptionalLocalFallback(read, m_allowLocalFallback));
    std::optional<ZeltoArticle> article = co_await std::move(pending);
    if (!self || !article)
        co_return;
    runDetached(recordVisit(HistoryKind::blog, article->title, article->author, article->id),
                QStringLiteral("MyHomePage.recordArticleVisit"));
    m_openProject.reset();
    m_openArticle = std::move(article);
    emit changed();
    emit articleOpened(m_openArticle->id);
}

QCoro::Task<> MyHomePageState::_openProjectById(QString id)
{
    QPointer<MyHomePageState> self(this);
    PubApiTask<ZeltoProjectUpdate> read = [id](ZeltoPubApi &api) { return api.getProjectById(id); };
    QCoro::Task<std::optional<ZeltoProjectUpdate>> pending =
        orNone(PubApiExecutor::runWithOptionalLocalFallback(read, m_allowLocalFallback));
    std::optional<ZeltoProjectUpdate> project = co_await std::move(pending);
    if (!self || !project)
        co_return;
    runDetached(recordVisit(HistoryKind::project, project->title, project->status, project->id),
                QStringLiteral("MyHomePage.recordProjectVisit"));
    m_openArticle.reset();
    m_openProject = std::move(project);
    emit changed();
    emit projectOpened(m_openProject->id);
}

void MyHomePageState::closeDetail()
{
    if (!m_openArticle && !m_openProject)
        return;
    m_openArticle.reset();
    m_openProject.reset();
    emit changed();
}

} // namespace zl
