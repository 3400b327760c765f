/*
 * Checks how PubApiExecutor runs a task on the network client and, where the caller permits it,
 * once more on the packed data. Each test starts with an empty data folder and a reset fake
 * platform, then signs in or scripts a failing answer as needed. The tasks note the mode of the
 * client they were given, so a test can compare the result, the order of runs and often the
 * requests that reached the fake server. Failures are turned into short texts, which lets one
 * table hold both results and errors.
 */
#include "fake_platform.h"
#include "scoped_data_dir.h"
#include "test_support.h"
#include "wait_for.h"

#include "platform/asset_bundle.h"
#include "platform/errors.h"
#include "platform/http_client.h"
#include "platform/json.h"
#include "services/core/auth_store.h"
#include "services/core/pub_api_executor.h"

#include <QTemporaryDir>
#include <QTest>

#include <stdexcept>

using namespace zl;
using zl::test::FakePlatform;
using zl::test::ScopedDataDir;

namespace {

QString modeName(const ZeltoPubApi &api)
{
    return api.mode() == ZeltoPubMode::network ? QStringLiteral("network") : QStringLiteral("packed");
}

// One operation of the platform client, summarised as text so that the
// table can compare results of different types.
QCoro::Task<QString> runOperation(ZeltoPubApi &api, QString operation)
{
    // Since this is a coroutine, an exception thrown in any branch is kept in the returned task
    // and comes out where that task is awaited, not at the call.
    if (operation == "topics") {
        const auto list = co_await api.listTopics();
        co_return QStringLiteral("topics:%1").arg(list.items.size());
    }
    if (operation == "forum") {
        const auto page = co_await api.listForumThreads(1, 6, QStringLiteral("latest_reply"));
        co_return QStringLiteral("threads:%1 page_size:%2").arg(page.items.size()).arg(page.pageSize);
    }
    if (operation == "createTopic") {
        const ZeltoTopic topic = co_await api.createBlogTopic(QStringLiteral("d"), QStringLiteral("n"));
        co_return QStringLiteral("created:") + topic.id;
    }
    // Throws only on the network client. A rerun would give "packed ran", so a wrong fallback
    // shows up in the outcome as well as in the list of runs.
    if (operation == "logicErrorOnNetwork") {
        if (api.mode() == ZeltoPubMode::network)
            throw std::invalid_argument("page must be positive");
        co_return QStringLiteral("packed ran");
    }
    if (operation == "plainErrorOnNetwork") {
        if (api.mode() == ZeltoPubMode::network)
            throw PlainError(QStringLiteral("socket closed outside the client"));
        const auto list = co_await api.listTopics();
        co_return QStringLiteral("topics:%1").arg(list.items.size());
    }
    // A mistyped operation in the table ends here and shows as "other:unknown operation" instead
    // of passing unnoticed.
    throw std::runtime_error("unknown operation");
}

// Turns a caught exception into a text with its kind first, such as "http:404", or "http:none"
// when no status came back. Handlers are tried from top to bottom, so the general std::exception
// one has to stay last or it would swallow the others.
QString outcomeOf(const std::exception_ptr &failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const HttpError &e) {
        return e.status() ? QStringLiteral("http:%1").arg(*e.status()) : QStringLiteral("http:none");
    } catch (const StateError &e) {
        return QStringLiteral("state:") + e.message();
    } catch (const JsonTypeError &) {
        return QStringLiteral("type");
    } catch (const std::logic_error &e) {
        return QStringLiteral("logic:") + QString::fromUtf8(e.what());
    } catch (const PlainError &e) {
        return QStringLiteral("plain:") + e.message();
    } catch (const std::exception &e) {
        return QStringLiteral("other:") + QString::fromUtf8(e.what());
    }
}

// The expected count is read from the packed file itself, so the tests keep working when topics
// are added to or removed from it.
int packedTopicCount()
{
    return int(json::asList(json::member(json::parse(assets::read("assets/api/topics.json")), "data")).size());
}

// Passes text held on the heap through the executor from inside a coroutine,
// read by the task after it has been suspended on both runs (the sanitizer
// run reports any early free of the captured copy).
QCoro::Task<QString> echoThroughExecutor(QString text, std::string bytes)
{
    // A coroutine lambda reads its captures through the closure object, not from its own frame.
    // The closure must therefore live until the task has finished, and text and bytes are read
    // only after the co_await to put that to the test.
    const auto task = [text, bytes](ZeltoPubApi &api) -> QCoro::Task<QString> {
        const auto list = co_await api.listTopics();
        co_return QStringLiteral("%1|%2|%3|%4")
            .arg(api.mode() == ZeltoPubMode::network ? "network" : "packed")
            .arg(list.items.size())
            .arg(text, QString::fromStdString(bytes));
    };
    co_return co_await PubApiExecutor::runWithOptionalLocalFallback(task, true);
}

} // namespace

class TestExecutor : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void fallbackTable_data();
    void fallbackTable();
    void withoutFallbackNetworkDownGivesStatuslessError();
    void tokenIsReadFromStoreForEachCall();
    void taskThrowingBeforeItStartsIsRerun();
    void voidTasks();
    void capturedHeapTextOutlivesTheRun();

private:
    void signIn(const QString &token);

    // One key folder serves the whole class, while m_data is replaced for each test and each table
    // row.
    QTemporaryDir m_keyDir;
    std::unique_ptr<ScopedDataDir> m_data;
    // Records the mode of every client a task ran on.
    QStringList m_runs;
};

void TestExecutor::initTestCase()
{
    // Keep the sealing key of the test's own sign-ins out of the real folders.
    qputenv("ZLDK_KEY_DIR", m_keyDir.path().toLocal8Bit());
    FakePlatform::instance();
}

void TestExecutor::init()
{
    // Without this, rules and recorded requests of the previous row would still count, and the
    // exact request numbers in the table would be wrong.
    FakePlatform::instance().reset();
    m_data = std::make_unique<ScopedDataDir>();
    m_runs.clear();
}

void TestExecutor::cleanup()
{
    // Qt Test calls cleanup after a failed check too, so the data folder is released at the end of
    // every test.
    m_data.reset();
}

void TestExecutor::signIn(const QString &token)
{
    // Waits until the save has finished, so that a run started right afterwards finds the token in
    // the store.
    test::waitFor(AuthStore().save(AuthState{token, QStringLiteral("alice")}));
}

void TestExecutor::fallbackTable_data()
{
    QTest::addColumn<bool>("signedIn");
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("scriptMethod");
    QTest::addColumn<QString>("scriptPath");
    QTest::addColumn<QString>("rule");          // JSON; empty: nothing scripted
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QStringList>("runs");
    QTest::addColumn<int>("requests");         // -1: at least one (the transport may resend
                                               // a request whose connection was dropped)

    const QString packedTopics = QStringLiteral("topics:%1").arg(packedTopicCount());
    const QStringList both{"network", "packed"};
    const QStringList networkOnly{"network"};

    QTest::newRow("answer from the platform is kept")
        << true << "topics" << "" << "" << "" << packedTopics << networkOnly << 1;
    QTest::newRow("500 is answered from the packed data")
        << true << "topics" << "GET" << "/v1/topics" << R"({"status": 500, "body": {"error": "boom"}})"
        << packedTopics << both << 1;
    // Unlike the 500 above, a 404 is a definite answer from the platform: it reaches the caller
    // and the packed data is not asked.
    QTest::newRow("404 is passed on")
        << true << "topics" << "GET" << "/v1/topics" << R"({"status": 404, "body": {"error": "not_found"}})"
        << "http:404" << networkOnly << 1;
    QTest::newRow("no answer is answered from the packed data")
        << true << "topics" << "*" << "*" << R"({"drop": true})" << packedTopics << both << -1;
    // The run is still listed as "network" because the task is entered and notes its mode before
    // the client refuses the call. The 0 at the end shows that nothing was sent.
    QTest::newRow("no sign-in: refused before any request, no packed read")
        << false << "topics" << "" << "" << ""
        << "state:Missing auth token for authenticated endpoint" << networkOnly << 0;
    // Forum reads need no sign-in, so this row gets as far as the dropped connection. The packed
    // client then gives no threads but keeps the requested page size of 6.
    QTest::newRow("forum list with the network down is an empty page")
        << false << "forum" << "*" << "*" << R"({"drop": true})" << "threads:0 page_size:6" << both << -1;
    // The packed run fails as well, and its error is the one the caller sees, in place of the 503.
    QTest::newRow("write failing with 503 ends in the refusal of the packed data")
        << true << "createTopic" << "POST" << "/v1/blog/topics" << R"({"status": 503, "body": "busy"})"
        << "state:createBlogTopic is unavailable in static assets mode" << both << 1;
    QTest::newRow("undecodable answer is answered from the packed data")
        << true << "topics" << "GET" << "/v1/topics"
        << R"({"status": 200, "body": "{\"data\": [oops", "content_type": "application/json"})" << packedTopics
        << both << 1;
    // The two-argument arg() fills in 2000 opening and 2000 closing brackets, which makes
    // well-formed JSON that is refused for its depth alone.
    QTest::newRow("answer nested too deep is answered from the packed data")
        << true << "topics" << "GET" << "/v1/topics"
        << QStringLiteral(R"({"status": 200, "body": "{\"data\": %1%2}", "content_type": "application/json"})")
               .arg(QString(2000, u'['), QString(2000, u']'))
        << packedTopics << both << 1;
    // The body is valid JSON, but its id is a number where the client wants text. This type error
    // is passed on, while the undecodable bodies above lead to the packed data.
    QTest::newRow("wrongly typed answer is not rerun")
        << true << "topics" << "GET" << "/v1/topics" << R"({"status": 200, "body": {"data": [{"id": 3}]}})"
        << "type" << networkOnly << 1;
    QTest::newRow("logic error is not rerun")
        << true << "logicErrorOnNetwork" << "" << "" << "" << "logic:page must be positive" << networkOnly << 0;
    QTest::newRow("other exception is rerun on the packed data")
        << true << "plainErrorOnNetwork" << "" << "" << "" << packedTopics << both << 0;
}

void TestExecutor::fallbackTable()
{
    QFETCH(bool, signedIn);
    QFETCH(QString, operation);
    QFETCH(QString, scriptMethod);
    QFETCH(QString, scriptPath);
    QFETCH(QString, rule);
    QFETCH(QString, expected);
    QFETCH(QStringList, runs);
    QFETCH(int, requests);

    if (signedIn)
        signIn(QStringLiteral("tok-alice"));
    // Rows without a rule leave the fake platform at its usual answers.
    if (!rule.isEmpty())
        FakePlatform::instance().script("api", scriptMethod, scriptPath, json::parse(rule.toUtf8()));

    QString outcome;
    try {
        // Not a coroutine itself: the mode is noted as soon as the executor calls it, even if the
        // operation then fails. The operation text is passed by value, so the coroutine holds its
        // own copy.
        const auto task = [this, operation](ZeltoPubApi &api) {
            m_runs << modeName(api);
            return runOperation(api, operation);
        };
        outcome = test::waitFor(PubApiExecutor::runWithOptionalLocalFallback(task, true));
    } catch (...) {
        outcome = outcomeOf(std::current_exception());
    }

    // The result alone cannot tell the sources apart, as a network answer and a packed one may
    // both read as the same "topics:" text. The list of runs settles which client gave it.
    QCOMPARE(outcome, expected);
    QCOMPARE(m_runs, runs);
    const auto sent = FakePlatform::instance().requests("api");
    if (requests < 0)
        QVERIFY(!sent.isEmpty());
    else
        QCOMPARE(sent.size(), requests);
}

void TestExecutor::withoutFallbackNetworkDownGivesStatuslessError()
{
    signIn(QStringLiteral("tok-alice"));
    FakePlatform::instance().script("api", "*", "*", Json{{"drop", true}});

    const auto topics = [this](ZeltoPubApi &api) {
        m_runs << modeName(api);
        return runOperation(api, QStringLiteral("topics"));
    };
    std::exception_ptr failure;
    try {
        test::waitFor(PubApiExecutor::runWithOptionalLocalFallback(topics, false));
    } catch (...) {
        failure = std::current_exception();
    }
    QVERIFY(isHttpError(failure));
    // A dropped connection is still an HttpError, only without a status, so callers can tell it
    // from an answer such as the 500 below.
    QCOMPARE(httpStatusOf(failure), std::nullopt);
    QCOMPARE(m_runs, QStringList{"network"});

    // And a 500 without permission is not answered from the packed data either.
    FakePlatform::instance().reset();
    // The first half left one "network" entry here, which would make the last comparison see two.
    m_runs.clear();
    FakePlatform::instance().script("api", "GET", "/v1/topics", Json{{"status", 500}});
    try {
        test::waitFor(PubApiExecutor::runWithOptionalLocalFallback(topics, false));
        QFAIL("a 500 must reach the caller");
    } catch (...) {
        QCOMPARE(outcomeOf(std::current_exception()), QStringLiteral("http:500"));
    }
    QCOMPARE(m_runs, QStringList{"network"});
}

void TestExecutor::tokenIsReadFromStoreForEachCall()
{
    const auto listTopics = [](ZeltoPubApi &api) { return api.listTopics(); };

    // The blanks and the tab around the token must be gone by the time it is sent: the header
    // below is exactly "Bearer tok-first".
    signIn(QStringLiteral("  tok-first \t"));
    test::waitFor(PubApiExecutor::runWithOptionalLocalFallback(listTopics, false));
    signIn(QStringLiteral("tok-second"));
    test::waitFor(PubApiExecutor::runWithOptionalLocalFallback(listTopics, false));

    const auto sent = FakePlatform::instance().requests("api");
    // Both calls went out with different tokens in the same process, so a token kept from the
    // first call would show in the second header.
    QCOMPARE(sent.size(), 2);
    QCOMPARE(sent.at(0).header("Authorization"), QStringLiteral("Bearer tok-first"));
    QCOMPARE(sent.at(1).header("Authorization"), QStringLiteral("Bearer tok-second"));

    // Signed out again: a forum read goes out without the header.
    test::waitFor(AuthStore().clear());
    const auto listThreads = [](ZeltoPubApi &api) { return api.listForumThreads(1, 6); };
    test::waitFor(PubApiExecutor::runWithOptionalLocalFallback(listThreads, false));
    const auto after = FakePlatform::instance().requests("api");
    QCOMPARE(after.size(), 3);
    QVERIFY(!after.at(2).hasHeader("Authorization"));
}

void TestExecutor::taskThrowingBeforeItStartsIsRerun()
{
    signIn(QStringLiteral("tok-alice"));
    // The callable fails before it hands back a task at all.
    const auto task = [this](ZeltoPubApi &api) -> QCoro::Task<QString> {
        m_runs << modeName(api);
        // The body has no co_await or co_return, so it is an ordinary function and the throw
        // leaves the call itself. With either keyword the error would be stored in the task, which
        // is the case the "plainErrorOnNetwork" row covers.
        if (api.mode() == ZeltoPubMode::network)
            throw PlainError(QStringLiteral("not started"));
        return runOperation(api, QStringLiteral("topics"));
    };
    const QString result = test::waitFor(PubApiExecutor::runWithOptionalLocalFallback<QString>(task, true));
    QCOMPARE(result, QStringLiteral("topics:%1").arg(packedTopicCount()));
    QCOMPARE(m_runs, (QStringList{"network", "packed"}));
}

void TestExecutor::voidTasks()
{
    signIn(QStringLiteral("tok-alice"));
    FakePlatform::instance().script("api", "POST", "/v1/questions/progress", Json{{"status", 502}});
    // A mark that fails on the network is "done" by the packed data, which
    // accepts it without doing anything.
    const auto mark = [this](ZeltoPubApi &api) {
        m_runs << modeName(api);
        return api.setQuestionDone(QStringLiteral("q1"), true);
    };
    // A void task has no result to compare, so success means that nothing is thrown, and the two
    // modes show that the packed client took over.
    test::waitFor(PubApiExecutor::runWithOptionalLocalFallback(mark, true));
    QCOMPARE(m_runs, (QStringList{"network", "packed"}));

    m_runs.clear();
    try {
        // The scripted 502 is still in force for this second call; only the missing permission to
        // fall back changes the outcome.
        test::waitFor(PubApiExecutor::runWithOptionalLocalFallback(mark, false));
        QFAIL("the 502 must reach the caller");
    } catch (...) {
        QCOMPARE(outcomeOf(std::current_exception()), QStringLiteral("http:502"));
    }
    QCOMPARE(m_runs, QStringList{"network"});
}

void TestExecutor::capturedHeapTextOutlivesTheRun()
{
    signIn(QStringLiteral("tok-alice"));
    // Long enough that neither string keeps it inline.
    const QString text = QString(4096, u'\u6587');
    const std::string bytes(4096, 'b');

    QCOMPARE(test::waitFor(echoThroughExecutor(text, bytes)),
             QStringLiteral("network|%1|%2|%3").arg(packedTopicCount()).arg(text, QString::fromStdString(bytes)));

    // A failed first run: the second run reads the captured copy again.
    FakePlatform::instance().script("api", "GET", "/v1/topics", Json{{"status", 500}});
    // The 500 ends the network run at its co_await, so the text comes from the packed run, which
    // shows in the first field. The closure has to survive that failure to be called a second
    // time.
    QCOMPARE(test::waitFor(echoThroughExecutor(text, bytes)),
             QStringLiteral("packed|%1|%2|%3").arg(packedTopicCount()).arg(text, QString::fromStdString(bytes)));
}

ZLDK_TEST_GUILESS_MAIN(TestExecutor)
#include "test_executor.moc"
