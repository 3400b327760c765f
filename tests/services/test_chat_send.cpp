// The chat page's send headless: the event reducer and the reply text
// layout, the reveal on manual timers, the send against the stand-in chat
// backend (stream, plain request, failures, interrupt, the page's end), the
// model catalogue, the health summary, the panel's delete, the export and
// the words of the bubble and the live panel.
#include "api_test_helpers.h"
#include "fake_platform.h"
#include "scoped_data_dir.h"
#include "test_support.h"
#include "wait_for.h"

#include "platform/detached_task.h"
#include "services/chat/chat_cache_queue.h"
#include "services/chat/chat_cache_store.h"
#include "services/chat/chat_export.h"
#include "services/chat/chat_page_layout.h"
#include "services/chat/chat_page_state.h"
#include "services/chat/chat_send_reducer.h"
#include "services/chat/live_tool_panel_rules.h"
#include "services/chat/message_bubble_text.h"
#include "services/chat/model_catalogue.h"
#include "services/core/auth_store.h"
#include "services/core/manual_time_source.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace zl;
using namespace zl::test;

namespace {

// Shorthand for the one shared fake platform. Rules scripted and requests recorded through it are
// global to the process, which is why init() resets it before each test.
FakePlatform &platform()
{
    return FakePlatform::instance();
}

// Builds one server-sent event: a name line, a data line with the JSON, and the blank line that
// ends the event. A piece without that blank line would leave the event open for the next chunk.
QString sse(const char *event, const Json &data)
{
    // Both values go into a single arg() call, so a "%1" or "%2" inside the JSON text stays as it
    // is. Two chained calls would replace it.
    return QStringLiteral("event: %1\ndata: %2\n\n").arg(QLatin1String(event), QString::fromUtf8(json::dump(data)));
}

// Scripts the stream endpoint of the "second" server with a list of chunks. Entries in extra are
// added to the rule, for example "drop", "chunk_delay_ms" or "status"; an empty chunk list with
// status 404 makes the endpoint refuse the stream.
void scriptStream(const QStringList &chunks, Json extra = Json::object())
{
    Json list = Json::array();
    for (const QString &c : chunks)
        list.push_back(json::toStd(c));
    Json rule{{"chunks", list}, {"content_type", "text/event-stream"}};
    // Runs after the defaults are set, so a key in extra that is also a default replaces it.
    for (auto it = extra.begin(); it != extra.end(); ++it)
        rule[it.key()] = it.value();
    platform().script(QStringLiteral("second"), QStringLiteral("POST"), QStringLiteral("/api/chat/stream"), rule);
}

// Counts the recorded requests whose path equals the given one exactly, so "/api/chat" does not
// count "/api/chat/stream". The tests use it to prove that the plain request was or was not sent.
int requestsTo(const QString &path)
{
    int n = 0;
    // The comparison gives 0 or 1, so adding it counts the matches.
    for (const RecordedRequest &r : platform().requests(QStringLiteral("second")))
        n += r.path == path;
    return n;
}

// Applies events to a fresh reducer.
struct Folded {
    // The reducer keeps the reply, thinking, flags, provider and tool lines, while the tool runs
    // live in a list the caller owns and passes to each apply(). Both must be kept together across
    // events, or a later tool_end would not find its run.
    ChatSendReducer reducer;
    QList<LiveToolRun> runs;
    QStringList statuses;
    // Takes a JSON array of events and folds them in order. One entry goes into statuses per
    // event, with "-" where the step carries no status, so the list's positions match those of the
    // events.
    void apply(const char *events)
    {
        for (const Json &event : json::parse(events)) {
            const auto step = reducer.apply(event, runs);
            statuses.push_back(step.status.value_or(QStringLiteral("-")));
        }
    }
};

// Text of the newest message, or an empty string for a session without messages, so a comparison
// fails with a readable value instead of reading past an empty list.
QString lastText(const ChatSession &session)
{
    return session.messages.isEmpty() ? QString() : session.messages.last().text;
}

// The parameter order differs from the struct's: success comes third here because most callers
// need it, but is the last field of LiveToolRun. An empty success means that the outcome is not
// known yet.
LiveToolRun run(const QString &command, const QString &status, std::optional<bool> success, const QString &output = {},
                const QString &log = {})
{
    return LiveToolRun{command, status, output, log, success};
}

// A state on manual timers that never loaded anything.
struct Harness {
    Harness() : state(timers) {}
    // Starts a send the way the page does, from the composer's text, without waiting for it. The
    // part of _send() before its first wait runs inside this call, which is why tests can check
    // sending() or a notice right after it.
    void send(const QString &text)
    {
        state.setComposerText(text);
        runDetached(state._send(), QStringLiteral("test.send"));
    }
    // Drives the send to its end and tells whether it got there within ms of real time. Callers
    // wrap it in QVERIFY, so a send that hangs fails the test instead of blocking the run.
    bool idle(int ms = 20000)
    {
        QElapsedTimer clock;
        clock.start();
        // Two clocks are at work: network answers need the Qt event loop and real time, the reveal
        // needs the manual timers. Driving just one of them could leave the send waiting for the
        // other. Each round moves manual time by 16 ms, one step of the reveal, however short the
        // round really was.
        while (state.sending() && clock.elapsed() < ms) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            timers.advanceMs(16);
        }
        return !state.sending();
    }
    // Must stay above state: members are built in the order of declaration and destroyed in
    // reverse, so the timers exist when the state is constructed with them and outlive it.
    ManualTimeSource timers;
    ChatPageState state;
};

} // namespace

// Qt Test runs each private slot as a test and pairs a slot named x with the rows of x_data.
// init() and cleanup() run around each row, not just each function, so rows share neither scripted
// rules nor a data folder. Since the class with Q_OBJECT sits in a .cpp file, its generated moc
// file has to be included at the end.
class ChatSendTest : public QObject {
    Q_OBJECT
private slots:
    // Runs once before the first test. The environment is set here, ahead of the work of any test,
    // because a value read earlier would not follow the change.
    void initTestCase()
    {
        // Fixes the zone so that local times do not depend on the machine that runs the tests.
        qputenv("TZ", "UTC");
        // Points the key folder at a temporary directory, which keeps the tests away from the
        // user's own one.
        qputenv("ZLDK_KEY_DIR", m_keyDir.path().toLocal8Bit());
        platform();
    }
    void init()
    {
        // Drops the rules and recorded requests of the previous row; otherwise requestsTo() would
        // count old requests and an old rule could answer a new send.
        platform().reset();
        m_data = std::make_unique<ScopedDataDir>();
    }
    void cleanup()
    {
        // The order of these steps matters. A request still running could queue another cache
        // write, so the requests end first, then the queue is drained, and the folder goes last.
        // The test's own Harness is a local and is already destroyed here, also after a failed
        // check.
        test::waitForRequestsToEnd();
        ChatCacheQueue::drain();   // the last writes land before the folder goes
        m_data.reset();
    }

    // ---- the reducer

    void replyLayout()
    {
        // The arguments come as flags, provider, reply, tool lines, but the text is laid out as
        // reply, tools, flags, provider. Each part is trimmed, and a blank line with "---" stands
        // between the parts: " OK\n" and " p " come out as "OK" and "p".
        QCOMPARE(ChatSendReducer::_formatStreamingAssistantMessage({QStringLiteral("flag{x}")}, QStringLiteral(" p "),
                                                                   QStringLiteral(" OK\n"), {QStringLiteral("ls -> a")}),
                 QStringLiteral("OK\n\n---\n[tools]\n- ls -> a\n\n---\n[flags]\n- flag{x}\n\n---\n[provider]\np"));
        // With a blank reply the first section starts at once with "---", without blank lines in
        // front of it.
        QCOMPARE(ChatSendReducer::_formatStreamingAssistantMessage({}, std::nullopt, QStringLiteral("  "),
                                                                   {QStringLiteral("ls")}),
                 QStringLiteral("---\n[tools]\n- ls"));
        // A provider made of blanks counts as none, so there is no section at all and the result
        // is empty.
        QCOMPARE(ChatSendReducer::_formatStreamingAssistantMessage({}, QStringLiteral(" "), QString(), {}), QString());
    }

    void events_data()
    {
        QTest::addColumn<QByteArray>("events");
        QTest::addColumn<QString>("composed");
        QTest::addColumn<QString>("statuses");   // per event, "|" between; "-" keeps the status
        QTest::addColumn<QString>("runs");       // command:status:success:output:log, "; " between
        // The deltas build "Hello", then the "message" event replaces the whole reply with "Bye"
        // instead of adding to it. That event carries no status, hence the "-".
        QTest::newRow("deltas then a replacing message")
            << QByteArray(R"([{"event":"text_delta","delta":"Hel"},{"event":"text_delta","delta":"lo"},
                              {"event":"message","content":"Bye"}])")
            << "Bye" << "生成回复中...|生成回复中...|-" << "";
        // Pieces are joined as they come: trimming " world" would give "Helloworld". A "chunk"
        // event adds text too, though it leaves the status alone.
        QTest::newRow("pieces keep their blanks")
            << QByteArray(R"([{"event":"text_delta","delta":"Hello"},{"event":"chunk","text":" world"}])")
            << "Hello world" << "生成回复中...|-" << "";
        // Two equal tool lines in a row become one "ls"; the end adds "ls -> a", which differs and
        // stays. All three events share a single run, since they name the same command.
        QTest::newRow("repeated tool lines collapse, live run ends")
            << QByteArray(R"([{"event":"tool_start","command":"ls"},{"event":"tool_start","command":"ls"},
                              {"event":"tool_end","command":"ls","output":"a","success":true}])")
            << "---\n[tools]\n- ls\n- ls -> a" << "运行命令中: ls|运行命令中: ls|命令执行完成" << "ls:done:1:a:";
        // Text under "log" reaches the run's log but not the tool line, while "text" gives the
        // line "id -> x". The last "id" is kept because the line before it differs: just
        // neighbours collapse. The success value is the string "true", not a boolean, so the run
        // ends as failed.
        QTest::newRow("tool log and a failed end; success as text is no success")
            << QByteArray(R"([{"event":"tool_log","command":"id","log":"uid=0"},{"event":"tool_log","command":"id","text":"x"},
                              {"event":"tool_end","command":"id","success":"true"}])")
            << "---\n[tools]\n- id\n- id -> x\n- id" << "命令执行中...|命令执行中...|命令执行失败" << "id:failed:0::uid=0\nx";
        // A tool_start without a command opens a run named "(unknown command)" and adds no tool
        // line. The unknown name "tool_other" does the reverse: it adds the line "c" and a status,
        // but no run.
        QTest::newRow("tool events without command")
            << QByteArray(R"([{"event":"tool_start"},{"event":"tool_other","command":"c"}])")
            << "---\n[tools]\n- c" << "运行命令中...|命令执行中..." << "(unknown command):running:-::";
        // From the list, "f1" is already known, " f2 " is trimmed, 3 becomes text and the empty
        // entry is dropped. The string "f9" is not a list, so it adds nothing. Flags carry no
        // status.
        QTest::newRow("flags: once each, a list of any values, not a list ignored")
            << QByteArray(R"([{"event":"flag","flag":"f1"},{"event":"flags","flags":["f1"," f2 ",3,""]},
                              {"event":"flags","flags":"f9"}])")
            << "---\n[flags]\n- f1\n- f2\n- 3" << "-|-|-" << "";
        // The elapsed time is shown just for a number that is not negative: "5" as text and -3
        // leave the status bare. 1e300 does not fit and comes out as the largest signed 64-bit
        // value, 9223372036854775807 ms, that is 9223372036854775 s or 153722867280912 min 55 s.
        // 1500.7 loses its fraction and reads 1.5s.
        QTest::newRow("thinking pieces, elapsed as text, negative, 1e300")
            << QByteArray(R"([{"event":"thinking","content":"a","elapsed_ms":"5"},{"event":"thinking","text":"b","elapsed_ms":-3},
                              {"event":"thinking","status":"想","elapsed_ms":1e300},{"event":"done","elapsed_ms":1500.7}])")
            << "" << "a|b|想 (153722867280912m55s)|已完成 · 1.5s" << "";
        // The partial reply loses its trailing blank, then the error follows after an empty line:
        // "part " and "boom" give "part\n\nboom". The status shows the error alone.
        QTest::newRow("error after a partial reply keeps it")
            << QByteArray(R"([{"event":"text_delta","delta":"part "},{"event":"error","error":"boom"}])")
            << "part\n\nboom" << "生成回复中...|boom" << "";
        // With nothing to keep, the error text is the reply, without leading empty lines. The text
        // is read from "message" here and from "error" in the row above.
        QTest::newRow("error as the whole reply")
            << QByteArray(R"([{"event":"error","message":"boom"}])") << "boom" << "boom" << "";
        // Only the "text" event reaches the reply, although the other events carry text as well. A
        // tool_end without a command shows its output alone, "a.txt", and without a success field
        // it counts as failed. A "status" event changes nothing in this fold.
        QTest::newRow("tool, flag, status and thinking texts never touch the reply")
            << QByteArray(R"([{"event":"text","text":"这是分析结果。"},{"event":"tool_end","content":"a.txt"},
                              {"event":"tool_log","command":"ls","text":"b"},{"event":"flag","text":"flag{x}"},
                              {"event":"status","text":"忙"},{"event":"thinking","content":"嗯"}])")
            << "这是分析结果。\n\n---\n[tools]\n- a.txt\n- ls -> b\n\n---\n[flags]\n- flag{x}"
            << "生成回复中...|命令执行失败|命令执行中...|-|-|嗯" << "(unknown command):failed:0:a.txt:; ls:running:-::b";
        // The fallback words go to the status only; the reply stays empty.
        QTest::newRow("error without text")
            << QByteArray(R"([{"event":"error"}])") << "" << "执行异常" << "";
        // An unknown event name still gives its "answer" to the reply. An object without an event
        // name, a list and a plain string are passed over without a status, and the events after
        // them are still read.
        QTest::newRow("unknown names, no event, not a map")
            << QByteArray(R"([{"event":"weird","answer":"A"},{"x":1},[1,2],"text",{"event":"done"}])")
            << "A" << "-|-|-|-|已完成" << "";
        // The name is trimmed, and the second provider does not replace the first.
        QTest::newRow("provider: first one wins")
            << QByteArray(R"([{"event":"provider","provider_name":" p1 "},{"event":"provider","provider":"p2"}])")
            << "---\n[provider]\np1" << "-|-" << "";
        // Bridge events name themselves by "type" and wrap their data in "item". started, updated
        // and completed act like tool_start, tool_log and tool_end. Success needs both signs: exit
        // code 2 fails in spite of "completed", "failed" fails in spite of code 0, and 0.0 counts
        // as 0. The item type is matched without regard to case, and an item that is not a map is
        // skipped.
        QTest::newRow("bridge: turn, commands with exit codes, agent messages")
            << QByteArray(R"([{"type":"turn.started"},
                {"type":"item.started","item":{"type":"command_execution","command":"ls"}},
                {"type":"item.updated","item":{"type":"Command_Execution","command":"ls","aggregated_output":"a"}},
                {"type":"item.completed","item":{"type":"command_execution","command":"ls","status":"completed","exit_code":2}},
                {"type":"item.completed","item":{"type":"command_execution","command":"id","status":"failed","exit_code":0}},
                {"type":"item.completed","item":{"type":"command_execution","command":"pwd","exit_code":0}},
                {"type":"item.completed","item":{"type":"command_execution","command":"w","status":"done","exit_code":0.0}},
                {"type":"item.completed","item":"not a map"},
                {"type":"item.completed","item":{"type":"agent_message","text":"one  "}},
                {"type":"item.completed","item":{"type":"message","content":"two"}},
                {"type":"turn.failed","detail":"bad"}])")
            << "one\ntwo\n\nbad\n\n---\n[tools]\n- ls\n- ls -> a\n- ls\n- id\n- pwd\n- w"
            << "模型处理中...|运行命令中: ls|命令执行中...|命令执行失败|命令执行失败|命令执行完成|命令执行完成|-|生成回复中...|"
               "生成回复中...|bad"
            << "ls:failed:0::a; id:failed:0::; pwd:done:1::; w:done:1::";
    }
    void events()
    {
        QFETCH(QByteArray, events);
        QFETCH(QString, composed);
        QFETCH(QString, statuses);
        QFETCH(QString, runs);
        Folded f;
        // One Folded takes the whole row, so each check below sees what the events add up to, not
        // the effect of a single one.
        f.apply(events.constData());
        QCOMPARE(f.reducer.composed(), composed);
        QCOMPARE(f.statuses.join(u'|'), statuses);
        QStringList got;
        // Flattens each run to command:status:success:output:log. An unknown success prints as
        // "-", which keeps it apart from 0, a known failure.
        for (const LiveToolRun &r : f.runs)
            got.push_back(QStringList{r.command, r.status,
                                      r.success ? QString::number(int(*r.success)) : QStringLiteral("-"), r.output, r.log}
                              .join(u':'));
        QCOMPARE(got.join(QStringLiteral("; ")), runs);
    }

    // Asked after every event, the reply text is the layout of the values
    // so far, and a text handed out earlier keeps what it said.
    void composedAfterEveryEvent_data()
    {
        QTest::addColumn<QByteArray>("events");
        // Sets each kind of section before and after the others, so new parts have to be put in
        // front of, between and behind parts that were already handed out.
        QTest::newRow("text, tools, provider, flag, text again")
            << QByteArray(R"([{"event":"text_delta","delta":" a "},{"event":"tool_start","command":"ls"},
                              {"event":"provider","provider":"p"},{"event":"tool_log","command":"ls","output":"x"},
                              {"event":"flag","flag":"f"},{"event":"tool_end","command":"ls","output":"y","success":true},
                              {"event":"text_delta","delta":"b"},{"event":"tool_log","command":"ls","output":"z"},
                              {"event":"done"}])");
        // The text arrives after the tools but belongs above them, so the layout that began with
        // "---" has to change at its front.
        QTest::newRow("tools before any text, then text")
            << QByteArray(R"([{"event":"tool_start","command":"id"},{"event":"tool_log","command":"id","output":"u"},
                              {"event":"text_delta","delta":"ok"},{"event":"tool_end","command":"id","success":false}])");
        // The reply holds two blanks, so it is not empty, yet it trims to nothing: the layout must
        // treat it as absent while tool lines and flags go on growing.
        QTest::newRow("provider first, blank text, tools")
            << QByteArray(R"([{"event":"provider","provider":" p "},{"event":"text_delta","delta":"  "},
                              {"event":"tool_log","command":"c","output":"1"},{"event":"tool_log","command":"c","output":"2"},
                              {"event":"flags","flags":["f1","f2"]},{"event":"tool_log","command":"c","output":"3"}])");
        // The error changes the end of the reply while a tools section already stands below it,
        // and a further tool line follows.
        QTest::newRow("an error ends the text among tools")
            << QByteArray(R"([{"event":"text_delta","delta":"part"},{"event":"tool_log","command":"c","output":"1"},
                              {"event":"error","error":"boom"},{"event":"tool_log","command":"c","output":"2"}])");
    }
    // Compares composed() with a full layout made from the reducer's current values. Any shortcut
    // the reducer takes between two calls has to give the same text as building it from the start.
    void composedAfterEveryEvent()
    {
        QFETCH(QByteArray, events);
        // Asked after every event, every second and every third: lines that
        // come unasked join the next text.
        for (const int every : {1, 2, 3}) {
            // A new reducer for each rhythm, because asking for the text is itself part of what is
            // tested and must not carry over.
            ChatSendReducer reducer;
            QList<LiveToolRun> runs;
            QStringList handedOut;
            QStringList expected;
            int n = 0;
            for (const Json &event : json::parse(events.constData())) {
                reducer.apply(event, runs);
                // The counter moves for skipped events too. With 3, the text is asked for after
                // events 1, 4 and 7, so the lines of events 2 and 3 join in one go at the fourth.
                if (n++ % every != 0)
                    continue;
                handedOut.push_back(reducer.composed());
                expected.push_back(ChatSendReducer::_formatStreamingAssistantMessage(
                        reducer.flags(), reducer.provider(), reducer.reply(), reducer.toolLines()));
                QCOMPARE(handedOut.last(), expected.last());
            }
            // Covers the events after the last question: for nine events and a step of 3, events 8
            // and 9 have not been asked about yet.
            QCOMPARE(reducer.composed(), ChatSendReducer::_formatStreamingAssistantMessage(
                                                 reducer.flags(), reducer.provider(), reducer.reply(), reducer.toolLines()));
            // Compares the kept texts once more after the last event. A reducer that changed a
            // shared buffer in place would alter texts handed out earlier, which the check inside
            // the loop cannot see.
            QCOMPARE(handedOut, expected);
        }
    }

    // A run's log is its lines in the order they came, one line feed
    // between, each trimmed, blank ones left out; lines of two commands
    // that interleave go to their own runs.
    void toolLogsJoin_data()
    {
        using Lines = QList<std::pair<QString, QString>>;   // (command, line) per event
        QTest::addColumn<Lines>("events");
        QTest::addColumn<QStringList>("logs");              // "command=log" per run, in run order
        QTest::newRow("one line") << Lines{{"tail", "  one  "}} << QStringList{"tail=one"};
        Lines many;
        QStringList lines;
        // Each line carries its number, so a lost or swapped line shows up, and is padded with
        // dots to 100 characters. The whole log comes to about 300 KB, built by 3000 single
        // events.
        for (int i = 0; i < 3000; ++i) {
            lines.push_back(QStringLiteral("%1 GET /item/%1 200").arg(i).leftJustified(100, u'.'));
            many.push_back({QStringLiteral("tail"), lines.last()});
        }
        QTest::newRow("3000 lines of 100 characters") << many << QStringList{"tail=" + lines.join(u'\n')};
        // The command " b " is trimmed before the lookup, so "b2" joins the run of "b" instead of
        // opening a third one. The runs keep the order in which their commands first appeared.
        QTest::newRow("two commands interleaved")
            << Lines{{"a", "a1"}, {"b", "b1"}, {"a", "a2"}, {" b ", "b2"}, {"a", "a3"}}
            << QStringList{"a=a1\na2\na3", "b=b1\nb2"};
        // Blank lines leave no empty line behind, so "x" and "y" stay neighbours. The ideographic
        // space U+3000 and a "\r\n" ending are trimmed like ordinary blanks.
        QTest::newRow("blank and padded lines")
            << Lines{{"ls", "\t x \n"}, {"ls", "   "}, {"ls", ""}, {"ls", "\u3000y"}, {"ls", "z\r\n"}}
            << QStringList{"ls=x\ny\nz"};
        // Log lines without a command share one run named "(tool log)", unlike a tool_start
        // without a command, which is named "(unknown command)".
        QTest::newRow("no command") << Lines{{"", "l1"}, {"", "l2"}} << QStringList{"(tool log)=l1\nl2"};
    }
    void toolLogsJoin()
    {
        using Lines = QList<std::pair<QString, QString>>;
        // The alias is needed because QFETCH is a macro: the comma inside the pair's type would
        // split its arguments.
        QFETCH(Lines, events);
        QFETCH(QStringList, logs);
        ChatSendReducer reducer;
        QList<LiveToolRun> runs;
        for (const auto &[command, line] : events)
            reducer.apply(Json{{"event", "tool_log"}, {"command", json::toStd(command)}, {"output", json::toStd(line)}},
                          runs);
        QStringList got;
        for (const LiveToolRun &r : runs)
            got.push_back(r.command + u'=' + r.log);
        QCOMPARE(got, logs);
    }

    // Streamed thinking is cut anywhere; only the whole text shown is trimmed.
    void thinkingPieces_data()
    {
        QTest::addColumn<QByteArray>("events");
        QTest::addColumn<QString>("thinking");
        // The second piece starts with a blank that parts two words; trimmed piece by piece, the
        // text would read "Let mecheck it".
        QTest::newRow("blank before a word") << QByteArray(R"([{"event":"thinking","delta":"Let me"},
                                                                {"event":"thinking","delta":" check it"}])")
                                             << "Let me check it";
        // A piece made of one blank still counts, and the line feed at the end of "b\n" is inside
        // the joined text, so both survive. The pieces come under "text" and "content" and join
        // the same thinking.
        QTest::newRow("a piece of blanks alone, a line break")
                << QByteArray(R"([{"event":"thinking","text":"a"},{"event":"thinking","text":" "},
                                  {"event":"thinking","content":"b\n"},{"event":"thinking","content":"c"}])")
                << "a b\nc";
    }
    void thinkingPieces()
    {
        QFETCH(QByteArray, events);
        QFETCH(QString, thinking);
        Folded f;
        f.apply(events.constData());
        QCOMPARE(f.reducer.thinking(), thinking);
    }

    // Agent messages come whole, not as pieces, so each one gets a line feed of its own. reply()
    // still shows the last feed, which composed() trims away.
    void agentMessagesStayOnLines()
    {
        Folded f;
        f.apply(R"([{"type":"item.completed","item":{"type":"agent_message","text":"one"}},
                    {"type":"item.completed","item":{"type":"agent_message","text":"two"}}])");
        QCOMPARE(f.reducer.reply(), QStringLiteral("one\ntwo\n"));
    }

    // The session id is found under several key names and trimmed, also on an event whose name the
    // reducer does not know. Taking it does not depend on what the event does otherwise.
    void sessionIdOfEvents()
    {
        QList<LiveToolRun> runs;
        ChatSendReducer r;
        QCOMPARE(r.apply(json::parse(R"({"event":"x","chatSessionId":" s9 "})"), runs).sessionId, QStringLiteral("s9"));
        // A bridge event keeps the raw map's id.
        QCOMPARE(r.apply(json::parse(R"({"type":"turn.started","sid":"s7"})"), runs).sessionId, QStringLiteral("s7"));
        // A number is not taken as an id, not even in text form; the step then holds no value.
        QVERIFY(!r.apply(json::parse(R"({"event":"x","session_id":5})"), runs).sessionId);
    }

    // Checks that nothing is cut or capped for large input: a reply of 1 MiB, a command of 100 KiB
    // and 10000 commands, each seen for the first time.
    void bigInputs()
    {
        Folded f;
        const std::string mega(1 << 20, 'x');
        const std::string command(100 * 1024, 'c');
        QList<LiveToolRun> runs;
        f.reducer.apply(Json{{"event", "text_delta"}, {"delta", mega}}, runs);
        f.reducer.apply(Json{{"event", "tool_start"}, {"command", command}}, runs);
        QCOMPARE(f.reducer.reply().size(), qsizetype(1 << 20));
        QCOMPARE(runs.size(), 1);
        // A tool_end whose command has no run yet makes one. With the single tool_start before the
        // loop that gives 1 + 10000 runs and as many tool lines, since no two neighbours are
        // equal.
        for (int i = 0; i < 10000; ++i)
            f.reducer.apply(Json{{"event", "tool_end"}, {"command", "c" + std::to_string(i)}, {"success", true}}, runs);
        QCOMPARE(runs.size(), 10001);
        QCOMPARE(f.reducer.toolLines().size(), 10001);
    }

    // Below one second the value stays in milliseconds, below one minute it is given in seconds
    // with one decimal, and from 60000 ms on in whole minutes and seconds: 125000 ms is 2 x 60 s +
    // 5 s.
    void durations_data()
    {
        QTest::addColumn<qint64>("ms");
        QTest::addColumn<QString>("text");
        QTest::newRow("999") << qint64(999) << "999ms";
        QTest::newRow("1.5 s") << qint64(1500) << "1.5s";
        QTest::newRow("60 s") << qint64(60000) << "1m0s";
        QTest::newRow("125 s") << qint64(125000) << "2m5s";
    }
    void durations()
    {
        QFETCH(qint64, ms);
        QFETCH(QString, text);
        QCOMPARE(ChatSendReducer::_formatDurationMs(ms), text);
    }

    // ---- the reveal

    void typewriterSteps()
    {
        Harness h;
        const QString target(300, u'a');
        h.state._typewriterFeed(QStringLiteral("s1"), target, QString());
        QList<qsizetype> shown;
        // The limit of 200 ticks ends the loop if the reveal should never stop by itself; the full
        // run below takes about 61 steps.
        for (int i = 0; i < 200 && h.state.typewriterRunning(); ++i) {
            h.timers.advanceMs(16);
            shown.push_back(h.state.typewriterShown());
        }
        QList<qsizetype> steps;
        for (qsizetype i = 0; i < shown.size(); ++i)
            steps.push_back(shown[i] - (i ? shown[i - 1] : 0));
        // The first steps are an eighth of what is left, rounded down: 300/8 = 37, 263/8 = 32,
        // 231/8 = 28, 203/8 = 25. Together they show 122 characters, with 178 still to come.
        QCOMPARE(steps.mid(0, 4), (QList<qsizetype>{37, 32, 28, 25}));
        // 178 shown: 122 left, 4 at a time until 50 are left, then 2 at a time.
        qsizetype at = 4;
        // Goes from 122 to 250 in 32 steps of 4. Landing on 250 exactly matters, since the last 50
        // characters go by a different step.
        while (shown[at - 1] < 250)
            QCOMPARE(steps[at++], 4);
        QCOMPARE(shown[at - 1], 250);
        // The remaining 50 characters take 25 steps of 2. A step of 0 ends the check, because a
        // last tick may find nothing left to show before the timer stops.
        for (; at < steps.size() && steps[at] != 0; ++at)
            QCOMPARE(steps[at], 2);
        QCOMPARE(shown.last(), 300);
        QCOMPARE(lastText(h.state.sessions().first()), target);

        // A target that shrinks below the shown count goes on from its length.
        h.state._typewriterFeed(QStringLiteral("s1"), QString(100, u'b'), QString());
        QCOMPARE(h.state.typewriterShown(), 100);
        h.state._typewriterFeed(QStringLiteral("s1"), QString(104, u'b'), QString());
        h.timers.advanceMs(16);
        QCOMPARE(h.state.typewriterShown(), 102);
        QCOMPARE(lastText(h.state.sessions().first()), QString(102, u'b'));
    }

    // Without a session id the text goes to the draft. A second call replaces the text of the same
    // assistant message, which is why d1 and d2 leave one message and not two.
    void upsertAssistantText()
    {
        Harness h;
        h.state._upsertAssistantStreamingText(std::nullopt, QStringLiteral("d1"), std::nullopt);
        h.state._upsertAssistantStreamingText(std::nullopt, QStringLiteral("d2"), std::nullopt);
        QCOMPARE(h.state.draftMessages().size(), 1);
        QCOMPARE(h.state.draftMessages().first().text, QStringLiteral("d2"));
        // An id that no session has yet creates one, with the id as its title.
        h.state._upsertAssistantStreamingText(QStringLiteral("new"), QStringLiteral("x"), QList<LiveToolRun>{run("ls", "done", true)},
                                              QStringLiteral("t"));
        QCOMPARE(h.state.sessions().size(), 1);
        const ChatSession &s = h.state.sessions().first();
        QCOMPARE(s.title, QStringLiteral("new"));
        QVERIFY(s.hydrated);
        QCOMPARE(s.messages.first().thinking, QStringLiteral("t"));
        QCOMPARE(s.messages.first().toolRuns.size(), 1);
    }

    // ---- the send

    void guards()
    {
        // No event loop runs in this test, so both refusals have to happen before the send waits
        // for anything.
        Harness h;
        QSignalSpy notices(&h.state, &ChatPageState::notice);
        // Blank text is dropped without a word: the single notice below belongs to the second
        // send.
        h.send(QStringLiteral("   "));
        // The check allows blanks and small letters inside the bracket. The refused text stays in
        // the composer, so the user can edit it.
        h.send(QStringLiteral("看看 [ qid : 7]"));
        QCOMPARE(notices.size(), 1);
        QCOMPARE(notices.first().first().toString(), QStringLiteral("检测到违规字段 [QID:]，已拦截发送"));
        QCOMPARE(h.state.composerText(), QStringLiteral("看看 [ qid : 7]"));
        QVERIFY(!h.state.sending());
        QVERIFY(h.state.sessions().isEmpty());
        QVERIFY(ChatPageState::_containsForbiddenQidField(QStringLiteral("[QID:")));
        // The opening bracket is part of the pattern; the bare word with a colon may be sent.
        QVERIFY(!ChatPageState::_containsForbiddenQidField(QStringLiteral("QID:")));
    }

    void streamedReply()
    {
        Harness h;
        // Applied before the send so that a model is selected; its provider and model are checked
        // in the request body below.
        h.state.applyModelCatalogue(json::parse(R"({"providers":[{"id":"p1","models":["m1"]}]})"));
        // The id comes with the very first event, so the whole rest of the reply arrives for a
        // session that has just been renamed. Later events carry no id and must still find it.
        scriptStream({sse("thinking", Json{{"content", "想"}, {"session_id", "srv-1"}}),
                      sse("text_delta", Json{{"delta", "Hel"}}), sse("text_delta", Json{{"delta", "lo"}}),
                      sse("tool_start", Json{{"command", "ls"}}),
                      sse("tool_end", Json{{"command", "ls"}, {"output", "a"}, {"success", true}}),
                      sse("provider", Json{{"provider", "p1"}}), sse("done", Json{{"elapsed_ms", 999}}),
                      QStringLiteral("data: [DONE]\n\n")});
        QSignalSpy replaced(&h.state, &ChatPageState::composerTextReplaced);
        h.send(QStringLiteral(" 你好 "));
        // Sending changes the composer by itself, and the input field learns of it through this
        // signal, once per send.
        QCOMPARE(replaced.size(), 1);
        QVERIFY(h.state.sending());
        // Until the server names the session it lives under a local id beginning with "m_".
        QVERIFY(h.state.activeSessionId()->startsWith(QStringLiteral("m_")));
        QVERIFY(h.idle());
        // The first event's session id moved the local session.
        QCOMPARE(h.state.activeSessionId(), QStringLiteral("srv-1"));
        // The finish reloads the server's list: the send's session is one of them, once.
        QCOMPARE(std::count_if(h.state.sessions().begin(), h.state.sessions().end(),
                               [](const ChatSession &x) { return x.id->startsWith(QStringLiteral("m_")); }),
                 0);
        const ChatSession s = h.state._activeSession();
        QCOMPARE(s.id, QStringLiteral("srv-1"));
        QCOMPARE(s.messages.size(), 2);
        QCOMPARE(s.messages[0].text, QStringLiteral("你好"));
        QCOMPARE(s.messages[1].text, QStringLiteral("Hello\n\n---\n[tools]\n- ls\n- ls -> a\n\n---\n[provider]\np1"));
        QCOMPARE(s.messages[1].thinking, QStringLiteral("想"));
        QCOMPARE(s.messages[1].toolRuns.size(), 1);
        // "[DONE]" is one more "done", without a duration.
        QCOMPARE(h.state.liveStatus(), QStringLiteral("已完成"));
        // The live panel lets go of the session at the end, while its last status and provider
        // stay readable.
        QVERIFY(!h.state.liveSessionId());
        QCOMPARE(h.state.liveProvider(), QStringLiteral("p1"));
        const QList<RecordedRequest> sent = platform().requests(QStringLiteral("second"));
        const auto body = std::find_if(sent.begin(), sent.end(),
                                       [](const RecordedRequest &r) { return r.path == QStringLiteral("/api/chat/stream"); });
        QVERIFY(body != sent.end());
        // The first 17 characters show that the session id leads the body and is still the local
        // one: the request left before the server had named the session.
        QCOMPARE(QString::fromUtf8(json::dump(body->json)).left(17), QStringLiteral("{\"session_id\":\"m_"));
        QCOMPARE(json::string(body->json, "provider_id"), QStringLiteral("p1"));
        QCOMPARE(json::string(body->json, "model"), QStringLiteral("m1"));
        // A stream that brought events must not be followed by the plain request, or the same
        // question would be answered twice.
        QCOMPARE(requestsTo(QStringLiteral("/api/chat")), 0);
    }

    // The reply has to be the same wherever the network splits it. The cuts are 7 bytes apart,
    // which moves them across names, line ends and text without running one send per byte.
    void streamCutAtEveryByte()
    {
        const QString whole = sse("text_delta", Json{{"delta", "晚上好"}}) + sse("tool_start", Json{{"command", "ls"}})
            + sse("done", Json{});
        const QByteArray bytes = whole.toUtf8();
        for (int cut = 1; cut < bytes.size(); cut += 7) {
            // Several sends run inside one test function, so the previous rule has to be dropped
            // by hand; init() runs just once here.
            platform().reset();
            Harness h;
            // Uses a whole body with a byte position instead of scriptStream(), whose chunks are
            // strings and so cannot end in the middle of a UTF-8 character.
            platform().script(QStringLiteral("second"), QStringLiteral("POST"), QStringLiteral("/api/chat/stream"),
                              Json{{"body", json::toStd(whole)}, {"content_type", "text/event-stream"}, {"split_at", Json::array({cut})}});
            h.send(QStringLiteral("hi"));
            QVERIFY(h.idle());
            QCOMPARE(lastText(h.state._activeSession()), QStringLiteral("晚上好\n\n---\n[tools]\n- ls"));
        }
    }

    void streamEndings_data()
    {
        QTest::addColumn<QStringList>("chunks");
        QTest::addColumn<bool>("drop");
        QTest::addColumn<int>("plainRequests");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("last");
        // A comment line is valid in the stream but is not an event. With no event at all, the
        // send falls back to one plain request and shows its answer.
        QTest::newRow("no events: one plain request")
            << QStringList{QStringLiteral(": only a comment\n\n")} << false << 1 << "已完成" << "plain";
        // The text that came before the break is kept as the reply, and only the status tells of
        // the break. Events have arrived, so the plain request is not sent.
        QTest::newRow("dropped after three events: partial reply")
            << QStringList{sse("thinking", Json{{"content", "t"}}), sse("text_delta", Json{{"delta", "par"}}),
                           sse("text_delta", Json{{"delta", "tial"}})}
            << true << 0 << "流连接中断，已返回部分结果" << "partial";
        // Thinking and done are events, so there is no fallback, yet the reply is still empty: a
        // message takes its place and the status says the same in short.
        QTest::newRow("events without a reply")
            << QStringList{sse("thinking", Json{{"content", "t"}}), sse("done", Json{})} << false << 0 << "流式返回为空"
            << "流式返回为空，请检查后端事件字段。";
        // An error counts as a reply, so it goes into the bubble and keeps the empty-reply message
        // away.
        QTest::newRow("error event: no plain request, no empty-reply message")
            << QStringList{sse("error", Json{{"message", "炸了"}})} << false << 0 << "炸了" << "炸了";
    }
    void streamEndings()
    {
        QFETCH(QStringList, chunks);
        QFETCH(bool, drop);
        QFETCH(int, plainRequests);
        QFETCH(QString, status);
        QFETCH(QString, last);
        Harness h;
        scriptStream(chunks, Json{{"drop", drop}});
        // Scripted for each row, also where it must not be used: a wrong fallback would then show
        // up as the text "plain" and in the request count.
        platform().script(QStringLiteral("second"), QStringLiteral("POST"), QStringLiteral("/api/chat"),
                          Json{{"body", Json{{"reply", "plain"}}}});
        h.send(QStringLiteral("hi"));
        QVERIFY(h.idle());
        QCOMPARE(requestsTo(QStringLiteral("/api/chat")), plainRequests);
        QCOMPARE(h.state.liveStatus(), status);
        QCOMPARE(lastText(h.state._activeSession()), last);
    }

    void plainAnswers_data()
    {
        QTest::addColumn<Json>("rule");
        QTest::addColumn<QString>("last");
        QTest::addColumn<QString>("status");
        // A successful answer without a known reply field gives the hint as the message, while the
        // status still reads as finished, since the request itself went through.
        QTest::newRow("a list") << Json{{"body", Json::array({1, 2})}} << "服务返回为空，请检查 API 返回字段。" << "已完成";
        QTest::newRow("5xx") << Json{{"status", 503}, {"body", Json{{"message", "维护中"}}}} << "API 错误(503): 维护中"
                             << "请求失败";
        // The plain answer may name the session as well, here under "sessionId", and the local
        // session then moves to that id as it does for a stream.
        QTest::newRow("server id") << Json{{"body", Json{{"answer", "ok"}, {"sessionId", "srv-9"}}}} << "ok" << "已完成";
    }
    void plainAnswers()
    {
        QFETCH(Json, rule);
        QFETCH(QString, last);
        QFETCH(QString, status);
        Harness h;
        // The stream is tried on two paths. The first answers 404 and the second 500, so only the
        // plain request is left to give the reply.
        scriptStream({}, Json{{"status", 404}});
        platform().script(QStringLiteral("second"), QStringLiteral("POST"), QStringLiteral("/chat/stream"), Json{{"status", 500}});
        platform().script(QStringLiteral("second"), QStringLiteral("POST"), QStringLiteral("/api/chat"), rule);
        h.send(QStringLiteral("hi"));
        QVERIFY(h.idle());
        QCOMPARE(lastText(h.state._activeSession()), last);
        QCOMPARE(h.state.liveStatus(), status);
        // currentDataTag() returns a plain C string; wrapping the other side in QByteArray
        // compares the contents, not the addresses.
        if (QTest::currentDataTag() == QByteArray("server id"))
            QCOMPARE(h.state.activeSessionId(), QStringLiteral("srv-9"));
    }

    void interruptKeepsPartialAboveNote()
    {
        Harness h;
        // The first chunk brings 300 characters and the session id, the second is held back for 3
        // seconds, so the interrupt falls between the two.
        scriptStream({sse("text_delta", Json{{"delta", QString(300, u'z').toStdString()}, {"session_id", "srv-2"}}),
                      sse("text_delta", Json{{"delta", "late"}})},
                     Json{{"chunk_delay_ms", 3000}});
        h.send(QStringLiteral("hi"));
        // QTRY runs the real event loop but does not move the manual clock, so the reveal starts
        // and then stands still until the next line advances it.
        QTRY_VERIFY(h.state.typewriterRunning());
        h.timers.advanceMs(16);
        QVERIFY(h.state.typewriterShown() < 300);
        const quint64 generation = h.state.sendGeneration();
        h.state._interruptSending();
        QVERIFY(!h.state.sending());
        // The raised number marks the old send as out of date: whatever it still does when it
        // wakes belongs to an earlier generation.
        QCOMPARE(h.state.sendGeneration(), generation + 1);
        QCOMPARE(h.state.liveStatus(), QStringLiteral("已中断"));
        const ChatSession s = h.state._activeSession();
        QCOMPARE(s.id, QStringLiteral("srv-2"));
        QCOMPARE(s.messages.size(), 3);
        // After one tick only a part of the 300 characters was on screen. The interrupt stores all
        // that was received, not just what was shown, and puts the note after it as a message of
        // its own.
        QCOMPARE(s.messages[1].text, QString(300, u'z'));
        QCOMPARE(s.messages[2].text, QStringLiteral("已手动中断本次回复。"));
        // Later events of the cancelled send change nothing, and the stale
        // send leaves the reveal alone.
        QTest::qWait(300);
        // Gives the manual timers room for some 30 more ticks, so a reveal still running would
        // change the messages here.
        h.timers.advanceMs(500);
        QCOMPARE(h.state._activeSession().messages, s.messages);
        QCOMPARE(h.state.sessions().size(), 1);
    }

    // Each way a running reply is ended names itself on the cancel handle
    // and takes the stream down.
    void cancelReasons_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("reason");
        QTest::newRow("interrupt") << "interrupt" << "user_interrupted";
        QTest::newRow("page end") << "dispose" << "chat_page_dispose";
        QTest::newRow("sign-in change") << "sign-in" << "chat_page_dispose";
    }
    void cancelReasons()
    {
        QFETCH(QString, how);
        QFETCH(QString, reason);
        // Held by pointer so that the page can be ended inside the test, before the sign-in is
        // cleared.
        auto h = std::make_unique<Harness>();
        scriptStream({sse("text_delta", Json{{"delta", "part"}}), sse("text_delta", Json{{"delta", "never"}})},
                     Json{{"chunk_delay_ms", 3000}});
        h->send(QStringLiteral("hi"));
        // Waits for the status of the first delta: before that there might be no open stream to
        // take down.
        QTRY_COMPARE(h->state.liveStatus(), QStringLiteral("生成回复中..."));
        // Keeps its own share of the token, so the reason can still be read after the page has let
        // go of it.
        const std::shared_ptr<CancelToken> token = h->state.sendCancelToken();
        QVERIFY(token);
        QVERIFY(!token->isCancelled());
        if (how == u"interrupt")
            h->state._interruptSending();
        else if (how == u"dispose")
            h->state.dispose();
        else
            test::waitFor(AuthStore().save(AuthState{QStringLiteral("tok-other"), QStringLiteral("other")}));
        QCOMPARE(token->reason(), reason);
        if (how != u"dispose")   // a page that ended keeps its last state
            QVERIFY(!h->state.sending());
        const auto streamAborted = [] {
            for (const RecordedRequest &r : platform().requests(QStringLiteral("second"))) {
                if (r.path == u"/api/chat/stream" && r.aborted)
                    return true;
            }
            return false;
        };
        // The server sees the closed connection a little later, so this is polled while the cancel
        // reason above is checked at once.
        QTRY_VERIFY(streamAborted());
        // The page goes first, because clearing the sign-in is one more sign-in change that it
        // would react to.
        h.reset();
        test::waitFor(AuthStore().clear());
    }

    // Failures that carry no HTTP answer of their own (here a 2xx answer
    // labelled JSON that does not decode) are worded with the action's prefix.
    void failuresWithoutAnAnswer_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("prefix");
        QTest::newRow("models") << "models" << "模型获取失败：";
        QTest::newRow("session list") << "sessions" << "对话列表获取失败：";
        QTest::newRow("plain chat") << "chat" << "请求失败：";
        QTest::newRow("health") << "health" << "健康检查失败：";
    }
    void failuresWithoutAnAnswer()
    {
        QFETCH(QString, action);
        QFETCH(QString, prefix);
        const Json broken{{"body", "{oops"}, {"content_type", "application/json"}};
        Harness h;
        QString got;
        if (action == u"models") {
            platform().script(QStringLiteral("second"), QStringLiteral("GET"), QStringLiteral("/api/models"), broken);
            test::waitFor(h.state._fetchModels());
            got = h.state.modelError().value_or(QString());
        } else if (action == u"sessions") {
            platform().script(QStringLiteral("second"), QStringLiteral("GET"), QStringLiteral("/api/sessions"), broken);
            test::waitFor(h.state._fetchSessions());
            got = h.state.sessionsError().value_or(QString());
        } else if (action == u"chat") {
            // Both stream paths refuse, so the send reaches the plain request, whose answer is the
            // broken one.
            scriptStream({}, Json{{"status", 404}});
            platform().script(QStringLiteral("second"), QStringLiteral("POST"), QStringLiteral("/chat/stream"),
                              Json{{"status", 404}});
            platform().script(QStringLiteral("second"), QStringLiteral("POST"), QStringLiteral("/api/chat"), broken);
            h.send(QStringLiteral("hi"));
            QVERIFY(h.idle());
            got = lastText(h.state._activeSession());
            QCOMPARE(h.state.liveStatus(), QStringLiteral("请求失败"));
        } else {
            // Only one of the two health endpoints gets the broken answer; a single failing side
            // is enough to set the error.
            platform().script(QStringLiteral("api"), QStringLiteral("GET"), QStringLiteral("/health"), broken);
            test::waitFor(h.state._fetchHealth());
            got = h.state.healthError().value_or(QString());
        }
        // The text has to be longer than the prefix: the cause must follow it.
        QVERIFY2(got.startsWith(prefix) && got.size() > prefix.size(), qPrintable(got));
        // The "API 错误" wording is for answers with an error status, so it must not appear for a
        // body that could not be decoded.
        QVERIFY2(!got.contains(QStringLiteral("API 错误")), qPrintable(got));
    }

    void rebindMovesTheReveal()
    {
        // The server's id arrives after the reveal started under the local id.
        Harness h;
        // The chunks are 200 ms apart, which leaves time to see the reveal running under the local
        // id before the second chunk renames the session.
        scriptStream({sse("text_delta", Json{{"delta", QString(200, u'r').toStdString()}}),
                      sse("text_delta", Json{{"delta", "!"}, {"session_id", "srv-3"}}), sse("done", Json{})},
                     Json{{"chunk_delay_ms", 200}});
        h.send(QStringLiteral("hi"));
        QTRY_VERIFY(h.state.typewriterRunning());
        const QString localId = h.state.typewriterSessionId().value_or(QString());
        QVERIFY(!localId.isEmpty() && localId != QStringLiteral("srv-3"));
        h.timers.advanceMs(16);
        QTRY_COMPARE(h.state.activeSessionId(), QStringLiteral("srv-3"));
        // The reveal writes by session id. If it kept the old one, the next tick would put the
        // text into a session that no longer exists under that id, or create it again.
        QCOMPARE(h.state.typewriterSessionId(), QStringLiteral("srv-3"));
        QVERIFY(h.idle());
        // 2000 ms is 125 ticks of 16 ms, more than enough to show any characters still waiting.
        h.timers.advanceMs(2000);
        // The end of the send refreshes the list; the stand-in's own sessions
        // may join it, but none may sit under the old id.
        QTRY_VERIFY(!h.state.loadingSessions());
        // Collects each session holding the reply. Exactly one entry proves that the text was
        // moved, neither copied nor left behind.
        QStringList holders;
        for (const ChatSession &session : h.state.sessions()) {
            QVERIFY(session.id != localId);
            if (lastText(session).startsWith(u'r'))
                holders << session.id.value_or(QString());
        }
        QCOMPARE(holders, QStringList{QStringLiteral("srv-3")});
        QCOMPARE(lastText(h.state._activeSession()), QString(200, u'r') + u'!');
    }

    // Destroying the page in the middle of a reply must still save what has arrived.
    void pageEndMidStream()
    {
        auto h = std::make_unique<Harness>();
        scriptStream({sse("text_delta", Json{{"delta", QString(400, u'p').toStdString()}, {"session_id", "srv-4"}}),
                      sse("text_delta", Json{{"delta", "never"}})},
                     Json{{"chunk_delay_ms", 2000}});
        h->send(QStringLiteral("hi"));
        QTRY_VERIFY(h->state.typewriterRunning());
        h->timers.advanceMs(16);
        // A QPointer turns null when its object is destroyed, so the check below proves that the
        // running send does not keep the page alive.
        QPointer<ChatPageState> watch(&h->state);
        h.reset();
        QVERIFY(!watch);
        // The page hands its last write to the queue, so the queue has to be emptied before the
        // store is read.
        ChatCacheQueue::drain();
        const ChatCacheStore store;
        const ChatCacheStore::Scoped cached = test::waitFor(store.loadScoped());
        QCOMPARE(cached.sessions.size(), qsizetype(1));
        const Json messages = cached.sessions[0]["messages"];
        QCOMPARE(messages.size(), size_t(2));
        // The cache holds all 400 characters received, although a single tick had shown only a
        // part of them.
        QCOMPARE(json::string(messages[1], "text"), QString(400, u'p'));
    }

    // ---- models

    void catalogue_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("keys");
        // Names are trimmed; the empty one and the number 7 are skipped without losing the rest of
        // the list.
        QTest::newRow("provider models") << QByteArray(R"({"providers":[{"id":"p1","models":["m1"," m2 ","",7]}]})")
                                         << "p1::m1,p1::m2";
        // A provider of the format "codex_cli", in any case, may come without models and gets the
        // placeholder model. Any other provider without models adds nothing.
        QTest::newRow("codex without models") << QByteArray(R"({"providers":[{"id":"cx","api_format":"CODEX_CLI"},{"id":"o"}]})")
                                              << "cx::__default_model__";
        // "a" is listed twice, as the single model and in the list; removing duplicates by key
        // keeps the first one and the order.
        QTest::newRow("model and models") << QByteArray(R"({"providers":[{"id":"p","model":"a","models":["a","b"]}]})")
                                          << "p::a,p::b";
        // A provider without an id is filed under "default", and the entry 3 is passed over.
        QTest::newRow("no id") << QByteArray(R"({"providers":[{"models":["m"]},3]})") << "default::m";
        // Without providers a flat list is read, whose entries may be plain names or objects. An
        // entry with no usable model name is dropped.
        QTest::newRow("flat") << QByteArray(R"({"data":["x",{"model":"y","provider_id":"q","name":"Y"},{"name":""},1]})")
                              << "default::x,q::y";
        // The list under "items" is not used, because "data" comes before it and is present,
        // though not as a list. The search does not go on to the next key.
        QTest::newRow("flat not a list") << QByteArray(R"({"models":null,"data":{"a":1},"items":["z"]})") << "";
        QTest::newRow("not an object") << QByteArray(R"(["x"])") << "";
    }
    void catalogue()
    {
        QFETCH(QByteArray, answer);
        QFETCH(QString, keys);
        QStringList got;
        for (const ModelInfo &m : ModelCatalogue::_dedupModels(ModelCatalogue::read(json::parse(answer))))
            got.push_back(m.key());
        QCOMPARE(got.join(u','), keys);
        // In a flat entry "name" names the provider, not the model, so the label reads "Y / y".
        const QList<ModelInfo> flat = ModelCatalogue::read(json::parse(R"({"data":[{"model":"y","provider_id":"q","name":"Y"}]})"));
        QCOMPARE(flat.first().providerName, QStringLiteral("Y"));
        QCOMPARE(flat.first().label(), QStringLiteral("Y / y"));
    }

    void selection()
    {
        Harness h;
        // Provider "a" comes first but "p1" is the default, so the test can tell "first in the
        // list" from "the server's default".
        const char *catalogue = R"({"providers":[{"id":"a","models":["a1"]},{"id":"p1","models":["x","__default_model__"]}],
                                    "default_provider_id":"p1"})";
        h.state.applyModelCatalogue(json::parse(catalogue));
        QCOMPARE(h.state.selectedModelKey(), QStringLiteral("p1::x"));
        h.state._onModelPicked(QStringLiteral("a::a1"));
        h.state.applyModelCatalogue(json::parse(catalogue));
        QCOMPARE(h.state.selectedModelKey(), QStringLiteral("a::a1"));   // still offered: kept
        // The picked model is gone from this catalogue and there is no default provider, so the
        // first model offered is taken.
        h.state.applyModelCatalogue(json::parse(R"({"providers":[{"id":"b","models":["b1"]}]})"));
        QCOMPARE(h.state.selectedModelKey(), QStringLiteral("b::b1"));
        h.state.applyModelCatalogue(json::parse(catalogue));
        h.state._onModelPicked(QStringLiteral("a::a1"));

        // Following the session: its provider's default model, else its first model.
        h.state._upsertAssistantStreamingText(QStringLiteral("s1"), QStringLiteral("x"), std::nullopt);
        // Makes s1 the active session. From here on a pick is also written to the session, and a
        // new catalogue follows the session's target.
        h.state._onSessionChanged(QStringLiteral("s1"));
        h.state._onModelPicked(QStringLiteral("p1::__default_model__"));
        QCOMPARE(h.state.sessions().first().providerId, QStringLiteral("p1"));
        // The placeholder stands for "the provider decides", so the session stores an empty model,
        // not the placeholder's name.
        QCOMPARE(h.state.sessions().first().model, QString());
        h.state._onModelPicked(QStringLiteral("a::a1"));
        // The arguments are model, provider and session. Setting the target directly leaves the
        // current selection at a::a1, so the next catalogue has to settle the difference in the
        // session's favour.
        h.state._assignSessionTarget(QString(), QStringLiteral("p1"), QStringLiteral("s1"));
        h.state.applyModelCatalogue(json::parse(catalogue));
        QCOMPARE(h.state.selectedModelKey(), QStringLiteral("p1::__default_model__"));
        // Model "gone" is not offered and provider "a" has no placeholder model, so the choice
        // falls to that provider's first model, a1.
        h.state._assignSessionTarget(QStringLiteral("gone"), QStringLiteral("a"), QStringLiteral("s1"));
        h.state.applyModelCatalogue(json::parse(catalogue));
        QCOMPARE(h.state.selectedModelKey(), QStringLiteral("a::a1"));
        h.state._assignSessionTarget(QString(), QStringLiteral("elsewhere"), QStringLiteral("s1"));
        // The pick comes after the unknown provider was assigned and writes the session's target
        // anew, so the next catalogue keeps p1::x.
        h.state._onModelPicked(QStringLiteral("p1::x"));
        h.state.applyModelCatalogue(json::parse(catalogue));
        QCOMPARE(h.state.selectedModelKey(), QStringLiteral("p1::x"));
        QCOMPARE(h.state.selectedModelLabel(), QStringLiteral("p1 / x"));
    }

    // A failed fetch reports its error but leaves the models already loaded in place, and the
    // loading mark is cleared as after a success.
    void fetchModelsFailure()
    {
        Harness h;
        h.state.applyModelCatalogue(json::parse(R"({"models":["keep"]})"));
        platform().script(QStringLiteral("second"), QStringLiteral("GET"), QStringLiteral("/api/models"),
                          Json{{"status", 502}, {"body", "bad gateway"}});
        test::waitFor(h.state._fetchModels());
        QVERIFY(h.state.modelError()->startsWith(QStringLiteral("API 错误(502)")));
        QCOMPARE(h.state.models().size(), 1);
        QVERIFY(!h.state.loadingModels());
    }

    // ---- health

    void healthSummary_data()
    {
        QTest::addColumn<Json>("pyRule");
        QTest::addColumn<Json>("tsRule");
        QTest::addColumn<QString>("summary");
        // An empty object is a valid answer without a status, shown as "-" like a side that was
        // not asked yet.
        QTest::newRow("ok and an empty object") << Json{{"body", Json{{"status", "ok"}}}} << Json{{"body", Json::object()}}
                                                << "Python: ok  |  TS: -";
        // An answer that is plain text has no status field either, so it shows "-"; a status that
        // is a boolean is written out as "true".
        QTest::newRow("text answer, true status") << Json{{"body", "up"}, {"content_type", "text/plain"}}
                                                  << Json{{"body", Json{{"status", true}}}} << "Python: -  |  TS: true";
        // One failing side replaces the whole summary, although the other one answered "ok".
        QTest::newRow("one side failing") << Json{{"body", Json{{"status", "ok"}}}}
                                          << Json{{"status", 500}, {"body", Json{{"error", "db"}}}}
                                          << "异常：API 错误(500): db";
    }
    void healthSummary()
    {
        QFETCH(Json, pyRule);
        QFETCH(Json, tsRule);
        QFETCH(QString, summary);
        Harness h;
        // Checked before any fetch: both sides start out as "-".
        QCOMPARE(h.state._healthSummaryText(), QStringLiteral("Python: -  |  TS: -"));
        platform().script(QStringLiteral("second"), QStringLiteral("GET"), QStringLiteral("/api/health"), pyRule);
        platform().script(QStringLiteral("api"), QStringLiteral("GET"), QStringLiteral("/health"), tsRule);
        test::waitFor(h.state._fetchHealth());
        QCOMPARE(h.state._healthSummaryText(), summary);
        QVERIFY(!h.state.checkingHealth());
        // With an error set, the good result of the other side is dropped as well, so the page
        // never shows half of a check.
        if (h.state.healthError())
            QVERIFY(!h.state.pyHealth());
    }

    // ---- the manager panel's delete

    void deleteById()
    {
        Harness h;
        // Each delete refreshes the list; an empty one keeps the count to
        // what the deletes did.
        platform().script(QStringLiteral("second"), QStringLiteral("GET"), QStringLiteral("/api/sessions"),
                          Json{{"body", Json{{"sessions", Json::array()}}}});
        for (const char *id : {"a", "b", "c"})
            h.state._upsertAssistantStreamingText(QString::fromLatin1(id), QStringLiteral("x"), std::nullopt);
        h.state._onSessionChanged(QStringLiteral("b"));
        // Sets the mark by hand, without a real send, to show that a delete is refused while a
        // reply is running.
        h.state.setSending(true);
        test::waitFor(h.state._deleteSessionById(QStringLiteral("b")));
        QCOMPARE(h.state.sessions().size(), 3);   // a reply runs: nothing
        h.state.setSending(false);
        QSignalSpy notices(&h.state, &ChatPageState::notice);
        // The path ends in a wildcard, so the rule answers for any session id. The server refuses
        // the delete here.
        platform().script(QStringLiteral("second"), QStringLiteral("DELETE"), QStringLiteral("/api/session/*"),
                          Json{{"status", 500}, {"body", Json{{"message", "nope"}}}});
        test::waitFor(h.state._deleteSessionById(QStringLiteral("b")));
        QCOMPARE(notices.size(), 1);
        QCOMPARE(notices.first().first().toString(), QStringLiteral("删除会话失败：API 错误(500): nope"));
        // The session is removed locally even though the server said no; the user gets the notice,
        // and since the active session was the deleted one, another becomes active.
        QCOMPARE(h.state.activeSessionId(), QStringLiteral("a"));
        QCOMPARE(h.state.sessions().size(), 2);
        // The removal is written to the cache too.
        h.timers.advanceMs(ChatPageState::kCachePersistDelayMs);
        // The timer only queues the write, so the store is loaded again and again until the file
        // shows two sessions.
        QTRY_COMPARE(test::waitFor(ChatCacheStore().loadScoped()).sessions.size(), qsizetype(2));
    }

    // ---- export

    void exportText()
    {
        // A session without an id is the draft: the export writes "local-draft" and the default
        // title, and the title given here is ignored.
        ChatSession draft{std::nullopt, QStringLiteral("ignored"), {}, {}, {}, false};
        // The user's text is trimmed and the blank assistant text becomes "(空内容)". Of a run, only
        // the fields with content are written, so "ls" with a blank status gives just its command
        // line.
        draft.messages = {ChatMessage{Role::user, QStringLiteral(" 问 "), {}, {}},
                          ChatMessage{Role::assistant, QStringLiteral("  \n "), QStringLiteral("not exported"),
                                      {run("ls", " ", std::nullopt), run("id", "done", true, " uid ", " l ")}},
                          ChatMessage{Role::system, QStringLiteral("sys\nline"), {}, {}}};
        // The last argument is milliseconds: 34 must be printed with three digits, as .034.
        const QDateTime now(QDate(2026, 12, 15), QTime(20, 1, 2, 34));
        QCOMPARE(ChatExport::build(draft, now),
                 QStringLiteral("# ZeltoLab Chat 导出\n导出时间: 2026-12-15T20:01:02.034\n会话ID: local-draft\n会话标题: 新建对话\n\n"
                                "## 1. 用户\n问\n\n## 2. AI\n(空内容)\n\n[tools]\n- command: ls\n- command: id\n  status: done\n"
                                "  output: uid\n  log: l\n\n## 3. 系统\nsys\nline"));
        Harness h;
        QSignalSpy notices(&h.state, &ChatPageState::notice);
        // An empty page exports nothing: the call returns false and says why in a notice.
        QVERIFY(!h.state.exportActiveConversationText());
        QCOMPARE(notices.first().first().toString(), QStringLiteral("当前会话暂无可导出内容"));
    }

    // ---- words of the bubble, the live panel and the layout

    void bubbleCuts_data()
    {
        QTest::addColumn<int>("role");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("thinking");   // the message's own
        QTest::addColumn<bool>("runs");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("shownThinking");
        // The role travels as an int, a type Qt's test table knows without registration, and is
        // cast back in bubbleCuts().
        const int a = int(Role::assistant);
        // The cut runs from the tools section to the end of the text, so a flags section after it
        // goes too. In the row "flags stay", which has no tools section, the flags are kept.
        QTest::newRow("tools cut") << a << "Hi\r\n\n---\n[tools]\n- ls\n\n---\n[flags]\n- f" << "" << false << "Hi" << "";
        // With nothing left to show but runs to list, a fixed line fills the bubble; in the next
        // row there are no runs either, so the text stays empty.
        QTest::newRow("only tools, with runs") << a << "---\n[tools]\n- ls" << "" << true << "（工具调用已折叠）" << "";
        QTest::newRow("only tools, nothing else") << a << "---\n[tools]\n- ls" << "" << false << "" << "";
        QTest::newRow("flags stay") << a << "Hi\n\n---\n[flags]\n- f" << "" << false << "Hi\n\n---\n[flags]\n- f" << "";
        QTest::newRow("user never cut") << int(Role::user) << "a\n---\n[tools]" << "" << false << "a\n---\n[tools]" << "";
        // The quoted block under the heading moves to the thinking part and loses its "> " marks;
        // the first line without a mark ends the block.
        QTest::newRow("inline thinking") << a << "> *思考过程*\n> a\n> b\nAnswer" << "" << false << "Answer" << "a\nb";
        QTest::newRow("two asterisks not recognised") << a << "> **思考过程**\n> a\nAnswer" << "" << false
                                                      << "> **思考过程**\n> a\nAnswer" << "";
        // The block may stand between other lines; taking it out joins "Intro" and "End" without
        // an empty line.
        QTest::newRow("block after lines") << a << "Intro\n> 思考过程\n> x\nEnd" << "" << false << "Intro\nEnd" << "x";
        // The message's own thinking, trimmed, is shown instead of the quoted one, but the quoted
        // block is still taken out of the text.
        QTest::newRow("own thinking wins") << a << "> 思考过程\n> x\nEnd" << " own " << false << "End" << "own";
        QTest::newRow("thinking only") << a << "" << "t" << false << "（工具调用已折叠）" << "t";
    }
    void bubbleCuts()
    {
        QFETCH(int, role);
        QFETCH(QString, text);
        QFETCH(QString, thinking);
        QFETCH(bool, runs);
        QFETCH(QString, shown);
        QFETCH(QString, shownThinking);
        ChatMessage m{Role(role), text, thinking, {}};
        if (runs)
            m.toolRuns = {run("ls", "done", true)};
        const MessageBubbleText::Shown got = MessageBubbleText::forMessage(m);
        QCOMPARE(got.text, shown);
        QCOMPARE(got.thinking, shownThinking);
    }

    void bubbleRunsAndBadges()
    {
        // Folded, the bubble lists the newest four runs, newest first: of six these are the
        // indexes 5, 4, 3 and 2. Unfolded, it lists all six.
        QCOMPARE(MessageBubbleText::listedRuns(6, false), (QList<qsizetype>{5, 4, 3, 2}));
        QCOMPARE(MessageBubbleText::listedRuns(6, true).size(), 6);
        // While success is unknown the badge shows the status in capitals, or "RUN" for a blank
        // one. A known success decides by itself, even with an empty status.
        QCOMPARE(MessageBubbleText::badge(run("x", "running", std::nullopt)).text, QStringLiteral("RUNNING"));
        QCOMPARE(MessageBubbleText::badge(run("x", " ", std::nullopt)).text, QStringLiteral("RUN"));
        QCOMPARE(MessageBubbleText::badge(run("x", "", true)).color, 0x32AA5Fu);
        QCOMPARE(MessageBubbleText::badge(run("x", "", false)).text, QStringLiteral("FAIL"));
        // The fold button appears above 120 characters or with a second line, so 120 is the last
        // length that shows without it; blank text has none.
        QVERIFY(!MessageBubbleText::_shouldShowInlineToggle(QString(120, u'o')));
        QVERIFY(MessageBubbleText::_shouldShowInlineToggle(QString(121, u'o')));
        QVERIFY(MessageBubbleText::_shouldShowInlineToggle(QStringLiteral("a\nb")));
        QVERIFY(!MessageBubbleText::_shouldShowInlineToggle(QStringLiteral("  ")));
    }

    void panelWords()
    {
        using Icon = LiveToolPanelRules::StatusIcon;
        // The icon is chosen from the words of the status, so the reducer's status texts and these
        // rules have to change together.
        QCOMPARE(LiveToolPanelRules::iconFor(QStringLiteral("命令执行完成")), Icon::done);
        QCOMPARE(LiveToolPanelRules::iconFor(QStringLiteral("命令执行失败")), Icon::failed);
        QCOMPARE(LiveToolPanelRules::iconFor(QStringLiteral("运行命令中: ls")), Icon::command);
        QCOMPARE(LiveToolPanelRules::iconFor(QStringLiteral("生成回复中...")), Icon::thinking);
        QCOMPARE(LiveToolPanelRules::statusText(QStringLiteral("  ")), QStringLiteral("处理中..."));
        // Two runs need no button, so its text is empty; from three on it tells the number, or
        // offers to fold the list again.
        QCOMPARE(LiveToolPanelRules::toggleText(2, false), QString());
        QCOMPARE(LiveToolPanelRules::toggleText(3, false), QStringLiteral("展开全部 (3)"));
        QCOMPARE(LiveToolPanelRules::toggleText(3, true), QStringLiteral("收起工具运行"));
        QCOMPARE(LiveToolPanelRules::detailTitle(run("ls", "running", std::nullopt)), QStringLiteral("RUNNING  -  ls"));
        QCOMPARE(LiveToolPanelRules::detailTitle(run("ls", "done", true)), QStringLiteral("OK  -  ls"));
        QCOMPARE(LiveToolPanelRules::detailBody(run("ls", "", std::nullopt)), QStringLiteral("(no output)"));
        // The log comes before the output, both trimmed, with an empty line between them. run()
        // takes them the other way round: output, then log.
        QCOMPARE(LiveToolPanelRules::detailBody(run("ls", "", true, " out ", " log ")), QStringLiteral("log\n\nout"));
    }

    void layoutMeasures()
    {
        // 1100 is the first desktop width; one pixel less gives the narrow layout and also changes
        // the bottom inset from 86 to 84.
        QVERIFY(ChatPageLayout::isDesktop(1100));
        QVERIFY(!ChatPageLayout::isDesktop(1099));
        QCOMPARE(ChatPageLayout::leftColumnWidth(1280), 250);
        QCOMPARE(ChatPageLayout::rightColumnWidth(1279), 280);
        QCOMPARE(ChatPageLayout::bottomInset(1100), 86);
        QCOMPARE(ChatPageLayout::bottomInset(1099), 84);
        // One entry is 48 high and the popup sits right on top of its anchor: 500 - 48 = 452, with
        // the anchor's left edge and width.
        QCOMPARE(ChatPageLayout::modelPopupRect(QRect(10, 500, 200, 40), 1), QRect(10, 452, 200, 48));
        // Ten entries would need 480, but the height stops at 288, which is six entries.
        QCOMPARE(ChatPageLayout::modelPopupRect(QRect(10, 500, 200, 40), 10).height(), 288);
        // Three entries need 144 while only 30 lie above the anchor; the top would be -114 and is
        // held at 0.
        QCOMPARE(ChatPageLayout::modelPopupRect(QRect(10, 30, 200, 40), 3).top(), 0);
    }

private:
    // Built with the test object, so the path exists before initTestCase() passes it on, and the
    // folder lasts until after the final test.
    QTemporaryDir m_keyDir;
    // Replaced in init() and released in cleanup(), where the release has to follow the draining
    // of the cache queue.
    std::unique_ptr<ScopedDataDir> m_data;
};

ZLDK_TEST_GUILESS_MAIN(ChatSendTest)
#include "test_chat_send.moc"
