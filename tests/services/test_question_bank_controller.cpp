/*
 * Drives a QuestionBankController against a scripted platform and checks what it reads, what it
 * keeps when a read fails and when it emits changed. Each test, and each data row, starts with a
 * reset platform, its own data folder and a fresh sign-in. A test scripts answers with rule(),
 * runs the controller's coroutines through QCoro::waitFor, then compares the controller's state
 * with the requests the platform recorded. Scripts have to be in place before the call that
 * triggers the read; a path without a script gets the platform's default answer. Setters return no
 * task to wait for, so those tests wait on signal or request counts with QTRY_COMPARE.
 */
#include "fake_platform.h"
#include "scoped_data_dir.h"
#include "test_support.h"

#include "platform/json.h"
#include "services/core/auth_store.h"
#include "services/question_bank/question_bank_controller.h"
#include "services/question_bank/question_progress_service.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace zl;
using zl::test::FakePlatform;
using zl::test::RecordedRequest;
using zl::test::ScopedDataDir;

namespace {

// Builds a question as the platform sends it. Only id, title, track and status vary, so tests can
// tell questions apart by these alone.
Json questionJson(const QString &id, const QString &title, const QString &track, const QString &status = "open")
{
    return Json{{"id", json::toStd(id)},          {"title", json::toStd(title)},
                {"track", json::toStd(track)},    {"difficulty", "easy"},
                {"status", json::toStd(status)},  {"points", 100},
                {"tags", Json::array({"tag"})},   {"description", "desc"}};
}

// Builds a whole question list in one page: has_next is false and total equals count, so nothing
// is left to fetch. Tracks alternate, with q-0 in Pwn, q-1 in Web and so on.
Json questionPage(int count)
{
    Json data = Json::array();
    for (int i = 0; i < count; ++i)
        data.push_back(questionJson(QStringLiteral("q-%1").arg(i), QStringLiteral("Question %1").arg(i),
                                    i % 2 ? QStringLiteral("Web") : QStringLiteral("Pwn")));
    return Json{{"data", data}, {"meta", {{"page", 1}, {"page_size", 200}, {"total", count}, {"has_next", false}}}};
}

// Holds one item whatever the total says. Paging tests depend on total alone: at a page size of 8,
// a total of 20 means 3 pages and a total of 40 means 5.
Json resourcePage(const QString &id, qint64 page, qint64 total, const QString &type = "article")
{
    Json item{{"id", json::toStd(id)}, {"title", "T"}, {"type", json::toStd(type)}, {"summary", "S"}};
    return Json{{"data", Json::array({item})},
                {"meta", {{"page", page}, {"page_size", 8}, {"total", total}, {"has_next", false}}}};
}

// Wraps a body as a platform rule. A negative times leaves the key out, and the rule then answers
// every later read of its path; times = 1 lets it answer once and hands over to the next rule
// scripted for that path. A delay of 0 is left out too.
Json rule(Json body, int times = -1, int delayMs = 0, int status = 200)
{
    Json r{{"status", status}, {"body", std::move(body)}};
    if (times >= 0)
        r["times"] = times;
    if (delayMs > 0)
        r["delay_ms"] = delayMs;
    return r;
}

// Compares the whole path, so "/v1/questions" does not also count "/v1/questions/progress". The
// method is not looked at: GET and POST to one path are counted together, in the order they were
// recorded.
QList<RecordedRequest> requestsTo(const QString &path)
{
    QList<RecordedRequest> out;
    for (const RecordedRequest &r : FakePlatform::instance().requests("api")) {
        if (r.path == path)
            out.push_back(r);
    }
    return out;
}

// Returns a marker for a missing key, so that a failed comparison shows the difference between a
// parameter sent empty and one not sent.
QString queryValue(const RecordedRequest &r, const QString &key)
{
    for (const auto &[k, v] : r.query) {
        if (k == key)
            return v;
    }
    return QStringLiteral("<absent>");
}

// Keeps the order in which the parameters were recorded, so comparing with a list also checks
// their order and that no extra one was sent.
QStringList queryKeys(const RecordedRequest &r)
{
    QStringList keys;
    for (const auto &[k, v] : r.query)
        keys << k;
    return keys;
}

// Keeps the list order, so comparisons of filtered questions check the order as well as the
// members.
QStringList idsOf(const QList<ZeltoQuestion> &questions)
{
    QStringList ids;
    for (const ZeltoQuestion &q : questions)
        ids << q.id;
    return ids;
}

// Builds the model object directly, without going through JSON. The description is the same for
// every question, so a keyword test must get its result from id, title, track or tags.
ZeltoQuestion question(const QString &id, const QString &title, const QString &track,
                       const QStringList &tags = {}, const QString &status = "open")
{
    ZeltoQuestion q;
    q.id = id;
    q.title = title;
    q.track = track;
    q.tags = tags;
    q.status = status;
    q.description = QStringLiteral("Find the flag.");
    return q;
}

// Builds a preload with the given questions, one runtime entry and one video resource. The runtime
// entry's id is padded with spaces, so finding it as "web-01" depends on the index trimming its
// keys. The snapshot is filled first and then shared as const.
std::shared_ptr<const QuestionBankPreloadSnapshot> snapshotOf(QList<ZeltoQuestion> questions)
{
    auto snapshot = std::make_shared<QuestionBankPreloadSnapshot>();
    snapshot->questions = std::move(questions);
    ZeltoQuestionRuntimeItem running;
    running.questionId = QStringLiteral(" web-01 ");
    running.status = QStringLiteral("running");
    snapshot->runtimeByQuestionId = RuntimeAvailabilityIndex::build({running});
    ZeltoResource r;
    r.id = QStringLiteral("res-pre");
    r.type = QStringLiteral("video");
    snapshot->resources = {r};
    snapshot->resourcesMeta = ZeltoPubMeta{1, 8, 1, false};
    return snapshot;
}

} // namespace

// Qt Test runs the private slots in the order declared here, and a slot ending in _data supplies
// the rows for the test of the same name. State shared between tests is limited to the two folders
// below and the FakePlatform singleton.
class TestQuestionBankController : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void firstLoadReadsEverythingAfterTheSolvedMarks();
    void failedListReadKeepsEarlierData_data();
    void failedListReadKeepsEarlierData();
    void availabilityIsIndexedAndEmptiedOnFailure();
    void resourceReadsSendTheFilters();
    void failedResourceReadKeepsThePage();
    void newResourceFilterStartsOnPageOne_data();
    void newResourceFilterStartsOnPageOne();
    void filtersSurviveAConfigurationUpdate();
    void pagingClamps_data();
    void pagingClamps();
    void staleResourceAnswersAreDropped();
    void filters_data();
    void filters();
    void derivedListsAndSeed();
    void preloadReplacesOnlyTheFirstReload();
    void doneMarksGoThroughTheOwnProgressService();
    void failedDoneToggleIsTakenBackWithANotice();
    void nothingHappensAfterDispose();

private:
    void signIn();
    std::unique_ptr<QuestionBankController> loadedController(bool fallback = false);

    // One folder for the whole run, removed when the test object is destroyed.
    QTemporaryDir m_keyDir;
    // Replaced for every test and every data row, so files written by one cannot be seen by the
    // next.
    std::unique_ptr<ScopedDataDir> m_data;
};

void TestQuestionBankController::initTestCase()
{
    // Set once here because init() signs in right after this, before the first test.
    qputenv("ZLDK_KEY_DIR", m_keyDir.path().toLocal8Bit());
    FakePlatform::instance();
}

// Runs before every test and every data row. The sign-in comes last, so it is saved once the
// platform is reset and this test's own folder and HOME are in place.
void TestQuestionBankController::init()
{
    FakePlatform::instance().reset();
    m_data = std::make_unique<ScopedDataDir>();
    // The legacy copy of the progress file lives under HOME.
    qputenv("HOME", m_data->path().toLocal8Bit());
    signIn();
}

void TestQuestionBankController::cleanup()
{
    // Qt Test calls this after a failed test too. Without it, init() would construct the next
    // folder object while the old one still exists, and the old destructor would run after the new
    // constructor.
    m_data.reset();
}

void TestQuestionBankController::signIn()
{
    // The temporary AuthStore lives until the end of this statement, and waitFor returns only when
    // the save has finished, so the coroutine never outlives the store.
    QCoro::waitFor(AuthStore().save(AuthState{QStringLiteral("tok-alice"), QStringLiteral("alice")}));
}

// Returns after the first load has ended, whether it succeeded or not. Its requests are recorded
// like any others, so tests that count reads either reset the platform afterwards or include them
// in the count.
std::unique_ptr<QuestionBankController> TestQuestionBankController::loadedController(bool fallback)
{
    auto controller = std::make_unique<QuestionBankController>(fallback);
    QCoro::waitFor(controller->initialize());
    return controller;
}

void TestQuestionBankController::firstLoadReadsEverythingAfterTheSolvedMarks()
{
    FakePlatform::instance().script("api", "GET", "/v1/questions", rule(questionPage(200)));
    QuestionBankController controller(false);
    // The controller reports loading from construction, before initialize() is called.
    QVERIFY(controller.loading());
    QVERIFY(!controller.loaded());
    QSignalSpy changed(&controller, &QuestionBankController::changed);

    QCoro::waitFor(controller.initialize());

    QCOMPARE(controller.questions().size(), 200);
    QVERIFY(controller.loaded());
    QVERIFY(!controller.loading());
    QVERIFY(!controller.error());
    QVERIFY(controller.progress());
    QVERIFY(changed.size() >= 2);   // loading, then loaded

    const QList<RecordedRequest> all = FakePlatform::instance().requests("api");
    QStringList order;
    for (const RecordedRequest &r : all)
        order << r.path;
    // The platform's solved marks are in before the question list is asked for.
    QVERIFY(order.indexOf("/v1/questions/progress") >= 0);
    // indexOf gives -1 for a path that was never requested, and -1 would pass this comparison;
    // that is why the line above checks for it first.
    QVERIFY(order.indexOf("/v1/questions/progress") < order.indexOf("/v1/questions"));

    const QList<RecordedRequest> questions = requestsTo("/v1/questions");
    // The answer fills the page of 200 but says has_next is false, so a full page alone must not
    // lead to a second read.
    QCOMPARE(questions.size(), 1);
    QCOMPARE(queryKeys(questions[0]), QStringList({"page", "page_size"}));
    QCOMPARE(queryValue(questions[0], "page_size"), QStringLiteral("200"));
    QCOMPARE(requestsTo("/v1/topics").size(), 1);
    const QList<RecordedRequest> availability = requestsTo("/api/question-runtime/availability");
    QCOMPARE(availability.size(), 1);
    QVERIFY(availability[0].query.isEmpty());   // not forced on a reload
    const QList<RecordedRequest> resources = requestsTo("/v1/resources");
    QCOMPARE(resources.size(), 1);
    QCOMPARE(queryKeys(resources[0]), QStringList({"page", "page_size"}));
    QCOMPARE(queryValue(resources[0], "page"), QStringLiteral("1"));
    QCOMPARE(queryValue(resources[0], "page_size"), QStringLiteral("8"));
}

// Each row makes one list of the reload fail. The two topics rows have the fall-back switched on
// and show that it hides neither a 404 nor a malformed answer.
void TestQuestionBankController::failedListReadKeepsEarlierData_data()
{
    QTest::addColumn<bool>("fallback");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("failure");   // JSON rule

    QTest::newRow("questions 500 without fall-back")
        << false << "/v1/questions" << R"({"status": 500, "body": {"error": "boom"}})";
    QTest::newRow("topics 404 with fall-back")
        << true << "/v1/topics" << R"({"status": 404, "body": {"error": "not_found"}})";
    // The status is 200 here, but the name is a number. Such a body has to count as a failed read
    // and not as an empty list.
    QTest::newRow("topics of the wrong type with fall-back")
        << true << "/v1/topics" << R"({"status": 200, "body": {"data": [{"name": 5}]}})";
}

void TestQuestionBankController::failedListReadKeepsEarlierData()
{
    QFETCH(bool, fallback);
    QFETCH(QString, path);
    QFETCH(QString, failure);

    // A first load succeeds, a second fails: the error is set and the list stays.
    std::unique_ptr<QuestionBankController> controller = loadedController(fallback);
    const qsizetype before = controller->questions().size();
    QVERIFY(before > 0);
    // The rule has no times, so it stays active and also fails the first load of the fresh
    // controller further down.
    FakePlatform::instance().script("api", "GET", path, json::parse(failure.toUtf8()));

    QCoro::waitFor(controller->reload());

    QVERIFY(controller->error());
    // Only the fixed start of the message is compared, because the rest depends on the kind of
    // failure.
    QVERIFY2(controller->error()->startsWith(QStringLiteral("题库加载失败：")), qPrintable(*controller->error()));
    QVERIFY(!controller->loading());
    // loaded() tells whether data was ever read, not whether the last read worked: it stays true
    // here and is false for the fresh controller below.
    QVERIFY(controller->loaded());
    QCOMPARE(controller->questions().size(), before);

    // A fresh controller whose first load fails is not loaded.
    QuestionBankController fresh(fallback);
    QCoro::waitFor(fresh.initialize());
    QVERIFY(fresh.error());
    QVERIFY(!fresh.loaded());
    QVERIFY(!fresh.loading());

    // The retry clears the error.
    FakePlatform::instance().reset();
    // The reset above removed the failing rule, so this read gets the default answer.
    QCoro::waitFor(fresh.reload());
    QVERIFY(!fresh.error());
    QVERIFY(fresh.loaded());
}

void TestQuestionBankController::availabilityIsIndexedAndEmptiedOnFailure()
{
    // Trimmed, the first two ids are both "web-01" and the later item wins, so the status is
    // "running" and not "stopped". The third id is blank after trimming and is dropped. One key is
    // left from three items.
    const Json items = Json::array({
        Json{{"question_id", " web-01 "}, {"status", "stopped"}, {"health", "healthy"}},
        Json{{"question_id", "web-01"}, {"status", "running"}, {"health", "unhealthy"}},
        Json{{"question_id", "  "}, {"status", "running"}},
    });
    FakePlatform::instance().script(
        "api", "GET", "/api/question-runtime/availability",
        rule(Json{{"summary", {{"total", 2}}}, {"items", items}}));
    // Fall-back on for the lists; the availability must still not fall back.
    std::unique_ptr<QuestionBankController> controller = loadedController(true);

    QCOMPARE(controller->runtimeByQuestionId().keys(), QStringList({"web-01"}));
    // The lookup trims its argument as well, so padding on either side does not matter. A blank id
    // finds nothing.
    QCOMPARE(controller->runtimeForQuestion(QStringLiteral("  web-01\t"))->status, QStringLiteral("running"));
    QVERIFY(!controller->runtimeForQuestion(QStringLiteral("   ")));

    // The reset also forgets the read made by the first load, so the count below covers the
    // refresh alone.
    FakePlatform::instance().reset();
    FakePlatform::instance().script("api", "GET", "/api/question-runtime/availability",
                                    rule(Json{{"error", "down"}}, -1, 0, 503));
    QSignalSpy changed(controller.get(), &QuestionBankController::changed);
    QCoro::waitFor(controller->refreshRuntimeAvailability());

    const QList<RecordedRequest> reads = requestsTo("/api/question-runtime/availability");
    QCOMPARE(reads.size(), 1);
    // An explicit refresh sends this parameter, while the read inside a reload sends no query.
    QCOMPARE(queryValue(reads[0], "refresh"), QStringLiteral("true"));
    QVERIFY(controller->runtimeByQuestionId().isEmpty());
    QVERIFY(!controller->runtimeForQuestion(QStringLiteral("web-01")));
    // A failed refresh also emits changed, once, because the old entries have been cleared.
    QCOMPARE(changed.size(), 1);
}

void TestQuestionBankController::resourceReadsSendTheFilters()
{
    std::unique_ptr<QuestionBankController> controller = loadedController();
    // Drops the first load's resource read, so that reads[0] below belongs to the first setter.
    FakePlatform::instance().reset();
    QSignalSpy changed(controller.get(), &QuestionBankController::changed);

    controller->setResourceType(QStringLiteral("video"));
    QCOMPARE(changed.size(), 1);   // at once, before the read ends
    // Every accepted filter change emits twice, when it is set and when its read ends, which gives
    // the counts 2, 4, 6 and 8. Waiting for the second signal keeps the reads from overlapping.
    QTRY_COMPARE(changed.size(), 2);
    controller->setResourceKeyword(QStringLiteral("sql"));
    QTRY_COMPARE(changed.size(), 4);
    // The setter compares the raw text, so "sql " counts as a change, but the value sent is
    // trimmed to "sql".
    controller->setResourceKeyword(QStringLiteral("sql "));   // a new read, same query
    QTRY_COMPARE(changed.size(), 6);
    controller->setResourceKeyword(QStringLiteral("sql "));   // unchanged: nothing
    controller->setResourceType(QStringLiteral("All"));
    QTRY_COMPARE(changed.size(), 8);

    const QList<RecordedRequest> reads = requestsTo("/v1/resources");
    // Five setter calls follow the first wait or lead to it, but only four of them read: the
    // repeated "sql " is ignored.
    QCOMPARE(reads.size(), 4);
    QCOMPARE(queryKeys(reads[0]), QStringList({"page", "page_size", "type"}));
    QCOMPARE(queryValue(reads[0], "type"), QStringLiteral("video"));
    QCOMPARE(queryKeys(reads[1]), QStringList({"page", "page_size", "type", "q"}));
    QCOMPARE(queryValue(reads[1], "q"), QStringLiteral("sql"));
    QCOMPARE(queryValue(reads[2], "q"), QStringLiteral("sql"));
    // "All" is the absence of a type filter, so the type key is left out and not sent as "All".
    QCOMPARE(queryKeys(reads[3]), QStringList({"page", "page_size", "q"}));
    QCOMPARE(controller->resourcePage(), 1);
}

void TestQuestionBankController::failedResourceReadKeepsThePage()
{
    // Answers the first load only, which leaves the jump to the failing rule scripted below. A
    // total of 20 gives 3 pages, so page 3 is a valid target.
    FakePlatform::instance().script("api", "GET", "/v1/resources", rule(resourcePage("r", 1, 20), 1));
    std::unique_ptr<QuestionBankController> controller = loadedController();
    QCOMPARE(controller->resourcesMeta().total, 20);

    FakePlatform::instance().script("api", "GET", "/v1/resources", rule(Json{{"error", "x"}}, -1, 0, 500));
    QCoro::waitFor(controller->jumpResourcePage(3));

    // The page asked for is kept although its read failed, while the items and the meta go back to
    // an empty first page. A failed resource read does not set error(), which belongs to the
    // question bank load.
    QCOMPARE(controller->resourcePage(), 3);
    QVERIFY(controller->resources().isEmpty());
    const ZeltoPubMeta meta = controller->resourcesMeta();
    QCOMPARE(meta.page, 1);
    QCOMPARE(meta.pageSize, 8);
    QCOMPARE(meta.total, 0);
    QCOMPARE(meta.hasNext, false);
    // The types come from the resources held, so with none left only "All" remains.
    QCOMPARE(controller->resourceTypes(), QStringList({"All"}));
    QVERIFY(!controller->error());
}

// In each row one of the two values is the controller's starting value, so just one setter has an
// effect.
void TestQuestionBankController::newResourceFilterStartsOnPageOne_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("keyword");
    QTest::addColumn<QStringList>("keys");
    QTest::newRow("type") << "video" << "" << QStringList({"page", "page_size", "type"});
    QTest::newRow("keyword") << "All" << "sql" << QStringList({"page", "page_size", "q"});
}

void TestQuestionBankController::newResourceFilterStartsOnPageOne()
{
    QFETCH(QString, type);
    QFETCH(QString, keyword);
    QFETCH(QStringList, keys);

    // A total of 40 gives 5 pages, so the jump to page 4 is not clamped.
    FakePlatform::instance().script("api", "GET", "/v1/resources", rule(resourcePage("r", 1, 40)));
    std::unique_ptr<QuestionBankController> controller = loadedController();
    QCoro::waitFor(controller->jumpResourcePage(4));
    QCOMPARE(controller->resourcePage(), 4);

    QSignalSpy changed(controller.get(), &QuestionBankController::changed);
    controller->setResourceType(type);
    controller->setResourceKeyword(keyword);
    // The page goes back to 1 as soon as the filter is set, before its read has ended.
    QCOMPARE(controller->resourcePage(), 1);
    // Two signals stand for one read. The setter given the starting value adds none.
    QTRY_COMPARE(changed.size(), 2);   // at once, and when the read ends
    const RecordedRequest read = requestsTo("/v1/resources").last();
    QCOMPARE(queryKeys(read), keys);
    QCOMPARE(queryValue(read, "page"), QStringLiteral("1"));
}

void TestQuestionBankController::filtersSurviveAConfigurationUpdate()
{
    FakePlatform::instance().script("api", "GET", "/v1/resources", rule(resourcePage("r", 1, 40)));
    std::unique_ptr<QuestionBankController> controller = loadedController(false);
    controller->setTab(QStringLiteral("assets"));
    controller->setTrack(QStringLiteral("Web"));
    controller->setKeyword(QStringLiteral("Question 1"));
    controller->setResourceType(QStringLiteral("video"));
    controller->setResourceKeyword(QStringLiteral("sql"));
    // The jump has to come after the resource filters, because setting either of them goes back to
    // page 1.
    QCoro::waitFor(controller->jumpResourcePage(3));
    // The first load, the type, the keyword and the jump.
    QTRY_COMPARE(requestsTo("/v1/resources").size(), 4);

    // The flag changes from false to true, which triggers a reload. Setting the same flag would
    // read nothing.
    QCoro::waitFor(controller->updateConfig(true));

    QVERIFY(controller->allowLocalFallback());
    QCOMPARE(controller->tab(), QStringLiteral("assets"));
    QCOMPARE(controller->track(), QStringLiteral("Web"));
    QCOMPARE(controller->keyword(), QStringLiteral("Question 1"));
    QCOMPARE(controller->resourceType(), QStringLiteral("video"));
    QCOMPARE(controller->resourceKeyword(), QStringLiteral("sql"));
    QCOMPARE(controller->resourcePage(), 3);
    // The reload read the page shown, with its filters.
    const QList<RecordedRequest> reads = requestsTo("/v1/resources");
    // One read was added to the four before it: the filters are carried over and not set again one
    // by one, which would have cost extra reads.
    QCOMPARE(reads.size(), 5);
    QCOMPARE(queryValue(reads.last(), "page"), QStringLiteral("3"));
    QCOMPARE(queryValue(reads.last(), "type"), QStringLiteral("video"));
    QCOMPARE(queryValue(reads.last(), "q"), QStringLiteral("sql"));
}

// With a total of 20 there are 3 pages. "j2 j0" reads page 2, then page 1, so 2 reads; "n n n"
// reads pages 2 and 3 and the third step does nothing. A step that ends on the current page costs
// no read, which is why both jumps with a total of 0 cost none.
void TestQuestionBankController::pagingClamps_data()
{
    QTest::addColumn<int>("total");
    QTest::addColumn<QString>("steps");   // "j<n>" jump, "n" next, "p" prev
    QTest::addColumn<int>("page");
    QTest::addColumn<int>("reads");       // resource reads after the first load

    QTest::newRow("jump 0 goes to page 1") << 20 << "j2 j0" << 1 << 2;
    QTest::newRow("jump 500 goes to the last page") << 20 << "j500" << 3 << 1;
    QTest::newRow("jump to the current page reads nothing") << 20 << "j1" << 1 << 0;
    QTest::newRow("total 0: every jump targets page 1") << 0 << "j5 j-3" << 1 << 0;
    QTest::newRow("total 0: next does nothing") << 0 << "n" << 1 << 0;
    QTest::newRow("prev on page 1 does nothing") << 20 << "p" << 1 << 0;
    QTest::newRow("next stops on the last page") << 20 << "n n n" << 3 << 2;
    QTest::newRow("prev goes back") << 20 << "j3 p" << 2 << 2;
    // 100000 pages: the jump stops at the pager's 99999, next goes on to the last.
    QTest::newRow("next compares with the whole count") << 8 * 99999 + 1 << "j100000 n n" << 100000 << 2;
}

// In the largest row, 8 * 99999 + 1 items fill 100000 pages. The jump is clamped to 99999 for one
// read, the first next reaches 100000 for a second, and the last next finds no further page.
void TestQuestionBankController::pagingClamps()
{
    QFETCH(int, total);
    QFETCH(QString, steps);
    QFETCH(int, page);
    QFETCH(int, reads);

    // The answer says page 1 whatever was asked for, so resourcePage() can only come from the
    // steps taken.
    FakePlatform::instance().script("api", "GET", "/v1/resources", rule(resourcePage("r", 1, total)));
    std::unique_ptr<QuestionBankController> controller = loadedController();
    // Taken after the first load, so the difference checked below counts the steps' reads alone.
    const qsizetype before = requestsTo("/v1/resources").size();

    for (const QString &step : steps.split(' ')) {
        // What follows the "j" is the page number and may be negative, as in "j-3". Each step is
        // waited for, so its read has ended before the next one starts.
        if (step.startsWith('j'))
            QCoro::waitFor(controller->jumpResourcePage(step.mid(1).toInt()));
        else if (step == "n")
            QCoro::waitFor(controller->nextResourcePage());
        else
            QCoro::waitFor(controller->prevResourcePage());
    }

    QCOMPARE(controller->resourcePage(), page);
    const QList<RecordedRequest> all = requestsTo("/v1/resources");
    QCOMPARE(all.size() - before, reads);
    // Without a read from the steps, the last request would be the one of the first load, which
    // says nothing about them.
    if (reads > 0)
        QCOMPARE(queryValue(all.last(), "page"), QString::number(page));
}

void TestQuestionBankController::staleResourceAnswersAreDropped()
{
    FakePlatform &platform = FakePlatform::instance();
    // The rules are used up in order: the first load gets "first", the next read gets "page-2"
    // after 700 ms, and later reads get "page-3" at once.
    platform.script("api", "GET", "/v1/resources", rule(resourcePage("first", 1, 30), 1));
    platform.script("api", "GET", "/v1/resources", rule(resourcePage("page-2", 2, 30), 1, 700));
    platform.script("api", "GET", "/v1/resources", rule(resourcePage("page-3", 3, 30)));
    std::unique_ptr<QuestionBankController> controller = loadedController();
    QCOMPARE(controller->resources().first().id, QStringLiteral("first"));

    // The slow answer of page 2 arrives after the answer of page 3.
    QCoro::Task<> slow = controller->jumpResourcePage(2);
    // In this order at the platform, so the slow answer goes to page 2.
    QTRY_COMPARE(requestsTo("/v1/resources").size(), 2);
    // QCoro tasks start running when they are called, so both reads are under way before either is
    // waited for.
    QCoro::Task<> fast = controller->jumpResourcePage(3);
    QCoro::waitFor(std::move(fast));
    QCOMPARE(controller->resources().first().id, QStringLiteral("page-3"));
    // The test has to wait for the late answer; otherwise the checks below would run before it
    // could overwrite anything.
    QCoro::waitFor(std::move(slow));

    QCOMPARE(controller->resourcePage(), 3);
    QCOMPARE(controller->resources().first().id, QStringLiteral("page-3"));
    // The meta belongs to the same answer as the items, so it must not come from page 2 either.
    QCOMPARE(controller->resourcesMeta().page, 3);
}

void TestQuestionBankController::filters_data()
{
    QTest::addColumn<QString>("track");
    QTest::addColumn<QString>("keyword");
    QTest::addColumn<QStringList>("ids");

    QTest::newRow("no filter") << "All" << "" << QStringList{"web-01", "web-02", "pwn-01", "misc-01"};
    // With case and outer spaces ignored, "inject web" finds web-01, whose title ends in "Inject"
    // and whose track is "Web". The match is not limited to one field. web-02 has the track but
    // not the other word.
    QTest::newRow("keyword across title and track, any case")
        << "All" << " INJECT web " << QStringList{"web-01"};
    QTest::newRow("keyword in a tag") << "All" << "heap" << QStringList{"pwn-01"};
    QTest::newRow("keyword in the id") << "All" << "MISC-0" << QStringList{"misc-01"};
    QTest::newRow("blank keyword passes all") << "Pwn" << " \t " << QStringList{"pwn-01"};
    // Lower-case "web" is not the track "Web": tracks are compared with case, unlike keywords.
    QTest::newRow("track is exact") << "web" << "" << QStringList{};
    QTest::newRow("track and keyword") << "Web" << "upload" << QStringList{"web-02"};
    QTest::newRow("nothing matches") << "All" << "kernel" << QStringList{};
}

void TestQuestionBankController::filters()
{
    QFETCH(QString, track);
    QFETCH(QString, keyword);
    QFETCH(QStringList, ids);

    // The preload stands in for the lists, so these four questions are the whole bank. misc-01 has
    // an empty track and can be reached only with the track "All".
    QuestionBankController controller(false, snapshotOf({
        question("web-01", "Login bypass with SQL Inject", "Web", {"sqli"}),
        question("web-02", "File upload", "Web", {"upload"}),
        question("pwn-01", "Stack smash", "Pwn", {"heap", "rop"}),
        question("misc-01", "Warm-up", "", {}),
    }));
    QCoro::waitFor(controller.reload());
    controller.setTrack(track);
    controller.setKeyword(keyword);

    QCOMPARE(idsOf(controller.filteredQuestions()), ids);
    // The counters are of all questions, not the filtered ones.
    QCOMPARE(controller.total(), 4);
    QCOMPARE(controller.open(), 4);
}

void TestQuestionBankController::derivedListsAndSeed()
{
    // The track "Web" occurs twice and one track is empty: the list merges the first, drops the
    // second and sorts the rest behind "All". Two questions are open, one is done, and the
    // "closed" one counts as neither.
    QuestionBankController controller(false, snapshotOf({
        question("b", "B", "Web"),
        question("a", "A", "Crypto", {}, "done"),
        question("c", "C", "", {}, "closed"),
        question("pwn-9", "D", "Web"),
    }));
    // reload() is called without initialize(), so the controller has no progress service here.
    QCoro::waitFor(controller.reload());
    QCOMPARE(controller.tracks(), QStringList({"All", "Crypto", "Web"}));
    QCOMPARE(controller.resourceTypes(), QStringList({"All", "video"}));
    QCOMPARE(controller.open(), 2);
    QCOMPARE(controller.done(), 1);   // status "done" counts without a progress service

    QSignalSpy changed(&controller, &QuestionBankController::changed);
    // These are the values the controller already has, and setting them again must not emit
    // changed.
    controller.setTrack(QStringLiteral("All"));
    controller.setKeyword(QString());
    controller.setTab(QStringLiteral("bank"));
    QCOMPARE(changed.size(), 0);

    controller.setTab(QStringLiteral("assets"));
    controller.setTrack(QStringLiteral("Web"));
    changed.clear();
    // A blank seed is ignored as a whole: the tab stays on "assets" and nothing is emitted.
    controller.applySearchSeed(QStringLiteral("   "));
    QCOMPARE(changed.size(), 0);
    QCOMPARE(controller.tab(), QStringLiteral("assets"));

    // Trimming covers the ideographic space U+3000 as well as plain ones. The seed sets tab, track
    // and keyword together and emits changed once, not three times. Clearing the track keeps an
    // earlier choice from hiding the question searched for.
    controller.applySearchSeed(QStringLiteral("  pwn-9\u3000"));
    QCOMPARE(changed.size(), 1);
    QCOMPARE(controller.tab(), QStringLiteral("bank"));
    QCOMPARE(controller.track(), QStringLiteral("All"));
    QCOMPARE(controller.keyword(), QStringLiteral("pwn-9"));
    QCOMPARE(idsOf(controller.filteredQuestions()), QStringList({"pwn-9"}));
}

void TestQuestionBankController::preloadReplacesOnlyTheFirstReload()
{
    // 50 preloaded questions against 200 on the platform: the size of the list tells which source
    // was used.
    QList<ZeltoQuestion> fifty;
    for (int i = 0; i < 50; ++i)
        fifty << question(QStringLiteral("pre-%1").arg(i), "P", "Web");
    FakePlatform::instance().script("api", "GET", "/v1/questions", rule(questionPage(200)));

    QuestionBankController controller(false, snapshotOf(fifty));
    QCoro::waitFor(controller.initialize());

    QCOMPARE(controller.questions().size(), 50);
    QVERIFY(controller.loaded());
    QVERIFY(!controller.loading());
    // The snapshot is used up by the first reload, so the next one reads from the platform.
    QVERIFY(!controller.hasPreload());
    QCOMPARE(controller.resources().first().id, QStringLiteral("res-pre"));
    QVERIFY(controller.runtimeForQuestion(QStringLiteral("web-01")));
    // The progress path is not in this list, because the preload replaces just these four reads.
    for (const QString path : {"/v1/questions", "/v1/topics", "/v1/resources", "/api/question-runtime/availability"})
        QVERIFY2(requestsTo(path).isEmpty(), qPrintable(path));

    // A changed fall-back flag rebuilds the progress service and reads 200.
    QuestionProgressService *firstService = controller.progress();
    QCoro::waitFor(controller.updateConfig(true));
    QVERIFY(controller.progress() != firstService);
    QCOMPARE(controller.questions().size(), 200);
    QCOMPARE(queryValue(requestsTo("/v1/questions").first(), "page_size"), QStringLiteral("200"));

    // The same flag again does nothing.
    const qsizetype reads = FakePlatform::instance().requests("api").size();
    // The request count was taken after the update before this one had ended, so any growth would
    // come from this call.
    QCoro::waitFor(controller.updateConfig(true));
    QCOMPARE(FakePlatform::instance().requests("api").size(), reads);
}

void TestQuestionBankController::doneMarksGoThroughTheOwnProgressService()
{
    FakePlatform::instance().script(
        "api", "GET", "/v1/questions",
        rule(Json{{"data", Json::array({questionJson("web-01", "A", "Web"),
                                        questionJson("web-02", "B", "Web", "done")})}}));
    std::unique_ptr<QuestionBankController> controller = loadedController();
    // These are copies taken before any toggle, and their status never changes. When isDone(open)
    // turns true below, it can only be through the service's mark.
    const ZeltoQuestion open = controller->questions()[0];
    const ZeltoQuestion done = controller->questions()[1];
    QVERIFY(!controller->isDone(open));
    QVERIFY(controller->isDone(done));
    QCOMPARE(controller->done(), 1);
    QSignalSpy changed(controller.get(), &QuestionBankController::changed);

    QCoro::waitFor(controller->toggleDone(QStringLiteral("web-01")));
    QVERIFY(controller->isDone(open));
    QVERIFY(controller->progress()->isDone(QStringLiteral("web-01")));
    QCOMPARE(controller->done(), 2);
    QVERIFY(changed.size() >= 1);
    QVERIFY(QFile::exists(QuestionProgressService::progressFile()));
    // The mark may reach the platform after toggleDone() has ended, so the count is waited for.
    QTRY_COMPARE(requestsTo("/v1/questions/progress").size(), 2);   // the read at start, the mark
    const RecordedRequest mark = requestsTo("/v1/questions/progress").last();
    QCOMPARE(mark.method, QStringLiteral("POST"));
    QCOMPARE(json::string(mark.json, "question_id"), QStringLiteral("web-01"));
    QCOMPARE(json::boolean(mark.json, "done"), true);

    // A question done by status stays done; only the service's mark flips.
    QCoro::waitFor(controller->toggleDone(QStringLiteral("web-02")));
    QVERIFY(controller->progress()->isDone(QStringLiteral("web-02")));
    QCoro::waitFor(controller->toggleDone(QStringLiteral("web-02")));
    QVERIFY(!controller->progress()->isDone(QStringLiteral("web-02")));
    // isDone() is true for a done status or a mark, so removing the mark does not reopen this
    // question.
    QVERIFY(controller->isDone(done));
    // The two requests so far and one for each of the two toggles of web-02.
    QTRY_COMPARE(requestsTo("/v1/questions/progress").size(), 4);
}

void TestQuestionBankController::failedDoneToggleIsTakenBackWithANotice()
{
    std::unique_ptr<QuestionBankController> controller = loadedController();
    // A folder in the file's place makes every save fail.
    QVERIFY(QDir().mkpath(QuestionProgressService::progressFile()));
    QSignalSpy notices(controller.get(), &QuestionBankController::notice);

    QCoro::waitFor(controller->toggleDone(QStringLiteral("fail-01")));

    // The mark is taken back when the save fails, so the controller does not show a state that
    // would be lost on the next start.
    QVERIFY(!controller->progress()->isDone(QStringLiteral("fail-01")));
    QCOMPARE(notices.size(), 1);
    QVERIFY(notices[0][0].toString().startsWith(QStringLiteral("完成标记未能保存：")));
    // An unwanted request has no event to wait for, so the test gives a mark sent in the
    // background 50 ms to appear.
    QTest::qWait(50);
    for (const RecordedRequest &r : requestsTo("/v1/questions/progress"))
        QCOMPARE(r.method, QStringLiteral("GET"));   // no mark was sent
}

void TestQuestionBankController::nothingHappensAfterDispose()
{
    // The delay of 300 ms keeps the question read open long enough for dispose() to come in the
    // middle of it.
    FakePlatform::instance().script("api", "GET", "/v1/questions", rule(questionPage(3), -1, 300));
    auto controller = std::make_unique<QuestionBankController>(false);
    QSignalSpy changed(controller.get(), &QuestionBankController::changed);
    QCoro::Task<> init = controller->initialize();
    QTRY_COMPARE(requestsTo("/v1/questions").size(), 1);
    controller->dispose();
    // Counted after dispose(), so signals from the start of the load are allowed and later ones
    // are not.
    const qsizetype notified = changed.size();

    // The task still has to finish after dispose(), but its three questions must not be stored.
    // Each of the calls after it must leave the state alone, emit nothing and start no read.
    QCoro::waitFor(std::move(init));
    controller->setTab(QStringLiteral("assets"));
    controller->setResourceKeyword(QStringLiteral("x"));
    controller->applySearchSeed(QStringLiteral("web-01"));
    QCoro::waitFor(controller->reload());
    QCoro::waitFor(controller->nextResourcePage());

    QCOMPARE(changed.size(), notified);
    QVERIFY(controller->questions().isEmpty());
    QVERIFY(!controller->progress());
    QCOMPARE(controller->tab(), QStringLiteral("bank"));

    // A controller deleted while its read runs is not touched by the answer.
    auto doomed = std::make_unique<QuestionBankController>(false);
    QCoro::Task<> running = doomed->initialize();
    // The platform was not reset, so the first controller's read is still counted. A count of 2
    // also shows that reload() after dispose() sent nothing.
    QTRY_COMPARE(requestsTo("/v1/questions").size(), 2);
    doomed.reset();
    // The task is held here and not by the controller, so it resumes after the controller is gone
    // and has to end without using it.
    QCoro::waitFor(std::move(running));
}

// The moc file is included below because a class with Q_OBJECT is declared in this .cpp and not in
// a header.
ZLDK_TEST_GUILESS_MAIN(TestQuestionBankController)
#include "test_question_bank_controller.moc"
