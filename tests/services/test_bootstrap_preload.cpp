/*
 * Checks two things: the rule by which RuntimeAvailabilityIndex picks one runtime item per
 * question id, and how BootstrapPreloadStore builds, keeps and drops its home and question bank
 * snapshots. The index tests run on plain lists, while the store tests sign in with a token,
 * script answers on FakePlatform, wait for a load and compare the snapshot and the recorded
 * requests. A dropped connection or a 5xx answer leads to a snapshot from the packed data, whereas
 * a 404 or a missing token gives a null pointer and leaves nothing kept. The store and the fake
 * platform are process-wide instances, so each test depends on init() resetting both before it
 * scripts or loads.
 */
#include "api_test_helpers.h"
#include "fake_platform.h"
#include "scoped_data_dir.h"
#include "test_support.h"
#include "wait_for.h"

#include "platform/asset_bundle.h"
#include "platform/json.h"
#include "services/core/auth_store.h"
#include "services/question_bank/runtime_availability_index.h"
#include "services/startup/bootstrap_preload_store.h"

#include <QTemporaryDir>
#include <QTest>

using namespace zl;
using zl::test::FakePlatform;
using zl::test::ScopedDataDir;

namespace {

ZeltoQuestionRuntimeItem item(const QString &questionId, const QString &status, const QString &health,
                              const QString &resourceId)
{
    ZeltoQuestionRuntimeItem i;
    i.questionId = questionId;
    i.status = status;
    i.health = health;
    i.resourceId = resourceId;
    return i;
}

// "A running healthy r1" -> item A/running/healthy/r1; "_" stands for a blank id.
ZeltoQuestionRuntimeItem parseItem(const QString &spec)
{
    // QStringList::value() gives an empty string for a part that is not there, so a short spec
    // yields blank fields instead of an out-of-range access. "A|running|healthy|r1" gives
    // questionId A, status running, health healthy and resourceId r1. Blanks around a part are
    // kept, which the rows on exact comparison and trimming depend on.
    const QStringList parts = spec.split(QLatin1Char('|'));
    return item(parts.value(0), parts.value(1), parts.value(2), parts.value(3));
}

// Counts the entries of the "data" list in a packed file, so the expected sizes follow the assets
// and need no edit here when their content changes.
qsizetype packedCount(const char *file)
{
    const Json packed = json::parse(assets::read(QStringLiteral("assets/api/") + file));
    return qsizetype(json::asList(json::member(packed, "data")).size());
}

QString packedHeroTitle()
{
    const Json packed = json::parse(assets::read(QStringLiteral("assets/api/hero.json")));
    return json::string(json::asMap(json::member(packed, "data")), "title");
}

// Gives the paths sorted, so a comparison does not depend on the order in which a load sends its
// reads. Duplicates stay in the list, so a path requested twice makes an exact comparison fail.
QStringList requestPaths()
{
    QStringList paths;
    for (const auto &r : FakePlatform::instance().requests("api"))
        paths << r.path;
    paths.sort();
    return paths;
}

// The result points into the caller's list, so that list must outlive it and stay unchanged while
// the pointer is in use. A path that was not requested gives null.
const test::RecordedRequest *findRequest(const QList<test::RecordedRequest> &sent, const QString &path)
{
    for (const auto &r : sent) {
        if (r.path == path)
            return &r;
    }
    return nullptr;
}

// Starts a load, clears the store while the load's slow read is on the way,
// and answers what the load gave and what the store keeps after it.
template<typename Snapshot>
std::pair<std::shared_ptr<const Snapshot>, std::shared_ptr<const Snapshot>>
clearDuringLoad(QCoro::Task<std::shared_ptr<const Snapshot>> (BootstrapPreloadStore::*load)(),
                std::shared_ptr<const Snapshot> (BootstrapPreloadStore::*kept)() const, const QString &slowPath)
{
    // The delay holds the load open long enough for clear() to fall between sending the read and
    // its answer. The script stays in force until the fake platform is reset.
    FakePlatform::instance().script("api", "GET", slowPath, Json{{"delay_ms", 400}});
    auto &store = BootstrapPreloadStore::instance();
    // A QCoro task starts running when it is called, not when it is awaited, so the read can go
    // out while the wait below spins the event loop.
    QCoro::Task<std::shared_ptr<const Snapshot>> running = (store.*load)();
    // The recorded requests are not emptied between two calls in one test, so slowPath must be a
    // path not requested before; otherwise this wait ends at once and clear() may come too early.
    // qFatal is used because QVERIFY expands to a plain return, which does not compile in a
    // function that returns a value.
    if (!QTest::qWaitFor([&] { return requestPaths().contains(slowPath); }))
        qFatal("the slow read was not sent");
    store.clear();
    std::shared_ptr<const Snapshot> answered = test::waitFor(std::move(running));
    return {answered, (store.*kept)()};
}

} // namespace

// QtTest runs the private slots as tests in the order they are declared. A slot whose name ends in
// _data supplies the rows for the slot of the same name without that ending.
class TestBootstrapPreload : public QObject {
    Q_OBJECT

private slots:
    void runtimeIndexRule_data();
    void runtimeIndexRule();
    void runtimeIndexKeepsFirstPlaceAndTrimsIds();

    // QtTest calls init() and cleanup() around each test function and around each data row, so the
    // rows of adminCheck do not share a kept snapshot or a script.
    void init();
    void cleanup();
    void signedOutGivesNothing();
    void loadsFromThePlatform();
    void networkDownGivesPackedSnapshots();
    void adminCheck_data();
    void adminCheck();
    void keptSnapshotIsAnsweredWithoutRequests();
    void clearDuringALoadLeavesItItsSnapshot();
    void passedOnFailureKeepsNothing();
    void oneFailedReadRerunsAllOnPackedData();
    void snapshotIndexFollowsTheRule();

private:
    void signIn(const QString &token);

    // One key directory serves the whole run and is removed with the test object, while the data
    // directory below is made anew for each test.
    QTemporaryDir m_keyDir;
    std::unique_ptr<ScopedDataDir> m_data;
};

void TestBootstrapPreload::runtimeIndexRule_data()
{
    // Items as "questionId|status|health|resourceId", in platform order; the
    // expected index as "key=resourceId" in map order.
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<QStringList>("expected");

    // A newcomer replaces the kept item if it is running and the kept one is not, or if it is
    // healthy and the kept one is not. Here r2 wins on running although it loses on health.
    QTest::newRow("running newcomer beats stopped healthy")
        << QStringList{"A|stopped|healthy|r1", "A|running|unhealthy|r2"} << QStringList{"A=r2"};
    // This is the previous pair in reverse order, and again the later item wins. Between a running
    // unhealthy item and a stopped healthy one the outcome therefore depends on platform order, so
    // the rule cannot be replaced by sorting on a fixed rank.
    QTest::newRow("healthy newcomer beats running unhealthy")
        << QStringList{"A|running|unhealthy|r1", "A|stopped|healthy|r2"} << QStringList{"A=r2"};
    QTest::newRow("both running, first healthy stays")
        << QStringList{"A|running|healthy|r1", "A|running|unhealthy|r2"} << QStringList{"A=r1"};
    QTest::newRow("both running, healthy newcomer replaces")
        << QStringList{"A|running|unknown|r1", "A|running|healthy|r2"} << QStringList{"A=r2"};
    QTest::newRow("both healthy, first stays")
        << QStringList{"A|stopped|healthy|r1", "A|stopped|healthy|r2"} << QStringList{"A=r1"};
    // "creating" and "degraded" earn nothing over "stopped" and "unknown": only the exact values
    // "running" and "healthy" count.
    QTest::newRow("neither healthy nor running, first stays")
        << QStringList{"A|stopped|unknown|r1", "A|creating|degraded|r2"} << QStringList{"A=r1"};
    QTest::newRow("stopped newcomer does not displace running healthy")
        << QStringList{"A|running|healthy|r1", "A|stopped|healthy|r2"} << QStringList{"A=r1"};
    // Neither "Running" nor " running" counts as running, and both newcomers are unhealthy, so r1
    // stays. Trimming applies to the id, not to the status.
    QTest::newRow("status compared exactly")
        << QStringList{"A|stopped|healthy|r1", "A|Running|unhealthy|r2", "A| running|unhealthy|r3"}
        << QStringList{"A=r1"};
    QTest::newRow("health compared exactly")
        << QStringList{"A|stopped|unknown|r1", "A|stopped|Healthy|r2", "A|stopped|healthy |r3"}
        << QStringList{"A=r1"};
    // Each newcomer is compared with the item kept so far: r2 replaces r1 on health, r3 replaces
    // r2 on running, r4 replaces r3 on health, and r5 brings nothing that r4 lacks.
    QTest::newRow("a chain of replacements")
        << QStringList{"A|stopped|unknown|r1", "A|stopped|healthy|r2", "A|running|unknown|r3",
                       "A|running|healthy|r4", "A|running|unhealthy|r5"}
        << QStringList{"A=r4"};
    // The blank items are running and healthy and would win any comparison, so B=r3 alone shows
    // that they never enter the index. The ideographic space U+3000 counts as blank too.
    QTest::newRow("blank ids are skipped")
        << QStringList{"|running|healthy|r1", " \t\u3000|running|healthy|r2", "B|stopped|unknown|r3"}
        << QStringList{"B=r3"};
    QTest::newRow("ids are trimmed, U+FEFF included")
        << QStringList{" 7 |stopped|unknown|r1", "7|running|unknown|r2", "\uFEFF7|running|healthy|r3"}
        << QStringList{"7=r3"};
    // "a" and "A" are separate keys, so the better item r2 does not displace r1.
    QTest::newRow("ids are case-sensitive")
        << QStringList{"a|stopped|unknown|r1", "A|running|healthy|r2"} << QStringList{"a=r1", "A=r2"};
    QTest::newRow("empty") << QStringList{} << QStringList{};
}

void TestBootstrapPreload::runtimeIndexRule()
{
    QFETCH(QStringList, items);
    QFETCH(QStringList, expected);

    QList<ZeltoQuestionRuntimeItem> list;
    for (const QString &spec : items)
        list.push_back(parseItem(spec));
    const RuntimeAvailabilityIndex index = RuntimeAvailabilityIndex::build(list);

    QStringList actual;
    // Going through keys() and then find() checks that each listed key can be looked up, and the
    // list comparison also fixes the order of the keys.
    for (const QString &key : index.keys()) {
        const ZeltoQuestionRuntimeItem *kept = index.find(key);
        QVERIFY(kept);
        actual << key + QLatin1Char('=') + kept->resourceId;
    }
    QCOMPARE(actual, expected);
    QCOMPARE(index.size(), expected.size());
}

void TestBootstrapPreload::runtimeIndexKeepsFirstPlaceAndTrimsIds()
{
    const RuntimeAvailabilityIndex index = RuntimeAvailabilityIndex::build({
        item(" q1 ", "stopped", "unknown", "r1"),
        item("q2", "running", "healthy", "r2"),
        item("q1", "running", "healthy", "r3"),
    });
    // A replacement keeps the key where it first appeared.
    QCOMPARE(index.keys(), (QStringList{"q1", "q2"}));
    // The first item " q1 " claims the place under the key "q1". The third item replaces it on
    // running and health, so r3 stands at position 0, ahead of the earlier r2.
    QCOMPARE(index.items().at(0).resourceId, QStringLiteral("r3"));
    // The item is kept as the platform gave it; only the key is trimmed.
    QCOMPARE(index.find("q1")->questionId, QStringLiteral("q1"));
    // Lookups take the key as given: ids are trimmed while building, but not in find(), so callers
    // must pass a trimmed id.
    QVERIFY(!index.find(" q1 "));
    QVERIFY(!index.contains("q3"));
}

void TestBootstrapPreload::init()
{
    qputenv("ZLDK_KEY_DIR", m_keyDir.path().toLocal8Bit());
    FakePlatform::instance().reset();
    BootstrapPreloadStore::instance().clear();
    m_data = std::make_unique<ScopedDataDir>();
}

void TestBootstrapPreload::cleanup()
{
    // The data directory has to be released here and not left to init(), because the assignment
    // there constructs the new ScopedDataDir before it destroys an old one.
    BootstrapPreloadStore::instance().clear();
    m_data.reset();
}

void TestBootstrapPreload::signIn(const QString &token)
{
    // Waits until the save has finished, so a load started afterwards finds the token.
    test::waitFor(AuthStore().save(AuthState{token, QStringLiteral("someone")}));
}

void TestBootstrapPreload::signedOutGivesNothing()
{
    auto &store = BootstrapPreloadStore::instance();
    // The content reads refuse without a token and that refusal is not
    // answered from the packed data.
    QVERIFY(!test::waitFor(store.preloadHome()));
    QVERIFY(!test::waitFor(store.preloadQuestionBank()));
    QVERIFY(!store.homeSnapshot());
    QVERIFY(!store.questionBankSnapshot());
}

void TestBootstrapPreload::loadsFromThePlatform()
{
    signIn(QStringLiteral("tok-user"));
    auto &store = BootstrapPreloadStore::instance();
    const auto home = test::waitFor(store.preloadHome());
    const auto bank = test::waitFor(store.preloadQuestionBank());
    QVERIFY(home);
    QVERIFY(bank);
    // Comparing shared pointers compares addresses, so this requires the store to keep the very
    // object it returned, not an equal copy.
    QCOMPARE(store.homeSnapshot(), home);
    QCOMPARE(store.questionBankSnapshot(), bank);

    QCOMPARE(home->hero.title, packedHeroTitle());
    QVERIFY(!home->projects.items.isEmpty());
    QVERIFY(!home->forumThreads.items.isEmpty());   // threads exist only on the platform
    QVERIFY(!home->isForumAdmin);
    QVERIFY(!bank->questions.isEmpty());
    QVERIFY(!bank->runtimeByQuestionId.isEmpty()); // and so do runtimes
    QCOMPARE(bank->resourcesMeta.page, 1);

    const auto sent = FakePlatform::instance().requests("api");
    // Both loads together send these eleven requests, each path once. The check also guards the
    // findRequest() calls below, since a failed QCOMPARE leaves the test before a null result
    // could be dereferenced.
    QCOMPARE(requestPaths(), (QStringList{"/api/forum/threads", "/api/question-runtime/availability",
                                          "/v1/auth/validate", "/v1/blog/posts", "/v1/blog/topics",
                                          "/v1/home/about", "/v1/home/hero", "/v1/projects", "/v1/questions",
                                          "/v1/resources", "/v1/topics"}));
    QCOMPARE(test::queryOf(findRequest(sent, "/api/forum/threads")->query),
             (QStringList{"page=1", "page_size=6", "sort=latest_reply"}));
    QCOMPARE(test::queryOf(findRequest(sent, "/v1/projects")->query), (QStringList{"page=1", "page_size=6"}));
    QCOMPARE(test::queryOf(findRequest(sent, "/v1/blog/posts")->query), (QStringList{"page=1", "page_size=6"}));
    QCOMPARE(test::queryOf(findRequest(sent, "/v1/questions")->query), (QStringList{"page=1", "page_size=50"}));
    QCOMPARE(test::queryOf(findRequest(sent, "/v1/resources")->query), (QStringList{"page=1", "page_size=8"}));
    QVERIFY(findRequest(sent, "/api/question-runtime/availability")->query.isEmpty());
}

void TestBootstrapPreload::networkDownGivesPackedSnapshots()
{
    // The token belongs to an administrator, so the false isForumAdmin below can only come from
    // the failed check and not from the user's rights.
    signIn(QStringLiteral("tok-admin"));
    FakePlatform::instance().setState(
        Json{{"tokens", Json{{"tok-admin", Json{{"user_id", "u-admin"}, {"user_name", "root"}, {"is_admin", true}}}}}});
    FakePlatform::instance().script("api", "*", "*", Json{{"drop", true}});

    auto &store = BootstrapPreloadStore::instance();
    const auto home = test::waitFor(store.preloadHome());
    const auto bank = test::waitFor(store.preloadQuestionBank());
    QVERIFY(home);
    QVERIFY(bank);

    QCOMPARE(home->hero.title, packedHeroTitle());
    QCOMPARE(home->projects.items.size(), packedCount("projects.json"));
    QCOMPARE(home->blogPosts.items.size(), packedCount("blog_posts.json"));
    QCOMPARE(home->blogTopics.items.size(), packedCount("blog_topics.json"));
    QVERIFY(home->forumThreads.items.isEmpty());
    // Even with no threads to show, the page carries the page size that the online read asks for.
    QCOMPARE(home->forumThreads.pageSize, 6);
    // The administrator check never falls back: unknown reads as false.
    QVERIFY(!home->isForumAdmin);

    QCOMPARE(bank->questions.size(), packedCount("questions.json"));
    QCOMPARE(bank->topics.size(), packedCount("topics.json"));
    QCOMPARE(bank->resources.size(), packedCount("resources.json"));
    QVERIFY(bank->runtimeByQuestionId.isEmpty());
}

void TestBootstrapPreload::adminCheck_data()
{
    QTest::addColumn<QString>("token");
    QTest::addColumn<int>("validateStatus");    // 0: the real answer
    QTest::addColumn<bool>("admin");

    QTest::newRow("administrator") << "tok-admin" << 0 << true;
    QTest::newRow("ordinary user") << "tok-user" << 0 << false;
    // Both failing rows use the administrator's token, so a false result shows that the failure
    // decided and not the account.
    QTest::newRow("check fails with 500") << "tok-admin" << 500 << false;
    QTest::newRow("check fails with 401") << "tok-admin" << 401 << false;
}

void TestBootstrapPreload::adminCheck()
{
    QFETCH(QString, token);
    QFETCH(int, validateStatus);
    QFETCH(bool, admin);

    signIn(token);
    FakePlatform::instance().setState(
        Json{{"tokens", Json{{"tok-admin", Json{{"user_id", "u-admin"}, {"user_name", "root"}, {"is_admin", true}}}}}});
    if (validateStatus)
        FakePlatform::instance().script("api", "GET", "/v1/auth/validate", Json{{"status", validateStatus}});

    const auto home = test::waitFor(BootstrapPreloadStore::instance().preloadHome());
    // A failed check never costs the snapshot.
    QVERIFY(home);
    QCOMPARE(home->isForumAdmin, admin);
    // Forum threads are absent from the packed data, so their presence shows that a failed
    // validate read does not send the content reads to the fallback.
    QVERIFY(!home->forumThreads.items.isEmpty());   // the content itself came from the platform
}

void TestBootstrapPreload::keptSnapshotIsAnsweredWithoutRequests()
{
    signIn(QStringLiteral("tok-user"));
    auto &store = BootstrapPreloadStore::instance();
    const auto home = test::waitFor(store.preloadHome());
    const auto bank = test::waitFor(store.preloadQuestionBank());
    QVERIFY(home && bank);
    // The count is taken after both first loads, so any request sent by the repeated calls would
    // change it.
    const qsizetype sent = FakePlatform::instance().requests("api").size();

    QCOMPARE(test::waitFor(store.preloadHome()), home);
    QCOMPARE(test::waitFor(store.preloadQuestionBank()), bank);
    QCOMPARE(FakePlatform::instance().requests("api").size(), sent);

    // After clear the next load reads anew.
    store.clear();
    QVERIFY(!store.homeSnapshot());
    QVERIFY(!store.questionBankSnapshot());
    const auto again = test::waitFor(store.preloadHome());
    QVERIFY(again);
    // The test still holds the first snapshot, so the new one cannot reuse its address and the
    // pointer comparison is reliable.
    QVERIFY(again != home);
    QVERIFY(FakePlatform::instance().requests("api").size() > sent);
}

void TestBootstrapPreload::clearDuringALoadLeavesItItsSnapshot()
{
    signIn(QStringLiteral("tok-user"));
    const auto [home, keptHome] = clearDuringLoad(&BootstrapPreloadStore::preloadHome,
                                                  &BootstrapPreloadStore::homeSnapshot, "/v1/home/hero");
    QVERIFY(home);
    // clear() drops only what is kept at that moment. A load already on the way still returns its
    // snapshot and stores it when it finishes, so the store is not empty afterwards.
    QCOMPARE(keptHome, home);
    const auto [bank, keptBank] = clearDuringLoad(&BootstrapPreloadStore::preloadQuestionBank,
                                                  &BootstrapPreloadStore::questionBankSnapshot, "/v1/questions");
    QVERIFY(bank);
    QCOMPARE(keptBank, bank);
}

void TestBootstrapPreload::passedOnFailureKeepsNothing()
{
    signIn(QStringLiteral("tok-user"));
    // A 404 is not answered from the packed data, so the whole load fails.
    FakePlatform::instance().script("api", "GET", "/v1/home/about", Json{{"status", 404}, {"times", 1}});
    // One failure is scripted for each load: the about read belongs to the home snapshot and the
    // topics read to the question bank. With "times" at 1 each script is used up by the first
    // attempt, which lets the retries below succeed.
    FakePlatform::instance().script("api", "GET", "/v1/topics", Json{{"status", 404}, {"times", 1}});

    auto &store = BootstrapPreloadStore::instance();
    QVERIFY(!test::waitFor(store.preloadHome()));
    QVERIFY(!test::waitFor(store.preloadQuestionBank()));
    QVERIFY(!store.homeSnapshot());
    QVERIFY(!store.questionBankSnapshot());

    // Nothing was kept, so the next call tries again from the start.
    QVERIFY(test::waitFor(store.preloadHome()));
    QVERIFY(test::waitFor(store.preloadQuestionBank()));
}

void TestBootstrapPreload::oneFailedReadRerunsAllOnPackedData()
{
    signIn(QStringLiteral("tok-user"));
    // Only one read of each load fails, with a server error. Unlike the 404 in the test above,
    // this makes the load start over on the packed data, so platform answers and packed ones are
    // not mixed in one snapshot.
    FakePlatform::instance().script("api", "GET", "/api/question-runtime/availability", Json{{"status", 500}});
    FakePlatform::instance().script("api", "GET", "/api/forum/threads", Json{{"status", 502}});

    auto &store = BootstrapPreloadStore::instance();
    const auto bank = test::waitFor(store.preloadQuestionBank());
    QVERIFY(bank);
    // The packed data has no runtimes: proof that the second run answered.
    QVERIFY(bank->runtimeByQuestionId.isEmpty());
    QCOMPARE(bank->questions.size(), packedCount("questions.json"));

    const auto home = test::waitFor(store.preloadHome());
    QVERIFY(home);
    QVERIFY(home->forumThreads.items.isEmpty());
    QCOMPARE(home->hero.title, packedHeroTitle());
}

void TestBootstrapPreload::snapshotIndexFollowsTheRule()
{
    signIn(QStringLiteral("tok-user"));
    // Traced through the rule: a1 is kept first, and a2 replaces it because " A " trims to the
    // same key and a2 is running. The blank id is skipped although it is running and healthy, and
    // b1 is the only item for B. This leaves the keys A and B, with a2 under A.
    const Json availability = Json::parse(R"({
        "summary": {"total": 4, "running": 1, "unhealthy": 1},
        "items": [
            {"question_id": "A", "status": "stopped", "health": "healthy", "resource_id": "a1"},
            {"question_id": " A ", "status": "running", "health": "unhealthy", "resource_id": "a2"},
            {"question_id": "  ", "status": "running", "health": "healthy", "resource_id": "blank"},
            {"question_id": "B", "status": "stopped", "health": "unknown", "resource_id": "b1"}
        ]})");
    FakePlatform::instance().script("api", "GET", "/api/question-runtime/availability",
                                    Json{{"status", 200}, {"body", availability}});

    const auto bank = test::waitFor(BootstrapPreloadStore::instance().preloadQuestionBank());
    QVERIFY(bank);
    QCOMPARE(bank->runtimeByQuestionId.keys(), (QStringList{"A", "B"}));
    QCOMPARE(bank->runtimeByQuestionId.find("A")->resourceId, QStringLiteral("a2"));
}

// The .moc include that follows is needed because the Q_OBJECT class is defined in a .cpp file, so
// its generated meta-object code must be compiled as part of this one.
ZLDK_TEST_GUILESS_MAIN(TestBootstrapPreload)
#include "test_bootstrap_preload.moc"
