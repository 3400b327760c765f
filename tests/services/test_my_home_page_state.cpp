#include "fake_platform.h"
#include "scoped_data_dir.h"

#include "platform/json.h"
#include "services/community/my_home_page_state.h"
#include "services/core/auth_store.h"
#include "services/core/history_store.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace zl;
using zl::test::FakePlatform;
using zl::test::RecordedRequest;
using zl::test::ScopedDataDir;

namespace {

using Request = MyHomePageState::OpenRequest;

Json failure()
{
    return Json{{"status", 500}, {"body", {{"error", "boom"}}}};
}

Json blogPage(const QString &title)
{
    Json post{{"id", "p-1"}, {"title", json::toStd(title)}, {"author", "A"}};
    return Json{{"data", Json::array({post})}, {"meta", {{"page", 1}, {"page_size", 6}, {"total", 1}, {"has_next", false}}}};
}

QList<RecordedRequest> requestsTo(const QString &path)
{
    QList<RecordedRequest> out;
    for (const RecordedRequest &r : FakePlatform::instance().requests("api")) {
        if (r.path == path)
            out.push_back(r);
    }
    return out;
}

QString query(const RecordedRequest &r)
{
    QStringList pairs;
    for (const auto &[k, v] : r.query)
        pairs << k + '=' + v;
    return pairs.join('&');
}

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

    void startLoadsTheThreeGroupsSideBySide();
    void failedGroupKeepsItsLastData_data();
    void failedGroupKeepsItsLastData();
    void freshLoadFailures_data();
    void freshLoadFailures();
    void olderReloadIsDropped();
    void preloadIsUsedOnceAndPreferenceReloads();
    void openRequests_data();
    void openRequests();
    void openingRecordsAndShowsTheItem();
    void resultsAfterTheStateIsGoneAreDropped();

private:
    QTemporaryDir m_keyDir;
    std::unique_ptr<ScopedDataDir> m_data;
};

void TestMyHomePageState::initTestCase()
{
    qputenv("ZLDK_KEY_DIR", m_keyDir.path().toLocal8Bit());
    FakePlatform::instance();
}

void TestMyHomePageState::init()
{
    FakePlatform::instance().reset();
    m_data = std::make_unique<ScopedDataDir>();
    QCoro::waitFor(AuthStore().save(AuthState{QStringLiteral("tok-alice"), QStringLiteral("alice")}));
}

void TestMyHomePageState::cleanup()
{
    m_data.reset();
}

void TestMyHomePageState::startLoadsTheThreeGroupsSideBySide()
{
    // The base load is slow: the other two groups arrive without it.
    FakePlatform::instance().script("api", "GET", "/v1/home/hero", Json{{"delay_ms", 600}});
    MyHomePageState state(false);
    QSignalSpy changed(&state, &MyHomePageState::changed);
    QCoro::Task<> start = state.start();

    QTRY_VERIFY(state.blog() && state.forum());
    QVERIFY(!state.base());
    QCoro::waitFor(std::move(start));

    QVERIFY(state.base());
    QCOMPARE(state.base()->hero.title, QStringLiteral("ZeltoLab 安全训练平台"));
    QVERIFY(!state.base()->about.mission.isEmpty());
    QCOMPARE(state.base()->projects.items.first().id, QStringLiteral("proj-private-runtime"));
    QCOMPARE(state.blog()->posts.items.first().id, QStringLiteral("post-weekly-0412"));
    QVERIFY(!state.forum()->threads.items.isEmpty());
    QCOMPARE(failedGroups(state), QString());
    QVERIFY(!state.startedFromPreload());
    QCOMPARE(changed.size(), 3);   // one per group

    QCOMPARE(requestsTo("/v1/home/about").size(), 1);
    QCOMPARE(query(requestsTo("/v1/projects").value(0)), QStringLiteral("page=1&page_size=6"));
    QCOMPARE(query(requestsTo("/v1/blog/posts").value(0)), QStringLiteral("page=1&page_size=6"));
    QCOMPARE(query(requestsTo("/api/forum/threads").value(0)), QStringLiteral("page=1&page_size=6&sort=latest_reply"));
}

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
    QCOMPARE(bool(state.base()), !failed.contains("base"));
    QCOMPARE(bool(state.blog()), !failed.contains("blog"));
    QVERIFY(state.forum());
    if (!signedIn) {
        QVERIFY(requestsTo("/v1/home/hero").isEmpty());
        QVERIFY(requestsTo("/v1/blog/posts").isEmpty());
    }
}

void TestMyHomePageState::olderReloadIsDropped()
{
    FakePlatform &platform = FakePlatform::instance();
    platform.script("api", "GET", "/v1/blog/posts", Json{{"body", blogPage("旧")}, {"times", 1}, {"delay_ms", 700}});
    platform.script("api", "GET", "/v1/blog/posts", Json{{"body", blogPage("新")}});
    MyHomePageState state(false);

    QCoro::Task<> slow = state.start();
    QTRY_COMPARE(requestsTo("/v1/blog/posts").size(), 1);
    QCoro::waitFor(state.reloadAll());
    QCOMPARE(state.blog()->posts.items.first().title, QStringLiteral("新"));
    QCoro::waitFor(std::move(slow));

    QCOMPARE(state.blog()->posts.items.first().title, QStringLiteral("新"));
    QVERIFY(!state.blogFailed());
}

void TestMyHomePageState::preloadIsUsedOnceAndPreferenceReloads()
{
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
    QCOMPARE(changed.size(), 1);
    QVERIFY(FakePlatform::instance().requests("api").isEmpty());

    // The same preference again reads nothing; a changed one reloads all three.
    QCoro::waitFor(state.updateConfig(false));
    QVERIFY(FakePlatform::instance().requests("api").isEmpty());
    QCoro::waitFor(state.updateConfig(true));
    QVERIFY(state.allowLocalFallback());
    for (const QString path : {"/v1/home/hero", "/v1/blog/posts", "/api/forum/threads"})
        QVERIFY2(requestsTo(path).size() == 1, qPrintable(path));
    QCOMPARE(state.base()->hero.title, QStringLiteral("ZeltoLab 安全训练平台"));
}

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
        const std::optional<Request> request = state.takeOpenRequest(s[0].toInt(), id(s[1]), id(s[2]));
        QString got;
        if (request)
            got = (request->kind == Request::Kind::article ? "article:" : "project:") + request->id;
        QCOMPARE(got, taken[i]);
    }
}

void TestMyHomePageState::openingRecordsAndShowsTheItem()
{
    MyHomePageState state(false, std::make_shared<HomePreloadSnapshot>());
    QSignalSpy articles(&state, &MyHomePageState::articleOpened);
    QSignalSpy projects(&state, &MyHomePageState::projectOpened);

    QCoro::waitFor(state.open(Request{Request::Kind::article, QStringLiteral("post-weekly-0412")}));
    QCOMPARE(articles.size(), 1);
    QCOMPARE(state.openArticle()->id, QStringLiteral("post-weekly-0412"));
    QVERIFY(!state.openProject());

    QCoro::waitFor(state.open(Request{Request::Kind::project, QStringLiteral("proj-ai-review")}));
    QCOMPARE(projects.size(), 1);
    QCOMPARE(state.openProject()->id, QStringLiteral("proj-ai-review"));
    QVERIFY(!state.openArticle());
    QCOMPARE(historyTargets(), QStringList({"proj-ai-review", "post-weekly-0412"}));

    // An item that cannot be read opens nothing and reports nothing; the
    // open one stays.
    QCoro::waitFor(state.open(Request{Request::Kind::article, QStringLiteral("no-such-post")}));
    QCoro::waitFor(state.open(Request{Request::Kind::project, QStringLiteral("no-such-project")}));
    QCOMPARE(articles.size(), 1);
    QCOMPARE(projects.size(), 1);
    QCOMPARE(state.openProject()->id, QStringLiteral("proj-ai-review"));
    QCOMPARE(historyTargets().size(), 2);

    state.closeDetail();
    QVERIFY(!state.openArticle() && !state.openProject());
}

void TestMyHomePageState::resultsAfterTheStateIsGoneAreDropped()
{
    FakePlatform &platform = FakePlatform::instance();
    for (const QString path : {"/v1/*", "/api/*"})
        platform.script("api", "GET", path, Json{{"delay_ms", 300}});
    auto state = std::make_unique<MyHomePageState>(false);

    QCoro::Task<> start = state->start();
    QCoro::Task<> open = state->open(Request{Request::Kind::article, QStringLiteral("post-weekly-0412")});
    QTRY_COMPARE(requestsTo("/v1/blog/posts/post-weekly-0412").size(), 1);
    state.reset();
    QCoro::waitFor(std::move(start));
    QCoro::waitFor(std::move(open));

    // The late article was not recorded as a visit.
    QVERIFY(historyTargets().isEmpty());
}

QTEST_GUILESS_MAIN(TestMyHomePageState)
#include "test_my_home_page_state.moc"
