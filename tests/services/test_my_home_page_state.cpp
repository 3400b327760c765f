/*
 * Checks how MyHomePageState loads its base, blog and forum groups, how it reacts to failures,
 * paging, filters and requests to open something, and what it asks of its navigator. Actions are
 * coroutines: a test either runs one to its end with QCoro::waitFor or keeps the task in a
 * variable to look at the state halfway. What happened is then read from the requests FakePlatform
 * recorded, the navigator's log and the history and favourite stores. Tests that need a state
 * without earlier requests take it from quietHome, the others call start() themselves. init()
 * signs a user in, because content reads are refused without a token.
 */
#include "fake_platform.h"
#include "home_fixture.h"
#include "scoped_data_dir.h"
#include "test_support.h"

#include "platform/json.h"
#include "services/community/my_home_page_state.h"
#include "services/core/auth_store.h"
#include "services/core/blog_favorite_store.h"
#include "services/core/history_store.h"
#include "services/community/blog_more_page_state.h"
#include "services/community/home_rules.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QCoroTimer>
#include <QTest>

#include <chrono>

#include <memory>

using namespace zl;
using zl::test::FakeHomeNavigator;
using zl::test::FakePlatform;
using zl::test::RecordedRequest;
using zl::test::ScopedDataDir;

namespace {

using Request = MyHomePageState::OpenRequest;

// A scripted answer with status 500. It lasts until FakePlatform is reset, so a test that wants a
// successful retry has to reset first.
Json failure()
{
    return Json{{"status", 500}, {"body", {{"error", "boom"}}}};
}

// A complete answer with one post. The id is the same for each title, so only the title tells
// which of two answers ended up in the state.
Json blogPage(const QString &title)
{
    Json post{{"id", "p-1"}, {"title", json::toStd(title)}, {"author", "A"}};
    return Json{{"data", Json::array({post})}, {"meta", {{"page", 1}, {"page_size", 6}, {"total", 1}, {"has_next", false}}}};
}

// Compares the whole path, so reads of "/v1/blog/posts" do not include the read of a single post
// below it. The counts in the detail and list tests depend on that.
QList<RecordedRequest> requestsTo(const QString &path)
{
    QList<RecordedRequest> out;
    for (const RecordedRequest &r : FakePlatform::instance().requests("api")) {
        if (r.path == path)
            out.push_back(r);
    }
    return out;
}

// Joins the parameters in the order they were recorded and without encoding, so the expected
// strings also fix their order: page, page_size, then topic_id, then q.
QString query(const RecordedRequest &r)
{
    QStringList pairs;
    for (const auto &[k, v] : r.query)
        pairs << k + '=' + v;
    return pairs.join('&');
}

// Names the failed groups in the fixed order base, blog, forum, for example "base,blog". An empty
// string means that none failed.
QString failedGroups(const MyHomePageState &state)
{
    QStringList out;
    if (state.baseFailed())
        out << "base";
    if (state.blogFailed())
        out << "blog";
    if (state.forumFailed())
        out << "forum";
    return out.join(',');
}

// Returns the ids only, newest visit first, as openersRecordAndOpen expects.
QStringList historyTargets()
{
    QStringList out;
    for (const HistoryEntry &e : QCoro::waitFor(HistoryStore().load()))
        out << e.targetId;
    return out;
}

} // namespace

class TestMyHomePageState : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void startReadsInsideEachLoadAtOnce();
    void adminCheckNeverFallsBackNorFails();
    void failedGroupKeepsItsLastData_data();
    void failedGroupKeepsItsLastData();
    void freshLoadFailures_data();
    void freshLoadFailures();
    void olderReloadIsDropped();
    void preloadIsUsedOnceAndPreferenceReloads();
    void projectPageRules();
    void openRequests_data();
    void openRequests();
    void searchOpenConsumesBeforeReading();
    void openersRecordAndOpen();
    void blogFilterRules_data();
    void blogFilterRules();
    void detailResultFollowUp_data();
    void detailResultFollowUp();
    void moreOpensNextPageAndReloadsOnClose_data();
    void moreOpensNextPageAndReloadsOnClose();
    void blogMoreListPagesByTwenty();
    void favoriteToggle();
    void resultsAfterTheStateIsGoneAreDropped();
    void competitionSpecialOpens_data();
    void competitionSpecialOpens();

private:
    // Lives as long as the test object, unlike m_data, which is replaced for each test. The
    // environment variable set in initTestCase() keeps pointing at it for the whole run.
    QTemporaryDir m_keyDir;
    std::unique_ptr<ScopedDataDir> m_data;
};

void TestMyHomePageState::initTestCase()
{
    // Set once before the first init(), whose saved sign-in is the first use of a store in this
    // class.
    qputenv("ZLDK_KEY_DIR", m_keyDir.path().toLocal8Bit());
    FakePlatform::instance();
}

void TestMyHomePageState::init()
{
    FakePlatform::instance().reset();
    m_data = std::make_unique<ScopedDataDir>();
    // Tests start signed in. The one that needs a signed-out user clears the store itself before
    // it creates the state.
    QCoro::waitFor(AuthStore().save(AuthState{QStringLiteral("tok-alice"), QStringLiteral("alice")}));
}

void TestMyHomePageState::cleanup()
{
    m_data.reset();
}

void TestMyHomePageState::startReadsInsideEachLoadAtOnce()
{
    // Hero answers late: about and the projects were asked beside it.
    FakePlatform::instance().script("api", "GET", "/v1/home/hero", Json{{"delay_ms", 1000}});
    FakeHomeNavigator navigator;
    MyHomePageState state(false);
    state.setNavigator(&navigator);
    QSignalSpy changed(&state, &MyHomePageState::changed);
    // The task is kept and not waited for, so the checks below see the state while the hero answer
    // is still outstanding.
    QCoro::Task<> start = state.start();

    QTRY_VERIFY(state.blog() && state.forum());
    // More requests than connections to one host: the last may wait for a
    // connection the blog or forum answer freed, still well before the hero.
    QTRY_COMPARE(requestsTo("/v1/home/about").size(), 1);
    QTRY_COMPARE(requestsTo("/v1/projects").size(), 1);
    // The base group appears only as a whole. About and the projects have been asked for by now,
    // but without the hero there is no base and its section stays marked as loading.
    QVERIFY(!state.base());
    QVERIFY(state.baseSection().loading);
    QCoro::waitFor(std::move(start));

    QCOMPARE(state.base()->hero.title, QStringLiteral("ZeltoLab 安全训练平台"));
    QCOMPARE(state.base()->projects.items.first().id, QStringLiteral("proj-private-runtime"));
    QCOMPARE(state.blog()->posts.items.first().id, QStringLiteral("post-weekly-0412"));
    QVERIFY(!state.blog()->topics.items.isEmpty());
    QCOMPARE(failedGroups(state), QString());
    QVERIFY(!state.baseSection().loading && !state.blogSection().loading && !state.forumSection().loading);
    QVERIFY(!state.startedFromPreload());

    QCOMPARE(query(requestsTo("/v1/projects").value(0)), QStringLiteral("page=1&page_size=6"));
    QCOMPARE(query(requestsTo("/v1/blog/posts").value(0)), QStringLiteral("page=1&page_size=6"));
    QCOMPARE(requestsTo("/v1/blog/topics").size(), 1);
    QCOMPARE(query(requestsTo("/api/forum/threads").value(0)), QStringLiteral("page=1&page_size=6&sort=latest_reply"));
    // The administrator check follows the threads.
    QCOMPARE(requestsTo("/v1/auth/validate").size(), 1);
    // A lower bound on purpose: it asks that progress is announced along the way without fixing
    // how many signals that takes.
    QVERIFY(changed.size() >= 4);
}

// The administrator check is an extra to the forum group. When it fails, the threads still show,
// the group is not marked as failed and the user counts as no administrator. One request is
// expected, so the failed check is not repeated either.
void TestMyHomePageState::adminCheckNeverFallsBackNorFails()
{
    FakePlatform &platform = FakePlatform::instance();
    platform.script("api", "GET", "/v1/auth/validate", failure());
    // Fall-back on: a 500 of the check would otherwise run on packed data.
    MyHomePageState state(true);
    QCoro::waitFor(state.start());
    QVERIFY(state.forum());
    QVERIFY(!state.forumFailed());
    QVERIFY(!state.forum()->isAdmin);
    QCOMPARE(requestsTo("/v1/auth/validate").size(), 1);

    // Removes both the scripted failure and the recorded requests. The reload then gets an answer
    // that says administrator, which shows that an earlier failed check does not stick.
    platform.reset();
    platform.script("api", "GET", "/v1/auth/validate",
                    Json{{"body", {{"data", {{"valid", true}, {"is_admin", true}}}}}});
    QCoro::waitFor(state.reloadForum());
    QVERIFY(state.forum()->isAdmin);
}

// The base is built from several reads, and one failing read marks the whole group, so the project
// list alone is enough for "base". The other groups must stay unmarked.
void TestMyHomePageState::failedGroupKeepsItsLastData_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("group");

    QTest::newRow("hero") << "/v1/home/hero" << "base";
    QTest::newRow("only the project list") << "/v1/projects" << "base";
    QTest::newRow("blog") << "/v1/blog/posts" << "blog";
    QTest::newRow("forum") << "/api/forum/threads" << "forum";
}

void TestMyHomePageState::failedGroupKeepsItsLastData()
{
    QFETCH(QString, path);
    QFETCH(QString, group);

    MyHomePageState state(false);
    QCoro::waitFor(state.start());
    // Values are copied out before the failing reload, so the comparison afterwards does not read
    // the same object twice.
    const QString heroTitle = state.base()->hero.title;
    const QString firstPost = state.blog()->posts.items.first().id;
    const qsizetype threads = state.forum()->threads.items.size();

    FakePlatform::instance().script("api", "GET", path, failure());
    QCoro::waitFor(state.reloadAll());

    QCOMPARE(failedGroups(state), group);
    // The last data stays under the failure, in every group.
    QCOMPARE(state.base()->hero.title, heroTitle);
    QCOMPARE(state.blog()->posts.items.first().id, firstPost);
    QCOMPARE(state.forum()->threads.items.size(), threads);

    // The retry clears the mark.
    FakePlatform::instance().reset();
    QCoro::waitFor(state.reloadAll());
    QCOMPARE(failedGroups(state), QString());
}

// Unlike failedGroupKeepsItsLastData, the state has no earlier data here, so a group that fails
// has nothing to show. With the fall-back on, a 500 is answered from packed data and does not
// count as a failure.
void TestMyHomePageState::freshLoadFailures_data()
{
    QTest::addColumn<bool>("signedIn");
    QTest::addColumn<bool>("fallback");
    QTest::addColumn<QString>("path");     // answers 500 when not empty
    QTest::addColumn<QString>("failed");

    // Content reads are refused before any request and never fall back;
    // forum threads are read without a sign-in.
    QTest::newRow("signed out") << false << true << "" << "base,blog";
    QTest::newRow("500 without fall-back") << true << false << "/v1/home/about" << "base";
    QTest::newRow("500 with fall-back: packed data answers") << true << true << "/v1/blog/posts" << "";
}

void TestMyHomePageState::freshLoadFailures()
{
    QFETCH(bool, signedIn);
    QFETCH(bool, fallback);
    QFETCH(QString, path);
    QFETCH(QString, failed);

    if (!signedIn)
        QCoro::waitFor(AuthStore().clear());
    if (!path.isEmpty())
        FakePlatform::instance().script("api", "GET", path, failure());
    MyHomePageState state(fallback);
    QCoro::waitFor(state.start());

    QCOMPARE(failedGroups(state), failed);
    // Data and failure exclude each other on a first load: a group named in the failed column has
    // no data, and one that is not named has some.
    QCOMPARE(bool(state.base()), !failed.contains("base"));
    QCOMPARE(bool(state.blog()), !failed.contains("blog"));
    QVERIFY(state.forum());
    if (!signedIn) {
        // An empty request list proves that the refusal came before anything was sent, and not
        // from an answer of the platform.
        QVERIFY(requestsTo("/v1/home/hero").isEmpty());
        QVERIFY(requestsTo("/v1/blog/posts").isEmpty());
    }
}

void TestMyHomePageState::olderReloadIsDropped()
{
    FakePlatform &platform = FakePlatform::instance();
    // The old answer is given once and after 700 ms, the next read gets the new one at once. The
    // newer load therefore finishes first and the older one comes in behind it.
    platform.script("api", "GET", "/v1/blog/posts", Json{{"body", blogPage("旧")}, {"times", 1}, {"delay_ms", 700}});
    platform.script("api", "GET", "/v1/blog/posts", Json{{"body", blogPage("新")}});
    MyHomePageState state(false);

    QCoro::Task<> slow = state.start();
    // The first load must have taken the one-off old answer before the reload starts. Otherwise
    // the reload could get it and the two would swap roles.
    QTRY_COMPARE(requestsTo("/v1/blog/posts").size(), 1);
    QCoro::waitFor(state.reloadAll());
    QCOMPARE(state.blog()->posts.items.first().title, QStringLiteral("新"));
    // Lets the slow load finish. Its late answer has to be thrown away, neither replacing the
    // newer posts nor marking the blog as failed.
    QCoro::waitFor(std::move(slow));

    QCOMPARE(state.blog()->posts.items.first().title, QStringLiteral("新"));
    QVERIFY(!state.blogFailed());
}

void TestMyHomePageState::preloadIsUsedOnceAndPreferenceReloads()
{
    // The snapshot holds a hero title the platform does not serve and a single empty article, so
    // it is easy to tell from data that was read.
    auto snapshot = std::make_shared<HomePreloadSnapshot>();
    snapshot->hero.title = QStringLiteral("预取");
    snapshot->blogPosts.items = {ZeltoArticle{}};
    MyHomePageState state(false, snapshot);
    QSignalSpy changed(&state, &MyHomePageState::changed);

    QCoro::waitFor(state.start());
    QVERIFY(state.startedFromPreload());
    QCOMPARE(state.base()->hero.title, QStringLiteral("预取"));
    QCOMPARE(state.blog()->posts.items.size(), 1);
    QVERIFY(state.forum());
    QVERIFY(!changed.isEmpty());
    // The snapshot covers all three groups, the forum included, so a start from it sends nothing
    // at all.
    QVERIFY(FakePlatform::instance().requests("api").isEmpty());

    // The same preference again reads nothing; a changed one reloads all three.
    QCoro::waitFor(state.updateConfig(false));
    QVERIFY(FakePlatform::instance().requests("api").isEmpty());
    QCoro::waitFor(state.updateConfig(true));
    QVERIFY(state.allowLocalFallback());
    for (const QString path : {"/v1/home/hero", "/v1/blog/posts", "/api/forum/threads"})
        QVERIFY2(requestsTo(path).size() == 1, qPrintable(path));
    // The hero title now comes from the platform, so the snapshot was not used a second time.
    QCOMPARE(state.base()->hero.title, QStringLiteral("ZeltoLab 安全训练平台"));

    // Pages and filters survive a changed preference.
    QCoro::waitFor(state._changeProjectPage(2));
    QCoro::waitFor(state._setBlogTopicId(QStringLiteral("web")));
    // Forgets the requests caused by the two changes above, so the first recorded ones below
    // belong to the changed preference. The project page is still 2 and the topic still "web",
    // while the blog is on page 1.
    FakePlatform::instance().reset();
    QCoro::waitFor(state.updateConfig(false));
    QCOMPARE(query(requestsTo("/v1/projects").value(0)), QStringLiteral("page=2&page_size=6"));
    QCOMPARE(query(requestsTo("/v1/blog/posts").value(0)), QStringLiteral("page=1&page_size=6&topic_id=web"));
}

// Each step is one call of takeOpenRequest(). "-" becomes a missing id, which is different from a
// blank one. Serial 0 is taken like the others, so a new state does not count 0 as already
// handled.
void TestMyHomePageState::openRequests_data()
{
    QTest::addColumn<QVariantList>("steps");   // per step: serial, article id, project id ("-" = none)
    QTest::addColumn<QStringList>("taken");    // per step: "article:id", "project:id" or ""

    const auto step = [](int serial, const QString &article, const QString &project) {
        return QVariant(QVariantList{serial, article, project});
    };
    QTest::newRow("an article wins over a project, trimmed")
        << QVariantList{step(1, " a-1\u3000", "p-1")} << QStringList{"article:a-1"};
    QTest::newRow("a project alone") << QVariantList{step(0, "-", "p-1")} << QStringList{"project:p-1"};
    QTest::newRow("the same serial is taken once, a new one again")
        << QVariantList{step(1, "a-1", "-"), step(1, "a-1", "-"), step(2, "a-1", "-")}
        << QStringList{"article:a-1", "", "article:a-1"};
    QTest::newRow("blank ids take nothing but use up the serial")
        << QVariantList{step(3, "  ", "\t"), step(3, "a-1", "-")} << QStringList{"", ""};
}

// The calls run on one state in sequence because the rule depends on the serial remembered from
// the step before. With serial 3 and blank ids nothing is taken, and a following "a-1" with serial
// 3 is refused as well.
void TestMyHomePageState::openRequests()
{
    QFETCH(QVariantList, steps);
    QFETCH(QStringList, taken);

    MyHomePageState state(false, std::make_shared<HomePreloadSnapshot>());
    for (qsizetype i = 0; i < steps.size(); ++i) {
        const QVariantList s = steps[i].toList();
        const auto id = [](const QVariant &v) {
            return v.toString() == "-" ? std::nullopt : std::optional<QString>(v.toString());
        };
        // Takes the request without opening it: the result only says what to open. No start() is
        // needed, since the rule looks at the serial and the ids alone.
        const std::optional<Request> request = state.takeOpenRequest(s[0].toInt(), id(s[1]), id(s[2]));
        QString got;
        if (request)
            got = (request->kind == Request::Kind::article ? "article:" : "project:") + request->id;
        QCOMPARE(got, taken[i]);
    }
}

// Page 1 is already shown, and 0 and -1 are not pages, so none of the three sends a request.
void TestMyHomePageState::projectPageRules()
{
    FakeHomeNavigator navigator;
    auto state = zl::test::quietHome(navigator);
    for (const int page : {0, -1, 1})
        QCoro::waitFor(state->_changeProjectPage(page));
    QVERIFY(FakePlatform::instance().requests("api").isEmpty());

    QCoro::waitFor(state->_changeProjectPage(2));
    QCOMPARE(state->projectPage(), 2);
    // The whole base reloads with the new page.
    QCOMPARE(requestsTo("/v1/home/hero").size(), 1);
    QCOMPARE(requestsTo("/v1/home/about").size(), 1);
    QCOMPARE(query(requestsTo("/v1/projects").value(0)), QStringLiteral("page=2&page_size=6"));
    QVERIFY(requestsTo("/v1/blog/posts").isEmpty());
}

void TestMyHomePageState::searchOpenConsumesBeforeReading()
{
    FakeHomeNavigator navigator;
    auto state = zl::test::quietHome(navigator);
    // Begins at -1 so that a consume that never ran cannot be mistaken for one that ran before any
    // request, which gives 0.
    qsizetype requestsAtConsume = -1;
    int consumed = 0;
    const auto consume = [&] {
        ++consumed;
        requestsAtConsume = FakePlatform::instance().requests("api").size();
    };

    // Both ids: the article alone opens, read after the consume.
    QCoro::waitFor(state->_maybeHandleSearchOpen(1, QStringLiteral(" post-weekly-0412 "),
                                                 QStringLiteral("proj-ai-review"), consume));
    // The consume has to run before the article is read, so that the pending ids are gone while
    // the read is still under way. The project id passed along is dropped, not opened afterwards.
    QCOMPARE(consumed, 1);
    QCOMPARE(requestsAtConsume, 0);
    QCOMPARE(navigator.log, QStringList{"detail:post-weekly-0412"});
    QCOMPARE(requestsTo("/v1/blog/posts/post-weekly-0412").size(), 1);

    // The same serial again: nothing, not even the consume.
    QCoro::waitFor(state->_maybeHandleSearchOpen(1, QStringLiteral("post-weekly-0412"), std::nullopt, consume));
    QCOMPARE(consumed, 1);
    // A new serial opens the same id again.
    QCoro::waitFor(state->_maybeHandleSearchOpen(2, QStringLiteral("post-weekly-0412"), std::nullopt, consume));
    QCOMPARE(navigator.log.size(), 2);
    // Blank ids mark the serial without a consume.
    QCoro::waitFor(state->_maybeHandleSearchOpen(3, QStringLiteral("  "), QStringLiteral("\t"), consume));
    QCOMPARE(consumed, 2);
    QCOMPARE(state->handledSearchSerial(), std::optional<int>(3));
    // An unknown id is consumed and opens nothing.
    QCoro::waitFor(state->_maybeHandleSearchOpen(4, QStringLiteral("no-such-post"), std::nullopt, consume));
    QCOMPARE(consumed, 3);
    QCOMPARE(navigator.log.size(), 2);
}

// Opening a project records a visit, refreshes the project and then asks the navigator to show it.
// An unknown id stops before the navigator, so its log keeps two lines at the end.
void TestMyHomePageState::openersRecordAndOpen()
{
    FakeHomeNavigator navigator;
    auto state = zl::test::quietHome(navigator);
    QSignalSpy projects(state.get(), &MyHomePageState::projectOpened);

    QCoro::waitFor(state->_openProjectById(QStringLiteral("proj-ai-review")));
    // Read once by id, once more by the detail's refresh.
    QCOMPARE(requestsTo("/v1/projects/proj-ai-review").size(), 2);
    QCOMPARE(projects.size(), 1);
    QCOMPARE(navigator.log.size(), 1);
    QVERIFY(navigator.log.first().startsWith("project:"));

    // A failing refresh keeps the row's project and still records first.
    FakePlatform::instance().script("api", "GET", "/v1/projects/p-x", failure());
    // The title exists only in this row, because the read of "p-x" fails. Seeing it in the
    // navigator's log shows that the passed project was used.
    ZeltoProjectUpdate row;
    row.id = QStringLiteral("p-x");
    row.title = QStringLiteral("行里的项目");
    QCoro::waitFor(state->_openProjectDetail(row));
    QCOMPARE(navigator.log.last(), QStringLiteral("project:行里的项目"));
    // Polls, because the visit may be written after the page was opened. The newer visit comes
    // first.
    QTRY_COMPARE(historyTargets(), QStringList({"p-x", "proj-ai-review"}));

    QCoro::waitFor(state->_openProjectById(QStringLiteral("no-such-project")));
    QCOMPARE(navigator.log.size(), 2);
}

// Only a step that changes something sends a read. In the second row "t:web" asks for page 1 and
// "p:2" for page 2, while the repeated steps are ignored. "p:0" is refused and not turned into
// page 1, since no read follows it. "t:" clears the topic and goes back to page 1, and "p:-3" is
// refused again, which leaves three reads.
void TestMyHomePageState::blogFilterRules_data()
{
    QTest::addColumn<QStringList>("steps");   // "q:text", "t:id", "p:page"
    QTest::addColumn<QStringList>("queries"); // the blog reads sent, in order

    QTest::newRow("search trimmed, repeated and blank")
        << QStringList{"q:  ", "q: SQL ", "q:SQL"} << QStringList{"page=1&page_size=6&q=SQL"};
    QTest::newRow("topic then page, topic again resets the page")
        << QStringList{"t:web", "t:web", "p:2", "p:2", "p:0", "t:", "p:-3"}
        << QStringList{"page=1&page_size=6&topic_id=web", "page=2&page_size=6&topic_id=web", "page=1&page_size=6"};
    QTest::newRow("search and topic together")
        << QStringList{"t:web", "q:注入"}
        << QStringList{"page=1&page_size=6&topic_id=web", "page=1&page_size=6&topic_id=web&q=注入"};
}

void TestMyHomePageState::blogFilterRules()
{
    QFETCH(QStringList, steps);
    QFETCH(QStringList, queries);
    FakeHomeNavigator navigator;
    auto state = zl::test::quietHome(navigator);
    for (const QString &step : steps) {
        // Each step has a prefix of two characters, so the rest is the value with its blanks kept;
        // the trimming is left to the state.
        const QString value = step.mid(2);
        if (step.startsWith("q:"))
            QCoro::waitFor(state->_setBlogQuery(value));
        else if (step.startsWith("t:"))
            QCoro::waitFor(state->_setBlogTopicId(value));
        else
            QCoro::waitFor(state->_changeBlogPage(value.toInt()));
    }
    QStringList sent;
    for (const RecordedRequest &r : requestsTo("/v1/blog/posts"))
        sent << query(r);
    QCOMPARE(sent, queries);
    // Posts and topics are loaded together, so there must be as many topic reads as post reads,
    // and none for the ignored steps.
    QCOMPARE(requestsTo("/v1/blog/topics").size(), queries.size());
}

// Only a result of true, meaning the post was deleted, reloads the blog and runs the callback. No
// result and false both leave the section as it is.
void TestMyHomePageState::detailResultFollowUp_data()
{
    QTest::addColumn<QVariant>("result");   // invalid: none
    QTest::addColumn<int>("reloads");
    QTest::addColumn<int>("callbacks");
    QTest::newRow("deleted") << QVariant(true) << 1 << 1;
    QTest::newRow("went back") << QVariant() << 0 << 0;
    QTest::newRow("false") << QVariant(false) << 0 << 0;
}

void TestMyHomePageState::detailResultFollowUp()
{
    QFETCH(QVariant, result);
    QFETCH(int, reloads);
    QFETCH(int, callbacks);
    FakeHomeNavigator navigator;
    // Left unset for an invalid QVariant, so that "no result" stays different from an explicit
    // false.
    if (result.isValid())
        navigator.detailResult = result.toBool();
    auto state = zl::test::quietHome(navigator);
    int mutated = 0;
    state->setOnPublicContentMutated([&] { ++mutated; });
    // A favourite saved while the detail is open shows once it closes.
    QCoro::waitFor(BlogFavoriteStore().toggle(ZeltoArticle{.id = QStringLiteral("post-weekly-0412"),
                                                           .title = QStringLiteral("周报")}));
    // The toggle went straight to the store, past the state, which therefore still has its old
    // marks. They are read again when the detail closes, whatever its result.
    QVERIFY(state->favoriteIds().isEmpty());

    ZeltoArticle post;
    post.id = QStringLiteral("post-weekly-0412");
    post.title = QStringLiteral("周报");
    post.author = QStringLiteral("作者");
    QCoro::waitFor(state->_openArticleDetail(post));

    QCOMPARE(navigator.log, QStringList{"detail:post-weekly-0412"});
    QCOMPARE(state->favoriteIds(), QSet<QString>{"post-weekly-0412"});
    QCOMPARE(int(requestsTo("/v1/blog/posts").size()), reloads);
    QCOMPARE(mutated, callbacks);
    QTRY_COMPARE(historyTargets(), QStringList{"post-weekly-0412"});
}

// With a next page the list opens at page + 1, otherwise at the page itself, and at 1 at the
// least. So 1 with more gives 2, a last page 3 stays 3, and 0 becomes 1. For 9223372036854775807
// adding 1 would overflow a qint64, so the result is held at 2147483647, the largest int.
void TestMyHomePageState::moreOpensNextPageAndReloadsOnClose_data()
{
    QTest::addColumn<bool>("hasNext");
    QTest::addColumn<qint64>("page");
    QTest::addColumn<int>("opened");
    QTest::newRow("page 1 with more") << true << qint64(1) << 2;
    QTest::newRow("last page") << false << qint64(3) << 3;
    QTest::newRow("page 0 from the answer") << false << qint64(0) << 1;
    QTest::newRow("huge page with next") << true << qint64(9223372036854775807LL) << 2147483647;
}

void TestMyHomePageState::moreOpensNextPageAndReloadsOnClose()
{
    QFETCH(bool, hasNext);
    QFETCH(qint64, page);
    QFETCH(int, opened);
    // The answer's meta decides, not the state's own page.
    auto snapshot = std::make_shared<HomePreloadSnapshot>();
    snapshot->blogPosts.meta.page = page;
    snapshot->blogPosts.meta.hasNext = hasNext;
    FakeHomeNavigator navigator;
    MyHomePageState state(false, snapshot);
    state.setNavigator(&navigator);
    // Starting from the snapshot sends no request, so the single read of the posts found below can
    // only come from closing the list.
    QCoro::waitFor(state.start());

    QCoro::waitFor(state._openBlogMorePage());
    QCOMPARE(navigator.log, QStringList{QStringLiteral("more:%1//").arg(opened)});
    // Closing the list reloads the section, even when nothing changed there.
    QCOMPARE(requestsTo("/v1/blog/posts").size(), 1);
    QCOMPARE(query(requestsTo("/v1/blog/posts").value(0)), QStringLiteral("page=1&page_size=6"));
}

namespace {

// What the full list saw while the home page had it open.
struct ListRun {
    // The starting values of the numbers are ones a complete run does not leave behind. If
    // runList() stops early, the checks in the calling test fail instead of passing by chance.
    qsizetype topicsAskedBeforePostsAnswered = -1;
    int page = 0;
    QString pager;
    qint64 total = -1;
    qsizetype postsAfterOpen = -1;
    qsizetype postsAfterNoOps = -1;
};

// The request is taken by value, so it stays in the coroutine's frame while the run is suspended.
// The result goes through a pointer, and its target must live until the task has ended. The list
// is a local too: when this coroutine ends, the list is closed for the home page.
QCoro::Task<> runList(BlogMoreRequest request, ListRun *run)
{
    BlogMorePageState list(std::move(request));
    QCoro::Task<> start = list.start();
    // Polls by hand, because the QTRY macros contain a plain return, which a coroutine does not
    // allow.
    while (requestsTo("/v1/blog/posts").isEmpty())
        co_await QCoro::sleepFor(std::chrono::milliseconds(10));
    // Taken the moment the request for the posts is seen. The topics are answered 400 ms late in
    // this test, so a 1 here means that neither read waits for the other.
    run->topicsAskedBeforePostsAnswered = requestsTo("/v1/blog/topics").size();
    co_await std::move(start);
    if (!list.content().data)
        co_return;
    run->page = list.page();
    run->total = list.content().data->posts.meta.total;
    run->pager = BlogMorePageState::pagerText(list.content().data->posts.meta);
    const ZeltoArticle first = list.content().data->posts.items.value(0);
    // When the detail closes the list reads its posts again, so the count goes from one to two.
    // The read of the article itself has a longer path and is not counted.
    QCoro::Task<> open = list.openArticle(first);
    co_await std::move(open);
    run->postsAfterOpen = requestsTo("/v1/blog/posts").size();
    // A blank query equals the empty one in force and page 1 is already shown, so neither step may
    // send a read.
    QCoro::Task<> blank = list._submitQuery(QStringLiteral("  "));
    co_await std::move(blank);
    QCoro::Task<> same = list._changePage(1);
    co_await std::move(same);
    run->postsAfterNoOps = requestsTo("/v1/blog/posts").size();
}

} // namespace

void TestMyHomePageState::blogMoreListPagesByTwenty()
{
    FakeHomeNavigator navigator;
    auto home = zl::test::quietHome(navigator);
    // The topics answer late: the posts were asked beside them.
    FakePlatform::instance().script("api", "GET", "/v1/blog/topics", Json{{"delay_ms", 400}, {"times", 1}});
    ListRun run;
    // The lambda is no coroutine itself. It hands the address of run to runList() as an argument,
    // so nothing depends on the lambda's captures once the task is suspended.
    navigator.onMore = [&run](BlogMoreRequest request) { return runList(std::move(request), &run); };
    QCoro::waitFor(home->_openBlogMorePage());

    QCOMPARE(run.topicsAskedBeforePostsAnswered, 1);
    QCOMPARE(run.page, 1);
    // The text is built from the total the list itself reported, so the check does not depend on
    // how many posts the platform serves.
    QCOMPARE(run.pager, QStringLiteral("第 1 / %1 页 · 共 %2 篇").arg(home::pageCount(run.total, 20)).arg(run.total));
    QVERIFY(navigator.log.contains("detail:post-weekly-0412"));
    QCOMPARE(run.postsAfterOpen, 2);
    QCOMPARE(run.postsAfterNoOps, 2);
    const QList<RecordedRequest> posts = requestsTo("/v1/blog/posts");
    QCOMPARE(query(posts.value(0)), QStringLiteral("page=1&page_size=20"));
    // The list's close reloads the home section at its own page size.
    QCOMPARE(query(posts.last()), QStringLiteral("page=1&page_size=6"));
}

void TestMyHomePageState::favoriteToggle()
{
    FakeHomeNavigator navigator;
    auto state = zl::test::quietHome(navigator);
    ZeltoArticle post;
    post.id = QStringLiteral("p-1");
    post.title = QStringLiteral("标题");

    // Kept running so that a second tap can fall into the first write. If that tap were not
    // refused, it would undo the favourite, and the marks and the single notice below would not
    // match.
    QCoro::Task<> first = state->_toggleFavorite(post);
    // Busy while it runs: a second tap is refused.
    if (state->favoriteBusy(post.id)) {
        QCoro::waitFor(state->_toggleFavorite(post));
    }
    QCoro::waitFor(std::move(first));
    QVERIFY(!state->favoriteBusy(post.id));
    QCOMPARE(state->favoriteIds(), QSet<QString>{"p-1"});
    QCOMPARE(navigator.log, QStringList{"notice:已加入收藏"});

    // A write that fails keeps the marks and says so.
    const QString file = QDir(m_data->path()).filePath("blog_favorites.json");
    // A directory at the path of the favourites file makes the write fail. The file has to go
    // first, because a directory cannot be created where a file exists.
    QFile::remove(file);
    QVERIFY(QDir().mkpath(file));
    QCoro::waitFor(state->_toggleFavorite(post));
    QCOMPARE(state->favoriteIds(), QSet<QString>{"p-1"});
    QVERIFY2(navigator.log.last().startsWith("notice:收藏失败: "), qPrintable(navigator.log.last()));
    // Something must follow the prefix, so the notice also carries a reason.
    QVERIFY(navigator.log.last().size() > QStringLiteral("notice:收藏失败: ").size());
}

void TestMyHomePageState::resultsAfterTheStateIsGoneAreDropped()
{
    FakePlatform &platform = FakePlatform::instance();
    // Delays all content and forum reads by 300 ms, so both tasks are still waiting when the state
    // is destroyed.
    for (const QString path : {"/v1/*", "/api/*"})
        platform.script("api", "GET", path, Json{{"delay_ms", 300}});
    auto state = std::make_unique<MyHomePageState>(false);

    QCoro::Task<> start = state->start();
    QCoro::Task<> open = state->open(Request{Request::Kind::article, QStringLiteral("post-weekly-0412")});
    // Makes sure the article has been asked for. Destroying the state earlier would not test an
    // answer that arrives too late.
    QTRY_COMPARE(requestsTo("/v1/blog/posts/post-weekly-0412").size(), 1);
    state.reset();
    // Both tasks must still come to an end without their state; if one stayed suspended, the wait
    // would not return.
    QCoro::waitFor(std::move(start));
    QCoro::waitFor(std::move(open));

    // The late article was not recorded as a visit.
    QVERIFY(historyTargets().isEmpty());
}

void TestMyHomePageState::competitionSpecialOpens_data()
{
    QTest::addColumn<QString>("setting");
    QTest::addColumn<bool>("demo");
    QTest::addColumn<QString>("opened");   // the navigator's log line
    const QString message = QStringLiteral("notice:比赛专题地址未配置或无效，请先在设置中配置 http/https 地址");
    QTest::newRow("empty") << "" << false << message;
    QTest::newRow("blanks") << " \t " << false << message;
    QTest::newRow("bare address gets https") << " cup.example/special " << false
                                             << "competition:https://cup.example/special";
    QTest::newRow("capital scheme, demo") << "HTTP://cup.example" << true << "competition:http://cup.example demo";
    QTest::newRow("other scheme") << "ftp://cup.example" << false << message;
    QTest::newRow("scheme only") << "http://" << false << message;
    QTest::newRow("https only") << "https://" << false << message;
    QTest::newRow("javascript") << "javascript:alert(1)" << false << message;
}

// The address rule decides between the page and the configuration message;
// nothing is read from the platform.
void TestMyHomePageState::competitionSpecialOpens()
{
    QFETCH(QString, setting);
    QFETCH(bool, demo);
    QFETCH(QString, opened);
    FakeHomeNavigator navigator;
    auto state = zl::test::quietHome(navigator);
    state->setCompetitionSpecial(setting, demo);
    QCoro::waitFor(state->_openCompetitionSpecial());
    QCOMPARE(navigator.log, QStringList{opened});
    QVERIFY(FakePlatform::instance().requests("api").isEmpty());

    // A very long setting ends in one answer too.
    navigator.log.clear();
    // Which of the two answers comes is left open; the check asks only that there is exactly one.
    state->setCompetitionSpecial(QString(100000, QLatin1Char('a')), demo);
    QCoro::waitFor(state->_openCompetitionSpecial());
    QCOMPARE(navigator.log.size(), 1);
}

ZLDK_TEST_GUILESS_MAIN(TestMyHomePageState)
#include "test_my_home_page_state.moc"
