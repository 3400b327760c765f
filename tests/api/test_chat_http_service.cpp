// The chat backend client against the stand-in platform over TLS: the walk
// over candidate paths, the chat fall-backs, the token rule, ids in paths,
// the block parser and the streamed reply.
#include "api_test_helpers.h"
#include "fake_platform.h"
#include "test_support.h"
#include "wait_for.h"

#include "api/chat/chat_http_service.h"
#include "platform/errors.h"

#include <QTest>

#include <chrono>

using namespace zl;
using namespace zl::test;
using namespace std::chrono_literals;

namespace {

// What readToken hands out next. init() sets it back before each row, so a test may change it
// freely.
std::optional<QString> g_token;
// Counts the calls of readToken; zeroed by init(), so a test sees only the reads its own
// operations caused.
int g_tokenReads = 0;

QCoro::Task<std::optional<QString>> readToken()
{
    ++g_tokenReads;
    // A copy: co_return moves from an lvalue it is given.
    const std::optional<QString> token = g_token;
    co_return token;
}

FakePlatform &platform()
{
    return FakePlatform::instance();
}

// The fake platform records requests per named server: "second" is the chat backend, while "api"
// takes the platform's half of the health check.
QList<RecordedRequest> sentToChat()
{
    return platform().requests(QStringLiteral("second"));
}

// Uses the raw path, in which percent-encoding is still visible. An id with an encoded slash can
// thus be told from two path segments.
QStringList pathsOf(const QList<RecordedRequest> &requests)
{
    QStringList out;
    for (const RecordedRequest &r : requests)
        out.push_back(r.method + QLatin1Char(' ') + r.rawPath);
    return out;
}

void script(const QString &method, const QString &path, Json rule)
{
    platform().script(QStringLiteral("second"), method, path, std::move(rule));
}

// Takes the generator by value, so it lives in this coroutine's frame until the stream ends. A
// failure leaves through co_await and drops the events gathered so far; a test that needs them
// must count for itself, as brokenStreams does.
QCoro::Task<QList<Json>> collect(QCoro::AsyncGenerator<Json> events)
{
    QList<Json> out;
    for (auto it = co_await events.begin(); it != events.end(); co_await ++it)
        out.push_back(*it);
    co_return out;
}

// An event without a name shows up as "?" in the list, so a comparison fails with a readable
// difference instead of an exception.
QStringList names(const QList<Json> &events)
{
    QStringList out;
    for (const Json &e : events)
        out.push_back(json::toQString(e.value("event", std::string("?"))));
    return out;
}

using Call = std::function<QCoro::Task<Json>(ChatHttpService &)>;

} // namespace

// Stands outside the namespaces because the macro specializes a Qt template, which has to be done
// in that template's own scope.
Q_DECLARE_METATYPE(Call)

class ChatHttpServiceTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { platform(); }
    // Qt Test runs this before each data row too, so scripts and recorded requests of one row do
    // not reach the next.
    void init()
    {
        platform().reset();
        g_token = QStringLiteral("chat-token");
        g_tokenReads = 0;
    }

    // The walk goes on to the next path after 404, 405 or 501 and stops at a success or at another
    // failure. The rows fix how many requests that takes and what the caller gets when the paths
    // run out.
    void candidateWalk_data()
    {
        QTest::addColumn<Call>("call");
        QTest::addColumn<bool>("isList");
        QTest::addColumn<QList<int>>("statuses");          // scripted per candidate, in order; 0: not scripted
        QTest::addColumn<int>("failure");                  // expected status of the failure; 0: success
        QTest::addColumn<int>("requests");
        QTest::addColumn<QString>("expected");             // compact answer on success

        const Call list = [](ChatHttpService &s) { return s.getSessions(0); };
        const Call detail = [](ChatHttpService &s) { return s.getSessionDetail(QStringLiteral("zz")); };
        // Fits deleteSession, which has no value, to the Call type. The "{}" that the delete rows
        // expect is made here and says nothing about the reply. The lambda captures nothing, so
        // its coroutine does not depend on the closure staying alive.
        const Call remove = [](ChatHttpService &s) -> QCoro::Task<Json> {
            QCoro::Task<> task = s.deleteSession(QStringLiteral("zz"));
            co_await std::move(task);
            co_return Json::object();
        };
        QTest::newRow("404 then 200") << list << true << QList<int>{404, 200} << 0 << 2 << R"({"sessions":[{"id":"k"}]})";
        QTest::newRow("500 stops") << list << true << QList<int>{500} << 500 << 1 << QString();
        // When all five list paths answer 405 or 501, the list counts as not offered: an empty
        // result marked endpoint_missing, not a failure.
        QTest::newRow("every list path 405 or 501")
                << list << true << QList<int>{405, 501, 405, 501, 405} << 0 << 5
                << R"({"sessions":[],"endpoint_missing":true})";
        // Four missing paths do not soften a real error on the last one: the 500 is raised and no
        // empty list is made up.
        QTest::newRow("list: 404 everywhere but a 500 last") << list << true << QList<int>{404, 404, 404, 404, 500} << 500
                                                             << 5 << QString();
        // Unlike the list, a detail that all six paths lack is a failure, and it carries the 404.
        QTest::newRow("detail 404 everywhere") << detail << false << QList<int>{404, 404, 404, 404, 404, 404} << 404 << 6
                                               << QString();
        QTest::newRow("detail 405 then 200") << detail << false << QList<int>{405, 200} << 0 << 2
                                             << R"({"sessions":[{"id":"k"}]})";
        QTest::newRow("delete 501 then 404 then 200") << remove << false << QList<int>{501, 404, 200} << 0 << 3 << "{}";
        QTest::newRow("delete 404 everywhere") << remove << false << QList<int>{404, 404, 404, 404, 404, 404} << 404 << 6
                                               << QString();
    }
    void candidateWalk()
    {
        QFETCH(Call, call);
        QFETCH(bool, isList);
        QFETCH(QList<int>, statuses);
        QFETCH(int, failure);
        QFETCH(int, requests);
        QFETCH(QString, expected);
        // The paths come from the service itself, so a row depends only on their number and order.
        // A row's statuses must not outnumber them, as they are used as indexes below.
        const QList<QString> paths = isList ? ChatHttpService::sessionListPaths() : ChatHttpService::sessionDetailPaths();
        for (int i = 0; i < statuses.size(); ++i) {
            const QString path = isList ? paths[i] : paths[i] + QStringLiteral("/zz");
            Json rule{{"status", statuses[i]}};
            // Detail rows get this list-shaped body as well; the test only checks that it comes
            // through unchanged.
            if (statuses[i] == 200)
                rule["body"] = json::parse(R"({"sessions":[{"id":"k"}]})");
            // The wildcard method lets one rule serve the GET of a read and the DELETE of a
            // removal.
            script(QStringLiteral("*"), path, rule);
        }
        ChatHttpService service(&readToken);
        // settle turns a failure into a value, so the requests sent can still be examined after a
        // walk that failed.
        auto out = QCoro::waitFor(zl::test::detail::settle(call(service)));
        if (failure) {
            const auto error = httpErrorOf(out.error);
            QVERIFY(error);
            QCOMPARE(error->status(), std::optional<int>(failure));
        } else {
            QVERIFY(!out.error);
            // Compares the compact text, so the order of the keys counts too: "sessions" has to
            // come before "endpoint_missing".
            QCOMPARE(QString::fromUtf8(json::dump(*out.value)), expected);
        }
        const QList<RecordedRequest> sent = sentToChat();
        QCOMPARE(sent.size(), requests);
        // Request i must have gone to candidate i, which rules out skipped paths, repeats and
        // another order.
        for (int i = 0; i < sent.size(); ++i)
            QCOMPARE(sent[i].path, isList ? paths[i] : paths[i] + QStringLiteral("/zz"));
        if (isList)
            QCOMPARE(queryOf(sent.first().query), (QStringList{"limit=200", "offset=0"}));
    }

    // A time-out is not a sign of a missing endpoint. The first path stalls past the 300 ms
    // receive limit, and the single recorded request shows that no other candidate was tried.
    void timeoutOnFirstPathEndsTheWalk()
    {
        script(QStringLiteral("GET"), QStringLiteral("/api/sessions"), Json{{"stall", true}});
        ChatHttpService service(&readToken, ChatClientTimeouts{15s, 300ms});
        const auto error = httpErrorOf(failureOf(service.getSessions(0)));
        QVERIFY(error);
        QCOMPARE(error->kind(), HttpErrorKind::ReceiveTimeout);
        QCOMPARE(sentToChat().size(), 1);
    }

    void idsInPaths_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("rawPath");   // empty: refused or nothing sent
        QTest::addColumn<bool>("refused");
        // The reserved characters are encoded as %2F, %3F and %23, so the whole id stays one path
        // segment and cannot start a query or a fragment.
        QTest::newRow("slash, query, fragment") << "a/b?c#d" << "/api/session/a%2Fb%3Fc%23d" << false;
        QTest::newRow("blanks around") << " x " << "/api/session/x" << false;
        QTest::newRow("blank inside") << "a b" << "/api/session/a%20b" << false;
        // Dot segments are refused because URL handling may resolve them, and the request would
        // then name another path than the session's.
        QTest::newRow("dot dot") << ".." << QString() << true;
        QTest::newRow("dot") << " . " << QString() << true;
        // A blank id is no error: the read gives an empty object, the removal does nothing, and no
        // request goes out.
        QTest::newRow("blank") << "  " << QString() << false;
        QTest::newRow("empty") << "" << QString() << false;
    }
    void idsInPaths()
    {
        QFETCH(QString, id);
        QFETCH(QString, rawPath);
        QFETCH(bool, refused);
        script(QStringLiteral("*"), QStringLiteral("/api/session/*"), Json{{"body", Json{{"ok", true}}}});
        ChatHttpService service(&readToken);
        auto detail = QCoro::waitFor(zl::test::detail::settle(service.getSessionDetail(id)));
        // Runs after the read has settled; the final comparison relies on this order, GET before
        // DELETE.
        const std::exception_ptr removal = failureOf(service.deleteSession(id));
        if (refused) {
            // The message holds the trimmed id, so " . " is reported as "Invalid id: .".
            QCOMPARE(stateMessageOf(detail.error), QStringLiteral("Invalid id: ") + id.trimmed());
            QVERIFY(failsWith<StateError>(removal) && sentToChat().isEmpty());
            return;
        }
        QVERIFY(!detail.error && !removal);
        if (rawPath.isEmpty()) {
            QCOMPARE(json::dump(*detail.value), QByteArray("{}"));
            QVERIFY(sentToChat().isEmpty());
            // The id is checked before the token is asked for, so a call with nothing to send does
            // not touch the token source.
            QCOMPARE(g_tokenReads, 0);
            return;
        }
        QCOMPARE(pathsOf(sentToChat()), (QStringList{"GET " + rawPath, "DELETE " + rawPath}));
    }

    void tokenRule_data()
    {
        QTest::addColumn<std::optional<QString>>("token");
        QTest::addColumn<QString>("header");
        QTest::newRow("trimmed") << std::optional<QString>(QStringLiteral(" tok-9\t")) << "Bearer tok-9";
        QTest::newRow("none") << std::optional<QString>() << QString();
        // U+FEFF has to count as blank here, although QString::trimmed() does not treat it as
        // white space.
        QTest::newRow("blank") << std::optional<QString>(QStringLiteral(" \uFEFF")) << QString();
    }
    void tokenRule()
    {
        QFETCH(std::optional<QString>, token);
        QFETCH(QString, header);
        g_token = token;
        ChatHttpService service(&readToken);
        run(service.getSessions(0));
        run(service.getSessionDetail(QStringLiteral("s-web-101")));
        run(service.getModels());
        run(service.getHealth());
        run(service.postChat(Json{{"text", "你好"}}));
        run(collect(service.streamChat(Json{{"text", "你好"}})));
        // Read anew by every operation.
        QCOMPARE(g_tokenReads, 6);
        // Six operations make seven requests, because getHealth asks both the chat backend and the
        // platform.
        QList<RecordedRequest> all = sentToChat();
        all += platform().requests(QStringLiteral("api"));
        QCOMPARE(all.size(), 7);
        for (const RecordedRequest &r : all) {
            // Presence is checked apart from the value, since a header sent empty would read the
            // same as one not sent.
            QCOMPARE(r.hasHeader(QStringLiteral("Authorization")), !header.isEmpty());
            QCOMPARE(r.header(QStringLiteral("Authorization")), header);
        }
    }

    void chatFallback_data()
    {
        QTest::addColumn<bool>("streamed");
        QTest::newRow("plain") << false;
        QTest::newRow("streamed") << true;
    }
    // Both forms of chat have two candidate paths. The 405 on the first moves the request to the
    // second, whose 404 is then raised, as no candidate is left.
    void chatFallback()
    {
        QFETCH(bool, streamed);
        const QString first = streamed ? QStringLiteral("/api/chat/stream") : QStringLiteral("/api/chat");
        const QString second = streamed ? QStringLiteral("/chat/stream") : QStringLiteral("/chat");
        script(QStringLiteral("POST"), first, Json{{"status", 405}});
        // Covers the clean-up of a request: a value with blanks around it, a blank optional field
        // and a key the backend is not meant to get.
        const Json request{{"model", " m-1 "}, {"provider_id", " "}, {"text", " 你好 "}, {"session_id", "m_1"},
                           {"extra", "x"}};
        ChatHttpService service(&readToken);
        const std::exception_ptr failure = streamed ? failureOf(collect(service.streamChat(request)))
                                                    : failureOf(service.postChat(request));
        const auto error = httpErrorOf(failure);
        QVERIFY(error);
        QCOMPARE(error->status(), std::optional<int>(404));   // "/chat" is not served: final
        const QList<RecordedRequest> sent = sentToChat();
        QCOMPARE(pathsOf(sent), (QStringList{"POST " + first, "POST " + second}));
        for (const RecordedRequest &r : sent) {
            // The body is rebuilt rather than passed on: " m-1 " becomes "m-1", the blank
            // provider_id and the unknown "extra" are gone, and the fields stand in a fixed order
            // whatever order the caller used. Both attempts must send the same bytes.
            QCOMPARE(r.body, QByteArray(R"({"session_id":"m_1","text":"你好","model":"m-1"})"));
            // Only the streamed form asks for an event stream; the plain one sends no Accept value
            // of its own.
            QCOMPARE(r.header(QStringLiteral("Accept")), streamed ? QStringLiteral("text/event-stream") : QString());
        }
    }

    void plainChatAndCatalogue()
    {
        ChatHttpService service(&readToken);
        const Json answer = run(service.postChat(Json{{"text", "你好"}, {"session_id", "m_5"}}));
        // The request named "m_5", yet the answer carries an id starting with "s-". Callers must
        // go on with the id from the answer, not the one they sent.
        QVERIFY(json::string(answer, "session_id").startsWith(QStringLiteral("s-")));
        QVERIFY(json::string(answer, "reply").contains(QStringLiteral("你好")));
        const Json models = run(service.getModels());
        QCOMPARE(json::string(models, "default_provider_id"), QStringLiteral("zelto-ai"));
        QCOMPARE(models.at("providers").size(), std::size_t(2));
        // A provider may come without a "models" key, and the client hands it on like that, so
        // readers of the catalogue must check for the key.
        QVERIFY(!models.at("providers").at(1).contains("models"));
        // Switches the fake platform to its other catalogue shape, with the models at the top
        // level. The client does not convert one shape into the other.
        platform().setState(Json{{"chat_models_shape", "flat"}});
        QVERIFY(run(service.getModels()).at("models").is_array());
    }

    void healthWaitsForBoth()
    {
        ChatHttpService service(&readToken);
        const ChatHttpService::Health health = run(service.getHealth());
        QCOMPARE(json::string(health.py, "service"), QStringLiteral("chat"));
        QCOMPARE(json::string(health.ts, "service"), QStringLiteral("platform"));

        // The platform half fails at once; the chat half answers later. The
        // failure comes only after both settled.
        platform().script(QStringLiteral("api"), QStringLiteral("GET"), QStringLiteral("/health"),
                          Json{{"status", 503}});
        script(QStringLiteral("GET"), QStringLiteral("/api/health"), Json{{"delay_ms", 400}});
        const auto error = httpErrorOf(failureOf(service.getHealth()));
        QVERIFY(error);
        QCOMPARE(error->status(), std::optional<int>(503));
        const QList<RecordedRequest> chat = sentToChat();
        // One chat request from each getHealth call. That the later one was not aborted shows the
        // slower half was left to finish after the platform had already failed.
        QCOMPARE(chat.size(), 2);
        QVERIFY(!chat.last().aborted);
    }

    // Both halves failing: the check fails with the one that failed first.
    void healthRaisesTheFirstFailure_data()
    {
        QTest::addColumn<int>("chatDelay");
        QTest::addColumn<int>("platformDelay");
        QTest::addColumn<int>("status");
        // The status tells the halves apart: 500 is the platform's, 503 the chat backend's. With
        // delays of 600 and 0 ms the platform fails first, so 500 is expected; the 600 ms gap
        // keeps the order certain.
        QTest::newRow("platform first") << 600 << 0 << 500;
        QTest::newRow("chat backend first") << 0 << 600 << 503;
    }
    void healthRaisesTheFirstFailure()
    {
        QFETCH(int, chatDelay);
        QFETCH(int, platformDelay);
        QFETCH(int, status);
        script(QStringLiteral("GET"), QStringLiteral("/api/health"), Json{{"status", 503}, {"delay_ms", chatDelay}});
        platform().script(QStringLiteral("api"), QStringLiteral("GET"), QStringLiteral("/health"),
                          Json{{"status", 500}, {"delay_ms", platformDelay}});
        ChatHttpService service(&readToken);
        const auto error = httpErrorOf(failureOf(service.getHealth()));
        QVERIFY(error);
        QCOMPARE(error->status(), std::optional<int>(status));
    }

    // The two chat requests wait for a reply longer than the client's own
    // receive time-out: a turn may think long before its first byte.
    void chatRequestsOutwaitTheClientsTimeout_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<bool>("timesOut");
        // The control case: the catalogue keeps the client's 300 ms limit, which proves that the
        // limit is in force while the two chat rows outlast it.
        QTest::newRow("model catalogue: the client's time-out") << "models" << true;
        QTest::newRow("plain chat") << "chat" << false;
        QTest::newRow("streamed chat") << "stream" << false;
    }
    void chatRequestsOutwaitTheClientsTimeout()
    {
        QFETCH(QString, operation);
        QFETCH(bool, timesOut);
        // The client waits 300 ms for a reply; the backend takes 900 ms.
        ChatHttpService service(&readToken, ChatClientTimeouts{15s, 300ms});
        // Three times the client's limit, so a request still bound by that limit cannot pass by
        // luck.
        const Json slow{{"delay_ms", 900}};
        std::exception_ptr failure;
        if (operation == u"models") {
            script(QStringLiteral("GET"), QStringLiteral("/api/models"), slow);
            failure = failureOf(service.getModels());
        } else if (operation == u"chat") {
            script(QStringLiteral("POST"), QStringLiteral("/api/chat"), slow);
            failure = failureOf(service.postChat(Json{{"text", "hi"}, {"session_id", "m_1"}}));
        } else {
            script(QStringLiteral("POST"), QStringLiteral("/api/chat/stream"), slow);
            failure = failureOf(collect(service.streamChat(Json{{"text", "hi"}, {"session_id", "m_1"}})));
        }
        if (timesOut) {
            const auto error = httpErrorOf(failure);
            QVERIFY(error);
            QCOMPARE(error->kind(), HttpErrorKind::ReceiveTimeout);
        } else {
            // The conditional keeps a null exception_ptr away from describeError when the request
            // succeeded.
            QVERIFY2(!failure, qPrintable(failure ? describeError(failure) : QString()));
        }
    }

    void blockParser_data()
    {
        QTest::addColumn<QString>("block");
        QTest::addColumn<QString>("expected");   // compact event map; empty: nothing
        QTest::newRow("blank") << " \n\t " << QString();
        QTest::newRow("comments only") << ": hi\n: there" << QString();
        QTest::newRow("event without data") << "event: x" << QString();
        // A JSON object is laid flat beside the event name, which is "message" when the block
        // gives none. Other JSON values go under "data", and text that is not JSON goes under
        // "raw".
        QTest::newRow("object") << R"(data: {"a":1})" << R"({"event":"message","a":1})";
        QTest::newRow("number with a name") << "event: tick\ndata: 1" << R"({"event":"tick","data":1})";
        QTest::newRow("list") << "data: [1,2]" << R"({"event":"message","data":[1,2]})";
        QTest::newRow("json string") << R"(data: "hi")" << R"({"event":"message","data":"hi"})";
        QTest::newRow("null") << "data: null" << R"({"event":"message","data":null})";
        QTest::newRow("plain word") << "data: hello" << R"({"event":"message","raw":"hello"})";
        // Data lines are joined by a line feed before parsing, so an object may be split between
        // them wherever JSON allows white space.
        QTest::newRow("two halves of one object") << "data: {\"a\":\ndata: 2}" << R"({"event":"message","a":2})";
        // The end mark is recognised after trimming, and it replaces the name given by the event
        // line.
        QTest::newRow("done after a name") << "event: text\ndata:   [DONE]  " << R"({"event":"done"})";
        // An "event" key inside the object wins over the event line. It overwrites the value
        // already there, so it stays first in the output.
        QTest::newRow("own event key") << "event: a\ndata: {\"x\":1,\"event\":\"b\"}" << R"({"event":"b","x":1})";
        // Field names are case-sensitive: neither line is recognised, so the block has no data and
        // gives nothing.
        QTest::newRow("capital field names") << "Event: x\nData: {\"a\":1}" << QString();
        // A blank before the name makes the line an unknown field. Only the second line counts,
        // hence 3 alone.
        QTest::newRow("field after a blank") << " data: {\"a\":1}\ndata: 3" << R"({"event":"message","data":3})";
        QTest::newRow("later event wins") << "event: a\nevent: b\ndata: 1" << R"({"event":"b","data":1})";
        // A blank name is still a given name: it becomes empty and does not fall back to
        // "message".
        QTest::newRow("blank event name") << "event:   \ndata: 1" << R"({"event":"","data":1})";
        // An empty data field is still data, unlike a block without one. Empty text is not JSON,
        // so it is delivered as "raw".
        QTest::newRow("bare data") << "data:" << R"({"event":"message","raw":""})";
        // "\r\n" is one line end and "\r\r" is two. The blank line between them is skipped, and
        // the two data lines join into {"k": 5}.
        QTest::newRow("crlf and cr") << "event: e\r\ndata: {\"k\":\r\rdata: 5}" << R"({"event":"e","k":5})";
    }
    void blockParser()
    {
        QFETCH(QString, block);
        QFETCH(QString, expected);
        const std::optional<Json> got = ChatHttpService::_parseSseBlock(block);
        // No event and an empty string compare equal here, which hides nothing: a parsed event
        // dumps at least its "event" key.
        QCOMPARE(got ? QString::fromUtf8(json::dump(*got)) : QString(), expected);
    }

    void streamedReply()
    {
        ChatHttpService service(&readToken);
        const QList<Json> events = run(collect(service.streamChat(Json{{"text", "找 flag"}, {"session_id", "m_42"}})));
        const QStringList got = names(events);
        // The fixed end of the turn: three tool runs, the flag and two "done" events. The number
        // of text_delta events before it is left open, but there has to be at least one.
        const QStringList tail{"tool_start", "tool_log", "tool_end", "tool_start", "tool_log", "tool_end",
                               "tool_start", "tool_log", "tool_end", "flag",       "done",     "done"};
        QVERIFY(got.size() > 2 + tail.size());
        QCOMPARE(got.mid(0, 2), (QStringList{"thinking", "provider"}));
        QCOMPARE(got.mid(got.size() - tail.size()), tail);
        for (const QString &name : got.mid(2, got.size() - 2 - tail.size()))
            QCOMPARE(name, QStringLiteral("text_delta"));
        const QString sid = json::string(events.first(), "session_id");
        QVERIFY(sid.startsWith(QStringLiteral("s-")));
        QVERIFY(events.first().at("elapsed_ms").is_number());
        // Seventh from the end is index 5 of the twelve-entry tail, the tool_end of the second
        // tool run, which is the one that fails.
        const Json failing = events[events.size() - 7];
        QCOMPARE(json::string(failing, "event"), QStringLiteral("tool_end"));
        QCOMPARE(json::optBoolean(failing, "success"), std::optional<bool>(false));
        // The turn is kept under the server's id, in the reply text layout.
        const Json detail = run(service.getSessionDetail(sid));
        const QString reply = json::string(detail.at("messages").at(1), "content");
        QVERIFY(reply.contains(QStringLiteral("\n\n---\n[tools]\n- nmap -sV 10.0.0.5\n")));
        QVERIFY(reply.contains(QStringLiteral("\n\n---\n[flags]\n- flag{")));
        QVERIFY(reply.endsWith(QStringLiteral("\n\n---\n[provider]\nzelto-ai")));
    }

    void eventsArriveBeforeTheStreamEnds()
    {
        // The stand-in holds the stream open after its first chunks.
        script(QStringLiteral("POST"), QStringLiteral("/api/chat/stream"), Json{{"stall_after", 3}});
        ChatHttpService service(&readToken);
        // Held by pointer so that the test can destroy the generator while the stream is still
        // open.
        auto events = std::make_unique<QCoro::AsyncGenerator<Json>>(service.streamChat(Json{{"text", "你好"}}));
        // The captures live in the lambda object, not in the coroutine frame, so the lambda must
        // stay alive until its task has finished.
        const auto firstTwo = [&]() -> QCoro::Task<QStringList> {
            QStringList got;
            auto it = co_await events->begin();
            got.push_back(json::toQString((*it).at("event").get<std::string>()));
            co_await ++it;
            got.push_back(json::toQString((*it).at("event").get<std::string>()));
            co_return got;
        };
        // A client that waited for the whole reply would run into this 10 s limit, as the stream
        // does not end by itself.
        QCOMPARE(zl::test::waitFor(firstTwo(), 10000), (QStringList{"thinking", "provider"}));
        events.reset();   // the listener leaves: the request is aborted
        // Polled, because the fake platform learns of the abort only once the closed connection
        // reaches it.
        QTRY_VERIFY_WITH_TIMEOUT(!sentToChat().isEmpty() && sentToChat().first().aborted, 10000);
    }

    // Sends the body one byte per chunk, so characters, line ends and field names are all cut
    // apart. The last block has no blank line after it and must still be delivered when the stream
    // ends; it also shows that [DONE] does not stop the reading.
    void streamCutAtEveryByte()
    {
        const QByteArray body = "event: text_delta\r\ndata: {\"delta\":\"你好，世界\"}\r\n\r\n: note\n"
                                "data: [DONE]\r\n\r\ndata: {\"tail\":\"é\"}";
        Json offsets = Json::array();
        // The offsets leave out 0 and the full size, where a cut would only split off an empty
        // chunk.
        for (int i = 1; i < body.size(); ++i)
            offsets.push_back(i);
        script(QStringLiteral("POST"), QStringLiteral("/api/chat/stream"),
               Json{{"body", body.toStdString()}, {"content_type", "text/event-stream"}, {"split_at", offsets}});
        ChatHttpService service(&readToken);
        const QList<Json> events = run(collect(service.streamChat(Json{{"text", "x"}})));
        QStringList dumped;
        for (const Json &e : events)
            dumped.push_back(QString::fromUtf8(json::dump(e)));
        QCOMPARE(dumped, (QStringList{R"({"event":"text_delta","delta":"你好，世界"})", R"({"event":"done"})",
                                      R"({"event":"message","tail":"é"})"}));
    }

    void readLongerThanASlice_data()
    {
        // Where the slice boundary falls, counted from the start of "你好"
        // (three bytes each) or of the block's "\r\n\r\n".
        QTest::addColumn<int>("at");
        QTest::addColumn<bool>("inLineEnd");
        // The offset is the number of bytes before the boundary: 1 and 5 fall inside a three-byte
        // character, 3 falls between the two. In a line-end row, 1 separates "\r" from its "\n"
        // and 2 separates the two pairs.
        QTest::newRow("inside the first character") << 1 << false;
        QTest::newRow("inside the second character") << 5 << false;
        QTest::newRow("between the two characters") << 3 << false;
        QTest::newRow("inside a carriage return pair") << 1 << true;
        QTest::newRow("between the two line ends") << 2 << true;
    }
    // A read of many events, cut where the parser takes its slices, gives
    // the same events, whole, in order.
    void readLongerThanASlice()
    {
        QFETCH(int, at);
        QFETCH(bool, inLineEnd);
        const QByteArray head = "event: text_delta\r\ndata: {\"delta\":\"";
        const QByteArray word = "你好";
        const QByteArray end = "\"}\r\n\r\n";
        const qsizetype slice = ChatHttpService::kStreamSliceBytes;
        // Padding inside the first delta puts the chosen byte at the boundary.
        const qsizetype target = inLineEnd ? slice - at - word.size() - 2 : slice - at;
        // The size must not be negative, so the slice has to be longer than the 35 bytes of head
        // plus what is taken off above.
        const QByteArray padding(target - head.size(), 'x');
        QByteArray body = head + padding + word + end;
        // The second event spans several slices without a block end, so the parser has to carry an
        // unfinished block from slice to slice.
        body += "data: {\"delta\":\"" + QByteArray(3 * slice, 'y') + "\"}\r\n\r\ndata: [DONE]\r\n\r\n";
        script(QStringLiteral("POST"), QStringLiteral("/api/chat/stream"),
               Json{{"body", body.toStdString()}, {"content_type", "text/event-stream"}});
        ChatHttpService service(&readToken);
        const QList<Json> events = run(collect(service.streamChat(Json{{"text", "x"}})));
        QCOMPARE(events.size(), 3);
        QCOMPARE(json::string(events[0], "delta"), QString::fromUtf8(padding + word));
        QCOMPARE(json::string(events[1], "delta"), QString(3 * slice, u'y'));
        QCOMPARE(json::string(events[2], "event"), QStringLiteral("done"));
    }

    void brokenStreams_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("eventsBefore");
        // The bytes 0xFF and 0xFE cannot occur in UTF-8. The stream must fail on them instead of
        // delivering replacement characters.
        QTest::newRow("malformed UTF-8") << QByteArray("data: {\"a\":1}\n\ndata: \xff\xfe\n\n") << 1;
        // Two of the three bytes of a character, then the end of the stream: the incomplete rest
        // is an error, not something to drop silently.
        QTest::newRow("character cut by the end") << QByteArray("data: {\"a\":1}\n\ndata: \xe4\xbd") << 1;
        // No block end ever comes, so the limit on an unfinished block is what has to stop the
        // reading.
        QTest::newRow("block over 8 MiB") << ("data: {\"a\":1}\n\ndata: " + QByteArray(8 * 1024 * 1024 + 16, 'x'))
                                          << 1;
    }
    // The event before the broken part arrives in a chunk of its own (spaced
    // out, so that the client cannot read both at once) and is delivered.
    void brokenStreams()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, eventsBefore);
        // The body travels as Base64 because a JSON string cannot carry bytes that are not valid
        // UTF-8. The split at 15 falls right after the first event: 13 characters of data line and
        // two line feeds.
        script(QStringLiteral("POST"), QStringLiteral("/api/chat/stream"),
               Json{{"body_b64", body.toBase64().toStdString()}, {"content_type", "text/event-stream"},
                    {"split_at", Json::array({15})}, {"chunk_delay_ms", 300}});
        ChatHttpService service(&readToken);
        int seen = 0;
        // Counts through a reference, so the number survives the exception that ends the loop.
        const auto read = [&]() -> QCoro::Task<> {
            QCoro::AsyncGenerator<Json> events = service.streamChat(Json{{"text", "x"}});
            for (auto it = co_await events.begin(); it != events.end(); co_await ++it)
                ++seen;
        };
        const std::exception_ptr failure = failureOf(read());
        // Accepts either error type, since bad bytes and an oversized block need not fail in the
        // same way; the rows do not say which one belongs to which.
        QVERIFY(failsWith<JsonDecodeError>(failure) || failsWith<PlainError>(failure));
        // The failure must come after the good event, neither swallowing it nor adding one for the
        // broken block.
        QCOMPARE(seen, eventsBefore);
    }
};

ZLDK_TEST_GUILESS_MAIN(ChatHttpServiceTest)
#include "test_chat_http_service.moc"
