#include "services/search/global_search_service.h"

#include "platform/detached_task.h"
#include "platform/http_client.h"
#include "platform/text.h"
#include "platform/worker_future.h"
#include "services/core/auth_store.h"
#include "services/search/search_scorer.h"

#include <QCoroFuture>
#include <QHash>
#include <QThreadPool>

#include <algorithm>
#include <exception>
#include <optional>
#include <utility>

namespace zl {

struct GlobalSearchService::State {
    std::unique_ptr<ZeltoPubApi> api;
    bool allowLocalFallback = true;
    std::chrono::milliseconds indexTtl{defaultIndexTtl};
    const Clock *clock = nullptr;

    // Replaced whole, never changed in place: a search keeps scoring the
    // list it took even when a newer build lands meanwhile.
    std::shared_ptr<const QList<SearchIndexEntry>> index;
    std::optional<qint64> builtAtMs;
    QString indexToken;        // the trimmed token the index was read with
    quint64 generation = 0;    // raised by invalidate(): older builds are dropped
    bool disposed = false;
};

namespace {

// Number of entries an empty query answers: the five pages and the first questions.
constexpr int emptyQueryHits = 10;

// Gathers reads started together: every read is awaited, and the failure that
// happened first in time is the one that decides.
struct FirstFailure {
    std::exception_ptr error;
};

template<typename T>
QCoro::Task<std::optional<T>> settle(QCoro::Task<T> task, std::shared_ptr<FirstFailure> failure)
{
    try {
        co_return co_await std::move(task);
    } catch (...) {
        if (!failure->error)
            failure->error = std::current_exception();
    }
    co_return std::nullopt;
}

// The five content reads the index needs, started at once on `api`.
QCoro::Task<GlobalSearchService::ReadResults> readContent(ZeltoPubApi &api, bool withGroups)
{
    auto failure = std::make_shared<FirstFailure>();
    // Tasks start eagerly, so all reads are on the wire before the first await.
    auto questions = settle(api.listQuestions(300), failure);
    auto blogPosts = settle(api.listBlogPosts(1, 300), failure);
    auto articles = settle(api.listArticles(), failure);
    auto projects = settle(api.listProjectUpdates(1, 200), failure);
    auto topics = settle(api.listTopics(), failure);
    std::optional<QCoro::Task<std::optional<QList<ZeltoSocialGroup>>>> groups;
    if (withGroups)
        groups.emplace(settle(api.listMyGroups(), failure));

    GlobalSearchService::ReadResults out;
    auto q = co_await std::move(questions);
    auto b = co_await std::move(blogPosts);
    auto a = co_await std::move(articles);
    auto p = co_await std::move(projects);
    auto t = co_await std::move(topics);
    std::optional<QList<ZeltoSocialGroup>> g;
    if (groups)
        g = co_await std::move(*groups);
    if (failure->error)
        std::rethrow_exception(failure->error);

    out.questions = std::move(q->items);
    out.blogPosts = std::move(b->items);
    out.articles = std::move(a->items);
    out.projects = std::move(p->items);
    out.topics = std::move(t->items);
    if (g)
        out.groups = std::move(*g);
    co_return out;
}

bool isUnauthorized(const std::exception_ptr &error)
{
    const int status = httpStatusOf(error).value_or(0);
    return isHttpError(error) && (status == 401 || status == 403);
}

// Closes a packed-data client when its build ends, however it ends.
struct DisposeOnExit {
    ZeltoPubApi &api;
    ~DisposeOnExit() { api.dispose(); }
};

QCoro::Task<GlobalSearchService::ReadResults> readPacked()
{
    auto packed = ZeltoPubApi::staticAssets();
    DisposeOnExit closePacked{*packed};
    // The packed data has no groups: the sixth result is an empty list.
    co_return co_await readContent(*packed, false);
}

bool isFresh(const GlobalSearchService::State &s, const QString &token)
{
    if (!s.index || !s.builtAtMs || s.indexToken != token)
        return false;
    return s.clock->nowMs() - *s.builtAtMs < s.indexTtl.count();
}

// Search texts are their parts joined with single blanks, empty parts included.
QString joined(const QStringList &parts)
{
    return parts.join(QLatin1Char(' '));
}

QList<SearchIndexEntry> pageEntries()
{
    const auto page = [](const char *id, SearchKind kind, const QString &title, const QString &subtitle, int tab,
                         const QString &searchText) {
        return SearchIndexEntry::make(SearchHit{QString::fromLatin1(id), kind, title, subtitle, tab, std::nullopt},
                                      searchText);
    };
    return {
        page("page-home", SearchKind::page, QStringLiteral("主页"), QStringLiteral("Hero / 关于 / 项目 / 文章"), 0,
             QStringLiteral("主页 home hero about project article topic")),
        page("page-question-bank", SearchKind::page, QStringLiteral("题库"), QStringLiteral("训练题目与分类筛选"), 1,
             QStringLiteral("题库 question bank 训练")),
        page("page-chat", SearchKind::page, QStringLiteral("Chat"), QStringLiteral("聊天页面"), 2,
             QStringLiteral("chat 对话")),
        page("page-profile", SearchKind::profile, QStringLiteral("个人页"), QStringLiteral("账号与学习数据"), 3,
             QStringLiteral("个人 profile 账号 设置")),
        page("page-settings", SearchKind::page, QStringLiteral("设置"), QStringLiteral("应用布局与偏好设置"), 3,
             QStringLiteral("设置 settings 配置 偏好 主页强制手机布局 题库强制手机布局")),
    };
}

} // namespace

QList<SearchIndexEntry> GlobalSearchService::_consumeResults(const ReadResults &results)
{
    QList<SearchIndexEntry> index = pageEntries();

    for (const ZeltoQuestion &q : results.questions) {
        SearchHit hit{q.id, SearchKind::question, q.title,
                      q.track + QStringLiteral(" · ") + q.difficulty + QStringLiteral(" · ") + QString::number(q.points)
                              + QStringLiteral(" pts"),
                      1, q.id};
        index.push_back(SearchIndexEntry::make(
                std::move(hit), joined({q.id, q.title, q.track, q.tags.join(QLatin1Char(' ')), q.description})));
    }

    // Articles and blog posts by id, in first-seen order; a blog post
    // describes an article of the same id at the article's place.
    QList<ZeltoArticle> merged;
    QHash<QString, qsizetype> placeOf;
    const auto put = [&](const ZeltoArticle &article) {
        const auto found = placeOf.constFind(article.id);
        if (found != placeOf.constEnd()) {
            merged[*found] = article;
        } else {
            placeOf.insert(article.id, merged.size());
            merged.push_back(article);
        }
    };
    for (const ZeltoArticle &article : results.articles)
        put(article);
    for (const ZeltoArticle &post : results.blogPosts)
        put(post);
    for (const ZeltoArticle &a : merged) {
        SearchHit hit{a.id, SearchKind::article, a.title, QStringLiteral("文章 · ") + a.author, 0, std::nullopt};
        index.push_back(SearchIndexEntry::make(std::move(hit), joined({a.id, a.title, a.excerpt, a.author, a.topicId})));
    }

    for (const ZeltoProjectUpdate &p : results.projects) {
        SearchHit hit{p.id, SearchKind::project, p.title, QStringLiteral("项目 · ") + p.status, 0, std::nullopt};
        index.push_back(SearchIndexEntry::make(
                std::move(hit), joined({p.id, p.title, p.summary, p.tags.join(QLatin1Char(' ')), p.status})));
    }

    for (const ZeltoTopic &t : results.topics) {
        SearchHit hit{t.id, SearchKind::topic, t.name,
                      QStringLiteral("主题 · ") + QString::number(t.articleCount) + QStringLiteral(" 篇"), 0,
                      std::nullopt};
        index.push_back(SearchIndexEntry::make(std::move(hit), joined({t.id, t.name, t.description})));
    }

    for (const ZeltoSocialGroup &g : results.groups) {
        if (isBlank(g.id))
            continue;
        const QString name = isBlank(g.name) ? g.id : g.name;
        SearchHit hit{QStringLiteral("social-group:") + g.id, SearchKind::profile, name,
                      QStringLiteral("我的群 · 群聊"), 3, std::nullopt};
        index.push_back(SearchIndexEntry::make(
                std::move(hit), QStringLiteral("我的群 群聊 group chat ") + joined({name, g.id, g.ownerUsername})));
    }
    return index;
}

namespace {

// One warm-up on the shared state. Answers the trimmed token it read, so that
// a search scores only an index of the current sign-in.
QCoro::Task<QString> warmupOn(std::shared_ptr<GlobalSearchService::State> s, bool force)
{
    const quint64 generation = s->generation;
    const AuthState auth = co_await AuthStore().load();
    const QString token = trimText(auth.token.value_or(QString()));
    if (s->disposed || (!force && isFresh(*s, token)))
        co_return token;

    GlobalSearchService::ReadResults results;
    if (token.isEmpty()) {
        results = co_await readPacked();
    } else {
        s->api->setToken(token);
        std::exception_ptr failure;
        try {
            results = co_await readContent(*s->api, true);
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) {
            // The service was closed under this build: nothing to report.
            if (s->disposed)
                co_return token;
            // A refused sign-in is answered from the packed data whatever the
            // setting says: the user still finds pages and public content.
            if (!isUnauthorized(failure) && !s->allowLocalFallback)
                std::rethrow_exception(failure);
            results = co_await readPacked();
        }
    }

    if (s->disposed || s->generation != generation)
        co_return token;
    s->index = std::make_shared<const QList<SearchIndexEntry>>(GlobalSearchService::_consumeResults(results));
    s->builtAtMs = s->clock->nowMs();
    s->indexToken = token;
    co_return token;
}

QCoro::Task<> warmupTask(std::shared_ptr<GlobalSearchService::State> s, bool force)
{
    co_await warmupOn(std::move(s), force);
}

// One pass at a time, in the order asked: a pass is a few milliseconds, and
// passes of older keystrokes are dropped by their callers, not raced.
QThreadPool *scoringPool()
{
    static SizedPool pool(1);
    return &pool;
}

// Scoring every entry takes too long for the drawing thread at every
// keystroke: a non-empty query is ranked on the worker, over the index it
// owns (never changed in place). An empty query is answered at once.
QFuture<QList<SearchHit>> rankLater(std::shared_ptr<const QList<SearchIndexEntry>> index, QString query, int limit)
{
    if (!index)
        return QtFuture::makeReadyFuture(QList<SearchHit>{});
    if (SearchScorer::_normalize(query).isEmpty())
        return QtFuture::makeReadyFuture(GlobalSearchService::_rank(*index, query, limit));
    return runOnWorker(scoringPool(), [index = std::move(index), query = std::move(query), limit] {
        return GlobalSearchService::_rank(*index, query, limit);
    });
}

QCoro::Task<QList<SearchHit>> searchOn(std::shared_ptr<GlobalSearchService::State> s, QString query, int limit)
{
    const QString token = co_await warmupOn(s, false);
    std::shared_ptr<const QList<SearchIndexEntry>> index;
    if (s->index && s->indexToken == token)
        index = s->index;
    QFuture<QList<SearchHit>> ranking = rankLater(std::move(index), std::move(query), limit);
    co_return co_await ranking;
}

} // namespace

QList<SearchHit> GlobalSearchService::_rank(const QList<SearchIndexEntry> &entries, const QString &query, int limit)
{
    QList<SearchHit> hits;
    const QString q = SearchScorer::_normalize(query);
    if (q.isEmpty()) {
        for (qsizetype i = 0; i < entries.size() && i < emptyQueryHits; ++i)
            hits.push_back(entries[i].hit);
        return hits;
    }

    const QStringList queryTokens = SearchScorer::_tokens(q);
    QList<std::pair<int, qsizetype>> scored;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const int score = SearchScorer::_scoreEntry(entries[i], q, queryTokens);
        if (score > 0)
            scored.push_back({score, i});
    }
    // Equal scores keep the index order.
    std::stable_sort(scored.begin(), scored.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    for (qsizetype i = 0; i < scored.size() && i < limit; ++i)
        hits.push_back(entries[scored[i].second].hit);
    return hits;
}

GlobalSearchService::GlobalSearchService(std::unique_ptr<ZeltoPubApi> api, bool allowLocalFallback,
                                         std::chrono::milliseconds indexTtl, const Clock &clock)
    : m_state(std::make_shared<State>())
{
    m_state->api = std::move(api);
    m_state->allowLocalFallback = allowLocalFallback;
    m_state->indexTtl = indexTtl;
    m_state->clock = &clock;
}

GlobalSearchService::~GlobalSearchService()
{
    dispose();
}

bool GlobalSearchService::allowLocalFallback() const
{
    return m_state->allowLocalFallback;
}

std::chrono::milliseconds GlobalSearchService::indexTtl() const
{
    return m_state->indexTtl;
}

QCoro::Task<> GlobalSearchService::warmup(bool force)
{
    return warmupTask(m_state, force);
}

void GlobalSearchService::warmupDetached(bool force)
{
    runDetached(warmup(force), QStringLiteral("GlobalSearchService.warmup"));
}

QCoro::Task<QList<SearchHit>> GlobalSearchService::search(QString query, int limit)
{
    return searchOn(m_state, std::move(query), limit);
}

void GlobalSearchService::invalidate()
{
    m_state->index.reset();
    m_state->builtAtMs.reset();
    m_state->indexToken.clear();
    ++m_state->generation;
}

void GlobalSearchService::dispose()
{
    if (m_state->disposed)
        return;
    m_state->disposed = true;
    if (m_state->api)
        m_state->api->dispose();
}

} // namespace zl
