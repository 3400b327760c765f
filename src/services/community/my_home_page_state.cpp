/*
 * Loads the base, blog and forum sections of the home page, pages and filters them, and runs the
 * user's openings and writes through an installed navigator. Platform calls go through
 * PubApiExecutor; their results land in the section members, and `changed` tells listeners to look
 * again. The object can be destroyed while a coroutine is suspended, so code that touches members
 * after an await first tests a QPointer to it. Busy flags turn away a second run of the dialogs
 * and submissions that must not overlap. Platform writes run with the local fallback off.
 */
#include "services/community/my_home_page_state.h"

#include "platform/detached_task.h"
#include "platform/errors.h"
#include "platform/http_client.h"
#include "platform/text.h"
#include "services/community/forum_moderation_state.h"
#include "services/community/home_rules.h"
#include "services/core/auth_store.h"
#include "services/core/blog_favorite_store.h"
#include "services/core/history_store.h"
#include "services/core/pub_api_executor.h"

#include <QCoroTimer>
#include <QPointer>

#include <chrono>
#include <exception>
#include <utility>

namespace zl {

namespace {

// Each open is recorded on its own; a failed write does not stop the opening.
QCoro::Task<> recordVisit(HistoryKind kind, QString title, QString subtitle, QString targetId)
{
    // The store is a local of this coroutine, so it lives until the record task has ended even
    // when the caller does not wait.
    const HistoryStore store;
    QCoro::Task<> pending = store.record(kind, std::move(title), std::move(subtitle), std::move(targetId));
    co_await std::move(pending);
}

// Reads by id that an opener starts drop every failure without a message.
template<typename T>
QCoro::Task<std::optional<T>> orNone(QCoro::Task<T> pending)
{
    try {
        co_return co_await std::move(pending);
    } catch (...) {
        // An empty result stands for a failed read, and the caller chooses what follows:
        // _openArticleById stops, while _openProjectDetail goes on with the project it was given.
        co_return std::nullopt;
    }
}

// Awaits a read that runs beside others; keeps the first failure so the
// caller can raise it once every read has ended (none outlives its client).
template<typename T>
QCoro::Task<> collect(QCoro::Task<T> pending, T &out, std::exception_ptr &firstFailure)
{
    // Both references point into the caller's frame, so the caller must await this task before
    // that frame ends. After a failure `out` keeps the value it had.
    try {
        out = co_await std::move(pending);
    } catch (...) {
        if (!firstFailure)
            firstFailure = std::current_exception();
    }
}

// This and the three helpers below are free coroutines with by-value parameters: the frame owns
// the pointer and the item, so the lambda that started it may be destroyed meanwhile. If the home
// state is already gone, the call ends without opening anything.
QCoro::Task<> openThreadThrough(QPointer<MyHomePageState> home, ZeltoForumThread thread)
{
    if (home)
        co_await home->_openForumThreadDetail(std::move(thread));
}

QCoro::Task<> createThroughHome(QPointer<MyHomePageState> home)
{
    if (home)
        co_await home->_openCreateForumDialog();
}

QCoro::Task<> moderateThroughHome(QPointer<MyHomePageState> home)
{
    if (home)
        co_await home->_openForumModerationDialog();
}

QCoro::Task<> openThrough(QPointer<MyHomePageState> home, ZeltoArticle article)
{
    if (home)
        co_await home->_openArticleDetail(std::move(article));
}

} // namespace

// Only stores the settings. Nothing is read until start() runs, which is also where the snapshot
// is used up.
MyHomePageState::MyHomePageState(bool allowLocalFallback, std::shared_ptr<const HomePreloadSnapshot> preload,
                                 QObject *parent)
    : QObject(parent), m_allowLocalFallback(allowLocalFallback), m_preload(std::move(preload))
{
}

QCoro::Task<> MyHomePageState::start()
{
    QPointer<MyHomePageState> self(this);
    // QCoro tasks begin running when they are created, so the favourites are already being read
    // while the sections load or the snapshot is applied. Both branches await this task at their
    // end.
    QCoro::Task<> favorites = _loadFavoriteIds();
    if (!m_preload) {
        QCoro::Task<> loads = reloadAll();
        co_await std::move(loads);
        co_await std::move(favorites);
        co_return;
    }
    // Taking the snapshot out of the member makes it good for one use: with m_preload empty,
    // another start() would load from the platform. The local pointer keeps the data alive while
    // the sections are filled from it.
    const std::shared_ptr<const HomePreloadSnapshot> snapshot = std::move(m_preload);
    m_preload.reset();
    m_startedFromPreload = true;
    m_base.data = BaseHomeContent{snapshot->hero, snapshot->about, snapshot->projects};
    m_blog.data = BlogContent{snapshot->blogPosts, snapshot->blogTopics};
    m_forum.data = ForumContent{snapshot->forumThreads, snapshot->isForumAdmin};
    // All three sections are filled before the single signal, so a listener never sees a mix of
    // filled and empty sections from the snapshot.
    m_base.version = m_blog.version = m_forum.version = 1;
    emit changed();
    co_await std::move(favorites);
}

QCoro::Task<> MyHomePageState::reloadAll()
{
    // All three start before any is awaited, so they run side by side.
    QCoro::Task<> base = reloadBase();
    QCoro::Task<> blog = reloadBlog();
    QCoro::Task<> forum = reloadForum();
    co_await std::move(base);
    co_await std::move(blog);
    co_await std::move(forum);
}

QCoro::Task<> MyHomePageState::reloadBase()
{
    // The load is created first, so it picks up the current page and fallback setting at this
    // moment. The apply step then gets the section and the signal as member pointers; the blog and
    // forum reloads follow the same pattern.
    QCoro::Task<BaseHomeContent> pending = _loadBaseContent();
    QCoro::Task<> apply = decltype(m_base)::apply(this, &MyHomePageState::m_base, std::move(pending),
                                                   &MyHomePageState::changed);
    co_await std::move(apply);
}

QCoro::Task<> MyHomePageState::reloadBlog()
{
    QCoro::Task<BlogContent> pending = _loadBlogContent();
    QCoro::Task<> apply = decltype(m_blog)::apply(this, &MyHomePageState::m_blog, std::move(pending),
                                                   &MyHomePageState::changed);
    co_await std::move(apply);
}

QCoro::Task<> MyHomePageState::reloadForum()
{
    QCoro::Task<ForumContent> pending = _loadForumContent();
    QCoro::Task<> apply = decltype(m_forum)::apply(this, &MyHomePageState::m_forum, std::move(pending),
                                                   &MyHomePageState::changed);
    co_await std::move(apply);
}

QCoro::Task<> MyHomePageState::updateConfig(bool allowLocalFallback)
{
    if (allowLocalFallback == m_allowLocalFallback)
        co_return;
    // Must be stored before reloadAll, because the loaders read this member when they build their
    // requests.
    m_allowLocalFallback = allowLocalFallback;
    co_await reloadAll();
}

// ---- the three loads ----

QCoro::Task<MyHomePageState::BaseHomeContent> MyHomePageState::_loadBaseContent() const
{
    // The page is copied into the lambda, so the request does not depend on this object and a page
    // change during the read affects only the next load.
    const int page = m_projectPage;
    PubApiTask<BaseHomeContent> read = [page](ZeltoPubApi &api) -> QCoro::Task<BaseHomeContent> {
        BaseHomeContent content;
        std::exception_ptr failure;
        // The three reads are started before the first await and run side by side. They write into
        // `content` and `failure` in this frame, so each must be awaited even after one has
        // failed; leaving early would let a running read write into a dead frame.
        QCoro::Task<> hero = collect(api.getHero(), content.hero, failure);
        QCoro::Task<> about = collect(api.getAbout(), content.about, failure);
        QCoro::Task<> projects = collect(api.listProjectUpdates(page, kPageSize), content.projects, failure);
        co_await std::move(hero);
        co_await std::move(about);
        co_await std::move(projects);
        // One failed read fails the whole section: for example, a missing hero discards the
        // projects that did arrive. If several fail, the first to fail is raised.
        if (failure)
            std::rethrow_exception(failure);
        co_return content;
    };
    return PubApiExecutor::runWithOptionalLocalFallback(read, m_allowLocalFallback);
}

QCoro::Task<MyHomePageState::BlogContent> MyHomePageState::loadBlogPage(int page, int pageSize, QString topic,
                                                                       QString query, bool allowLocalFallback)
{
    // Works from its arguments alone and touches no member, so it can go on after a home state
    // that called it is gone. The parameters are taken by value because the coroutine outlives the
    // call expression.
    PubApiTask<BlogContent> read = [page, pageSize, topic, query](ZeltoPubApi &api) -> QCoro::Task<BlogContent> {
        BlogContent content;
        std::exception_ptr failure;
        // An empty topic or query means no filter and is passed as an absent value rather than as
        // an empty string.
        const std::optional<QString> topicId = topic.isEmpty() ? std::nullopt : std::optional(topic);
        const std::optional<QString> q = query.isEmpty() ? std::nullopt : std::optional(query);
        // As in the base load, posts and topics are read side by side and both awaited before a
        // failure is raised, because they write into locals of this frame.
        QCoro::Task<> posts = collect(api.listBlogPosts(page, pageSize, topicId, q), content.posts, failure);
        QCoro::Task<> topics = collect(api.listBlogTopics(), content.topics, failure);
        co_await std::move(posts);
        co_await std::move(topics);
        if (failure)
            std::rethrow_exception(failure);
        co_return content;
    };
    QCoro::Task<BlogContent> pending = PubApiExecutor::runWithOptionalLocalFallback(read, allowLocalFallback);
    co_return co_await std::move(pending);
}

QCoro::Task<MyHomePageState::BlogContent> MyHomePageState::_loadBlogContent() const
{
    // The filter is read once, here, so a topic or query changed while the read runs has no effect
    // on it.
    return loadBlogPage(m_blogFilter.page, kPageSize, m_blogFilter.topicId, m_blogFilter.query,
                        m_allowLocalFallback);
}

QCoro::Task<MyHomePageState::ForumContent> MyHomePageState::_loadForumContent() const
{
    // Page and fallback are copied now, since the coroutine below has no access to the object.
    const int page = m_forumPage;
    const bool fallback = m_allowLocalFallback;
    PubApiTask<ZeltoForumThreadPage> threads = [page](ZeltoPubApi &api) {
        return api.listForumThreads(page, kPageSize, forum::kSort);
    };
    PubApiTask<ZeltoPubAuthInfo> auth = [](ZeltoPubApi &api) { return api.getAuthInfo(); };
    // Not a member coroutine: the state may go while it runs.
    return [](PubApiTask<ZeltoForumThreadPage> threads, PubApiTask<ZeltoPubAuthInfo> auth,
              bool fallback) -> QCoro::Task<ForumContent> {
        // The lambda captures nothing and gets its inputs as parameters, which live in the
        // coroutine frame. Captures would be destroyed with the temporary closure at the end of
        // the return statement, while the coroutine may still be suspended.
        ForumContent content;
        QCoro::Task<ZeltoForumThreadPage> list = PubApiExecutor::runWithOptionalLocalFallback(threads, fallback);
        // A failure here leaves the coroutine and fails the section. The rights check starts only
        // after the list has arrived, so the two requests run one after the other.
        content.threads = co_await std::move(list);
        // The administrator test never fails the load and never falls back.
        try {
            QCoro::Task<ZeltoPubAuthInfo> check = PubApiExecutor::runWithOptionalLocalFallback(auth, false);
            const ZeltoPubAuthInfo info = co_await std::move(check);
            // A display hint only: every write is checked by the platform.
            content.isAdmin = info.valid && info.isAdmin;
        } catch (...) {
            content.isAdmin = false;
        }
        co_return content;
    }(std::move(threads), std::move(auth), fallback);
}

// ---- paging and filters ----

QCoro::Task<> MyHomePageState::_changeProjectPage(int page)
{
    // Pages count from 1, so zero, negative numbers and the page already shown cause no request.
    // The projects share a section with hero and about, so a real change reads all three again.
    if (page <= 0 || page == m_projectPage)
        co_return;
    m_projectPage = page;
    co_await reloadBase();
}

QCoro::Task<> MyHomePageState::_setBlogQuery(QString text)
{
    // The filter decides whether the new text calls for a reload; on false no request is made.
    // Topic and page changes below work the same way.
    if (m_blogFilter.setQuery(text))
        co_await reloadBlog();
}

QCoro::Task<> MyHomePageState::_setBlogTopicId(QString id)
{
    if (m_blogFilter.setTopicId(id))
        co_await reloadBlog();
}

QCoro::Task<> MyHomePageState::_changeBlogPage(int page)
{
    if (m_blogFilter.setPage(page))
        co_await reloadBlog();
}

// ---- open requests ----

std::optional<MyHomePageState::OpenRequest> MyHomePageState::takeOpenRequest(int searchSerial,
                                                                             const std::optional<QString> &articleId,
                                                                             const std::optional<QString> &projectId)
{
    // A serial is used up the first time it is seen, even when both ids are blank. With serial 5
    // handled, further calls with 5 return nothing, whatever ids they carry, until another number
    // arrives.
    if (m_handledSearchSerial == searchSerial)
        return std::nullopt;
    m_handledSearchSerial = searchSerial;
    const QString article = trimText(articleId.value_or(QString()));
    if (!article.isEmpty())
        return OpenRequest{OpenRequest::Kind::article, article};
    // Reached only when the article id is blank after trimming. If both ids are given, the article
    // wins and the project id is dropped for good, because the serial is already marked.
    const QString project = trimText(projectId.value_or(QString()));
    if (!project.isEmpty())
        return OpenRequest{OpenRequest::Kind::project, project};
    return std::nullopt;
}

QCoro::Task<> MyHomePageState::_maybeHandleSearchOpen(int searchSerial, std::optional<QString> articleId,
                                                      std::optional<QString> projectId,
                                                      std::function<void()> onConsumed)
{
    // The serial is taken before the first suspension, so a second call with the same number, made
    // while this one waits for the event loop, finds it handled.
    const std::optional<OpenRequest> request = takeOpenRequest(searchSerial, articleId, projectId);
    if (!request)
        co_return;
    QPointer<MyHomePageState> self(this);
    // After the current frame: the shell rebuilds (and calls setFields) from
    // inside onConsumed, which must not happen in the middle of a build.
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    if (!self)
        co_return;
    if (onConsumed)
        onConsumed();
    // The callback is outside code and may destroy this object, so the pointer is tested once
    // more. The request is a local copy and does not depend on the fields the callback may have
    // changed.
    if (!self)
        co_return;
    co_await open(*request);
}

QCoro::Task<> MyHomePageState::open(OpenRequest request)
{
    if (request.kind == OpenRequest::Kind::article)
        co_await _openArticleById(std::move(request.id));
    else
        co_await _openProjectById(std::move(request.id));
}

// ---- articles ----

QCoro::Task<> MyHomePageState::_openArticleDetail(ZeltoArticle article)
{
    QPointer<MyHomePageState> self(this);
    // The history entry is started before the navigator test, so the visit is recorded even when
    // there is nothing to open the page with. It runs detached, and the page does not wait for it.
    runDetached(recordVisit(HistoryKind::blog, article.title, article.author, article.id),
                QStringLiteral("MyHomePage.recordArticleVisit"));
    if (!m_navigator)
        co_return;
    // Set before the signal, so a slot that asks for the open article already finds it. It is
    // cleared once the page has closed.
    m_openArticleId = article.id;
    emit articleOpened(article.id);
    QCoro::Task<std::optional<bool>> detail =
        m_navigator->openArticleDetail(article, m_allowLocalFallback, m_narrowDesktopContent);
    const std::optional<bool> result = co_await std::move(detail);
    if (!self)
        co_return;
    m_openArticleId.clear();
    // The favourite may have been toggled on the detail page.
    co_await _loadFavoriteIds();
    // An empty result and false both differ from true, so only a reported deletion goes on to the
    // reload.
    if (!self || result != true)
        co_return;
    // The reload is already running when the callback is called, and after the callback only the
    // local task is used, no member.
    QCoro::Task<> reload = reloadBlog();
    if (m_onPublicContentMutated)
        m_onPublicContentMutated();
    co_await std::move(reload);
}

QCoro::Task<> MyHomePageState::_openArticleById(QString id)
{
    QPointer<MyHomePageState> self(this);
    // Built in statements of their own: GCC 12 copies the temporaries of a
    // co_await expression into the frame bitwise.
    PubApiTask<ZeltoArticle> read = [id](ZeltoPubApi &api) { return api.getBlogPostById(id); };
    QCoro::Task<std::optional<ZeltoArticle>> pending =
        orNone(PubApiExecutor::runWithOptionalLocalFallback(read, m_allowLocalFallback));
    std::optional<ZeltoArticle> article = co_await std::move(pending);
    if (!self || !article)
        co_return;
    // An error while opening ends the request quietly, as a failed read by id does above; the user
    // asked for no retry and gets no message.
    try {
        co_await _openArticleDetail(std::move(*article));
    } catch (...) {
    }
}

QCoro::Task<> MyHomePageState::_openBlogMorePage()
{
    if (!m_navigator)
        co_return;
    QPointer<MyHomePageState> self(this);
    BlogMoreRequest request;
    request.allowLocalFallback = m_allowLocalFallback;
    // With data loaded the list opens one step ahead: if the section shows page 2 and has a next
    // page, the list starts at 3. Without data the filter's own page is used, and anything below 1
    // becomes 1.
    const int page = m_blog.data ? home::morePage(m_blog.data->posts.meta) : m_blogFilter.page;
    request.page = page > 0 ? page : 1;
    request.topicId = m_blogFilter.topicId;
    request.query = m_blogFilter.query;
    // Not a coroutine lambda: the list page may drop the callable while the
    // post it opened is still shown.
    request.onOpenArticle = [self](ZeltoArticle article) { return openThrough(self, std::move(article)); };
    QCoro::Task<> list = m_navigator->openBlogMore(std::move(request));
    co_await std::move(list);
    if (!self)
        co_return;
    // The list reports nothing back about what was done there, so the section is read again each
    // time it closes.
    co_await reloadBlog();
}

// ---- favourites ----

QCoro::Task<> MyHomePageState::_loadFavoriteIds()
{
    QPointer<MyHomePageState> self(this);
    const BlogFavoriteStore store;
    QCoro::Task<QStringList> pending = store.loadIds();
    const QStringList ids = co_await std::move(pending);
    if (!self)
        co_return;
    // The whole set is replaced rather than merged, so an id no longer in the store also
    // disappears here.
    m_favoriteIds = QSet<QString>(ids.cbegin(), ids.cend());
    emit changed();
}

QCoro::Task<> MyHomePageState::_toggleFavorite(ZeltoArticle article)
{
    // The id is copied first because the article is moved into the toggle call below, while the id
    // is still needed after the await.
    const QString id = article.id;
    // The lock is per post: a second press on the same post is ignored while its toggle runs, but
    // another post can be toggled meanwhile.
    if (m_favoriteBusy.contains(id))
        co_return;
    QPointer<MyHomePageState> self(this);
    m_favoriteBusy.insert(id);
    emit changed();
    std::optional<bool> nowFavorite;
    QString failure;
    try {
        const BlogFavoriteStore store;
        QCoro::Task<bool> pending = store.toggle(std::move(article));
        nowFavorite = co_await std::move(pending);
    } catch (...) {
        failure = describeError(std::current_exception());
    }
    if (!self)
        co_return;
    // Released after success and failure alike; otherwise this post could not be toggled again.
    m_favoriteBusy.remove(id);
    // The store's answer decides membership, not the state before the press. After a failure the
    // optional is empty and the set stays as it was.
    if (nowFavorite) {
        if (*nowFavorite)
            m_favoriteIds.insert(id);
        else
            m_favoriteIds.remove(id);
    }
    emit changed();
    if (m_navigator) {
        if (nowFavorite)
            m_navigator->showNotice(*nowFavorite ? QStringLiteral("已加入收藏") : QStringLiteral("已取消收藏"));
        else
            m_navigator->showNotice(QStringLiteral("收藏失败: ") + failure);
    }
}

// ---- projects ----

QCoro::Task<> MyHomePageState::_openProjectDetail(ZeltoProjectUpdate project)
{
    QPointer<MyHomePageState> self(this);
    // Recorded with the title and status passed in, before the fresh read below can replace them.
    runDetached(recordVisit(HistoryKind::project, project.title, project.status, project.id),
                QStringLiteral("MyHomePage.recordProjectVisit"));
    const QString id = project.id;
    PubApiTask<ZeltoProjectUpdate> read = [id](ZeltoPubApi &api) { return api.getProjectById(id); };
    QCoro::Task<std::optional<ZeltoProjectUpdate>> pending =
        orNone(PubApiExecutor::runWithOptionalLocalFallback(read, m_allowLocalFallback));
    std::optional<ZeltoProjectUpdate> fresh = co_await std::move(pending);
    if (!self || !m_navigator)
        co_return;
    // If the read failed, the project passed in is kept and the dialog still opens, with the data
    // the caller had.
    if (fresh)
        project = std::move(*fresh);
    // Set only after the replacement, so the member, the signal and the dialog all use the same
    // project's id.
    m_openProjectId = project.id;
    emit projectOpened(project.id);
    QCoro::Task<> dialog = m_navigator->showProjectDetail(std::move(project));
    co_await std::move(dialog);
    if (self)
        m_openProjectId.clear();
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
    // _openProjectDetail reads the same id again and falls back on the copy found here if that
    // second read fails. Its errors end here without a message.
    try {
        co_await _openProjectDetail(std::move(*project));
    } catch (...) {
    }
}

// ---- forum ----

QCoro::Task<> MyHomePageState::_changeForumPage(int page)
{
    if (page <= 0 || page == m_forumPage)
        co_return;
    // Stored before the reload, which takes the page number from this member.
    m_forumPage = page;
    co_await reloadForum();
}

int MyHomePageState::forumMorePage() const
{
    // Before any threads have loaded there is no answer to step from, so the page last asked for
    // is used. Otherwise page 3 with a next page gives 4, and page 3 without one stays 3.
    if (!m_forum.data)
        return m_forumPage;
    const ZeltoForumThreadPage &threads = m_forum.data->threads;
    const int page = home::answerPage(threads.page);
    return threads.hasNext ? page + 1 : page;
}

QCoro::Task<> MyHomePageState::_openForumMorePage(bool isAdmin, int startPage)
{
    if (!m_navigator)
        co_return;
    QPointer<MyHomePageState> self(this);
    ForumMoreRequest request;
    request.allowLocalFallback = m_allowLocalFallback;
    // A start page of zero or less opens the first page.
    request.page = startPage > 0 ? startPage : 1;
    request.isAdmin = isAdmin;
    // Plain lambdas: the list page may drop them while what they opened runs.
    request.onOpenThread = [self](ZeltoForumThread thread) { return openThreadThrough(self, std::move(thread)); };
    request.onCreateThread = [self] { return createThroughHome(self); };
    if (isAdmin)
        request.onModerate = [self] { return moderateThroughHome(self); };
    QCoro::Task<> list = m_navigator->openForumMore(std::move(request));
    co_await std::move(list);
    if (!self)
        co_return;
    // Runs after every closing, since the list returns no word on whether threads were created,
    // moderated or answered.
    co_await reloadForum();
}

QCoro::Task<> MyHomePageState::_openCreateForumDialog()
{
    // m_publishing is tested before the dialog as well, so the user is not asked for a draft that
    // publishThread would turn away.
    if (!m_navigator || m_publishing)
        co_return;
    QPointer<MyHomePageState> self(this);
    QCoro::Task<std::optional<forum::ThreadDraft>> dialog = m_navigator->showCreateForumDialog();
    std::optional<forum::ThreadDraft> draft = co_await std::move(dialog);
    if (!self || !draft)
        co_return;
    co_await publishThread(std::move(*draft));
}

QCoro::Task<> MyHomePageState::publishThread(forum::ThreadDraft draft)
{
    if (m_publishing)
        co_return;
    QPointer<MyHomePageState> self(this);
    // Raised before the first suspension, so a second call made while the write runs returns at
    // the test above.
    m_publishing = true;
    emit changed();
    QString failure;
    bool published = false;
    try {
        // Throws when the title is missing or when there is neither content nor attachment. It
        // sits inside the try so that its text reaches the user through the same failure notice as
        // a network error, and no request is sent.
        draft.validate();
        const QStringList tags = forum::splitTags(draft.tags);
        const QString title = trimText(draft.title);
        const QString content = trimText(draft.content);
        std::optional<QByteArray> bytes;
        std::optional<QString> name;
        // An empty attachment counts as none, so bytes and name are either both set or both absent
        // in the request.
        if (draft.hasAttachment()) {
            bytes = draft.attachmentBytes;
            name = draft.attachmentName;
        }
        PubApiTask<void> write = [bytes, name, content, tags, title](ZeltoPubApi &api) {
            return api.createForumThread(bytes, name, content, tags, title);
        };
        // The fallback is off whatever the page setting says, so a failed write is reported as
        // failed and not passed over to local data.
        QCoro::Task<> pending = PubApiExecutor::runWithOptionalLocalFallback(write, false);
        co_await std::move(pending);
        published = true;
    } catch (...) {
        failure = describeError(std::current_exception());
    }
    if (!self)
        co_return;
    // Lowered before the outcome is examined, so a failed attempt can be repeated.
    m_publishing = false;
    emit changed();
    if (!published) {
        if (m_navigator)
            m_navigator->showNotice(QStringLiteral("发布失败: ") + failure);
        co_return;
    }
    if (m_navigator)
        m_navigator->showNotice(QStringLiteral("帖子已发布"));
    // Must come before the reload, which reads this member; the section returns to its first page
    // from wherever it was.
    m_forumPage = 1;
    co_await reloadForum();
}

QCoro::Task<> MyHomePageState::_openForumModerationDialog()
{
    if (!m_navigator || m_moderationLoading)
        co_return;
    QPointer<MyHomePageState> self(this);
    m_moderationLoading = true;
    emit changed();
    std::optional<ZeltoForumThreadPage> pending;
    QString failure;
    try {
        // Reads only the first page, up to 40 pending threads, and passes no sort in the place
        // where the section passes its own. The fallback is off, so the dialog is never filled
        // with local threads.
        PubApiTask<ZeltoForumThreadPage> read = [](ZeltoPubApi &api) {
            return api.listForumThreads(1, forum::kModerationPageSize, std::nullopt, QStringLiteral("pending"));
        };
        QCoro::Task<ZeltoForumThreadPage> list = PubApiExecutor::runWithOptionalLocalFallback(read, false);
        pending = co_await std::move(list);
    } catch (...) {
        failure = describeError(std::current_exception());
    }
    if (!self)
        co_return;
    // The flag covers the read alone and is down before the dialog is shown.
    m_moderationLoading = false;
    emit changed();
    // The optional is filled only by a finished read, so an empty one means failure; a successful
    // answer without threads still opens the dialog.
    if (!pending) {
        if (m_navigator)
            m_navigator->showNotice(QStringLiteral("审核失败: ") + failure);
        co_return;
    }
    if (!m_navigator)
        co_return;
    HomeNavigator *navigator = m_navigator;
    // The dialog's state is a child of this object, so it is deleted with it if the home state
    // goes first. Its notice callback holds a QPointer and looks up the navigator at each call,
    // because either may be gone by then.
    auto *moderation = new ForumModerationState(
        std::move(*pending),
        [self](const QString &text) {
            if (self && self->m_navigator)
                self->m_navigator->showNotice(text);
        },
        this);
    const QPointer<ForumModerationState> guard(moderation);
    // A signal handler cannot await, so the reload runs detached. With `this` as the context
    // object, Qt drops the connection when the home state is destroyed.
    connect(moderation, &ForumModerationState::decided, this,
            [this] { runDetached(reloadForum(), QStringLiteral("MyHomePage.moderated")); });
    QCoro::Task<> dialog = navigator->showForumModeration(moderation);
    co_await std::move(dialog);
    // The guard is empty if the home state was destroyed during the dialog and took its child
    // along. deleteLater waits for the event loop, so calls still on the stack can return first.
    if (guard)
        guard->deleteLater();
}

QCoro::Task<> MyHomePageState::_openForumThreadDetail(ZeltoForumThread thread)
{
    if (!m_navigator)
        co_return;
    QPointer<MyHomePageState> self(this);
    ForumThreadRequest request;
    request.thread = std::move(thread);
    request.allowLocalFallback = m_allowLocalFallback;
    request.narrowDesktopContent = m_narrowDesktopContent;
    // The section is refreshed after each reply while the page is still open, which is why nothing
    // is reloaded after it closes. The page may outlast the home state, hence the test.
    request.onReplied = [self] {
        if (self)
            runDetached(self->reloadForum(), QStringLiteral("MyHomePage.replied"));
    };
    QCoro::Task<> page = m_navigator->openForumThread(std::move(request));
    co_await std::move(page);
}

// ---- blog writes ----

QCoro::Task<> MyHomePageState::_openCreateBlogDialog()
{
    // Two flags are needed: one covers the topic read and the open dialog, the other a submission
    // that is still running after the dialog has closed.
    if (!m_navigator || m_openingCreatePost || m_submittingPost)
        co_return;
    QPointer<MyHomePageState> self(this);
    m_openingCreatePost = true;
    QCoro::Task<QList<ZeltoTopic>> loading = BlogPostDialogState::loadTopics(m_allowLocalFallback);
    QList<ZeltoTopic> topics = co_await std::move(loading);
    if (!self)
        co_return;
    // The navigator may have been taken away during the topic read. The flag must be lowered on
    // this path too, or the dialog could not be opened again.
    if (!m_navigator) {
        m_openingCreatePost = false;
        co_return;
    }
    const QString selected = BlogPostDialogState::preselect(m_blogFilter.topicId, topics);
    auto *dialogState = new BlogPostDialogState(std::move(topics), selected, this);
    // The dialog state is a child of the home state, so it can vanish during the await below; the
    // guard shows whether it is still there.
    const QPointer<BlogPostDialogState> guard(dialogState);
    dialogState->setNotice([self](const QString &text) {
        if (self && self->m_navigator)
            self->m_navigator->showNotice(text);
    });
    QCoro::Task<bool> dialog = m_navigator->showCreateBlogDialog(dialogState);
    const bool submit = co_await std::move(dialog);
    std::optional<BlogPostDraft> draft;
    // Tested before `self` because the draft lives in the dialog state and must be read before
    // that is deleted. A dialog closed without submitting leaves the draft empty, and nothing is
    // sent.
    if (guard) {
        guard->close();
        if (submit)
            draft = guard->draft();
        // An upload or topic creation still running drops its answer.
        guard->deleteLater();
    }
    if (!self)
        co_return;
    // submitBlogPost raises its own flag before its first suspension, so with a topic chosen there
    // is no moment between the two flags in which a second dialog could open.
    m_openingCreatePost = false;
    if (draft)
        co_await submitBlogPost(std::move(*draft));
}

QCoro::Task<> MyHomePageState::submitBlogPost(BlogPostDraft draft)
{
    if (m_submittingPost)
        co_return;
    QPointer<MyHomePageState> self(this);
    // Checked before the busy flag is raised, so this early return has nothing to undo. A topic of
    // spaces only counts as missing.
    const QString topicId = trimText(draft.topicId);
    if (topicId.isEmpty()) {
        if (m_navigator)
            m_navigator->showNotice(QStringLiteral("请选择分类或先新增标签"));
        co_return;
    }
    m_submittingPost = true;
    emit changed();
    bool submitted = false;
    bool refused = false;
    QString failure;
    try {
        const AuthStore store;
        QCoro::Task<AuthState> reading = store.load();
        const AuthState auth = co_await std::move(reading);
        // The author is the name in the stored login; without one the post is sent with no author
        // value.
        const std::optional<QString> author = auth.username;
        // The content goes out exactly as typed, unlike the other text fields, which are trimmed.
        const QString content = draft.content;
        const QString excerpt = trimText(draft.excerpt);
        const QString title = trimText(draft.title);
        const QString cover = trimText(draft.coverImage);
        const QString link = trimText(draft.link);
        // A blank cover or link is sent as absent, not as empty text.
        const std::optional<QString> coverImage = cover.isEmpty() ? std::nullopt : std::optional(cover);
        const std::optional<QString> jump = link.isEmpty() ? std::nullopt : std::optional(link);
        PubApiTask<QString> write = [content, excerpt, title, topicId, author, coverImage, jump](ZeltoPubApi &api) {
            return api.submitBlogPost(content, excerpt, title, topicId, author, coverImage, std::nullopt, jump);
        };
        QCoro::Task<QString> pending = PubApiExecutor::runWithOptionalLocalFallback(write, false);
        co_await std::move(pending);
        submitted = true;
    } catch (const HttpError &e) {
        // 403 as well: the rights shown are hints, the platform decides.
        refused = e.status() == 401 || e.status() == 403;
        failure = describeError(e);
    } catch (...) {
        failure = describeError(std::current_exception());
    }
    if (!self)
        co_return;
    m_submittingPost = false;
    emit changed();
    if (!submitted) {
        // A 401 or 403 gets a fixed text about signing in again and leaves out the error's own
        // description; other failures, such as a 500, show theirs.
        if (m_navigator)
            m_navigator->showNotice(refused ? QStringLiteral("投稿失败：权限不足或登录状态异常，请重新登录后重试")
                                            : QStringLiteral("投稿失败: ") + failure);
        co_return;
    }
    if (m_navigator)
        m_navigator->showNotice(QStringLiteral("投稿成功"));
    // Assigned directly and not through setPage, because the reload must happen even when page 1
    // is already shown. Topic and query stay, so the reloaded list still follows them.
    m_blogFilter.page = 1;
    QCoro::Task<> reload = reloadBlog();
    if (m_onPublicContentMutated)
        m_onPublicContentMutated();
    co_await std::move(reload);
}

QCoro::Task<> MyHomePageState::_openTopicManagePage()
{
    if (!m_navigator || m_openingTopicManage)
        co_return;
    QPointer<MyHomePageState> self(this);
    // Covers both the rights check and the open page, so further presses are ignored until the
    // page has closed.
    m_openingTopicManage = true;
    bool admin = false;
    try {
        // The rights are asked for at each opening and not taken from the forum section, whose
        // answer may be older. A failed check counts as no rights.
        PubApiTask<ZeltoPubAuthInfo> read = [](ZeltoPubApi &api) { return api.getAuthInfo(); };
        QCoro::Task<ZeltoPubAuthInfo> check = PubApiExecutor::runWithOptionalLocalFallback(read, false);
        const ZeltoPubAuthInfo info = co_await std::move(check);
        // A display hint: the platform checks every deletion itself.
        admin = info.valid && info.isAdmin;
    } catch (...) {
        admin = false;
    }
    if (!self)
        co_return;
    if (!m_navigator) {
        m_openingTopicManage = false;
        co_return;
    }
    if (!admin) {
        m_openingTopicManage = false;
        m_navigator->showNotice(QStringLiteral("仅管理员可管理标签"));
        co_return;
    }
    QCoro::Task<> page = m_navigator->openTopicManage(m_narrowDesktopContent);
    co_await std::move(page);
    if (!self)
        co_return;
    m_openingTopicManage = false;
    // Topics may have been removed on that page; reloading the blog section reads the topic list
    // together with the posts.
    co_await reloadBlog();
}

QCoro::Task<> MyHomePageState::_openCompetitionSpecial()
{
    if (!m_navigator)
        co_return;
    const std::optional<QUrl> url = home::competitionAddress(m_competitionSpecialUrl);
    if (!url) {
        m_navigator->showNotice(QStringLiteral("比赛专题地址未配置或无效，请先在设置中配置 http/https 地址"));
        co_return;
    }
    QCoro::Task<> page = m_navigator->openCompetitionSpecial(*url, m_globalDemoMode);
    co_await std::move(page);
}

} // namespace zl
