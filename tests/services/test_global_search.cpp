/*
 * Checks the global search: how entries are scored, how read results become an index, and how the
 * service builds, caches, drops and queries that index. The scoring and index tests call the
 * scorer and _consumeResults directly on small hand-made results. The service tests run against
 * FakePlatform, where init() lists one question that the packed data lacks; finding it shows which
 * source an index came from. Builds from the platform are counted by its /v1/questions requests,
 * and time moves only through m_clock. onePass() is the plain reference ranking that the service
 * and SearchRequestModel answers are compared with.
 */
#include "fake_platform.h"
#include "scoped_data_dir.h"
#include "test_support.h"
#include "wait_for.h"

#include "platform/clock.h"
#include "platform/detached_task.h"
#include "platform/errors.h"
#include "platform/http_client.h"
#include "platform/json.h"
#include "services/core/auth_store.h"
#include "services/search/global_search_service.h"
#include "services/search/search_request_model.h"
#include "services/search/search_scorer.h"

#include <QCoroTimer>
#include <QTemporaryDir>
#include <QTest>

using namespace zl;
using zl::test::FakePlatform;
using zl::test::ScopedDataDir;

namespace {

// The fixed fields are part of the expected results: the subtitle "web · easy · 100 pts", the
// index text, and the score of q-1 for "sqli" all come from here. Changing a tag or the
// description means reworking those values.
ZeltoQuestion question(const QString &id, const QString &title)
{
    ZeltoQuestion q;
    q.id = id;
    q.title = title;
    q.track = QStringLiteral("web");
    q.difficulty = QStringLiteral("easy");
    q.points = 100;
    q.tags = {QStringLiteral("sqli"), QStringLiteral("login")};
    q.description = QStringLiteral("bypass the form");
    return q;
}

// Sets only the fields the index tests compare; the author ends up in the subtitle, as in "文章 ·
// amy", and there tells which of two entries with the same id was kept.
ZeltoArticle article(const QString &id, const QString &title, const QString &author)
{
    ZeltoArticle a;
    a.id = id;
    a.title = title;
    a.author = author;
    return a;
}

// Only questions are filled in, so the index made from this holds the five fixed pages followed by
// q-1, q-2 and q-3.
GlobalSearchService::ReadResults smallResults()
{
    GlobalSearchService::ReadResults r;
    r.questions = {question("q-1", "SQL 注入入门"), question("q-2", "XSS"), question("q-3", "SSRF")};
    return r;
}

// Returns the first match, which matters because questions may repeat an id, and nullptr when
// there is none. The pointer refers into the given list, so the list must be kept in a variable
// and left unchanged while the pointer is in use.
const SearchIndexEntry *entryWithId(const QList<SearchIndexEntry> &index, const QString &id)
{
    for (const SearchIndexEntry &e : index) {
        if (e.hit.id == id)
            return &e;
    }
    return nullptr;
}

// Keeps the order and any repeats, so comparing two of these lists checks the ranking as well as
// the membership.
QStringList idsOf(const QList<SearchHit> &hits)
{
    QStringList ids;
    for (const SearchHit &h : hits)
        ids << h.id;
    return ids;
}

// Turns a failure into a short text that a data row can hold, such as "http:500", or "http:none"
// when no status came back. The pointer must not be null, as rethrowing a null one is undefined.
// Handlers are tried from the top, so the general std::exception handler has to stay last; an
// exception of an unrelated type passes through to the caller.
QString outcomeOf(const std::exception_ptr &failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const HttpError &e) {
        return e.status() ? QStringLiteral("http:%1").arg(*e.status()) : QStringLiteral("http:none");
    } catch (const JsonTypeError &) {
        return QStringLiteral("type");
    } catch (const std::exception &e) {
        return QStringLiteral("other:") + QString::fromUtf8(e.what());
    }
}

// The packed data as a signed-out search reads it.
QList<SearchIndexEntry> packedIndex()
{
    auto packed = ZeltoPubApi::staticAssets();
    // The groups stay empty, since a signed-out search has none to show. Each read is waited for
    // in turn, and the source is disposed of only after the last one.
    GlobalSearchService::ReadResults r;
    r.questions = test::waitFor(packed->listQuestions(300)).items;
    r.blogPosts = test::waitFor(packed->listBlogPosts(1, 300)).items;
    r.articles = test::waitFor(packed->listArticles()).items;
    r.projects = test::waitFor(packed->listProjectUpdates(1, 200)).items;
    r.topics = test::waitFor(packed->listTopics()).items;
    packed->dispose();
    return GlobalSearchService::_consumeResults(r);
}

// The ranking rules in one plain pass on this thread: every entry scored,
// the positive ones by score, ties in index order, then the limit.
QList<SearchHit> onePass(const QList<SearchIndexEntry> &index, const QString &query, int limit)
{
    // The query is normalised once and then scored in that form, as _scoreEntry is given the same
    // normalised text and tokens in the scores test.
    const QString q = SearchScorer::_normalize(query);
    QList<SearchHit> hits;
    // Blank queries skip scoring: the first ten entries come back in index order and the limit is
    // ignored, so " " with a limit of 2 still gives ten hits.
    if (q.isEmpty()) {
        for (const SearchIndexEntry &e : index.mid(0, 10))
            hits << e.hit;
        return hits;
    }
    // Each pair holds the score and the position in the index, so the sort moves small values and
    // the hit is looked up afterwards.
    QList<std::pair<int, qsizetype>> scored;
    for (qsizetype i = 0; i < index.size(); ++i) {
        if (const int score = SearchScorer::_scoreEntry(index[i], q, SearchScorer::_tokens(q)); score > 0)
            scored.push_back({score, i});
    }
    // The sort must be stable and compare scores alone: entries were added in index order, so
    // equal scores keep that order. With "e" and a limit of 5, this decides which of the tied
    // entries survive the cut.
    std::stable_sort(scored.begin(), scored.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    for (const auto &[score, i] : scored.mid(0, limit))
        hits << index[i].hit;
    return hits;
}

// A question only the stand-in platform lists, never the packed data.
const char *const liveOnlyId = "q-live-only";

} // namespace

// Qt Test runs the private slots in the order declared here, with init() and cleanup() around each
// data row. A slot ending in _data supplies the rows for the slot of the same name without the
// ending. All tests share this one object, so state kept in members carries over unless init() or
// cleanup() renews it.
class TestGlobalSearch : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void scores_data();
    void scores();
    void levenshtein_data();
    void levenshtein();
    void subsequence_data();
    void subsequence();
    void normaliseAndTokens();

    void indexOrderAndHits();
    void articlesAndBlogPostsMergeById();
    void groupsTitledByIdAndBlankIdsSkipped();

    void rankingAndEmptyQuery();
    void emptyQueryStopsAtTenEntries();
    void indexLivesFortyFiveSeconds();
    void warmup_data();
    void warmup();
    void firstOfTwoFailuresDecides_data();
    void firstOfTwoFailuresDecides();
    void unawaitedWarmupFailureReachesTheLog();
    void newSignInNeverSeesTheOldUsersGroups();
    void buildRunningAcrossInvalidateIsDropped();
    void workerAnswersAsOnePass_data();
    void workerAnswersAsOnePass();
    void olderAnswerNeverReplacesNewer();

private:
    void signIn(const QString &token);
    std::unique_ptr<GlobalSearchService> makeService(bool allowLocalFallback);
    int questionReads() const;

    // A member rather than a local, because QTemporaryDir deletes the directory when destroyed and
    // the environment variable set in initTestCase() names it for the whole run.
    QTemporaryDir m_keyDir;
    std::unique_ptr<ScopedDataDir> m_data;
    // Never set back between tests, so tests may rely only on how far they advance it, not on its
    // absolute value. It is declared in the fixture so that it outlives the services, which are
    // locals of the test functions.
    ManualClock m_clock;
};

void TestGlobalSearch::initTestCase()
{
    qputenv("ZLDK_KEY_DIR", m_keyDir.path().toLocal8Bit());
    FakePlatform::instance();
}

// Clears requests and scripted answers left by the previous test, then sets up the extra question
// and two tokens belonging to different users. No one is signed in at this point; a test that
// needs the platform calls signIn() first.
void TestGlobalSearch::init()
{
    FakePlatform::instance().reset();
    FakePlatform::instance().setState(Json{
            {"content_added", {{"questions.json", Json::array({{{"id", liveOnlyId}, {"title", "Live only"}}})}}},
            {"tokens",
             {{"tok-demo", {{"user_id", "u-demo"}, {"user_name", "demo"}}},
              {"tok-other", {{"user_id", "u-nobody"}, {"user_name", "nobody"}}}}}});
    m_data = std::make_unique<ScopedDataDir>();
}

// Destroys the old ScopedDataDir before the next init() makes another. Assigning over it would
// construct the new one first and destroy the old one after, so their lifetimes would overlap.
void TestGlobalSearch::cleanup()
{
    m_data.reset();
}

// Waits until the save is done, so a search started afterwards sees the new token. The second
// field stays "demo" for both tokens, so a change of user shows in the token alone.
void TestGlobalSearch::signIn(const QString &token)
{
    test::waitFor(AuthStore().save(AuthState{token, QStringLiteral("demo")}));
}

// Each service starts without an index. The flag decides what a failed platform read such as a 500
// does: with true the packed data is used, with false the failure reaches the caller.
std::unique_ptr<GlobalSearchService> TestGlobalSearch::makeService(bool allowLocalFallback)
{
    return std::make_unique<GlobalSearchService>(std::make_unique<ZeltoPubApi>(ZeltoPubMode::network),
                                                 allowLocalFallback, GlobalSearchService::defaultIndexTtl, m_clock);
}

// Serves as the count of index builds from the platform, since each build reads the questions
// once. A build from the packed data adds nothing. The count runs from the last reset in init(),
// so tests with scripted steps compare it before and after.
int TestGlobalSearch::questionReads() const
{
    int n = 0;
    for (const auto &r : FakePlatform::instance().requests("api"))
        n += r.path == QLatin1String("/v1/questions") ? 1 : 0;
    return n;
}

void TestGlobalSearch::scores_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("entryId");
    QTest::addColumn<int>("score");

    // 2500 + 1800 + 1100 on the text, 3500 for the equal token, 300 for the prefix.
    QTest::newRow("chat") << "chat" << "page-chat" << 9200;
    // The wide blank and the byte order mark are trimmed and the capitals lowered before scoring,
    // so the result equals that of plain "chat".
    QTest::newRow("query is normalised") << "\u3000 CHAT \uFEFF" << "page-chat" << 9200;
    QTest::newRow("whole text") << "chat 对话" << "page-chat" << 10000;
    // 5400 on the text, 1500 + 900 + 700 on the token "chat", 300 for the prefix.
    QTest::newRow("prefix") << "ch" << "page-chat" << 8800;
    // Only edit distance: 500 on the token "profile", 120 for the query token.
    QTest::newRow("swapped letters") << "porfile" << "page-profile" << 620;
    // One replaced letter turns "chst" into "chat", which gives the same 500 + 120 as the swapped
    // letters above.
    QTest::newRow("one typo") << "chst" << "page-chat" << 620;
    QTest::newRow("two letters get no edit distance") << "cx" << "page-chat" << 0;
    // The text of this page begins with the query, so the sum is the one for "chat": 5400 on the
    // text, 3500 for the equal token and 300 for the prefix.
    QTest::newRow("settings page") << "设置" << "page-settings" << 9200;
    // 1800 + 1100 on the text, 3500 for the equal last token, 300 for it.
    QTest::newRow("profile page on settings") << "设置" << "page-profile" << 6700;
    // Text 1800 + 1100; token "sql" is near (500), "sqli" equal (3500); the
    // query token stops at the first qualifying token, "sql", for 120.
    QTest::newRow("question by tag") << "sqli" << "q-1" << 1800 + 1100 + 500 + 3500 + 120;
    // Zero means no match at all: such an entry is left out of the answer instead of being ranked
    // last.
    QTest::newRow("unrelated") << "zzz" << "page-home" << 0;
}

void TestGlobalSearch::scores()
{
    QFETCH(QString, query);
    QFETCH(QString, entryId);
    QFETCH(int, score);

    const auto index = GlobalSearchService::_consumeResults(smallResults());
    const SearchIndexEntry *entry = entryWithId(index, entryId);
    // Stops the row here if the id is not in the index, as the pointer is dereferenced below.
    QVERIFY(entry);
    const QString q = SearchScorer::_normalize(query);
    QCOMPARE(SearchScorer::_scoreEntry(*entry, q, SearchScorer::_tokens(q)), score);
}

void TestGlobalSearch::levenshtein_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<int>("distance");

    QTest::newRow("equal") << "abcd" << "abcd" << 0;
    QTest::newRow("swap") << "porfile" << "profile" << 2;
    QTest::newRow("one insertion") << "chat" << "chats" << 1;
    QTest::newRow("lengths differ by three") << "abc" << "abcdef" << 3;
    QTest::newRow("empty side") << "" << "ab" << 2;
    // With no letter in common the smallest value of each row grows 1, 2, 3, so the bound of two
    // is passed only at the last row, where the true distance is 3 as well.
    QTest::newRow("gives up on a row above two") << "abc" << "xyz" << 3;
    QTest::newRow("classic three") << "kitten" << "sitting" << 3;
    // Counted in UTF-16 units, dropping one character is one edit; counted in UTF-8 bytes it would
    // be three.
    QTest::newRow("code units") << "设置项" << "设置" << 1;
}

void TestGlobalSearch::levenshtein()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(int, distance);
    QCOMPARE(SearchScorer::_levenshtein(a, b), distance);
    // The roles of rows and columns change with the argument order, so both orders are checked to
    // show that an early stop does not depend on which text comes first.
    QCOMPARE(SearchScorer::_levenshtein(b, a), distance);
}

void TestGlobalSearch::subsequence_data()
{
    QTest::addColumn<QString>("needle");
    QTest::addColumn<QString>("haystack");
    QTest::addColumn<bool>("expected");

    QTest::newRow("empty needle") << "" << "x" << true;
    QTest::newRow("spread out") << "ace" << "abcde" << true;
    QTest::newRow("order matters") << "aec" << "abcde" << false;
    // A matched letter is used up: the first "a" takes the only one in "ab", and nothing is left
    // for the second.
    QTest::newRow("repeated letter needs two") << "aa" << "ab" << false;
    QTest::newRow("longer needle") << "abcdef" << "abc" << false;
}

void TestGlobalSearch::subsequence()
{
    QFETCH(QString, needle);
    QFETCH(QString, haystack);
    QFETCH(bool, expected);
    QCOMPARE(SearchScorer::_isSubsequence(needle, haystack), expected);
}

void TestGlobalSearch::normaliseAndTokens()
{
    // Trimming covers the byte order mark, the no-break blank and the wide blank, and lowering
    // covers letters outside ASCII; the blank inside is kept.
    QCOMPARE(SearchScorer::_normalize(u"\uFEFF\u00A0Chat ÄÖ\u3000"), QStringLiteral("chat äö"));
    QCOMPARE(SearchScorer::_tokens(u"a-b_c.d/e|f,g;h:i(j)k{l}m[n]o<p>q"),
             QStringList({"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m", "n", "o", "p", "q"}));
    // Runs of separators count as one and those at the ends add nothing, so no empty token can
    // reach the scorer.
    QCOMPARE(SearchScorer::_tokens(u"  x\u3000\u3000y\uFEFFz\t--w  "), QStringList({"x", "y", "z", "w"}));
    QCOMPARE(SearchScorer::_tokens(u" -_ "), QStringList());
    // Characters outside the set do not split.
    QCOMPARE(SearchScorer::_tokens(u"a+b#c·d"), QStringList({"a+b#c·d"}));
}

void TestGlobalSearch::indexOrderAndHits()
{
    GlobalSearchService::ReadResults r = smallResults();
    r.articles = {article("a-1", "Art", "amy")};
    ZeltoProjectUpdate p;
    p.id = "p-1";
    p.title = "Proj";
    p.status = "active";
    r.projects = {p};
    ZeltoTopic t;
    t.id = "t-1";
    t.name = "Web";
    t.articleCount = 7;
    r.topics = {t};
    // Placed last under an id already in use: questions are not merged by id, unlike articles and
    // blog posts, so q-1 must appear twice in the order below.
    r.questions.push_back(question("q-1", "duplicate id stays"));

    const auto index = GlobalSearchService::_consumeResults(r);
    QStringList ids;
    for (const auto &e : index)
        ids << e.hit.id;
    QCOMPARE(ids, QStringList({"page-home", "page-question-bank", "page-chat", "page-profile", "page-settings", "q-1",
                               "q-2", "q-3", "q-1", "a-1", "p-1", "t-1"}));

    QCOMPARE(index[3].hit, (SearchHit{"page-profile", SearchKind::profile, "个人页", "账号与学习数据", 3, std::nullopt}));
    QCOMPARE(index[4].text, QStringLiteral("设置 settings 配置 偏好 主页强制手机布局 题库强制手机布局"));
    QCOMPARE(index[5].hit, (SearchHit{"q-1", SearchKind::question, "SQL 注入入门", "web · easy · 100 pts", 1, "q-1"}));
    // The text joins id, title, track, tags and description in lower case. Difficulty and points
    // appear only in the subtitle, so they add nothing to what the text matches.
    QCOMPARE(index[5].text, QStringLiteral("q-1 sql 注入入门 web sqli login bypass the form"));
    QCOMPARE(index[5].tokens, QStringList({"q", "1", "sql", "注入入门", "web", "sqli", "login", "bypass", "the", "form"}));
    QCOMPARE(index[9].hit, (SearchHit{"a-1", SearchKind::article, "Art", "文章 · amy", 0, std::nullopt}));
    QCOMPARE(index[10].hit, (SearchHit{"p-1", SearchKind::project, "Proj", "项目 · active", 0, std::nullopt}));
    QCOMPARE(index[11].hit, (SearchHit{"t-1", SearchKind::topic, "Web", "主题 · 7 篇", 0, std::nullopt}));
    // An empty part still takes its blank (inside; the ends are trimmed).
    QCOMPARE(index[11].text, QStringLiteral("t-1 web"));
    // Two empty fields lie between title and status, and each still takes its separator, which
    // makes three blanks in a row.
    QCOMPARE(index[10].text, QStringLiteral("p-1 proj   active"));
}

// An article and a blog post with the same id become one entry: the post's content replaces the
// article's, but the article's place in the order is kept. Posts with new ids follow after the
// articles.
void TestGlobalSearch::articlesAndBlogPostsMergeById()
{
    GlobalSearchService::ReadResults r;
    r.articles = {article("a-1", "first", "amy"), article("dup", "old article", "amy"), article("a-3", "third", "amy")};
    r.blogPosts = {article("dup", "new post", "bob"), article("b-1", "post", "bob")};

    const auto index = GlobalSearchService::_consumeResults(r);
    QStringList seen;
    // Starts at 5 to pass over the fixed pages, which come first in the index.
    for (qsizetype i = 5; i < index.size(); ++i)
        seen << index[i].hit.id + QLatin1Char('=') + index[i].hit.title + QLatin1Char('/') + index[i].hit.subtitle;
    QCOMPARE(seen, QStringList({"a-1=first/文章 · amy", "dup=new post/文章 · bob", "a-3=third/文章 · amy",
                                "b-1=post/文章 · bob"}));
}

void TestGlobalSearch::groupsTitledByIdAndBlankIdsSkipped()
{
    GlobalSearchService::ReadResults r;
    // The three groups cover a normal title, a title made only of blanks and an id made only of
    // blanks. The second falls back to its id as title, the third yields no entry.
    r.groups = {ZeltoSocialGroup{"g-1", "Web 小组", "demo"}, ZeltoSocialGroup{"g-2", " \u3000", "amy"},
                ZeltoSocialGroup{" ", "no id", "amy"}};

    const auto index = GlobalSearchService::_consumeResults(r);
    QCOMPARE(index.size(), 5 + 2);
    QCOMPARE(index[5].hit, (SearchHit{"social-group:g-1", SearchKind::profile, "Web 小组", "我的群 · 群聊", 3,
                                      std::nullopt}));
    QCOMPARE(index[5].text, QStringLiteral("我的群 群聊 group chat web 小组 g-1 demo"));
    QCOMPARE(index[6].hit.id, QStringLiteral("social-group:g-2"));
    QCOMPARE(index[6].hit.title, QStringLiteral("g-2"));
    // The id appears twice, once standing in for the blank title and once as itself.
    QCOMPARE(index[6].text, QStringLiteral("我的群 群聊 group chat g-2 g-2 amy"));
}

void TestGlobalSearch::rankingAndEmptyQuery()
{
    signIn("tok-demo");
    // The lists are scripted down to three questions and nothing else, so the whole index is eight
    // entries and the empty query can be compared in full, below its cap of ten.
    FakePlatform::instance().script(
            "api", "GET", "/v1/questions",
            Json{{"body",
                  {{"data", Json::array({{{"id", "q-a"}, {"title", "A"}}, {{"id", "q-b"}, {"title", "B"}},
                                         {{"id", "q-c"}, {"title", "C"}}})}}}});
    for (const char *path : {"/v1/articles", "/v1/blog/posts", "/v1/projects", "/v1/topics"})
        FakePlatform::instance().script("api", "GET", path, Json{{"body", {{"data", Json::array()}}}});
    FakePlatform::instance().script("api", "GET", "/api/social/groups", Json{{"body", {{"items", Json::array()}}}});
    auto service = makeService(false);

    const auto settings = idsOf(test::waitFor(service->search("设置")));
    QVERIFY(settings.size() >= 2);
    // page-settings scores 9200 for this query and page-profile 6700, so the order follows from
    // the scores and not only from the index, where page-profile stands first.
    QCOMPARE(settings.mid(0, 2), QStringList({"page-settings", "page-profile"}));

    // Unscored and not cut by the limit.
    const QStringList pagesThenQuestions{"page-home", "page-question-bank", "page-chat", "page-profile",
                                         "page-settings", "q-a", "q-b", "q-c"};
    QCOMPARE(idsOf(test::waitFor(service->search("", 2))), pagesThenQuestions);
    QCOMPARE(idsOf(test::waitFor(service->search(" \t\u3000"))), pagesThenQuestions);

    // The limit cuts scored results; nothing without a positive score.
    QCOMPARE(test::waitFor(service->search("a", 3)).size(), 3);
    QVERIFY(test::waitFor(service->search("qqqqqqqqqq")).isEmpty());
}

void TestGlobalSearch::emptyQueryStopsAtTenEntries()
{
    signIn("tok-demo");
    auto service = makeService(false);
    // The packed questions are more than five: pages, then the first five questions.
    QCOMPARE(idsOf(test::waitFor(service->search(""))),
             QStringList({"page-home", "page-question-bank", "page-chat", "page-profile", "page-settings",
                          liveOnlyId, "web-01", "web-02", "web-03", "web-04"}));
}

void TestGlobalSearch::indexLivesFortyFiveSeconds()
{
    signIn("tok-demo");
    auto service = makeService(false);

    test::waitFor(service->search("chat"));
    // A different query, yet no second read: the index is cached per service, not per query.
    test::waitFor(service->search("题库"));
    QCOMPARE(questionReads(), 1);

    // One millisecond short of 45,000 the index still counts as fresh; the next step lands exactly
    // on 45,000, where it already counts as expired.
    m_clock.advanceMs(44'999);
    test::waitFor(service->search("x"));
    QCOMPARE(questionReads(), 1);

    m_clock.advanceMs(1);
    test::waitFor(service->search("x"));
    QCOMPARE(questionReads(), 2);

    // A forced warm-up always builds; invalidate makes the next search build.
    test::waitFor(service->warmup(true));
    QCOMPARE(questionReads(), 3);
    service->invalidate();
    test::waitFor(service->search("x"));
    QCOMPARE(questionReads(), 4);
    test::waitFor(service->search("x"));
    QCOMPARE(questionReads(), 4);
}

void TestGlobalSearch::warmup_data()
{
    QTest::addColumn<bool>("signedIn");
    QTest::addColumn<bool>("allowFallback");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("rule");       // JSON; empty: nothing scripted
    QTest::addColumn<QString>("expected");   // "platform", "packed" or the failure

    QTest::newRow("platform answers") << true << false << "" << "" << "platform";
    QTest::newRow("no sign-in reads the packed data") << false << false << "" << "" << "packed";
    QTest::newRow("401 on the groups, no fall-back") << true << false << "/api/social/groups"
                                                     << R"({"status": 401, "body": {"error": "unauthorized"}})"
                                                     << "packed";
    QTest::newRow("403 on the topics, no fall-back") << true << false << "/v1/topics"
                                                     << R"({"status": 403, "body": {"error": "forbidden"}})"
                                                     << "packed";
    QTest::newRow("500 with fall-back") << true << true << "/v1/topics" << R"({"status": 500, "body": "boom"})"
                                        << "packed";
    QTest::newRow("404 with fall-back") << true << true << "/v1/articles" << R"({"status": 404, "body": {}})"
                                        << "packed";
    QTest::newRow("500 without fall-back") << true << false << "/v1/topics" << R"({"status": 500, "body": "boom"})"
                                           << "http:500";
    QTest::newRow("no answer without fall-back") << true << false << "/v1/projects" << R"({"drop": true})"
                                                 << "http:none";
    QTest::newRow("wrong type without fall-back") << true << false << "/v1/topics"
                                                  << R"({"body": {"data": [{"id": 3}]}})" << "type";
    QTest::newRow("wrong type with fall-back") << true << true << "/v1/topics" << R"({"body": {"data": [{"id": 3}]}})"
                                               << "packed";
}

void TestGlobalSearch::warmup()
{
    QFETCH(bool, signedIn);
    QFETCH(bool, allowFallback);
    QFETCH(QString, path);
    QFETCH(QString, rule);
    QFETCH(QString, expected);

    if (signedIn)
        signIn("tok-demo");
    auto service = makeService(allowFallback);
    // The expected text doubles as the switch: whatever is neither "platform" nor "packed" names
    // the failure to be thrown.
    const bool fails = expected != "platform" && expected != "packed";

    if (fails) {
        // A fresh index from the platform first: the failed forced build must leave it alone.
        test::waitFor(service->warmup());
    }
    // Scripted only now, so that the first warm-up of the failing rows still gets normal answers.
    if (!rule.isEmpty())
        FakePlatform::instance().script("api", "*", path, json::parse(rule.toUtf8()));
    const int readsBefore = questionReads();

    try {
        // The failing rows must force the build, because the index made just before is still fresh
        // and an unforced warm-up would have no need to read again.
        test::waitFor(service->warmup(fails));
        QVERIFY2(!fails, "the warm-up should have failed");
    } catch (...) {
        // Also catches a failure in a row that should succeed: the outcome then differs from
        // "platform" or "packed" and the comparison reports it.
        QCOMPARE(outcomeOf(std::current_exception()), expected);
    }

    // Matching is fuzzy, so other entries may also score for this id. The source is therefore told
    // by the id of the first hit and not by whether there are hits.
    const auto hits = test::waitFor(service->search(liveOnlyId));
    const bool fromPlatform = !hits.isEmpty() && hits.first().id == QLatin1String(liveOnlyId);
    // A second sign of the source: groups come only from a signed-in platform read, so a packed
    // index must contain none, even if some platform reads had succeeded.
    const bool hasGroups = idsOf(test::waitFor(service->search("群聊"))).contains("social-group:grp-web-101");
    if (fails || expected == "platform") {
        QVERIFY(fromPlatform);
        QVERIFY(hasGroups);
    } else {
        QVERIFY(!fromPlatform);
        QVERIFY(!hasGroups);
        QVERIFY(!idsOf(test::waitFor(service->search(""))).isEmpty());
    }
    // One platform read by the warm-up; the searches used its index (or the
    // old one, which the failed build left fresh): no further build.
    QCOMPARE(questionReads(), readsBefore + (signedIn ? 1 : 0));
    // Without a token the platform must not be contacted at all, on any path, not merely on the
    // questions.
    if (!signedIn)
        QVERIFY(FakePlatform::instance().requests("api").isEmpty());
}

void TestGlobalSearch::firstOfTwoFailuresDecides_data()
{
    QTest::addColumn<int>("early");      // status of the topics, answered at once
    QTest::addColumn<int>("late");       // status of the questions, answered later
    QTest::addColumn<QString>("expected");

    // The questions are awaited first, so only the time of the failure can
    // make the topics decide.
    QTest::newRow("401, then 500") << 401 << 500 << "packed";
    QTest::newRow("500, then 401") << 500 << 401 << "http:500";
}

// Topics fail at once and questions 300 ms later, in the same build. An early 401 leads to the
// packed data although a 500 follows; an early 500 is thrown although a 401 follows. Fall-back is
// off, so only the refused sign-in can lead to the packed data.
void TestGlobalSearch::firstOfTwoFailuresDecides()
{
    QFETCH(int, early);
    QFETCH(int, late);
    QFETCH(QString, expected);

    signIn("tok-demo");
    auto service = makeService(false);
    FakePlatform::instance().script("api", "GET", "/v1/topics", Json{{"status", early}, {"body", Json::object()}});
    FakePlatform::instance().script("api", "GET", "/v1/questions",
                                    Json{{"status", late}, {"body", Json::object()}, {"delay_ms", 300}});

    QString outcome;
    try {
        test::waitFor(service->warmup());
        const auto hits = test::waitFor(service->search(liveOnlyId));
        outcome = !hits.isEmpty() && hits.first().id == QLatin1String(liveOnlyId) ? "platform" : "packed";
    } catch (...) {
        outcome = outcomeOf(std::current_exception());
    }
    QCOMPARE(outcome, expected);
}

void TestGlobalSearch::unawaitedWarmupFailureReachesTheLog()
{
    signIn("tok-demo");
    FakePlatform::instance().script("api", "GET", "/v1/topics", Json{{"status", 500}, {"body", "boom"}});
    QStringList reported;
    // Collects source and outcome as one text, so the comparison below checks the reported name,
    // the kind of failure and that it is reported once.
    setUncaughtHandler([&](const QString &source, std::exception_ptr error) {
        reported << source + QLatin1String(": ") + outcomeOf(error);
    });
    auto service = makeService(false);
    service->warmupDetached();
    // Nothing can be awaited after a detached call, so this keeps the event loop running and
    // retries until the report arrives or the time is up.
    QTRY_COMPARE(reported, QStringList({"GlobalSearchService.warmup: http:500"}));
    setUncaughtHandler({});
}

void TestGlobalSearch::newSignInNeverSeesTheOldUsersGroups()
{
    signIn("tok-demo");
    auto service = makeService(false);
    QVERIFY(idsOf(test::waitFor(service->search("群聊"))).contains("social-group:grp-web-101"));

    // Another user signs in within the index's life and the shell has not
    // (yet) invalidated: the index is still rebuilt for the new token.
    signIn("tok-other");
    const auto after = idsOf(test::waitFor(service->search("群聊")));
    QVERIFY(!after.join(',').contains("social-group:"));
    // One read for each of the two users: the clock has not moved, so the second build comes from
    // the changed token and not from the index's age.
    QCOMPARE(questionReads(), 2);

    // Signed out: packed data, no groups, and no platform read.
    test::waitFor(AuthStore().clear());
    QVERIFY(!idsOf(test::waitFor(service->search("群聊"))).join(',').contains("social-group:"));
    QCOMPARE(questionReads(), 2);
}

void TestGlobalSearch::buildRunningAcrossInvalidateIsDropped()
{
    signIn("tok-demo");
    // Holds back the first groups answer alone, which keeps the build unfinished when invalidate()
    // is called; the later build is not delayed.
    FakePlatform::instance().script("api", "GET", "/api/social/groups", Json{{"delay_ms", 300}, {"times", 1}});
    auto service = makeService(false);

    auto running = service->warmup();
    service->invalidate();   // the user signed out and in again meanwhile
    // The invalidated build still runs to its end without throwing, so whoever awaits it is not
    // left hanging; only its index is discarded.
    test::waitFor(std::move(running));
    QCOMPARE(questionReads(), 1);

    // The dropped build left no index behind: the next search builds anew.
    test::waitFor(service->search("chat"));
    QCOMPARE(questionReads(), 2);
    test::waitFor(service->search("chat"));
    QCOMPARE(questionReads(), 2);
}

void TestGlobalSearch::workerAnswersAsOnePass_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<int>("limit");
    QTest::newRow("one word") << "web" << 24;
    QTest::newRow("case and blanks") << "  SQL " << 24;
    QTest::newRow("two tokens") << "web 登录" << 24;
    QTest::newRow("near, not equal") << "wbe" << 24;
    QTest::newRow("ties cut by the limit") << "e" << 5;
    QTest::newRow("page words") << "设置" << 24;
    QTest::newRow("nothing scores") << "qqqqqqqqqq" << 24;
    QTest::newRow("empty, unscored") << " " << 2;
}

// Nobody is signed in here, so the service reads the packed data and its index should match the
// one from packedIndex(). The rows cover near matches, ties at the limit, no match and the
// unscored blank query.
void TestGlobalSearch::workerAnswersAsOnePass()
{
    QFETCH(QString, query);
    QFETCH(int, limit);
    const QList<SearchIndexEntry> index = packedIndex();
    const QList<SearchHit> expected = onePass(index, query, limit);
    auto service = makeService(false);
    const QList<SearchHit> hits = test::waitFor(service->search(query, limit));
    // Ids are compared first because a mismatch there prints readable lists; the full comparison
    // then covers titles, subtitles and the other fields.
    QCOMPARE(idsOf(hits), idsOf(expected));
    QVERIFY(hits == expected);
}

void TestGlobalSearch::olderAnswerNeverReplacesNewer()
{
    const QList<SearchIndexEntry> index = packedIndex();
    auto service = makeService(false);
    // Builds the index beforehand, so the order in which the answers arrive is set by the delay
    // below and not by the first read.
    test::waitFor(service->warmup());
    // Keys typed in one go, the first answer held back past the others.
    const auto search = [&service](QString query, int limit) -> QCoro::Task<QList<SearchHit>> {
        // Taken before the query is moved away, since its content cannot be relied on afterwards.
        // The parameters are passed by value because the coroutine may still need them after its
        // caller has gone on.
        const bool first = query == QLatin1String("w");
        QList<SearchHit> hits = co_await service->search(std::move(query), limit);
        if (first)
            co_await QCoro::sleepFor(std::chrono::milliseconds(300));
        co_return hits;
    };
    SearchRequestModel model(search, SearchRequestModel::Mode::field);
    QList<QStringList> shown;
    // Records each state the model announces, so an old answer shown only for a moment would still
    // be found at the end.
    QObject::connect(&model, &SearchRequestModel::changed, [&] { shown << idsOf(model.hits()); });
    // No event loop runs between these calls, so all four requests are made before an answer can
    // be handled. The last one equals "web" once normalised, which is why the expected hits are
    // those of "web".
    for (const char *typed : {"w", "we", "web", "web "})
        model.search(QString::fromUtf8(typed));
    const QStringList newest =
        idsOf(onePass(index, "web", SearchRequestModel::kLimit).mid(0, SearchRequestModel::kFieldHits));
    const QStringList held = idsOf(onePass(index, "w", SearchRequestModel::kFieldHits));
    QVERIFY(!newest.isEmpty());
    // Guards the test itself: if both queries gave the same ids, a stale answer could not be told
    // from the right one.
    QVERIFY(newest != held);
    QTRY_COMPARE(idsOf(model.hits()), newest);
    // The held-back answer of "w" lands meanwhile and is never shown.
    QTest::qWait(400);
    QCOMPARE(idsOf(model.hits()), newest);
    QVERIFY(!shown.contains(held));
}

// The class with Q_OBJECT is declared in this source file and not in a header, so its generated
// moc code has to be included after it; without that the test slots could not be found or linked.
ZLDK_TEST_GUILESS_MAIN(TestGlobalSearch)
#include "test_global_search.moc"
