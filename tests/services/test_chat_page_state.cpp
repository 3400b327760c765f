// The chat page's state headless against the stand-in chat backend: the
// paged list and its merge, hydration and prefetch, the readers of server
// records, the bookkeeping, the debounced cache and the page's one scope.
#include "api_test_helpers.h"
#include "fake_platform.h"
#include "scoped_data_dir.h"
#include "test_support.h"
#include "wait_for.h"

#include "platform/errors.h"
#include "services/chat/chat_cache_queue.h"
#include "services/chat/chat_cache_store.h"
#include "services/chat/chat_page_state.h"
#include "services/chat/chat_record_reader.h"
#include "services/core/auth_store.h"
#include "services/core/manual_time_source.h"

#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <memory>

using namespace zl;
using namespace zl::test;

namespace {

FakePlatform &platform()
{
    return FakePlatform::instance();
}

// Sets how the chat backend answers a method and path. Rules for the same path are used in the
// order they were added, and "times" limits how often one applies. A rule without a body can still
// delay the normal answer.
void script(const QString &method, const QString &path, Json rule)
{
    platform().script(QStringLiteral("second"), method, path, std::move(rule));
}

// Returns a list by value. Callers that need begin() and end() must keep it in a variable first,
// as two calls would give iterators of two different lists.
QList<RecordedRequest> sentToChat()
{
    return platform().requests(QStringLiteral("second"));
}

// "id|title|messages|provider|model|h" per session, "; " between.
QString describe(const QList<ChatSession> &sessions)
{
    QStringList out;
    for (const ChatSession &s : sessions) {
        QStringList texts;
        for (const ChatMessage &m : s.messages)
            texts.push_back(m.text);
        // All six values go into one arg() call, so a "%1" inside a title or message is not taken
        // for a placeholder. Roles, tool runs and localTail are not part of the text and need
        // checks of their own.
        out.push_back(QStringLiteral("%1|%2|%3|%4|%5|%6")
                              .arg(s.id.value_or(QStringLiteral("<none>")), s.title, texts.join(u'+'), s.providerId,
                                   s.model, s.hydrated ? QStringLiteral("h") : QStringLiteral("-")));
    }
    return out.join(QStringLiteral("; "));
}

// Builds sessions from a short JSON list. A missing title becomes the id, a missing "hydrated"
// means a preview, and every message is given the assistant role.
QList<ChatSession> sessionsOf(const char *text)
{
    QList<ChatSession> out;
    for (const Json &j : json::parse(text)) {
        ChatSession s;
        s.id = json::optString(j, "id");
        s.title = json::string(j, "title", s.id.value_or(QString()));
        for (const std::string &m : j.value("messages", std::vector<std::string>()))
            s.messages.push_back(ChatMessage{Role::assistant, json::toQString(m), {}, {}});
        s.providerId = json::string(j, "provider");
        s.model = json::string(j, "model");
        s.hydrated = json::boolean(j, "hydrated");
        out.push_back(s);
    }
    return out;
}

// Empty for a missing file, so that a polling check with contains() simply fails until the first
// write has landed.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A page of count sessions with the ids p-from onwards. The total is a Json value and is left out
// altogether when not given, which is what the paging without a total needs.
Json page(int from, int count, std::optional<Json> total = std::nullopt)
{
    Json items = Json::array();
    for (int i = from; i < from + count; ++i)
        items.push_back(Json{{"id", "p-" + std::to_string(i)}});
    Json out{{"sessions", items}};
    if (total)
        out["total"] = *total;
    return out;
}

// A state of its own, and a way of applying a session list to it.
class Harness {
public:
    // The state keeps using timers, so timers is declared first: it is built before the state and
    // destroyed after it.
    Harness() : state(timers) {}
    // Goes through the same merge as a server list, so it replaces nothing and adds to what is
    // there.
    void set(const char *sessions)
    {
        state._mergeSessionsFromApi(sessionsOf(sessions));
    }
    ManualTimeSource timers;
    ChatPageState state;
};

} // namespace

// Two kinds of time meet here. The cache delay runs on the harness's manual timers and moves only
// with advanceMs, while requests and the cache worker run in real time and have to be awaited or
// polled.
class ChatPageStateTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // The cache stamps are local time without a zone and are compared with UTC texts.
        qputenv("TZ", "UTC");
        qputenv("ZLDK_KEY_DIR", m_keyDir.path().toLocal8Bit());
        platform();
    }
    void init()
    {
        // Tests count the recorded requests and rely on the order of the rules, so nothing of the
        // row before may be left.
        platform().reset();
        m_data = std::make_unique<ScopedDataDir>();
    }
    void cleanup()
    {
        // The order matters: an answer still under way could ask for one more cache write, so the
        // requests end first, then the queue is emptied, and the folder goes last.
        test::waitForRequestsToEnd();
        ChatCacheQueue::drain();   // the last writes land before the folder goes
        m_data.reset();
    }

    // ---- reading server records

    void listPayload_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("ids");   // of the built sessions
        QTest::newRow("text") << QByteArray(R"("oops")") << "";
        // Only an object is searched for sessions; a bare list, even one of good items, gives
        // nothing.
        QTest::newRow("a list") << QByteArray(R"([{"id":"a"}])") << "";
        QTest::newRow("data holds items") << QByteArray(R"({"data":{"items":[{"id":"a"},{"sid":" b "}]}})") << "a,b";
        // An empty list under the top-level "sessions" is an answer in itself, so the items beside
        // it are not looked at. The next row shows the contrast: an empty list inside "data" lets
        // the search go on to "results".
        QTest::newRow("empty sessions ends the search")
                << QByteArray(R"({"sessions":[],"items":[{"id":"a"}]})") << "";
        QTest::newRow("empty inner list goes on")
                << QByteArray(R"({"data":{"list":[]},"results":[{"id":"r"}]})") << "r";
        QTest::newRow("elements not objects") << QByteArray(R"({"items":[1,"x",null,{"id":"k"},[]]})") << "k";
        // Server ids must be text, unlike ids read from the cache, where 7 becomes "7". The third
        // item is saved by its session_id.
        QTest::newRow("numeric ids are no ids") << QByteArray(R"({"sessions":[{"id":7},{"id":" "},{"id":7,"session_id":"s"}]})")
                                                << "s";
        // No list is found, but the object itself carries an id and is taken as the only item.
        QTest::newRow("one session object") << QByteArray(R"({"id":"solo","title":"T"})") << "solo";
        // The reader does not remove duplicates; the merge does.
        QTest::newRow("duplicates kept") << QByteArray(R"({"sessions":[{"id":"a"},{"id":"a"}]})") << "a,a";
    }
    void listPayload()
    {
        QFETCH(QByteArray, answer);
        QFETCH(QString, ids);
        const QList<ChatSession> built =
                ChatRecordReader::_buildSessionsFromListItems(ChatRecordReader::_parseSessionListPayload(
                        json::asMap(json::parse(answer))));
        QStringList got;
        // Reading *s.id relies on the builder dropping every item without a usable id.
        for (const ChatSession &s : built)
            got.push_back(*s.id);
        QCOMPARE(got.join(u','), ids);
    }

    void listItemFields()
    {
        const QList<ChatSession> built = ChatRecordReader::_buildSessionsFromListItems(
                {json::parse(R"({"id":"a","last_message":" 上次 ","provider":"p","model_id":"m"})"),
                 json::parse(R"({"session_id":"b","topic":"话题","preview":7})")});
        // The trimmed last_message becomes the single preview message, while the numeric preview 7
        // gives none. The missing title falls back to the id, and neither session counts as
        // hydrated, since a list item never brings the history.
        QCOMPARE(describe(built), QStringLiteral("a|a|上次|p|m|-; b|话题||||-"));
    }

    void pageTotal_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<qint64>("total");   // -1: none
        QTest::newRow("integer") << QByteArray(R"({"total":250})") << qint64(250);
        QTest::newRow("text") << QByteArray(R"({"total":"250"})") << qint64(-1);
        // The fraction is cut off, not rounded: 250.9 gives 250.
        QTest::newRow("fraction") << QByteArray(R"({"total":250.9})") << qint64(250);
        // A double beyond the 64-bit range cannot be converted in a defined way in C++, so the
        // value is held at the nearest limit first.
        QTest::newRow("1e300") << QByteArray(R"({"total":1e300})") << std::numeric_limits<qint64>::max();
        QTest::newRow("-1e300") << QByteArray(R"({"total":-1e300})") << std::numeric_limits<qint64>::min();
        // This is 2^64 - 1, which fits an unsigned but not a signed number; wrapped around it
        // would read as -1.
        QTest::newRow("beyond 64 bits") << QByteArray(R"({"total":18446744073709551615})")
                                        << std::numeric_limits<qint64>::max();
    }
    void pageTotal()
    {
        QFETCH(QByteArray, answer);
        QFETCH(qint64, total);
        QCOMPARE(ChatRecordReader::pageTotal(json::parse(answer)).value_or(-1), total);
    }

    void messages_data()
    {
        QTest::addColumn<QByteArray>("detail");
        QTest::addColumn<QString>("expected");   // role:text per message, " / " between
        QTest::newRow("messages not a list") << QByteArray(R"({"messages":{"a":1},"data":{"messages":"x"}})") << "";
        QTest::newRow("under session") << QByteArray(R"({"session":{"messages":[{"role":"user","text":" hi "}]}})")
                                       << "user:hi";
        // Numbers and bools become text, null is skipped, and an object is written as compact
        // JSON. In a list the texts are trimmed and joined with line breaks, while the 7 and the
        // blank part are left out.
        QTest::newRow("content of every type")
                << QByteArray(R"({"messages":[{"content":"s"},{"content":3},{"content":true},{"content":null},
                              {"content":{"k":"v"}},{"content":[{"text":"a"},7,{"value":" b "},{"content":" "}]}]})")
                << "assistant:s / assistant:3 / assistant:true / assistant:{\"k\":\"v\"} / assistant:a\nb";
        // System messages are left out. Any role other than user, the number 7 included, becomes
        // assistant, and a message of blanks disappears.
        QTest::newRow("roles") << QByteArray(R"({"messages":[{"role":"SYSTEM","text":"no"},{"role":"User","text":"u"},
                                 {"role":"tool","text":"t"},{"role":7,"text":"n"},{"text":"   "}]})")
                               << "user:u / assistant:t / assistant:n";
        // A text key such as "answer" goes before "content", but only if it holds more than
        // blanks; otherwise the search goes on.
        QTest::newRow("text keys before content")
                << QByteArray(R"({"messages":[{"answer":"A","content":"C"},{"text":" ","content":"C"}]})")
                << "assistant:A / assistant:C";
    }
    void messages()
    {
        QFETCH(QByteArray, detail);
        QFETCH(QString, expected);
        QStringList got;
        for (const ChatMessage &m : ChatRecordReader::_extractSessionMessages(json::parse(detail)))
            got.push_back(roleName(m.role) + u':' + m.text);
        QCOMPARE(got.join(QStringLiteral(" / ")), expected);
    }

    void toolRunsReadBack_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("runs");   // command=>output, "; " between
        // The first arrow divides command and output, so "cat a -> x -> y" is the command "cat a"
        // with the output "x -> y". A line without an arrow is a run with no output, and the next
        // divider ends the section.
        QTest::newRow("output holding the arrow")
                << "OK\n\n---\n[tools]\n- cat a -> x -> y\n- pwd\n\n---\n[provider]\np" << "cat a=>x -> y; pwd=>";
        QTest::newRow("flags are no runs") << "OK\n\n---\n[tools]\n- ls\n\n---\n[flags]\n- flag{x}" << "ls=>";
        // Bullets above the tools section belong to the reply and must not turn into runs.
        QTest::newRow("the reply's own bullets") << "步骤：\n- 先扫描\n- 再利用\n\n---\n[tools]\n- nmap -> ok"
                                                 << "nmap=>ok";
        // "[tools]" inside a line, with no divider above it, does not open a section.
        QTest::newRow("no section, bullets only") << "- a -> b\n[tools] - c" << "";
        QTest::newRow("section at the start") << "---\n[tools]\n- ls -> a" << "ls=>a";
        // The dividers and headings have to be recognised with a carriage return at their end, and
        // none may stay in the output "1".
        QTest::newRow("crlf lines") << "x\n---\n[tools]\n- a -> 1\r\n- b\r\n---\r\n[flags]\r\n- f" << "a=>1; b=>";
    }
    void toolRunsReadBack()
    {
        QFETCH(QString, text);
        QFETCH(QString, runs);
        QStringList got;
        for (const LiveToolRun &r : ChatRecordReader::_extractToolRunsFromText(text)) {
            // The text does not say how a run ended, so each run read from it is "done" with its
            // success unset.
            QCOMPARE(r.status, QStringLiteral("done"));
            QCOMPARE(r.success, std::optional<bool>());
            got.push_back(r.command + QStringLiteral("=>") + r.output);
        }
        QCOMPARE(got.join(QStringLiteral("; ")), runs);
    }

    void targetAndAgentMarkers()
    {
        // The pair is model, then provider. Both come from one object: the session names a
        // provider, so the model under "data" is not mixed in and stays empty.
        QCOMPARE(ChatRecordReader::_extractSessionTarget(json::parse(R"({"data":{"model":"m"},"session":{"providerId":"p"}})")),
                 (std::pair<QString, QString>(QString(), QStringLiteral("p"))));
        // The raw messages are searched because the marker may stand in a system message, which
        // the message reader leaves out.
        QVERIFY(ChatRecordReader::_rawMessagesContainWorkspaceAgent(
                json::parse(R"({"messages":[{"role":"system","content":"[ Solver_Context ]"}]})")));
        QVERIFY(!ChatRecordReader::_isWorkspaceAgentContent(QStringLiteral("solver_context without brackets")));
        // Letter case and blanks inside the brackets do not matter, but the row above shows that
        // the brackets do.
        QVERIFY(ChatRecordReader::_isWorkspaceAgentContent(QStringLiteral("x [\tCURRENT_USER_REQUEST ] y")));
    }

    // ---- the list fetch

    void paging_data()
    {
        QTest::addColumn<bool>("withTotal");
        QTest::addColumn<QStringList>("offsets");
        QStringList twenty;
        for (int i = 0; i < 20; ++i)
            twenty.push_back(QString::number(i * 200));
        QTest::newRow("full pages, no total") << false << twenty;
        QTest::newRow("total 250") << true << QStringList{"0", "200"};
    }
    void paging()
    {
        QFETCH(bool, withTotal);
        QFETCH(QStringList, offsets);
        if (withTotal) {
            // The first page holds 200 of 250, so one more request is due. The second answer has
            // no total and only 50 items, and nothing may be asked after it.
            script(QStringLiteral("GET"), QStringLiteral("/api/sessions"), Json{{"body", page(0, 200, 250)}, {"times", 1}});
            script(QStringLiteral("GET"), QStringLiteral("/api/sessions"), Json{{"body", page(200, 50)}, {"times", 1}});
        } else {
            script(QStringLiteral("GET"), QStringLiteral("/api/sessions"), Json{{"body", page(0, 200)}});
        }
        Harness h;
        test::waitFor(h.state._fetchSessions());
        QStringList got;
        // The offset is read by position, as the second query parameter, so the order of the
        // parameters is fixed by this test too.
        for (const RecordedRequest &r : sentToChat()) {
            if (r.path == u"/api/sessions")
                got.push_back(r.query.value(1).second);
        }
        QCOMPARE(got, offsets);
        // Without a total the same 200 ids arrive twenty times and are merged into 200 sessions,
        // not 4000.
        QCOMPARE(h.state.sessions().size(), withTotal ? 250 : 200);   // repeated ids merge once
        QVERIFY(!h.state.loadingSessions());
    }

    void fetchFailureTexts_data()
    {
        QTest::addColumn<QByteArray>("rule");
        QTest::addColumn<QString>("error");
        QTest::newRow("answer with a message") << QByteArray(R"({"status":500,"body":{"detail":"后端故障"}})")
                                               << "API 错误(500): 后端故障";
        // With no answer there is no status, so "null" stands in its place. What follows the colon
        // comes from the network layer, which is why only the start is compared.
        QTest::newRow("no answer") << QByteArray(R"({"drop":true})") << "API 错误(null): ";
    }
    void fetchFailureTexts()
    {
        QFETCH(QByteArray, rule);
        QFETCH(QString, error);
        script(QStringLiteral("GET"), QStringLiteral("/api/sessions"), json::parse(rule));
        Harness h;
        h.set(R"([{"id":"kept"}])");
        test::waitFor(h.state._fetchSessions());
        QVERIFY(h.state.sessionsError().has_value());
        QVERIFY2(h.state.sessionsError()->startsWith(error), qPrintable(*h.state.sessionsError()));
        // A failed fetch sets the error but leaves the list that was there.
        QCOMPARE(describe(h.state.sessions()), QStringLiteral("kept|kept||||-"));
        QVERIFY(!h.state.loadingSessions());
    }

    void merge_data()
    {
        QTest::addColumn<QByteArray>("local");
        QTest::addColumn<QByteArray>("server");
        QTest::addColumn<QString>("active");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QString>("activeAfter");   // "<none>" for none
        // Only the title comes from the server. The local messages, provider and model stay, since
        // the server's entry holds no more than a preview.
        QTest::newRow("server title, local messages and target")
                << QByteArray(R"([{"id":"a","title":"本地","messages":["m1"],"provider":"lp","model":"lm","hydrated":true}])")
                << QByteArray(R"([{"id":"a","title":"服务端","messages":["preview"],"provider":"sp","model":"sm"}])")
                << "a" << "a|服务端|m1|lp|lm|h" << "a";
        // An empty list does not wipe the local sessions, nor the choice of the active one.
        QTest::newRow("empty server list changes nothing")
                << QByteArray(R"([{"id":"m_1","title":"t"}])") << QByteArray("[]") << "m_1" << "m_1|t||||-" << "m_1";
        // The server decides the order: b and c come first, then x and y in the order they had.
        QTest::newRow("unlisted locals stay after")
                << QByteArray(R"([{"id":"x"},{"id":"b"},{"id":"y"}])") << QByteArray(R"([{"id":"b"},{"id":"c"}])")
                << "" << "b|b||||-; c|c||||-; x|x||||-; y|y||||-" << "<none>";
        // The first of two equal ids wins, so its title stays.
        QTest::newRow("server duplicates: first wins")
                << QByteArray("[]") << QByteArray(R"([{"id":"a","title":"一"},{"id":"a","title":"二"}])") << ""
                << "a|一||||-" << "<none>";
        // Sessions with no id, or an empty one, are placeholders and go at the first merge with a
        // real list.
        QTest::newRow("placeholder ids dropped")
                << QByteArray(R"([{"title":"no id"},{"id":"","title":"empty"}])") << QByteArray(R"([{"id":"s"}])")
                << "" << "s|s||||-" << "<none>";
    }
    void merge()
    {
        QFETCH(QByteArray, local);
        QFETCH(QByteArray, server);
        QFETCH(QString, active);
        QFETCH(QString, expected);
        QFETCH(QString, activeAfter);
        Harness h;
        // Merged into an empty page, a list arrives as it is.
        h.set(local.constData());
        if (!active.isEmpty())
            h.state._onSessionChanged(active);
        // The second merge is the one under test; the first only fills the page.
        h.state._mergeSessionsFromApi(sessionsOf(server.constData()));
        QCOMPARE(describe(h.state.sessions()), expected);
        QCOMPARE(h.state.activeSessionId().value_or(QStringLiteral("<none>")), activeAfter);
    }

    void activeFallsBackWhenItVanishes()
    {
        Harness h;
        h.set(R"([{"id":"a"},{"id":"b"}])");
        h.state._onSessionChanged(QStringLiteral("gone"));
        h.state._mergeSessionsFromApi(sessionsOf(R"([{"id":"b"}])"));
        // The choice "gone" is in neither list, so the first session of the merged list takes its
        // place. The server's b stands before the unlisted a, so that is b.
        QCOMPARE(h.state.activeSessionId(), std::optional<QString>(QStringLiteral("b")));
    }

    void newestFetchWins()
    {
        // The older fetch still sees a session deleted meanwhile; it ends last.
        script(QStringLiteral("GET"), QStringLiteral("/api/sessions"),
               Json{{"body", json::parse(R"({"sessions":[{"id":"deleted"},{"id":"a"}]})")}, {"delay_ms", 600}, {"times", 1}});
        script(QStringLiteral("GET"), QStringLiteral("/api/sessions"),
               Json{{"body", json::parse(R"({"sessions":[{"id":"a"}]})")}, {"times", 1}});
        Harness h;
        // Started but not awaited, so that the second fetch overtakes it.
        QCoro::Task<> older = h.state._fetchSessions();
        const auto listRequests = [] {
            const QList<RecordedRequest> sent = sentToChat();
            return std::count_if(sent.begin(), sent.end(), [](const RecordedRequest &r) { return r.path == u"/api/sessions"; });
        };
        QTRY_COMPARE(listRequests(), 1);
        test::waitFor(h.state._fetchSessions());
        QCOMPARE(describe(h.state.sessions()), QStringLiteral("a|a||||-"));
        // The loading mark belongs to the newest fetch, so it falls here although the older
        // request is still under way.
        QVERIFY(!h.state.loadingSessions());
        test::waitFor(std::move(older));
        // The late answer is discarded; merged in, it would bring "deleted" back.
        QCOMPARE(describe(h.state.sessions()), QStringLiteral("a|a||||-"));
        QVERIFY(!h.state.loadingSessions());
    }

    // ---- hydration and prefetch

    void hydration()
    {
        Harness h;
        test::waitFor(h.state._fetchSessions());   // the stand-in's seeds, previews only
        const QString id = QStringLiteral("s-net-102");
        QVERIFY(describe(h.state.sessions()).contains(id));
        h.state._onSessionChanged(id);
        // Choosing a session only starts the request for its detail, so the result is polled for.
        QTRY_VERIFY(h.state._activeSession().hydrated);
        const ChatSession s = h.state._activeSession();
        // The two messages of the detail replace the preview; the preview is not counted as a
        // third.
        QCOMPARE(s.messages.size(), 2);
        QCOMPARE(s.messages[0].role, Role::user);
        // The reply's own bullet is no tool run.
        QVERIFY(s.messages[1].toolRuns.isEmpty());
        QCOMPARE(s.providerId, QStringLiteral("zelto-ai"));
    }

    void agentSessionsAreRemoved()
    {
        Harness h;
        test::waitFor(h.state._fetchSessions());
        h.state._onSessionChanged(QStringLiteral("s-agent-104"));
        // The session is listed at first and goes once its messages have been read, so its
        // disappearance has to be polled for.
        QTRY_VERIFY(!describe(h.state.sessions()).contains(QStringLiteral("s-agent-104")));
        // Removing the chosen session does not leave the page without a choice.
        QVERIFY(h.state.activeSessionId().has_value());   // the first session
        QVERIFY(*h.state.activeSessionId() != u"s-agent-104");
    }

    void prefetchIsSequentialAndCapped()
    {
        // Twelve more sessions than the seeds, so that the limit of ten can be seen to hold.
        platform().setState(Json{{"chat_extra_sessions", 12}});
        // A short delay for each detail makes requests that overlap show up in the recorded times.
        script(QStringLiteral("GET"), QStringLiteral("/api/session/*"), Json{{"delay_ms", 30}});
        Harness h;
        test::waitFor(h.state._fetchSessions());
        // Ten details, each asked after the last one ended.
        const auto detailRequests = [] {
            const QList<RecordedRequest> sent = sentToChat();
            return int(std::count_if(sent.begin(), sent.end(),
                                     [](const RecordedRequest &r) { return r.path.startsWith(u"/api/session/"); }));
        };
        QTRY_COMPARE_WITH_TIMEOUT(detailRequests(), 10, 10000);
        // Gives an eleventh request, which would follow the tenth answer, time to arrive before
        // the count is taken for good.
        QTest::qWait(300);
        QList<RecordedRequest> details;
        for (const RecordedRequest &r : sentToChat()) {
            if (r.path.startsWith(u"/api/session/"))
                details.push_back(r);
        }
        QCOMPARE(details.size(), 10);
        // One at a time: each detail reached the stand-in after the last one's answer.
        for (qsizetype i = 1; i < details.size(); ++i)
            QVERIFY2(details[i].startedMs >= details[i - 1].endedMs,
                     qPrintable(QStringLiteral("%1 began at %2, %3 ended at %4")
                                        .arg(details[i].path).arg(details[i].startedMs)
                                        .arg(details[i - 1].path).arg(details[i - 1].endedMs)));
        // The seeds come first; the agent's session is gone, the others hydrated.
        QVERIFY(!describe(h.state.sessions()).contains(QStringLiteral("s-agent-104")));
        int hydrated = 0;
        for (const ChatSession &s : h.state.sessions())
            hydrated += s.hydrated ? 1 : 0;
        // Ten details were read and one of them belonged to the agent's session, which was
        // removed; nine hydrated ones remain.
        QCOMPARE(hydrated, 9);
    }

    // Messages written to a listed session before its history arrived (a
    // slow detail, or one that failed and is tried at the next open) stay,
    // after the server's; the session is whole only then, in memory and in
    // the cache.
    void sendBeforeHydrationKeepsTheHistory_data()
    {
        // The two cases differ in when the local messages are written: while the detail is still
        // under way, or after it has failed.
        QTest::addColumn<bool>("failFirst");
        QTest::addColumn<QStringList>("local");   // "u:" or "a:" and the text
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("lastStart");
        QTest::newRow("late detail, a new turn") << false << QStringList{"u:新问题", "a:新回答"} << 4 << "新回答";
        QTest::newRow("failed hydration, tried at the next open") << true << QStringList{"u:新问题", "a:新回答"} << 4
                                                                   << "新回答";
        // The local turn is one the server holds too, though its reply carries a tools section of
        // its own. It must be recognised as the same turn, so two messages are expected and not
        // four.
        QTest::newRow("a turn the server holds already")
                << false << QStringList{"u:什么是 SQL 注入？", "a:SQL 注入是把用户输入拼进查询语句造成的漏洞。先找输入点，再观察报错回显。\n\n---\n[tools]\n- x"}
                << 2 << "SQL 注入是";
    }
    void sendBeforeHydrationKeepsTheHistory()
    {
        QFETCH(bool, failFirst);
        QFETCH(QStringList, local);
        QFETCH(int, count);
        QFETCH(QString, lastStart);
        const QString id = QStringLiteral("s-web-101");
        // Either the first detail fails and the second attempt gets the normal answer, or the
        // first answer takes 400 ms, long enough to write the local messages before it comes.
        if (failFirst)
            script(QStringLiteral("GET"), QStringLiteral("/api/session/s-web-101"), Json{{"status", 500}, {"times", 1}});
        else
            script(QStringLiteral("GET"), QStringLiteral("/api/session/*"), Json{{"delay_ms", 400}, {"times", 1}});
        Harness h;
        h.set(R"([{"id":"s-web-101","messages":["preview"]}])");
        QCoro::Task<> hydration = h.state._hydrateSessionMessages(id);
        // Waits until the request is out, so that the local messages are certain to be written
        // after hydration began.
        QTRY_VERIFY(!sentToChat().isEmpty());
        if (failFirst)
            test::waitFor(std::move(hydration));
        // The first two characters of each entry only name the role; mid(2) leaves the text. The
        // assistant's part goes through the streaming path, as a running reply would.
        for (const QString &entry : local) {
            const QString text = entry.mid(2);
            if (entry.startsWith(u'u'))
                h.state._appendMessage(ChatMessage{Role::user, text, {}, {}}, id);
            else
                h.state._upsertAssistantStreamingText(id, text, QList<LiveToolRun>());
        }
        // Messages of its own do not make a session whole. Marked as hydrated here, it would never
        // ask for its history again.
        QVERIFY(!h.state.sessions().first().hydrated);
        // After a failure the next open makes a new attempt; in the other case the slow first
        // answer is simply awaited.
        if (failFirst)
            h.state._onSessionChanged(id);
        else
            test::waitFor(std::move(hydration));
        QTRY_VERIFY(h.state.sessions().first().hydrated);
        const ChatSession s = h.state.sessions().first();
        // Four is the server's two messages plus the two local ones. The preview is gone, so the
        // first message is the server's question.
        QCOMPARE(s.messages.size(), count);
        QCOMPARE(s.messages.first().text, QStringLiteral("什么是 SQL 注入？"));
        QVERIFY2(s.messages.last().text.startsWith(lastStart), qPrintable(s.messages.last().text));
        // localTail tells how many messages at the end are only local; once the history is merged
        // none are.
        QCOMPARE(s.localTail, 0);

        // The cache write is due 500 ms after the last change on the manual timers.
        h.timers.advanceMs(500);
        const QString file = m_data->filePath(QStringLiteral("chat_sessions_cache.json"));
        QTRY_VERIFY(readFile(file).contains("\"hydrated\":true"));
        const Json saved = ChatCacheStore::decodeRoot(readFile(file))["guest"]["sessions"][0];
        QCOMPARE(saved["messages"].size(), size_t(count));
        // The key is written only while a session has messages of its own, so it must be gone from
        // a whole one.
        QVERIFY(!saved.contains("local_messages"));
    }

    // A session not yet whole keeps, through the cache, which messages are its own.
    void localTailSurvivesTheCache()
    {
        Harness h;
        h.set(R"([{"id":"s-web-101","messages":["preview"]}])");
        h.state._appendMessage(ChatMessage{Role::user, QStringLiteral("新问题"), {}, {}}, QStringLiteral("s-web-101"));
        h.timers.advanceMs(500);
        const QString file = m_data->filePath(QStringLiteral("chat_sessions_cache.json"));
        QTRY_VERIFY(readFile(file).contains("local_messages"));
        // A second state on the same data folder stands for a restart; only the cache connects the
        // two.
        Harness again;
        test::waitFor(again.state._loadCachedSessions());
        // Of the two cached messages the preview does not count, so the tail is 1. Without this
        // number hydration could not tell which message to keep.
        QCOMPARE(again.state.sessions().first().localTail, 1);
        test::waitFor(again.state._hydrateSessionMessages(QStringLiteral("s-web-101")));
        const ChatSession s = again.state.sessions().first();
        // The server's two messages, then the one of the tail; the preview has been replaced.
        QCOMPARE(s.messages.size(), 3);
        QCOMPARE(s.messages.last().text, QStringLiteral("新问题"));
    }

    // ---- bookkeeping

    void titles_data()
    {
        QTest::addColumn<QString>("prompt");
        QTest::addColumn<QString>("title");
        // Line breaks become blanks before the cut. The first 18 characters are 5 + 1 + 5 + 1 + 6,
        // and the dots come on top of them.
        QTest::newRow("30 characters with line breaks")
                << QStringLiteral("第一行内容\n第二行内容\n第三行内容很长很长很长很长很长很长")
                << QStringLiteral("第一行内容 第二行内容 第三行内容很...");
        // The limit of 18 is inclusive, so no dots are added.
        QTest::newRow("exactly 18") << QStringLiteral("abcdefghijklmnopqr") << QStringLiteral("abcdefghijklmnopqr");
        // The emoji takes the 18th and 19th UTF-16 units. A cut at 18 would leave half a pair, so
        // the title ends after 17 letters.
        QTest::newRow("surrogate pair at the cut")
                << (QStringLiteral("abcdefghijklmnopq") + QString::fromUcs4(U"\U0001F600") + QStringLiteral("xyz"))
                << QStringLiteral("abcdefghijklmnopq...");
        QTest::newRow("blanks around") << QStringLiteral("\n 你好 \n") << QStringLiteral("你好");
    }
    void titles()
    {
        QFETCH(QString, prompt);
        QFETCH(QString, title);
        QCOMPARE(ChatPageState::_buildTitle(prompt), title);
    }

    void rebind_data()
    {
        QTest::addColumn<QByteArray>("sessions");
        QTest::addColumn<QString>("expected");
        // With neither id known, a session is made under the server's id. It counts as hydrated,
        // since there is no older history to fetch.
        QTest::newRow("neither: a new one at the front")
                << QByteArray(R"([{"id":"x"}])") << "s|服务端的标题||||h; x|x||||-";
        // Not even the title changes when there is no local session to move.
        QTest::newRow("only the server's: nothing") << QByteArray(R"([{"id":"s","title":"S"}])") << "s|S||||-";
        // The local title is still the bare id m_1, which counts as having none, so the given
        // title is used.
        QTest::newRow("only the local: renamed and titled")
                << QByteArray(R"([{"id":"m_1","messages":["a"],"hydrated":true}])") << "s|服务端的标题|a|||h";
        QTest::newRow("only the local with its own title")
                << QByteArray(R"([{"id":"m_1","title":"自定","hydrated":true}])") << "s|自定||||h";
        // The longer history wins, here the server's two messages against one. The title and
        // target of the local session are kept because they are set.
        QTest::newRow("both: the server has more messages")
                << QByteArray(R"([{"id":"m_1","title":"本地","messages":["a"],"provider":"p","model":"m","hydrated":true},
                              {"id":"s","messages":["x","y"]}])")
                << "s|本地|x+y|p|m|h";
        // The local side has more messages, two against one, but its provider is blank, so
        // provider and model are both taken from the server's session. Its title is only its id,
        // so "S" stays.
        QTest::newRow("both: local messages, server target")
                << QByteArray(R"([{"id":"m_1","messages":["a","b"],"provider":" "},
                              {"id":"s","title":"S","messages":["x"],"provider":"sp","model":"sm"}])")
                << "s|S|a+b|sp|sm|-";
    }
    void rebind()
    {
        QFETCH(QByteArray, sessions);
        QFETCH(QString, expected);
        Harness h;
        h.set(sessions.constData());
        // Both ids are passed with blanks around them and have to match after trimming.
        h.state._rebindSessionId(QStringLiteral(" m_1 "), QStringLiteral("服务端的标题"), QStringLiteral("s "));
        QCOMPARE(describe(h.state.sessions()), expected);
        const QString before = describe(h.state.sessions());
        // Two calls that must do nothing: both ids are the same once trimmed, and in the second
        // there is no local id to move.
        h.state._rebindSessionId(QStringLiteral("s"), QStringLiteral("x"), QStringLiteral(" s"));
        h.state._rebindSessionId(QString(), QStringLiteral("x"), QStringLiteral("s"));
        QCOMPARE(describe(h.state.sessions()), before);
    }

    void bookkeeping()
    {
        Harness h;
        // With no session chosen there is still one to show, with the title of a new chat.
        QCOMPARE(h.state._activeSession().title, QStringLiteral("新建对话"));
        // Appending to an unknown id creates the session. It is whole from the start, as
        // everything in it was written here.
        h.state._appendMessage(ChatMessage{Role::user, QStringLiteral("hi"), {}, {}}, QStringLiteral("m_9"));
        QCOMPARE(describe(h.state.sessions()), QStringLiteral("m_9|m_9|hi|||h"));
        // A known id is not added a second time.
        h.state._ensureSession(QStringLiteral("m_9"), {}, QStringLiteral("ignored"));
        QCOMPARE(h.state.sessions().size(), 1);
        // The order is model, provider, id; all three are trimmed before they are stored.
        h.state._assignSessionTarget(QStringLiteral(" m "), QStringLiteral(" p "), QStringLiteral(" m_9 "));
        QCOMPARE(h.state._resolveSessionTarget(QStringLiteral("m_9")),
                 (std::pair<std::optional<QString>, std::optional<QString>>(QStringLiteral("m"), QStringLiteral("p"))));
        // A blank id resolves to neither model nor provider, not to two empty texts.
        QCOMPARE(h.state._resolveSessionTarget(QStringLiteral(" ")),
                 (std::pair<std::optional<QString>, std::optional<QString>>()));
        h.state._onSessionChanged(QStringLiteral("m_9"));
        // The first item is the new chat under the special id "__new__". Choosing it, as below,
        // clears the active session and does not look for one of that name.
        QCOMPARE(h.state._sessionItems(), (QList<std::pair<QString, QString>>{{"新建对话", "__new__"}, {"m_9", "m_9"}}));
        h.state._onSessionChanged(QStringLiteral("__new__"));
        QVERIFY(!h.state.activeSessionId());
        // The manual clock stands still, so the id made from it can be computed here.
        QCOMPARE(h.state.newLocalSessionId(), QStringLiteral("m_") + QString::number(h.timers.clock().nowMs()));
    }

    void deleteWithTheBackendDown()
    {
        script(QStringLiteral("DELETE"), QStringLiteral("/api/session/*"), Json{{"drop", true}});
        Harness h;
        h.set(R"([{"id":"s-web-101"},{"id":"b"}])");
        h.state._onSessionChanged(QStringLiteral("s-web-101"));
        // Connected before the deletion, so that no notice can be missed.
        QSignalSpy notices(&h.state, &ChatPageState::notice);
        test::waitFor(h.state._deleteActiveSession());
        QCOMPARE(notices.size(), 1);
        QVERIFY2(notices.first().first().toString().startsWith(QStringLiteral("删除会话失败：API 错误(null): ")),
                 qPrintable(notices.first().first().toString()));
        // The session leaves the page although the request was dropped; the failure is only
        // reported.
        QVERIFY(!h.state.activeSessionId());
        // The "|" behind the id limits the match to the id field.
        QVERIFY(!describe(h.state.sessions()).contains(QStringLiteral("s-web-101|")));
        // The list is asked again.
        const auto listAsked = [] {
            const QList<RecordedRequest> sent = sentToChat();
            return std::any_of(sent.begin(), sent.end(), [](const RecordedRequest &r) { return r.path == u"/api/sessions"; });
        };
        // The new fetch is not part of the awaited deletion, so the request is polled for.
        QTRY_VERIFY(listAsked());
    }

    // A session only this machine knows is deleted here alone; one the
    // server has listed, even under a local id, is deleted there too.
    void deleteOfALocalOnlySession_data()
    {
        QTest::addColumn<bool>("listed");
        QTest::addColumn<bool>("fromPanel");
        QTest::newRow("never listed, active") << false << false;
        QTest::newRow("never listed, from the panel") << false << true;
        QTest::newRow("listed by the server") << true << false;
    }
    void deleteOfALocalOnlySession()
    {
        QFETCH(bool, listed);
        QFETCH(bool, fromPanel);
        // A local id has the form "m_" and a number. The listed row shows that the form alone must
        // not decide whether the server is asked.
        const QString id = QStringLiteral("m_1765000000000");
        Harness h;
        if (listed) {
            // The server lists the local-looking id once, which is what makes it a session the
            // server knows.
            script(QStringLiteral("GET"), QStringLiteral("/api/sessions"),
                   Json{{"body", Json{{"sessions", Json::array({Json{{"id", json::toStd(id)}}})}}}, {"times", 1}});
            // Answers the deletion with 204 and an empty body, which has to count as success.
            script(QStringLiteral("DELETE"), QStringLiteral("/api/session/*"), Json{{"status", 204}, {"body", ""}});
            test::waitFor(h.state._fetchSessions());
        }
        // Creates the session in the rows that were never listed; in the listed row it is already
        // there.
        h.state._ensureSession(id, {}, QStringLiteral("本地的对话"));
        h.state._onSessionChanged(id);
        QSignalSpy notices(&h.state, &ChatPageState::notice);
        if (fromPanel)
            test::waitFor(h.state._deleteSessionById(id));
        else
            test::waitFor(h.state._deleteActiveSession());
        QVERIFY(!describe(h.state.sessions()).contains(id));
        QCOMPARE(notices.count(), 0);
        int deletes = 0;
        for (const RecordedRequest &r : sentToChat())
            deletes += r.method == u"DELETE";
        // A DELETE for a session the server never had would only bring an error, so none may be
        // sent for it.
        QCOMPARE(deletes, listed ? 1 : 0);
    }

    void deleteWhileAReplyRunsDoesNothing()
    {
        Harness h;
        h.set(R"([{"id":"a"}])");
        h.state._onSessionChanged(QStringLiteral("a"));
        // A running reply still writes to its session, so the deletion has to return before it
        // changes the list or the choice.
        h.state.setSending(true);
        test::waitFor(h.state._deleteActiveSession());
        QCOMPARE(h.state.sessions().size(), 1);
        QCOMPARE(h.state.activeSessionId(), std::optional<QString>(QStringLiteral("a")));
        QVERIFY(sentToChat().isEmpty());
    }

    void requestErrorMessage_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("status");   // -1: no answer
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("expected");
        const int response = int(HttpErrorKind::Response);
        // The text under "error" goes first and is trimmed. The numeric "message" is ignored, and
        // so is the exception's own "x".
        QTest::newRow("body message") << response << 422 << QByteArray(R"({"error":" 参数错误 ","message":7})")
                                      << "x" << "API 错误(422): 参数错误";
        // The body is no object, so the exception's own message is used, trimmed.
        QTest::newRow("own message") << response << 500 << QByteArray(R"("text")") << " boom "
                                     << "API 错误(500): boom";
        // With no usable text at all, the name of the kind of failure stands in.
        QTest::newRow("kind name") << int(HttpErrorKind::ReceiveTimeout) << -1 << QByteArray("null") << " "
                                   << "API 错误(null): receiveTimeout";
        // A bad certificate is shown under the name connectionError; it has no name of its own
        // here.
        QTest::newRow("certificate") << int(HttpErrorKind::BadCertificate) << -1 << QByteArray("null") << ""
                                     << "API 错误(null): connectionError";
        QTest::newRow("cancel") << int(HttpErrorKind::Cancelled) << -1 << QByteArray("null") << ""
                                << "API 错误(null): cancel";
        QTest::newRow("secrets redacted") << response << 401 << QByteArray(R"({"detail":"bad Authorization: Bearer sk-123"})")
                                          << "" << "API 错误(401): bad Authorization: <redacted>";
    }
    void requestErrorMessage()
    {
        QFETCH(int, kind);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, message);
        QFETCH(QString, expected);
        const HttpError error(HttpErrorKind(kind), message, status < 0 ? std::nullopt : std::optional<int>(status),
                              json::parse(body));
        // The function takes an exception_ptr, the form in which a catch block hands on what it
        // caught.
        const QString got = ChatPageState::_requestErrorMessage(std::make_exception_ptr(error));
        // This row is checked more loosely: the key itself must be gone and the text before it
        // kept, whatever mark takes its place.
        if (QByteArray(QTest::currentDataTag()) == "secrets redacted") {
            QVERIFY2(!got.contains(QStringLiteral("sk-123")), qPrintable(got));
            QVERIFY(got.startsWith(QStringLiteral("API 错误(401): bad Authorization")));
        } else {
            QCOMPARE(got, expected);
        }
    }

    // ---- the cache, page side

    void tenChangesGiveOneWrite()
    {
        Harness h;
        const QString file = m_data->filePath(QStringLiteral("chat_sessions_cache.json"));
        const qint64 start = h.timers.clock().nowMs();
        // The changes come at 0, 40 and so on up to 360 ms, and each starts the wait of 500 ms
        // anew. The clock stands at 400 when the loop ends.
        for (int i = 0; i < 10; ++i) {
            h.state._appendMessage(ChatMessage{Role::user, QString::number(i), {}, {}}, QStringLiteral("m_1"));
            h.timers.advanceMs(40);
        }
        // The last change was at start + 360 ms.
        h.timers.advanceMs(499 - 40);
        // A real wait, since a write started too early would land from the worker and not at once.
        QTest::qWait(50);
        QVERIFY(!QFileInfo::exists(file));
        h.timers.advanceMs(1);
        QTRY_VERIFY(QFileInfo::exists(file));
        const Json root = json::parse(readFile(file));
        // The stamp is the time the write became due, 360 + 500 = 860 ms after the start, not the
        // time of a change.
        QCOMPARE(json::string(root.at("guest"), "updated_at"),
                 QDateTime::fromMSecsSinceEpoch(start + 360 + 500, Qt::UTC).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")));
        // The one write holds all ten messages, so nothing was lost by putting it off.
        QCOMPARE(root.at("guest").at("sessions").at(0).at("messages").size(), std::size_t(10));
        QCOMPARE(h.timers.activeCount(), 0);
    }

    void cacheLoadMergesAndKeepsPreviews()
    {
        const QString file = m_data->filePath(QStringLiteral("chat_sessions_cache.json"));
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // Session a has no "hydrated" key and so counts as whole, c is marked as a preview, and d
        // carries the solver_context marker and must never be shown.
        f.write(R"({"guest":{"updated_at":"x","sessions":[
            {"id":"a","title":"缓存的 a","messages":[{"role":"user","text":"旧"}]},
            {"id":"c","title":"C","hydrated":false,"messages":[{"role":"assistant","text":"预览"}]},
            {"id":"d","messages":[{"role":"user","text":"[solver_context]"}]}]}})");
        // Closed by hand because f lives until the end of the test and its buffer has to be on
        // disk before the load.
        f.close();
        Harness h;
        // A list merged before the load ended, and a chosen session.
        h.set(R"([{"id":"a","title":"服务端 a"},{"id":"b"}])");
        h.state._onSessionChanged(QStringLiteral("b"));
        test::waitFor(h.state._loadCachedSessions());
        // Sessions already on the page win over their cached copies: a keeps the server's title
        // and stays without messages. Only c is new and goes to the end.
        QCOMPARE(describe(h.state.sessions()), QStringLiteral("a|服务端 a||||-; b|b||||-; c|C|预览|||-"));
        QCOMPARE(h.state.activeSessionId(), std::optional<QString>(QStringLiteral("b")));
        QTRY_COMPARE(h.state.cacheScope(), std::optional<QString>(QStringLiteral("guest")));

        // On an empty page the cache fills the list and picks the first.
        Harness fresh;
        test::waitFor(fresh.state._loadCachedSessions());
        // The same file on an empty page: a now comes with its cached title and message, and c
        // still is a preview.
        QCOMPARE(describe(fresh.state.sessions()), QStringLiteral("a|缓存的 a|旧|||h; c|C|预览|||-"));
        QCOMPARE(fresh.state.activeSessionId(), std::optional<QString>(QStringLiteral("a")));
    }

    // Two accounts in turn on one page state: the sign-out ends the running
    // reply and takes every trace of the first away; each account's chats
    // reach its own scope, and a new page finds them there.
    void signInChangeSwitchesAccounts()
    {
        const QString file = m_data->filePath(QStringLiteral("chat_sessions_cache.json"));
        // The scope comes from the token and not the name, as in ChatCacheStore::scopeKeyOf.
        const QString alice = QStringLiteral("u:") + ChatCacheStore::_stableFingerprint(QStringLiteral("tok-alice"));
        const QString bob = QStringLiteral("u:") + ChatCacheStore::_stableFingerprint(QStringLiteral("tok-bob"));
        // Reads the file anew at each call and returns one scope's entry as text, so that it can
        // be polled and searched in any field.
        const auto scopeText = [&](const QString &scope) {
            const Json root = ChatCacheStore::decodeRoot(readFile(file));
            return QString::fromUtf8(json::dump(json::member(root, json::toStd(scope))));
        };
        const auto shows = [](const ChatPageState &state, const QString &text) {
            return std::any_of(state.sessions().begin(), state.sessions().end(), [&](const ChatSession &s) {
                return std::any_of(s.messages.begin(), s.messages.end(),
                                   [&](const ChatMessage &m) { return m.text.contains(text); });
            });
        };
        // Sessions and models load side by side, and sending needs both. An empty list counts as
        // not settled, so the moment before loading begins is not mistaken for its end.
        const auto settled = [](const ChatPageState &state) {
            return !state.loadingSessions() && !state.loadingModels() && !state.sessions().isEmpty();
        };

        // Signed in before start(), so that the page opens in alice's scope.
        test::waitFor(AuthStore().save(AuthState{QStringLiteral("tok-alice"), QStringLiteral("alice")}));
        Harness h;
        h.state.start();
        QTRY_VERIFY_WITH_TIMEOUT(settled(h.state), 10000);
        h.state.setComposerText(QStringLiteral("alice 的问题"));
        test::waitFor(h.state._send());
        QVERIFY(shows(h.state, QStringLiteral("alice 的问题")));
        // Lets the delayed write become due while alice is still signed in.
        h.timers.advanceMs(500);
        QTRY_VERIFY(scopeText(alice).contains(QStringLiteral("alice 的问题")));

        // Alice's second question is still streaming, with a draft typed, when she signs out.
        platform().setState(Json{{"chat_delay_ms", 400}});
        h.state._createNewChat();
        h.state.setComposerText(QStringLiteral("alice 的第二个问题"));
        QCoro::Task<> sending = h.state._send();
        // The status moves on from its first text once the reply has begun to arrive, so the
        // sign-out cuts off a running stream and not a request still waiting.
        QTRY_VERIFY(h.state.liveStatus() != QStringLiteral("思考中..."));
        // Taken before the sign-out and held by shared_ptr, so the reason can still be read after
        // the page has let go of its token.
        const std::shared_ptr<CancelToken> token = h.state.sendCancelToken();
        QVERIFY(token);
        // Typed after the second question was taken by _send, so the composer holds a text that
        // belongs to no message yet.
        h.state.setComposerText(QStringLiteral("alice 的草稿"));
        test::waitFor(AuthStore().clear());
        // Checked without polling: by the time clear() has ended, the page must already have
        // cancelled the reply and emptied itself. Otherwise the next account could see the old
        // chats for a moment.
        QCOMPARE(token->reason(), QStringLiteral("chat_page_dispose"));
        QVERIFY(!h.state.sending());
        QVERIFY(h.state.sessions().isEmpty());
        QVERIFY(!h.state.activeSessionId());
        QVERIFY(h.state.draftMessages().isEmpty());
        QVERIFY(h.state.liveToolRuns().isEmpty() && h.state.liveStatus().isEmpty());
        QVERIFY(!h.state.selectedModelKey());
        QVERIFY(h.state.composerText().isEmpty());
        // The cancelled send still has to come to its end; what it does on the way out must not
        // put anything back on the page.
        test::waitFor(std::move(sending));
        platform().setState(Json{{"chat_delay_ms", 0}});
        // The page has loaded again by itself, now as guest.
        QTRY_VERIFY_WITH_TIMEOUT(settled(h.state), 10000);
        QVERIFY(!shows(h.state, QStringLiteral("alice")));
        QTRY_COMPARE(h.state.cacheScope(), std::optional<QString>(QStringLiteral("guest")));
        // What alice's reply wrote before the change stays hers.
        h.timers.advanceMs(500);
        // The second question was never saved before the sign-out, so this shows that the change
        // of account writes the pending chats to the old scope.
        QTRY_VERIFY(scopeText(alice).contains(QStringLiteral("alice 的第二个问题")));

        // From guest to bob, without a new page in between.
        test::waitFor(AuthStore().save(AuthState{QStringLiteral("tok-bob"), QStringLiteral("bob")}));
        QTRY_VERIFY_WITH_TIMEOUT(settled(h.state), 10000);
        QVERIFY(!shows(h.state, QStringLiteral("alice")));
        QVERIFY(h.state.selectedModelKey().has_value());
        h.state._createNewChat();
        h.state.setComposerText(QStringLiteral("bob 的问题"));
        test::waitFor(h.state._send());
        h.timers.advanceMs(500);
        // Each scope is searched for the other account's name, as a write under the wrong key
        // would show up there.
        QTRY_VERIFY(scopeText(bob).contains(QStringLiteral("bob 的问题")));
        QVERIFY(!scopeText(bob).contains(QStringLiteral("alice")));
        QVERIFY(!scopeText(alice).contains(QStringLiteral("bob")));
        QVERIFY(!scopeText(QStringLiteral("guest")).contains(QStringLiteral("bob")));
        h.state.dispose();

        // A new page of bob's finds bob's chats, and none of alice's.
        script(QStringLiteral("GET"), QStringLiteral("/api/sessions"), Json{{"delay_ms", 3000}});
        Harness again;
        again.state.start();
        QTRY_VERIFY_WITH_TIMEOUT(shows(again.state, QStringLiteral("bob 的问题")), 5000);
        QVERIFY(!shows(again.state, QStringLiteral("alice")));
    }

    // ---- end to end, as the demo runs it

    void endToEnd()
    {
        Harness h;
        h.state.start();
        // Three sessions are left of the seeds once the agent's has been removed.
        QTRY_VERIFY_WITH_TIMEOUT(!h.state.loadingSessions() && h.state.sessions().size() == 3, 10000);
        // The prefetch hydrated every listed session; the agent's is gone.
        QTRY_VERIFY_WITH_TIMEOUT(std::all_of(h.state.sessions().begin(), h.state.sessions().end(),
                                             [](const ChatSession &s) { return s.hydrated; }),
                                 10000);
        // A list from the server alone chooses nothing; the page stays on a new chat until a
        // session is opened.
        QVERIFY(h.state.activeSessionId().has_value() == false);
        h.state._onSessionChanged(QStringLiteral("s-web-101"));
        const ChatSession web = h.state._activeSession();
        QCOMPARE(web.messages.last().toolRuns.size(), 1);
        // The output itself holds an arrow, so this also checks that the division is made at the
        // first one.
        QCOMPARE(web.messages.last().toolRuns.first().output, QStringLiteral("参数 id 可注入 -> boolean-based"));
        test::waitFor(h.state._deleteActiveSession());
        QVERIFY(!describe(h.state.sessions()).contains(QStringLiteral("s-web-101|")));

        // A streamed message from a new chat, its server id announced first.
        const QString local = h.state.newLocalSessionId();
        h.state._ensureSession(local, {}, QStringLiteral("帮我找 flag"));
        QCoro::AsyncGenerator<Json> stream =
                h.state.http().streamChat(Json{{"text", "帮我找 flag"}, {"session_id", json::toStd(local)}});
        // Takes only the first event and leaves the rest of the stream unread. The coroutine
        // reaches stream through the lambda's capture, so both have to live until the task has
        // ended.
        const auto firstEvent = [&]() -> QCoro::Task<Json> {
            auto it = co_await stream.begin();
            co_return *it;
        };
        const Json first = test::waitFor(firstEvent(), 10000);
        const QString serverId = json::string(first, "session_id");
        // From here on the chat is known by the server's id; the local one must be gone and the
        // title kept.
        h.state._rebindSessionId(local, QStringLiteral("帮我找 flag"), serverId);
        QVERIFY(!describe(h.state.sessions()).contains(local));
        QVERIFY(describe(h.state.sessions()).contains(serverId + QStringLiteral("|帮我找 flag|")));
        h.timers.advanceMs(500);
        QTRY_VERIFY(readFile(m_data->filePath(QStringLiteral("chat_sessions_cache.json"))).contains(serverId.toUtf8()));
        // Ends the first page before a second one starts on the same folder.
        h.state.dispose();

        // A restart shows the cached sessions while the list is held back.
        script(QStringLiteral("GET"), QStringLiteral("/api/sessions"), Json{{"delay_ms", 3000}});
        Harness again;
        again.state.start();
        // The limit of 2 seconds is shorter than the 3 seconds the list is held back, so what
        // appears can only come from the cache.
        QTRY_VERIFY_WITH_TIMEOUT(!again.state.sessions().isEmpty(), 2000);
        QVERIFY(again.state.loadingSessions());
        QVERIFY(describe(again.state.sessions()).contains(serverId));
        // Unlike a server list, the cache loaded into an empty page chooses its first session.
        QVERIFY(again.state.activeSessionId().has_value());
    }

private:
    // Made with the test object and removed with it, so the path set in initTestCase stays valid
    // for the whole run.
    QTemporaryDir m_keyDir;
    // Replaced for each row, which gives each its own cache file.
    std::unique_ptr<ScopedDataDir> m_data;
};

ZLDK_TEST_GUILESS_MAIN(ChatPageStateTest)
#include "test_chat_page_state.moc"
