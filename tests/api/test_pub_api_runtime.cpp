/*
 * Runs the question-runtime calls of ZeltoPubApi against FakePlatform and compares results,
 * failures and recorded requests with what is expected. A test either scripts answers with
 * scriptApi before it calls the api or relies on the fake platform's own behaviour. Calls pass
 * through run, failureOf or drain, which block until the coroutine or stream ends and turn the
 * outcome into a value or an exception_ptr. Afterwards sent() shows what reached the platform.
 * That platform is one shared instance, so it is reset before each test and data row, and again
 * inside tests that have a second phase.
 */
#include "fake_platform.h"
#include "test_support.h"

#include "api/pub/zelto_pub_api.h"
#include "platform/errors.h"
#include "platform/http_client.h"

#include <QTest>

#include <functional>

using namespace zl;
using zl::test::FakePlatform;
using zl::test::RecordedRequest;

namespace {

// Default token of makeApi. Tests that send it expect the header to read "Bearer tok-runtime-1".
const QString kToken = QStringLiteral("tok-runtime-1");
const QString kBase = QStringLiteral("/api/question-runtime");

// Pass std::nullopt for an api without a token. Each call builds a fresh object, so tests share no
// api state, only the platform.
std::unique_ptr<ZeltoPubApi> makeApi(std::optional<QString> token = kToken,
                                     ZeltoPubMode mode = ZeltoPubMode::network)
{
    auto api = std::make_unique<ZeltoPubApi>(mode);
    api->setToken(token);
    return api;
}

// Returns the list by value, so it is a snapshot: call it after the api calls to be checked, and
// again after a reset.
QList<RecordedRequest> sent()
{
    return FakePlatform::instance().requests();
}

// The rule is a JSON object with keys such as "status", "body" or "chunks". It has to be in place
// before the request goes out, and the path may end in "*" to cover several endpoints.
void scriptApi(const QString &method, const QString &path, Json rule)
{
    FakePlatform::instance().script(QStringLiteral("api"), method, path, std::move(rule));
}

// Keeps the object's iteration order, so comparing the result with a list checks both which keys
// exist and the order they were written in.
QStringList keysOf(const Json &object)
{
    QStringList keys;
    for (auto it = object.begin(); it != object.end(); ++it)
        keys.push_back(json::toQString(it.key()));
    return keys;
}

// QCoro::waitFor never returns when the task fails, so every wait goes
// through a coroutine that keeps the failure and hands it back.
// (A task's result type cannot be exception_ptr itself.)
struct Outcome {
    // Null when the task succeeded.
    std::exception_ptr error;
};

// The result leaves through the pointer and the failure through the return value, which keeps
// Outcome free of T. The target must outlive the coroutine; run guarantees that by blocking while
// its local optional is in scope. The task is taken by value so that the coroutine frame owns it
// across the suspension.
template <typename T>
QCoro::Task<Outcome> captureInto(QCoro::Task<T> task, std::optional<T> *out)
{
    Outcome outcome;
    try {
        out->emplace(co_await std::move(task));
    } catch (...) {
        // Keeps the exception with its full type, so a later rethrow can still be caught as
        // StateError, HttpError or JsonTypeError.
        outcome.error = std::current_exception();
    }
    co_return outcome;
}

// Counterpart of captureInto for tasks without a result, since there is no std::optional<void> to
// store one in.
QCoro::Task<Outcome> captureVoid(QCoro::Task<> task)
{
    Outcome outcome;
    try {
        co_await std::move(task);
    } catch (...) {
        outcome.error = std::current_exception();
    }
    co_return outcome;
}

// Blocks until the task ends, then returns its value or throws its exception in the calling test,
// as if the call had been synchronous.
template <typename T>
T run(QCoro::Task<T> task)
{
    std::optional<T> out;
    if (std::exception_ptr error = QCoro::waitFor(captureInto(std::move(task), &out)).error)
        std::rethrow_exception(error);
    // The optional is filled whenever no error was captured, and the error case has already
    // thrown, so the dereference always finds a value.
    return std::move(*out);
}

// Overload resolution prefers this plain function to the template for QCoro::Task<void>, so
// callers, failureOf included, can write run(...) for both kinds of task.
void run(QCoro::Task<> task)
{
    if (std::exception_ptr error = QCoro::waitFor(captureVoid(std::move(task))).error)
        std::rethrow_exception(error);
}

// Turns the exception of run into a return value and drops any result. A null pointer means the
// call succeeded, so a test can use it in a condition or pass it to stateMessageOf.
template <typename T>
std::exception_ptr failureOf(QCoro::Task<T> task)
{
    try {
        run(std::move(task));
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

// Maps the three possible outcomes to different texts: the message of a StateError, a marker for
// another exception type, and a marker for no failure. A QCOMPARE on the result then also shows
// which of them happened.
QString stateMessageOf(const std::exception_ptr &error)
{
    try {
        // std::rethrow_exception must not be given a null pointer, so a success skips the throw
        // and ends at the last return.
        if (error)
            std::rethrow_exception(error);
    } catch (const StateError &e) {
        return e.message();
    } catch (...) {
        return QStringLiteral("<not a state error>");
    }
    return QStringLiteral("<no failure>");
}

// Holds values and error side by side because a stream can deliver some events and then fail.
// Tests check both parts, for example one value followed by a cancel error.
template <typename T>
struct Drained {
    QList<T> values;
    std::exception_ptr error;
};

// Reads a stream to its end (or failure). `afterFirst` runs once after the
// first value, e.g. to cancel the request.
template <typename T>
QCoro::Task<Drained<T>> drainTask(QCoro::AsyncGenerator<T> gen, std::function<void()> afterFirst)
{
    // Lives outside the try block, so the values read before a failure are still returned along
    // with it.
    Drained<T> out;
    try {
        // Awaiting begin() is what starts the generator, so a refusal by the api or an HTTP error
        // before the first event is caught here rather than when the stream object was created.
        auto it = co_await gen.begin();
        while (it != gen.end()) {
            out.values.push_back(*it);
            // The list only grows, so its size equals 1 after exactly one push and the callback
            // cannot run twice. It runs before the next value is awaited, so a cancel made there
            // meets a stream that is about to wait.
            if (out.values.size() == 1 && afterFirst)
                afterFirst();
            // Resumes the generator until the next value, the end or a failure. With two events
            // and then an error, the result holds two values and the error.
            co_await ++it;
        }
    } catch (...) {
        out.error = std::current_exception();
    }
    co_return out;
}

// Can hand the task straight to waitFor, because drainTask catches the stream's failure itself and
// finishes normally with the error stored in its result.
template <typename T>
Drained<T> drain(QCoro::AsyncGenerator<T> gen, std::function<void()> afterFirst = {})
{
    return QCoro::waitFor(drainTask<T>(std::move(gen), std::move(afterFirst)));
}

// Writes one JSON text per line, so a whole event sequence, its key order included, can be
// compared as a single byte string. An empty list gives an empty array.
QByteArray dumpEvents(const QList<Json> &events)
{
    QByteArray out;
    for (const Json &e : events)
        out += json::dump(e) + '\n';
    return out;
}

// Builds a rule whose body is sent in the given pieces. Callers may add further keys to the
// returned object, such as "split_at", "drop" or "stall".
Json chunksRule(const QList<QByteArray> &chunks)
{
    Json list = Json::array();
    // Passes the size explicitly, so the copy does not depend on a terminating zero and would keep
    // a zero byte inside a chunk.
    for (const QByteArray &c : chunks)
        list.push_back(std::string(c.constData(), size_t(c.size())));
    return Json{{"chunks", list}};
}

// Supplies arguments that pass the argument checks, so a test using it sees the behaviour after
// them: the token check, the request or the stream. The returned generator has sent nothing yet.
QCoro::AsyncGenerator<Json> chat(ZeltoPubApi &api, std::shared_ptr<CancelToken> cancel = nullptr)
{
    return api.streamQuestionWorkspaceChat(std::move(cancel), std::nullopt, QStringLiteral("扫描端口"),
                                           QStringLiteral("rs-1"), QStringLiteral("skill-1"));
}

} // namespace

// Qt Test runs each private slot as a test. A slot ending in _data fills a table, and the slot of
// the same name without that ending runs once per row.
class PubApiRuntimeTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { FakePlatform::instance(); }
    // Qt Test calls this before every test slot and every data row. Without it, counts and
    // positions such as sent().at(0) would include requests of earlier tests.
    void init() { FakePlatform::instance().reset(); }

    // Packed-data mode answers or refuses before looking at the arguments,
    // and never sends anything.
    void staticAssetsAnswersFirst()
    {
        // There is no token either, so the answers below also show that this mode does not ask for
        // one.
        auto api = makeApi(std::nullopt, ZeltoPubMode::staticAssets);
        const ZeltoQuestionRuntimeAvailability availability = run(api->getQuestionRuntimeAvailability(true));
        QVERIFY(availability.items.isEmpty());
        QCOMPARE(availability.total, 0);
        // Reads give an empty answer here even for an empty id: no session, a close that reports
        // true, and an empty page with its default limit of 20.
        QVERIFY(!run(api->getPrivateQuestionRuntimeSession(QString())));
        QVERIFY(run(api->closeQuestionRuntimeSession(QString())));
        const ZeltoQuestionRuntimeSubmissionPage page = run(api->listQuestionRuntimeSubmissions(QString()));
        QCOMPARE(page.limit, 20);
        QCOMPARE(page.total, 0);
        QVERIFY(page.items.isEmpty());
        // The delete returns nothing to compare, so finishing without an exception is the whole
        // check.
        QVERIFY(!failureOf(api->deleteQuestionRuntimeSubmission(QStringLiteral("s-1"))));

        // In network mode an empty id fails with "questionId is required". Getting the mode
        // message instead proves that the mode is checked before the arguments.
        QCOMPARE(stateMessageOf(failureOf(api->openPrivateQuestionRuntimeSession(QString()))),
                 QStringLiteral("openPrivateQuestionRuntimeSession is unavailable in static assets mode"));
        QCOMPARE(stateMessageOf(failureOf(api->heartbeatQuestionRuntimeSession(QString()))),
                 QStringLiteral("heartbeatQuestionRuntimeSession is unavailable in static assets mode"));
        QCOMPARE(stateMessageOf(failureOf(api->submitQuestionRuntimeResult(QString(), QString(), QString()))),
                 QStringLiteral("submitQuestionRuntimeResult is unavailable in static assets mode"));
        QCOMPARE(stateMessageOf(failureOf(api->execQuestionRuntimeCommand(QString(), QString()))),
                 QStringLiteral("execQuestionRuntimeCommand is unavailable in static assets mode"));
        QCOMPARE(stateMessageOf(failureOf(api->reviewQuestionRuntimeWorkspace(QString(), QString(), {}, {}, QString(), false))),
                 QStringLiteral("reviewQuestionRuntimeWorkspace is unavailable in static assets mode"));

        // The two streams differ in this mode: availability ends at once without values or error,
        // while chat fails as soon as it is iterated.
        const auto stream = drain(api->streamQuestionRuntimeAvailability());
        QVERIFY(stream.values.isEmpty());
        QVERIFY(!stream.error);
        const auto chatStream = drain(api->streamQuestionWorkspaceChat(nullptr, std::nullopt, QString(), QString(), QString()));
        QCOMPARE(stateMessageOf(chatStream.error),
                 QStringLiteral("streamQuestionWorkspaceChat is unavailable in static assets mode"));

        // One check at the end covers all the calls above, since nothing resets the platform in
        // between.
        QVERIFY(sent().isEmpty());
    }

    // Argument checks come before the token; both fail with nothing sent.
    void preconditions_data()
    {
        QTest::addColumn<bool>("withToken");
        // Selects a case in the switch of preconditions. Values 0 to 8 break an argument, 10 to 14
        // have good arguments and lack only the token. A number without a case leaves the error
        // null, so the row fails with "<no failure>".
        QTest::addColumn<int>("op");
        QTest::addColumn<QString>("expected");
        const QString missing = QStringLiteral("Missing auth token for authenticated endpoint");
        QTest::newRow("open blank") << true << 0 << QStringLiteral("questionId is required");
        QTest::newRow("current blank") << true << 1 << QStringLiteral("questionId is required");
        QTest::newRow("close blank") << true << 2 << QStringLiteral("sessionId is required");
        QTest::newRow("heartbeat blank") << true << 3 << QStringLiteral("sessionId is required");
        QTest::newRow("submit blank flag") << true << 4 << QStringLiteral("sessionId, flag and wpMarkdown are required");
        QTest::newRow("exec blank command") << true << 5 << QStringLiteral("sessionId and command are required");
        QTest::newRow("review blank question") << true << 6 << QStringLiteral("sessionId and questionId are required");
        QTest::newRow("review blank lines") << true << 7 << QStringLiteral("wpLines and commandLines cannot both be empty");
        QTest::newRow("chat blank skill token") << true << 8
                                                << QStringLiteral("workspaceSessionId, workspaceSkillToken, text are required");
        // Both conditions are broken in this row: the id is blank and there is no token. The
        // argument message must win, which fixes the order of the two checks.
        QTest::newRow("argument check before token") << false << 0 << QStringLiteral("questionId is required");
        QTest::newRow("open no token") << false << 10 << missing;
        QTest::newRow("submissions no token") << false << 11 << missing;
        QTest::newRow("delete no token") << false << 12 << missing;
        QTest::newRow("review no token") << false << 13 << missing;
        QTest::newRow("chat no token") << false << 14 << missing;
    }
    void preconditions()
    {
        QFETCH(bool, withToken);
        QFETCH(int, op);
        QFETCH(QString, expected);
        auto api = makeApi(withToken ? std::optional<QString>(kToken) : std::nullopt);
        // Mixes a space, a tab and the ideographic space U+3000, so a check that trimmed only
        // ASCII blanks would take it for a real value.
        const QString blank = QStringLiteral(" \t\u3000");
        const QString id = QStringLiteral("x-1");
        std::exception_ptr error;
        switch (op) {
        case 0: error = failureOf(api->openPrivateQuestionRuntimeSession(blank)); break;
        case 1: error = failureOf(api->getPrivateQuestionRuntimeSession(blank)); break;
        case 2: error = failureOf(api->closeQuestionRuntimeSession(blank)); break;
        case 3: error = failureOf(api->heartbeatQuestionRuntimeSession(blank)); break;
        // Only the flag is blank, which shows that one bad argument among the three is enough for
        // the shared message.
        case 4: error = failureOf(api->submitQuestionRuntimeResult(id, blank, QStringLiteral("wp"))); break;
        case 5: error = failureOf(api->execQuestionRuntimeCommand(id, blank)); break;
        // The line list holds "a", so the blank question id is the only thing wrong and the row
        // cannot pass through the check for empty lines.
        case 6: error = failureOf(api->reviewQuestionRuntimeWorkspace(id, blank, {"a"}, {}, QString(), false)); break;
        // Neither list is empty as passed, but both hold only blank lines. The refusal therefore
        // depends on counting lines after they are cleaned.
        case 7: error = failureOf(api->reviewQuestionRuntimeWorkspace(id, id, {" ", ""}, {"\t"}, QString(), false)); break;
        case 8:
            // A stream has no task that could fail, so its refusal is read from the error that
            // drain collected.
            error = drain(api->streamQuestionWorkspaceChat(nullptr, std::nullopt, QStringLiteral("hi"), id, blank)).error;
            break;
        case 10: error = failureOf(api->openPrivateQuestionRuntimeSession(id)); break;
        case 11: error = failureOf(api->listQuestionRuntimeSubmissions(QString())); break;
        case 12: error = failureOf(api->deleteQuestionRuntimeSubmission(id)); break;
        case 13: error = failureOf(api->reviewQuestionRuntimeWorkspace(id, id, {"a"}, {}, QString(), false)); break;
        case 14: error = drain(chat(*api)).error; break;
        }
        // Comparing the message, not just the presence of an error, tells an argument refusal from
        // a missing token.
        QCOMPARE(stateMessageOf(error), expected);
        QVERIFY(sent().isEmpty());
    }

    // The availability read sends the token only when there is one.
    void availabilityTokenWhenPresent()
    {
        // The counts are nested in "summary", and the first element of "items" is a number, so the
        // reader has to cope with an element that is not an object.
        scriptApi("GET", kBase + "/availability",
                  {{"body", {{"refreshed_at", "t"}, {"summary", {{"total", 2}, {"running", 1}}}, {"items", {5, {{"question_id", "q"}}}}}}});
        // A token made only of blanks counts as no token: the call still succeeds, and its request
        // must carry no Authorization header.
        auto anonymous = makeApi(QStringLiteral("   "));
        const auto a = run(anonymous->getQuestionRuntimeAvailability());
        QCOMPARE(a.total, 2);
        QCOMPARE(a.running, 1);
        QCOMPARE(a.items.size(), 2);
        QCOMPARE(a.items[0].status, QStringLiteral("unknown"));   // a non-object element reads as defaults
        QCOMPARE(a.items[0].resourceKind, QStringLiteral("container"));
        QCOMPARE(a.items[1].questionId, QStringLiteral("q"));
        run(makeApi()->getQuestionRuntimeAvailability(true));
        const auto requests = sent();
        QCOMPARE(requests.size(), 2);
        QVERIFY(!requests[0].hasHeader("Authorization"));
        // Without the refresh argument the query stays empty, so the default is expressed by
        // leaving the key out and not by "refresh=false".
        QVERIFY(requests[0].query.isEmpty());
        QCOMPARE(requests[1].header("Authorization"), "Bearer " + kToken);
        QCOMPARE(requests[1].query, (QList<std::pair<QString, QString>>{{"refresh", "true"}}));
    }

    // A 404 means "no session" when its error text is session_not_found, blank or absent. Any
    // other text, or another status, has to stay an HTTP failure.
    void currentSessionNotFound_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");   // JSON of the scripted body
        QTest::addColumn<bool>("none");
        QTest::newRow("session_not_found") << 404 << QByteArray(R"({"error":"session_not_found"})") << true;
        QTest::newRow("empty body") << 404 << QByteArray(R"("")") << true;
        QTest::newRow("blank error") << 404 << QByteArray(R"({"error":"  "})") << true;
        QTest::newRow("no error key") << 404 << QByteArray(R"({"detail":"gone"})") << true;
        QTest::newRow("other error text") << 404 << QByteArray(R"({"error":"question_not_found"})") << false;
        // Carries the right text with the wrong status, so the text alone must not turn a failure
        // into an empty result.
        QTest::newRow("unauthorized") << 401 << QByteArray(R"({"error":"session_not_found"})") << false;
    }
    void currentSessionNotFound()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, none);
        // The column holds JSON source, so it is parsed before it goes into the rule. Passed on as
        // it is, an object would arrive as a quoted string.
        scriptApi("GET", kBase + "/private/session/current", {{"status", status}, {"body", json::parse(body)}});
        auto api = makeApi();
        std::optional<ZeltoQuestionRuntimeSessionOpen> session;
        std::exception_ptr error;
        try {
            // Caught by hand instead of through failureOf, because the rows that succeed need the
            // returned optional and failureOf would drop it. The blanks around the id must be gone
            // from the query checked at the end.
            session = run(api->getPrivateQuestionRuntimeSession(QStringLiteral("  web-01 ")));
        } catch (...) {
            error = std::current_exception();
        }
        if (none) {
            QVERIFY(!error);
            QVERIFY(!session);
        } else {
            QCOMPARE(httpStatusOf(error), std::optional<int>(status));
        }
        const auto requests = sent();
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests[0].query, (QList<std::pair<QString, QString>>{{"question_id", "web-01"}}));
    }

    // Against the stand-in's own behaviour: none before open, the session after.
    void sessionLifecycle()
    {
        // The steps build on each other: the session opened here is used for the heartbeat, the
        // submissions and the close, so their order matters.
        auto api = makeApi();
        QVERIFY(!run(api->getPrivateQuestionRuntimeSession(QStringLiteral("web-01"))));
        const ZeltoQuestionRuntimeSessionOpen opened = run(api->openPrivateQuestionRuntimeSession(QStringLiteral("web-01")));
        QVERIFY(!opened.sessionId.isEmpty());
        QVERIFY(!opened.workspaceSkillToken.isEmpty());
        QVERIFY(!opened.targetPorts.isEmpty());
        const auto current = run(api->getPrivateQuestionRuntimeSession(QStringLiteral("web-01")));
        QVERIFY(current);
        QCOMPARE(current->sessionId, opened.sessionId);
        const ZeltoQuestionRuntimeHeartbeat beat = run(api->heartbeatQuestionRuntimeSession(opened.sessionId));
        QVERIFY(beat.alive);
        QVERIFY(beat.ttl > 0);
        // A wrong flag is a normal answer with matched false, not a failure, and it is still
        // recorded: it is one of the two submissions counted below.
        const auto wrong = run(api->submitQuestionRuntimeResult(opened.sessionId, "flag{nope}", "# wp"));
        QVERIFY(!wrong.matched);
        const auto right = run(api->submitQuestionRuntimeResult(opened.sessionId, "flag{web-01-demo}", "# wp"));
        QVERIFY(right.matched);
        QCOMPARE(right.validationState, QStringLiteral("correct"));
        auto page = run(api->listQuestionRuntimeSubmissions(QStringLiteral("web-01")));
        QCOMPARE(page.total, 2);
        // The later, correct submission comes first, so the list is expected newest first.
        QCOMPARE(page.items.first().id, right.submissionId);
        run(api->deleteQuestionRuntimeSubmission(right.submissionId));
        // An empty question id lists without a filter. The total falls from 2 to 1, so the delete
        // removed just the one entry.
        page = run(api->listQuestionRuntimeSubmissions(QString()));
        QCOMPARE(page.total, 1);
        QVERIFY(run(api->closeQuestionRuntimeSession(opened.sessionId)));
        // Once closed, the session is unknown to the platform, and the heartbeat fails with 404
        // instead of answering that it is not alive.
        QCOMPARE(httpStatusOf(failureOf(api->heartbeatQuestionRuntimeSession(opened.sessionId))), std::optional<int>(404));
    }

    // Only a literal JSON false reads as "not closed". A missing key, a value of another type such
    // as "no", or a body that is plain text all count as closed.
    void closeAnswer_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("closed");
        QTest::newRow("false") << QByteArray(R"({"closed":false})") << false;
        QTest::newRow("true") << QByteArray(R"({"closed":true})") << true;
        QTest::newRow("absent") << QByteArray(R"({})") << true;
        QTest::newRow("not a boolean") << QByteArray(R"({"closed":"no"})") << true;
        QTest::newRow("text body") << QByteArray(R"("ok")") << true;
    }
    void closeAnswer()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, closed);
        scriptApi("POST", kBase + "/session/close", {{"body", json::parse(body)}});
        QCOMPARE(run(makeApi()->closeQuestionRuntimeSession(QStringLiteral(" rs-9 "))), closed);
        // The id was passed as " rs-9 ", so this also checks that it is trimmed before it goes
        // into the body.
        QCOMPARE(json::dump(sent().at(0).json), QByteArray(R"({"session_id":"rs-9"})"));
    }

    // Body keys go out in the documented order with trimmed values.
    void bodyKeyOrder()
    {
        // One wildcard rule answers all four calls with an empty object. The models then fall back
        // to their defaults, and the test can look at the requests alone.
        scriptApi("POST", kBase + "/*", {{"body", Json::object()}});
        auto api = makeApi();
        run(api->openPrivateQuestionRuntimeSession(QStringLiteral(" web-01 ")));
        run(api->heartbeatQuestionRuntimeSession(QStringLiteral(" rs-1 ")));
        run(api->submitQuestionRuntimeResult(QStringLiteral(" rs-1 "), QStringLiteral(" flag{x} "),
                                                        QStringLiteral("\n# wp\n")));
        run(api->execQuestionRuntimeCommand(QStringLiteral("rs-1"), QStringLiteral("  id  ")));
        const auto requests = sent();
        QCOMPARE(requests.size(), 4);
        QCOMPARE(requests[0].path, kBase + "/private/session/open");
        QCOMPARE(json::dump(requests[0].json), QByteArray(R"({"question_id":"web-01"})"));
        QCOMPARE(json::dump(requests[1].json), QByteArray(R"({"session_id":"rs-1"})"));
        // The dump is compared as text, so a change of key order fails just like a changed value.
        // The line breaks around "# wp" must be trimmed as well.
        QCOMPARE(json::dump(requests[2].json), QByteArray(R"({"session_id":"rs-1","flag":"flag{x}","wp_markdown":"# wp"})"));
        // The caller passes no confirmation; "confirm":true is added by the api itself and belongs
        // to the expected body.
        QCOMPARE(json::dump(requests[3].json), QByteArray(R"({"session_id":"rs-1","command":"id","confirm":true})"));
        for (const RecordedRequest &r : requests) {
            QCOMPARE(r.header("Authorization"), "Bearer " + kToken);
            QVERIFY(r.header("Content-Type").startsWith("application/json"));
        }
    }

    void submissionsQueryAndPage()
    {
        // The answer has no "limit" and holds one element that is not an object, so both kinds of
        // default show up in the page.
        scriptApi("GET", kBase + "/submissions",
                  {{"body", {{"total", 1}, {"items", {{{"id", "s1"}, {"flag", "f"}}, "junk"}}}}});
        auto api = makeApi();
        const auto page = run(api->listQuestionRuntimeSubmissions(QStringLiteral(" ")));
        // This 20 is the page's default for an absent limit. It is separate from the 30 that the
        // request asks for.
        QCOMPARE(page.limit, 20);
        QCOMPARE(page.items.size(), 2);
        QCOMPARE(page.items[0].id, QStringLiteral("s1"));
        QCOMPARE(page.items[1].validationState, QStringLiteral("pending"));
        run(api->listQuestionRuntimeSubmissions(QStringLiteral(" web-01 ")));
        const auto requests = sent();
        using Query = QList<std::pair<QString, QString>>;
        // A blank question id leaves out the key entirely. With an id, question_id comes first,
        // ahead of limit and offset, because the expected list is ordered.
        QCOMPARE(requests[0].query, (Query{{"limit", "30"}, {"offset", "0"}}));
        QCOMPARE(requests[1].query, (Query{{"question_id", "web-01"}, {"limit", "30"}, {"offset", "0"}}));

        // Clears the first rule and the recorded requests, so the same path can be given a
        // different answer.
        FakePlatform::instance().reset();
        // The number 3.0 is whole but written as a floating-point value, and the reader must
        // refuse it with a type error instead of converting it.
        scriptApi("GET", kBase + "/submissions", {{"body", {{"total", 3.0}}}});
        std::exception_ptr error = failureOf(api->listQuestionRuntimeSubmissions(QString()));
        QVERIFY(error);
        QVERIFY_THROWS_EXCEPTION(JsonTypeError, std::rethrow_exception(error));
    }

    // An id holding "/", "?", "#", "%" or blanks stays one path segment.
    void deleteEncodesIdAsOneSegment()
    {
        scriptApi("DELETE", kBase + "/submissions/*", {{"body", Json::object()}});
        auto api = makeApi();
        run(api->deleteQuestionRuntimeSubmission(QStringLiteral(" ../a/b?c#d e% ")));
        // A blank id finishes without a failure and without a request, which is why only one
        // request is counted below.
        run(api->deleteQuestionRuntimeSubmission(QStringLiteral("   ")));
        const auto requests = sent();
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests[0].method, QStringLiteral("DELETE"));
        // After trimming, "../a/b?c#d e%" has each "/" turned into %2F, "?" into %3F, "#" into
        // %23, the space into %20 and "%" into %25. The leading dots stay as they are, being part
        // of a longer segment.
        QCOMPARE(requests[0].rawPath, kBase + "/submissions/..%2Fa%2Fb%3Fc%23d%20e%25");
        // An unescaped "?" would have moved the rest of the id into the query.
        QVERIFY(requests[0].rawQuery.isEmpty());

        // "." and ".." would be resolved away as dot segments, ".." reaching
        // the parent path: refused, nothing sent.
        FakePlatform::instance().reset();
        QCOMPARE(stateMessageOf(failureOf(api->deleteQuestionRuntimeSubmission(QStringLiteral(" .. ")))),
                 QStringLiteral("Invalid id: .."));
        QCOMPARE(stateMessageOf(failureOf(api->deleteQuestionRuntimeSubmission(QStringLiteral(".")))),
                 QStringLiteral("Invalid id: ."));
        QVERIFY(sent().isEmpty());
    }

    // The error text in the body decides whether a failure becomes the guard exception; the HTTP
    // status does not.
    void guardRefusal_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("guard");   // expected text form, empty: the HTTP error passes
        // Only "error" is given, so the expected text shows the defaults: level L2, an empty
        // reason and the scope question_runtime_session.
        QTest::newRow("denied, defaults")
            << 403 << QByteArray(R"({"error":"command_denied"})")
            << QStringLiteral("ZeltoQuestionRuntimeExecGuardException(code=command_denied, level=L2, reason=, scope=question_runtime_session)");
        // The code and the reason are trimmed, and the numeric level 3 becomes the text "3".
        // Status 428 shows that the mapping is not tied to 403.
        QTest::newRow("confirm required, any status, numbers as text")
            << 428 << QByteArray(R"({"error":" command_confirm_required ","level":3,"reason":" rm ","scope":"s"})")
            << QStringLiteral("ZeltoQuestionRuntimeExecGuardException(code=command_confirm_required, level=3, reason=rm, scope=s)");
        QTest::newRow("other error text") << 403 << QByteArray(R"({"error":"forbidden"})") << QString();
        // The body is a bare string and not an object with an "error" key, so even the matching
        // word leaves an ordinary HTTP error.
        QTest::newRow("text body") << 500 << QByteArray(R"("command_denied")") << QString();
    }
    void guardRefusal()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, guard);
        scriptApi("POST", kBase + "/session/exec", {{"status", status}, {"body", json::parse(body)}});
        const std::exception_ptr error = failureOf(makeApi()->execQuestionRuntimeCommand("rs-1", "rm -rf /"));
        QVERIFY(error);
        // Each handler also rejects the wrong row: a guard exception where none is expected fails
        // the text comparison, and an HTTP error where a guard was expected fails the check for an
        // empty column. Any other type leaves the slot uncaught.
        try {
            std::rethrow_exception(error);
        } catch (const ZeltoQuestionRuntimeExecGuardException &e) {
            QCOMPARE(e.toString(), guard);
            // what() must carry the same text as toString(), so code that knows only
            // std::exception still reports the full refusal.
            QCOMPARE(QString::fromUtf8(e.what()), guard);
        } catch (const HttpError &e) {
            QVERIFY2(guard.isEmpty(), "expected the guard exception");
            QCOMPARE(e.status(), std::optional<int>(status));
        }
    }

    // The stand-in's own guard end to end: a destructive command is refused.
    void guardAgainstStandIn()
    {
        auto api = makeApi();
        const auto session = run(api->openPrivateQuestionRuntimeSession(QStringLiteral("web-01")));
        QVERIFY_THROWS_EXCEPTION(ZeltoQuestionRuntimeExecGuardException,
                                 run(api->execQuestionRuntimeCommand(session.sessionId, "rm -rf /")));
        // The refusal must not spoil the session: the same id then runs a harmless command and
        // gets exit code 0.
        const auto result = run(api->execQuestionRuntimeCommand(session.sessionId, "whoami"));
        QVERIFY(result.success);
        QCOMPARE(result.exitCode, 0);
        QCOMPARE(result.output, QStringLiteral("ctf"));
    }

    // The statuses 404, 405 and 501 mean "this path is not served" and move the walk to the next
    // path. Any other failure, such as 500 or 401, stops it there.
    void reviewWalk_data()
    {
        QTest::addColumn<QList<int>>("statuses");   // answers of the paths in order; 200 ends the walk
        QTest::addColumn<int>("expectedRequests");
        QTest::addColumn<int>("failStatus");        // 0: success
        QTest::newRow("404 404 200") << QList<int>{404, 404, 200} << 3 << 0;
        QTest::newRow("405 501 then 200") << QList<int>{405, 501, 404, 200} << 4 << 0;
        QTest::newRow("500 ends at once") << QList<int>{500} << 1 << 500;
        QTest::newRow("401 ends at once") << QList<int>{404, 401} << 2 << 401;
        // Nine statuses for nine paths use up the whole list. The error that reaches the caller is
        // the last one, 501, not the first 404.
        QTest::newRow("all missing, last error passes")
            << QList<int>{404, 404, 404, 405, 404, 404, 404, 404, 501} << 9 << 501;
    }
    void reviewWalk()
    {
        QFETCH(QList<int>, statuses);
        QFETCH(int, expectedRequests);
        QFETCH(int, failStatus);
        // The order is part of what is tested, because request number i is compared with entry i.
        const QStringList paths{"/workspace/grade", "/workspace/review", "/workspace/evaluate",
                                "/session/grade",   "/session/review",   "/session/evaluate",
                                "/grade",           "/review",           "/evaluate"};
        // Scripts only as many paths as the row has statuses. A walk that goes on too long or
        // stops too early shows up in the request count.
        for (int i = 0; i < statuses.size(); ++i) {
            // The successful body brings its own "used_path" with the value "server", so the test
            // can tell whether the api replaces it with the path that answered.
            Json body = statuses[i] == 200 ? Json{{"score", 88}, {"used_path", "server"}} : Json{{"error", "nope"}};
            scriptApi("POST", kBase + paths[i], {{"status", statuses[i]}, {"body", body}});
        }
        auto api = makeApi();
        Json answer;
        std::exception_ptr error;
        try {
            // The first list holds only blank lines, but the call is still allowed because the
            // command list keeps two entries after cleaning, "nmap -sV t" and "id".
            answer = run(api->reviewQuestionRuntimeWorkspace(
                QStringLiteral(" rs-1 "), QStringLiteral(" web-01 "), {" ", "\t"}, {"  nmap -sV t ", "", "id"},
                QStringLiteral(" 参考 "), true));
        } catch (...) {
            error = std::current_exception();
        }
        const auto requests = sent();
        QCOMPARE(requests.size(), expectedRequests);
        for (int i = 0; i < requests.size(); ++i) {
            QCOMPARE(requests[i].path, kBase + paths[i]);
            // Each further attempt must send the same body as the first; only the path may change.
            QCOMPARE(json::dump(requests[i].json), json::dump(requests[0].json));
        }
        // Blank WriteUp lines are cleaned away: empty "wp_lines" and "wp_markdown".
        QCOMPARE(json::dump(requests[0].json),
                 QByteArray(R"({"session_id":"rs-1","question_id":"web-01","wp_lines":[],"command_lines":["nmap -sV t","id"],)"
                            R"("wp_markdown":"","commands":["nmap -sV t","id"],"reference":" 参考 ","line_level":true,)"
                            R"("suppress_raw":true,"strict_recheck":true,"labels":["?!","...","!","???","-","x"]})"));
        // Zero marks a row that succeeds, so the column serves both as a flag and as the expected
        // status.
        if (failStatus) {
            QCOMPARE(httpStatusOf(error), std::optional<int>(failStatus));
        } else {
            QVERIFY(!error);
            // In the row "404 404 200" three requests are expected, so the answer must name
            // paths[2], which is /workspace/evaluate, in place of "server".
            QCOMPARE(json::dump(answer),
                     QByteArray(R"({"score":88,"used_path":")") + (kBase + paths[expectedRequests - 1]).toUtf8() + "\"}");
        }
    }

    // The stand-in serves one of the review paths; the walk finds it.
    void reviewAgainstStandIn()
    {
        auto api = makeApi();
        const auto session = run(api->openPrivateQuestionRuntimeSession(QStringLiteral("web-01")));
        const Json answer = run(api->reviewQuestionRuntimeWorkspace(
            session.sessionId, QStringLiteral("web-01"), {"利用 SQL 注入绕过登录拿到 flag"}, {"nmap -sV target"},
            QStringLiteral("SQL注入"), false));
        // This is the second path of the walk, so the session, the body and the step past
        // /workspace/grade all have to work before an answer arrives.
        QCOMPARE(json::string(answer, "used_path"), kBase + "/workspace/review");
        QVERIFY(json::asMap(json::member(answer, "data")).contains("final_score"));
    }

    void sessionModel()
    {
        // Of the listed ports, 0 and -1 are dropped as not positive, "443" is read as a number and
        // 22 is kept, while "x", 3.0 and null are skipped without a failure. That leaves 443 and
        // 22 in their original order.
        const auto s = ZeltoQuestionRuntimeSessionOpen::fromJson(json::parse(
            R"({"session_id":"rs","target_ports":[0,-1,"443",22,"x",3.0,null],"public_ports":"80",)"
            R"("resource_id":"r","container_id":5})"));
        QCOMPARE(s.targetPorts, (QList<qint64>{443, 22}));
        // A string where a list is expected gives an empty list, not an error and not a single
        // port 80.
        QVERIFY(s.publicPorts.isEmpty());
        // "container_id" is checked only when "resource_id" is missing.
        QVERIFY_THROWS_EXCEPTION(JsonTypeError,
                                 ZeltoQuestionRuntimeSessionOpen::fromJson(json::parse(R"({"container_id":5})")));
        // Text fields are stricter than port lists: a number or a boolean in one of them throws
        // instead of falling back to a default.
        QVERIFY_THROWS_EXCEPTION(JsonTypeError,
                                 ZeltoQuestionRuntimeSessionOpen::fromJson(json::parse(R"({"session_mode":1})")));
        QVERIFY_THROWS_EXCEPTION(JsonTypeError,
                                 ZeltoQuestionRuntimeItem::fromJson(json::parse(R"({"image_ref":false})")));
        QCOMPARE(ZeltoQuestionRuntimeItem::fromJson(json::parse(R"({"resource_kind":""})")).resourceKind, QString());
        // An exit code of 0.0 is refused because it is not an integer, although its value would
        // mean success.
        QVERIFY_THROWS_EXCEPTION(JsonTypeError,
                                 ZeltoQuestionRuntimeExecResult::fromJson(json::parse(R"({"exit_code":0.0})")));
        // A missing exit code reads as 1, so an incomplete answer is not taken for a command that
        // succeeded.
        QCOMPARE(ZeltoQuestionRuntimeExecResult::fromJson(Json::object()).exitCode, 1);
    }

    // Only "availability" events become values; the counts are read inside
    // "summary"; text after the last blank line is dropped.
    void availabilityStreamValues()
    {
        // The chunks hold a comment, an event without a name, an availability event with CRLF line
        // ends, an event of another name, a [DONE] marker, a further availability event and an
        // unfinished tail. Only the two complete availability events with JSON data may come out,
        // hence two values.
        scriptApi("GET", kBase + "/stream",
                  chunksRule({": hello\n\n", "data: {\"summary\":{\"total\":9}}\n\n",
                              "event: availability\r\ndata: {\"refreshed_at\":\"t1\",\"summary\":{\"total\":3,\"running\":2},"
                              "\"items\":[{\"question_id\":\"web-01\",\"status\":\"running\"}]}\r\n\r\n",
                              "event: other\ndata: {}\n\nevent: availability\ndata: [DONE]\n\n",
                              "event: availability\ndata: {\"total\":7}\n\n",
                              "event: availability\ndata: {\"refreshed_at\":\"tail\"}\n"}));
        auto api = makeApi(std::nullopt);
        const auto got = drain(api->streamQuestionRuntimeAvailability());
        QVERIFY(!got.error);
        QCOMPARE(got.values.size(), 2);
        QCOMPARE(got.values[0].refreshedAt, QStringLiteral("t1"));
        QCOMPARE(got.values[0].total, 3);
        QCOMPARE(got.values[0].running, 2);
        QCOMPARE(got.values[0].items.at(0).questionId, QStringLiteral("web-01"));
        // The second event has "total":7 at the top level, outside "summary", so it still yields a
        // value but its count stays 0.
        QCOMPARE(got.values[1].total, 0);
        const auto requests = sent();
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests[0].header("Accept"), QStringLiteral("text/event-stream"));
        QVERIFY(!requests[0].hasHeader("Authorization"));
    }

    void availabilityStreamFailures()
    {
        // A type error in a value fails the stream after the values before it.
        scriptApi("GET", kBase + "/stream",
                  chunksRule({"event: availability\ndata: {\"refreshed_at\":\"ok\"}\n\n",
                              "event: availability\ndata: {\"refreshed_at\":5}\n\n",
                              "event: availability\ndata: {}\n\n"}));
        auto api = makeApi();
        auto got = drain(api->streamQuestionRuntimeAvailability());
        QCOMPARE(got.values.size(), 1);
        QVERIFY(got.error);
        QVERIFY_THROWS_EXCEPTION(JsonTypeError, std::rethrow_exception(got.error));
        // With a token present the stream sends it, whereas the anonymous stream in the test
        // before sends no such header.
        QCOMPARE(sent().at(0).header("Authorization"), "Bearer " + kToken);

        // A status outside 2xx fails before any value.
        FakePlatform::instance().reset();
        scriptApi("GET", kBase + "/stream", {{"status", 503}, {"body", {{"error", "busy"}}}});
        got = drain(api->streamQuestionRuntimeAvailability());
        QVERIFY(got.values.isEmpty());
        QCOMPARE(httpStatusOf(got.error), std::optional<int>(503));
    }

    // Nothing is sent until the stream is iterated.
    void streamsAreLazy()
    {
        // This api has a token and chat passes valid arguments, so nothing but the missing
        // iteration keeps the requests back.
        auto api = makeApi();
        {
            // Both generators are destroyed at the end of the inner block without begin() having
            // been called, which covers creation as well as clean-up.
            auto a = api->streamQuestionRuntimeAvailability();
            auto c = chat(*api);
        }
        QVERIFY(sent().isEmpty());
    }

    void chatRequestShape()
    {
        // The answer is only the [DONE] marker, so both streams end without an error and the test
        // can concentrate on the requests.
        scriptApi("POST", kBase + "/workspace/chat/stream", chunksRule({"data: [DONE]\n\n"}));
        scriptApi("POST", kBase + "/workspace/chat/stream", chunksRule({"data: [DONE]\n\n"}));
        auto api = makeApi();
        QVERIFY(!drain(api->streamQuestionWorkspaceChat(nullptr, QStringLiteral(" wc-1 "), QStringLiteral(" hi "),
                                                        QStringLiteral(" rs-1 "), QStringLiteral(" sk ")))
                     .error);
        // A blank chat session id is treated like none: the key is left out, and three keys remain
        // where the first request had four.
        QVERIFY(!drain(api->streamQuestionWorkspaceChat(nullptr, QStringLiteral("  "), QStringLiteral("hi"),
                                                        QStringLiteral("rs-1"), QStringLiteral("sk")))
                     .error);
        const auto requests = sent();
        QCOMPARE(requests.size(), 2);
        QCOMPARE(json::dump(requests[0].json),
                 QByteArray(R"({"workspace_session_id":"rs-1","workspace_skill_token":"sk","chat_session_id":"wc-1","text":"hi"})"));
        QCOMPARE(keysOf(requests[1].json), (QStringList{"workspace_session_id", "workspace_skill_token", "text"}));
        QCOMPARE(requests[0].header("Accept"), QStringLiteral("text/event-stream"));
        QCOMPARE(requests[0].header("Authorization"), "Bearer " + kToken);
    }

    // Cutting the body at any byte of a block (through a CRLF pair and inside
    // multi-byte characters) gives the same events.
    void chatSplitAtEveryByte()
    {
        const QByteArray block = "event: text_delta\r\ndata: {\"delta\":\"\xe4\xbd\xa0\xe5\xa5\xbd \xf0\x9f\x9a\xa9\"}\r\n\r\n";
        // The event name is put in front of the keys of the data object, so "event: text_delta"
        // with {"delta":...} becomes one object that starts with "event".
        const QByteArray expected = "{\"event\":\"text_delta\",\"delta\":\"\xe4\xbd\xa0\xe5\xa5\xbd \xf0\x9f\x9a\xa9\"}\n";
        auto api = makeApi();
        // Runs from 1 to size - 1, so both parts always hold at least one byte and every inner
        // position is tried once.
        for (qsizetype i = 1; i < block.size(); ++i) {
            Json rule = chunksRule({block});
            // Each pass scripts a rule for a single request with its own cut position. The parser
            // must hold back an incomplete line or character until the second part arrives.
            rule["split_at"] = Json::array({i});
            rule["times"] = 1;
            scriptApi("POST", kBase + "/workspace/chat/stream", rule);
            const auto got = drain(chat(*api));
            // The position is part of the message, because a failure in this loop would otherwise
            // not tell which cut caused it.
            QVERIFY2(!got.error, qPrintable(QStringLiteral("split at %1: %2").arg(i).arg(describeError(got.error))));
            QVERIFY2(dumpEvents(got.values) == expected, qPrintable(QStringLiteral("split at %1").arg(i)));
        }
    }

    // The chat stream passes on a final block without its blank line, and a
    // body cut off by a lost connection fails after the events before it.
    void chatEndOfBody_data()
    {
        QTest::addColumn<bool>("drop");
        QTest::addColumn<QByteArray>("expected");
        QTest::addColumn<bool>("fails");
        QTest::newRow("clean end keeps tail")
            << false << QByteArray("{\"event\":\"thinking\"}\n{\"event\":\"text\",\"t\":1}\n") << false;
        QTest::newRow("dropped connection") << true << QByteArray("{\"event\":\"thinking\"}\n") << true;
    }
    void chatEndOfBody()
    {
        QFETCH(bool, drop);
        QFETCH(QByteArray, expected);
        QFETCH(bool, fails);
        // The second block ends with a single line break and lacks the blank line that normally
        // closes an event. What becomes of it depends on how the body ends.
        Json rule = chunksRule({"event: thinking\ndata: {}\n\n", "event: text\ndata: {\"t\":1}\n"});
        // With the connection lost, the unfinished block may be incomplete, so it is not passed
        // on; the stream delivers "thinking" and then fails. After a clean end the same block
        // counts as a whole event.
        if (drop)
            rule["drop"] = true;
        scriptApi("POST", kBase + "/workspace/chat/stream", rule);
        auto api = makeApi();
        const auto got = drain(chat(*api));
        QCOMPARE(dumpEvents(got.values), expected);
        QCOMPARE(bool(got.error), fails);
        // The failure has to be an HTTP error, so a caller can handle a lost connection like other
        // transport failures.
        if (fails)
            QVERIFY(isHttpError(got.error));
    }

    void chatMalformedUtf8Fails()
    {
        // The second chunk goes in through "b64", as raw bytes rather than as JSON text. The
        // stream must end with a decode error and not pass on an event with altered characters.
        Json rule = Json{{"chunks", Json::array({"data: {}\n\n", Json{{"b64", "ZGF0YTog/w0KDQo="}}})}};
        scriptApi("POST", kBase + "/workspace/chat/stream", rule);
        auto api = makeApi();
        const auto got = drain(chat(*api));
        // The first event arrives unless both chunks come in one network read.
        QVERIFY(got.values.size() <= 1);
        QVERIFY(got.error);
        QVERIFY_THROWS_EXCEPTION(JsonDecodeError, std::rethrow_exception(got.error));
    }

    void chatHttpErrorCarriesBody()
    {
        scriptApi("POST", kBase + "/workspace/chat/stream",
                  {{"status", 403}, {"body", {{"error", "workspace_skill_auth_failed"}}}});
        auto api = makeApi();
        const auto got = drain(chat(*api));
        QVERIFY(got.values.isEmpty());
        QVERIFY(got.error);
        // The failure has to keep the parsed answer body as well as the status, so a caller can
        // read the platform's error text from the exception.
        try {
            std::rethrow_exception(got.error);
        } catch (const HttpError &e) {
            QCOMPARE(e.status(), std::optional<int>(403));
            QCOMPARE(json::string(e.body(), "error"), QStringLiteral("workspace_skill_auth_failed"));
        }
    }

    // The caller's cancel handle ends a stream that the platform keeps open.
    void chatCancelToken()
    {
        Json rule = chunksRule({"event: thinking\ndata: {}\n\n"});
        // The platform sends one event and then keeps the connection open. Without the cancel the
        // drain would keep waiting for a second event.
        rule["stall"] = true;
        scriptApi("POST", kBase + "/workspace/chat/stream", rule);
        auto api = makeApi();
        auto cancel = CancelToken::create();
        // The callback holds its own shared reference to the handle and fires after the first
        // value. The event already read stays in the list, and the next wait ends with the kind
        // Cancelled.
        const auto got = drain(chat(*api, cancel), [cancel] { cancel->cancel(QStringLiteral("user_interrupt")); });
        QCOMPARE(got.values.size(), 1);
        QVERIFY(got.error);
        try {
            std::rethrow_exception(got.error);
        } catch (const HttpError &e) {
            QCOMPARE(e.kind(), HttpErrorKind::Cancelled);
        }
    }

    // The stand-in's assistant end to end, with the session's skill token.
    void chatAgainstStandIn()
    {
        // Sets the fake assistant's chat delay to 0, so the test does not spend time waiting
        // between events.
        FakePlatform::instance().setState({{"runtime_chat_delay_ms", 0}});
        auto api = makeApi();
        const auto session = run(api->openPrivateQuestionRuntimeSession(QStringLiteral("web-01")));
        // Uses the session id and skill token from the open call instead of the fixed ones in
        // chat, because here the fake platform answers by itself and no rule is scripted.
        const auto got = drain(api->streamQuestionWorkspaceChat(nullptr, std::nullopt, QStringLiteral("帮我扫描端口"),
                                                                session.sessionId, session.workspaceSkillToken));
        QVERIFY(!got.error);
        // Only a lower bound is checked, along with the first and last event, so the number of
        // text pieces in between may vary.
        QVERIFY(got.values.size() > 3);
        QCOMPARE(json::string(got.values.first(), "event"), QStringLiteral("thinking"));
        QCOMPARE(json::dump(got.values.last()), QByteArray(R"({"event":"done"})"));
        bool sawTool = false;
        // The tool event may stand anywhere in the sequence, so the loop keeps the flag once it is
        // set.
        for (const Json &e : got.values)
            sawTool = sawTool || json::string(e, "event") == u"tool_start";
        QVERIFY(sawTool);
    }
};

// Supplies the main function without a GUI; the blocking waits need an application object for
// their event loop. The .moc include that follows is needed because the Q_OBJECT class is defined
// in a .cpp file.
ZLDK_TEST_GUILESS_MAIN(PubApiRuntimeTest)
#include "test_pub_api_runtime.moc"
