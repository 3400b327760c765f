/*
 * Tests a streamed AI chat in two layers. The first four tests pass plain data to the static
 * functions of WorkspaceAssistantReducer. The others open a page state through WorkspaceFixture,
 * send a message and check what the state shows against replies that FakePlatform gives. Scripts
 * and delays must be in place before the send they are meant for, since the request starts with
 * it. The tests then wait on the state's flags or poll a line, because replies arrive through the
 * event loop. The expected Chinese strings are compared exactly, so a change of wording has to be
 * made here as well.
 */
#include "fake_platform.h"
#include "test_support.h"
#include "wait_for.h"
#include "workspace_fixture.h"

#include "platform/detached_task.h"
#include "platform/http_client.h"
#include "services/workspace/workspace_assistant_reducer.h"

#include <QRegularExpression>
#include <QTest>

using namespace zl;
using zl::test::FakePlatform;
using zl::test::RecordedRequest;
using zl::test::WorkspaceFixture;

namespace {

// Tests compare the size of this list with their own sends (1, 3, 0, 2), so they rely on the
// record starting empty for each fixture.
QList<RecordedRequest> chatRequests()
{
    return WorkspaceFixture::requestsTo(WorkspaceFixture::kChatPath);
}

// _sendAssistantMessage takes no text and reads the input field, so the field is set first.
// runDetached doesn't wait for the reply: callers can check what the send did at once, and must
// then wait themselves.
void send(QuestionSolvingWorkspaceState &state, const QString &text)
{
    state.setAiInputText(text);
    runDetached(state._sendAssistantMessage());
}

// Both flags count, because a command started by the reply has its own running flag beside the
// stream's. The condition is tested before any waiting, so calling this before a send has raised
// _aiStreaming returns true straight away. After 20 seconds it gives false, hence the QVERIFY
// around each call.
bool waitIdle(QuestionSolvingWorkspaceState &state)
{
    return QTest::qWaitFor([&] { return !state._aiStreaming && !state._execRunning; }, 20000);
}

// Builds one server-sent event block. The blank line at the end closes the block; without it the
// reader would still be waiting for more fields. The single "data: " prefix needs the dumped JSON
// to stay on one line.
QString sse(const char *event, const Json &data)
{
    return QStringLiteral("event: ") + QString::fromUtf8(event) + QStringLiteral("\ndata: ")
        + QString::fromUtf8(json::dump(data)) + QStringLiteral("\n\n");
}

} // namespace

// Qt Test runs each private slot as a test and takes a slot named with "_data" as the source of
// rows for the test of that name. Q_OBJECT in a .cpp file is why the .moc file is included at the
// end.
class TestWorkspaceAssistant : public QObject {
    Q_OBJECT

private slots:
    void reducer_data();
    void reducer();
    void qidField_data();
    void qidField();
    void errorMeta_data();
    void errorMeta();
    void failureLines();

    void announcedCommandRunsAtOnce();
    void subnetScanIsRefused();
    void refusedInputAndMissingSkillToken();
    void skillTokenRefusalReopens();
    void streamFailures_data();
    void streamFailures();
    void streamsWithoutDone_data();
    void streamsWithoutDone();
    void interruptThenResend();
    void pageClosedDuringReplyShowsInterruptOnReopen();
};

// Each row must stream its values in the order of the columns. The test starts from status "s0"
// and an empty reply, so a row that expects "s0" shows that its events leave the status alone.
void TestWorkspaceAssistant::reducer_data()
{
    QTest::addColumn<QString>("events");   // a JSON list of event maps
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("reply");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QStringList>("commands");
    QTest::addColumn<QStringList>("flagTexts");
    QTest::addColumn<QString>("chatSessionId");

    // The reply grows to "Hello " and is trimmed when done turns it into the line "AI: Hello",
    // which also empties the reply. The flag texts keep each piece as it came, with the blank in
    // "lo ", while the session id loses its blanks.
    QTest::newRow("pieces then done")
        << R"([{"event":"text_delta","delta":"Hel","chat_session_id":" wc-1 "},{"event":"text_delta","delta":"lo "},{"event":"done"}])"
        << "空闲" << "" << QStringList{"AI: Hello"} << QStringList{} << QStringList{} << QStringList{"Hel", "lo "}
        << "wc-1";
    // A content of blanks counts as missing, so the answer key is used instead. The text stays in
    // the reply, since no done event follows.
    QTest::newRow("message with only an answer")
        << R"([{"event":"message","content":" ","answer":"x y"}])" << "s0" << "x y" << QStringList{} << QStringList{}
        << QStringList{} << QStringList{"x y"} << "";
    QTest::newRow("message without text") << R"([{"event":"message","content":""}])" << "s0" << "" << QStringList{}
                                          << QStringList{} << QStringList{} << QStringList{} << "";
    QTest::newRow("provider without model") << R"([{"event":"provider","provider":"p"}])" << "模型: p" << ""
                                            << QStringList{} << QStringList{} << QStringList{} << QStringList{} << "";
    // The event name is matched after trimming and without regard to case.
    QTest::newRow("provider with model") << R"([{"event":" Provider ","provider":"p","model":"m"}])" << "模型: p · m"
                                         << "" << QStringList{} << QStringList{} << QStringList{} << QStringList{}
                                         << "";
    // The sid key also gives a session id, and a status sent with the event replaces the shown
    // one.
    QTest::newRow("thinking") << R"([{"event":"thinking","sid":"s-9"},{"event":"thinking","status":"读题"}])" << "读题"
                              << "" << QStringList{} << QStringList{} << QStringList{} << QStringList{} << "s-9";
    // The command is trimmed, and this known reason code is shown as its Chinese text.
    QTest::newRow("tool start")
        << R"([{"event":"tool_start","command":" cat f ","reason":"read_only_or_low_risk"}])" << "运行命令中..." << ""
        << QStringList{} << QStringList{"[ai-req] $ cat f", "[ai-req] 只读/低风险操作"} << QStringList{"cat f"}
        << QStringList{} << "";
    // The plugin events act like the tool events: the tool key stands in for the command and
    // message for the reason. A reason that isn't a known code is shown with its underscores as
    // blanks, so "x_y" becomes "x y".
    QTest::newRow("plugin alias, message reason")
        << R"([{"event":"plugin_start","tool":"id","message":"x_y"},{"event":"plugin_end","success":true}])"
        << "思考中..." << "" << QStringList{} << QStringList{"[ai-req] $ id", "[ai-req] x y", "[ai] [ok]"}
        << QStringList{"id"} << QStringList{} << "";
    // The command to run keeps its control characters, but the terminal line shows them as ^M and
    // ^[. Written raw, the carriage return and the erase sequence would wipe "rm -rf x" from the
    // screen and leave just "ls" for the user to see.
    QTest::newRow("escapes in the command")
        << R"([{"event":"tool_start","command":"rm -rf x\r\u001b[2Kls"}])" << "运行命令中..." << "" << QStringList{}
        << QStringList{"[ai-req] $ rm -rf x^M^[[2Kls"} << QStringList{"rm -rf x\r\x1b[2Kls"} << QStringList{} << "";
    // Without a command there is nothing to announce, so the reason is dropped too, though the
    // status still changes.
    QTest::newRow("tool start without command") << R"([{"event":"tool_start","reason":"r"}])" << "运行命令中..." << ""
                                                << QStringList{} << QStringList{} << QStringList{} << QStringList{}
                                                << "";
    // Success needs a JSON boolean; the string "true" counts as a failure.
    QTest::newRow("success as a text") << R"([{"event":"tool_end","success":"true"}])" << "思考中..." << ""
                                       << QStringList{} << QStringList{"[ai] [failed]"} << QStringList{}
                                       << QStringList{} << "";
    // Output is passed on untrimmed, line break included, and an event without output adds no
    // line.
    QTest::newRow("tool log") << R"([{"event":"tool_log","output":" out \n"},{"event":"tool_log"}])" << "s0" << ""
                              << QStringList{} << QStringList{" out \n"} << QStringList{} << QStringList{} << "";
    // An error doesn't end the reading: the later text still reaches the reply, while the status
    // stays at the error. An error without a message is shown as "unknown".
    QTest::newRow("errors go on")
        << R"([{"event":"error","message":"boom"},{"event":"error"},{"event":"text","text":"t"}])" << "错误" << "t"
        << QStringList{"AI错误: boom", "AI错误: unknown"} << QStringList{} << QStringList{} << QStringList{"t"} << "";
    // These events have no fields besides their name. The delta then adds neither reply nor flag
    // text, and the tool start changes just the status.
    QTest::newRow("data that is not an object")
        << R"([{"event":"text_delta"},{"event":"tool_start"}])" << "运行命令中..." << "" << QStringList{}
        << QStringList{} << QStringList{} << QStringList{} << "";
    // When flag has a value, flags isn't read, so flag{b} is missing from the result. In a list,
    // blank and null entries are skipped, an object is kept as its JSON text and the number 3
    // becomes "3".
    QTest::newRow("flag keys")
        << R"([{"event":"x","flag":" flag{a} ","flags":"flag{b}"},{"event":"y","flags":["flag{c}",{"k":"flag{d}"}," ",null,3]}])"
        << "s0" << "" << QStringList{} << QStringList{} << QStringList{}
        << QStringList{"flag{a}", "flag{c}", R"({"k":"flag{d}"})", "3"} << "";
    // The session id of a done event isn't reported either: the expected id is empty although "c"
    // was sent. In the first row the id comes from a text_delta.
    QTest::newRow("done reads no flag keys") << R"([{"event":"done","flag":"flag{z}","chat_session_id":"c"}])"
                                             << "空闲" << "" << QStringList{} << QStringList{} << QStringList{}
                                             << QStringList{} << "";
}

void TestWorkspaceAssistant::reducer()
{
    QFETCH(QString, events);
    QFETCH(QString, status);
    QFETCH(QString, reply);
    QFETCH(QStringList, messages);
    QFETCH(QStringList, lines);
    QFETCH(QStringList, commands);
    QFETCH(QStringList, flagTexts);
    QFETCH(QString, chatSessionId);
    QString gotStatus = QStringLiteral("s0");
    QString gotReply;
    QStringList gotMessages;
    QStringList gotLines, gotCommands, gotFlags;
    QString gotChat;
    // The got variables carry over from one event to the next, and handle changes status, reply
    // and messages through the transcript it is given. Lines, commands and flag texts come back as
    // effects and are collected here.
    for (const Json &event : json::parse(events.toUtf8())) {
        const AssistantEventEffects e =
            WorkspaceAssistantReducer::handle(event, AssistantTranscript{gotStatus, gotReply, gotMessages});
        gotLines << e.terminalLines;
        if (!e.command.isEmpty())
            gotCommands << e.command;
        gotFlags << e.flagTexts;
        // Most events have no id, so an empty one must not erase the id an earlier event gave.
        if (!e.chatSessionId.isEmpty())
            gotChat = e.chatSessionId;
    }
    QCOMPARE(gotStatus, status);
    QCOMPARE(gotReply, reply);
    QCOMPARE(gotMessages, messages);
    QCOMPARE(gotLines, lines);
    QCOMPARE(gotCommands, commands);
    QCOMPARE(gotFlags, flagTexts);
    QCOMPARE(gotChat, chatSessionId);
}

// The check looks for an opening bracket, QID in any case and a colon, with blanks allowed between
// them. A closing bracket isn't needed, as the third row shows.
void TestWorkspaceAssistant::qidField_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("forbidden");
    QTest::newRow("blanks and lower case") << "[ qid : 1] hi" << true;
    QTest::newRow("plain") << "[QID:web-01]" << true;
    // U+3000 is the wide blank of Chinese input methods. A regular expression's \s matches it in
    // Qt only with Unicode properties switched on.
    QTest::newRow("ideographic space") << QString::fromUtf16(u"[\u3000QID:") << true;
    QTest::newRow("letters only") << "QID web-01" << false;
    QTest::newRow("no colon") << "[QID web]" << false;
    QTest::newRow("other word") << "[QIDX:" << false;
}

void TestWorkspaceAssistant::qidField()
{
    QFETCH(QString, text);
    QFETCH(bool, forbidden);
    QCOMPARE(WorkspaceAssistantReducer::containsForbiddenQidField(text), forbidden);
}

// Text that parses as a JSON object is split into code and reason. Anything else, be it a list,
// plain text or broken JSON, becomes the reason as a whole, trimmed, with an empty code.
void TestWorkspaceAssistant::errorMeta_data()
{
    QTest::addColumn<QString>("raw");
    QTest::addColumn<QString>("errorCode");
    QTest::addColumn<QString>("reason");
    QTest::newRow("empty") << "  " << "" << "";
    // The reason key wins over message when both are there.
    QTest::newRow("object") << R"( {"error":" e ","message":"m","reason":"r"} )" << "e" << "r";
    // A numeric code is turned into text, and detail serves as the reason.
    QTest::newRow("code and detail") << R"({"code":7,"detail":"d"})" << "7" << "d";
    QTest::newRow("description") << R"({"error_description":"x"})" << "" << "x";
    QTest::newRow("list") << "[1, 2]" << "" << "[1, 2]";
    QTest::newRow("text") << " plain t " << "" << "plain t";
    QTest::newRow("broken JSON") << "{\"error\":" << "" << "{\"error\":";
}

void TestWorkspaceAssistant::errorMeta()
{
    QFETCH(QString, raw);
    QFETCH(QString, errorCode);
    QFETCH(QString, reason);
    QCOMPARE(WorkspaceAssistantReducer::parseErrorMetaFromRaw(raw), (AssistantErrorMeta{errorCode, reason}));
}

void TestWorkspaceAssistant::failureLines()
{
    using R = WorkspaceAssistantReducer;
    QCOMPARE(R::streamFailureLine(500, {QString(), QStringLiteral("t")}), QStringLiteral("流式失败: HTTP 500 t"));
    QCOMPARE(R::streamFailureLine(500, {}), QStringLiteral("流式失败: HTTP 500"));
    // Equal code and reason are printed once, so the line ends in "a" and not "a / a".
    QCOMPARE(R::streamFailureLine(502, {QStringLiteral("a"), QStringLiteral("a")}), QStringLiteral("流式失败: HTTP 502 a"));
    QCOMPARE(R::streamFailureLine(502, {QStringLiteral("a"), QStringLiteral("b")}),
             QStringLiteral("流式失败: HTTP 502 a / b"));
    // Bodies that are neither a map nor a text give nothing.
    QCOMPARE(R::extractHttpErrorMeta(HttpError(HttpErrorKind::Response, QString(), 500, Json(3))), AssistantErrorMeta());
    QCOMPARE(R::extractHttpErrorMeta(HttpError(HttpErrorKind::Response, QString(), 500, Json::array({"x"}))),
             AssistantErrorMeta());
    // A list of numbers is read as the bytes of a text: 104 and 105 are "h" and "i". The result
    // has no code because "hi" isn't a JSON object.
    QCOMPARE(R::extractHttpErrorMeta(HttpError(HttpErrorKind::Response, QString(), 500, Json::array({104, 105}))),
             (AssistantErrorMeta{QString(), QStringLiteral("hi")}));
}

// Follows one message from the input field to a flag in the notes: the reply announces a command,
// the state runs it, and its output yields the suspected flag.
void TestWorkspaceAssistant::announcedCommandRunsAtOnce()
{
    WorkspaceFixture fx;
    QuestionSolvingWorkspaceState &state = fx.open();
    send(state, QStringLiteral(" 读取 flag 文件 "));
    // The user's line shows at once and the input is cleared.
    QCOMPARE(state._aiMessages, QStringList{"你: 读取 flag 文件"});
    QCOMPARE(state._aiInputText, QString());
    QVERIFY(state._aiStreaming);
    QVERIFY(waitIdle(state));

    const auto chats = chatRequests();
    QCOMPARE(chats.size(), 1);
    // The state puts the [QID:...] prefix in front of the trimmed text itself. The user's line in
    // the chat is shown without it.
    QVERIFY(chats.first().json.value("text", std::string()) == "[QID:web-01] 读取 flag 文件");
    // A first message has no session to continue. The id comes with the reply and is checked
    // further down.
    QVERIFY(!chats.first().json.contains("chat_session_id"));
    QCOMPARE(WorkspaceFixture::countRequests(WorkspaceFixture::kExecPath), 1);
    const QStringList lines = fx.terminalLines();
    for (const char *line : {"[ai-req] $ cat /home/ctf/flag.txt", "[ai-req] 只读/低风险操作",
                             "[exec/L0] $ cat /home/ctf/flag.txt", "flag{web-01-demo}"})
        QVERIFY2(lines.contains(QString::fromUtf8(line)), qPrintable(lines.join(u'\n')));
    QVERIFY(state._aiMessages.last().startsWith(u"AI: "));
    QCOMPARE(state._aiStatus, QStringLiteral("空闲"));
    QVERIFY(!state._workspaceChatSessionId.isEmpty());
    QCOMPARE(state._executedCommands(), QStringList{"cat /home/ctf/flag.txt"});

    // waitIdle doesn't cover the search for flags, so the fixture's timers are moved on by hand
    // before the suspects are read.
    fx.timers().advanceMs(1200);
    QCOMPARE(state._suspectedFlags().size(), 1);
    // Held as a copy, so that its flag can still be passed on after confirming has changed the
    // list.
    const FlagSuspect suspect = state._suspectedFlags().first();
    QCOMPARE(suspect.flag, QStringLiteral("flag{web-01-demo}"));
    QCOMPARE(suspect.source, QStringLiteral("shell"));
    QVERIFY(suspect.matched);
    state._confirmSuspectedFlag(suspect.flag);
    state._insertFlagIntoWp(suspect.flag);
    QVERIFY(state._wpText.endsWith(u"- Flag: `flag{web-01-demo}`"));
    QVERIFY(fx.notices().contains(u"执行完成 (L0) 只读/低风险操作"));
}

// The refused command leaves its own status in place of the idle one, and it isn't counted among
// the executed commands.
void TestWorkspaceAssistant::subnetScanIsRefused()
{
    WorkspaceFixture fx;
    QuestionSolvingWorkspaceState &state = fx.open();
    send(state, QStringLiteral("扫描一下整个网段"));
    QVERIFY(waitIdle(state));
    QVERIFY(fx.terminalLines().contains(u"[guard/L3] 大范围网络扫描，已拒绝"));
    QCOMPARE(state._aiStatus, QStringLiteral("命令被风控拦截"));
    QVERIFY(state._executedCommands().isEmpty());
}

void TestWorkspaceAssistant::refusedInputAndMissingSkillToken()
{
    WorkspaceFixture fx;
    QuestionSolvingWorkspaceState &state = fx.open();
    state.setAiInputText(QStringLiteral("[ qid : x] go"));
    // Waits for the task itself. A refused send need not raise _aiStreaming, so waitIdle could
    // return before anything had been checked.
    test::waitFor(state._sendAssistantMessage());
    QCOMPARE(fx.notices(), QStringList{"检测到违规字段 [QID:]，已拦截发送"});
    // The refused text stays in the input field, where the user can correct it, and no chat line
    // is added.
    QCOMPARE(state._aiInputText, QStringLiteral("[ qid : x] go"));
    QVERIFY(state._aiMessages.isEmpty());

    // A token made of blanks counts as missing. This is found after the user's line has been added
    // but before a request goes out, hence two messages and no chat request.
    state._workspaceSkillToken = QStringLiteral(" ");
    state.setAiInputText(QStringLiteral("hi"));
    test::waitFor(state._sendAssistantMessage());
    QCOMPARE(state._aiMessages, (QStringList{"你: hi", "AI错误: workspace skill token 缺失，请重连会话"}));
    QCOMPARE(state._aiStatus, QStringLiteral("错误"));
    QVERIFY(!state._aiStreaming);
    QCOMPARE(chatRequests().size(), 0);
}

// A 403 with this error code makes the state reopen its session. Other 403 replies end as plain
// failures, see streamFailures_data.
void TestWorkspaceAssistant::skillTokenRefusalReopens()
{
    WorkspaceFixture fx;
    QuestionSolvingWorkspaceState &state = fx.open();
    send(state, QStringLiteral("你好"));
    QVERIFY(waitIdle(state));
    QVERIFY(!state._workspaceChatSessionId.isEmpty());

    // With "times" at 1 the refusal answers one request, so the third message gets a normal reply
    // again.
    FakePlatform::instance().script(
        "api", "POST", WorkspaceFixture::kChatPath,
        Json{{"status", 403}, {"body", {{"error", "workspace_skill_auth_failed"}, {"message", "m"}}}, {"times", 1}});
    send(state, QStringLiteral("再来"));
    QVERIFY(waitIdle(state));
    QVERIFY(state._aiMessages.contains(u"AI错误: workspace_skill_auth_failed (m)，正在自动重连会话..."));
    // waitIdle knows nothing of the reopening, so its closing line is polled for.
    QTRY_COMPARE_WITH_TIMEOUT(state._aiMessages.last(), QStringLiteral("会话已自动重连，可重新发送上一条消息"), 20000);
    QCOMPARE(state._aiStatus, QStringLiteral("空闲"));
    // The old chat session is dropped with the reopening. That is why the second request below
    // still carries an id and the third has none.
    QCOMPARE(state._workspaceChatSessionId, QString());

    send(state, QStringLiteral("第三次"));
    QVERIFY(waitIdle(state));
    const auto chats = chatRequests();
    QCOMPARE(chats.size(), 3);
    QVERIFY(chats.at(1).json.contains("chat_session_id"));
    QVERIFY(!chats.at(2).json.contains("chat_session_id"));
}

// Each rule is the JSON that FakePlatform takes as its script, and line is the chat line expected
// from it.
void TestWorkspaceAssistant::streamFailures_data()
{
    QTest::addColumn<QString>("rule");
    QTest::addColumn<QString>("line");
    QTest::newRow("500 text") << R"({"status": 500, "body": "t", "content_type": "text/plain"})" << "流式失败: HTTP 500 t";
    QTest::newRow("500 empty") << R"({"status": 500, "body": "", "content_type": "text/plain"})" << "流式失败: HTTP 500";
    QTest::newRow("403 text") << R"({"status": 403, "body": "no way", "content_type": "text/plain"})"
                              << "流式失败: HTTP 403 no way";
    QTest::newRow("403 other code") << R"({"status": 403, "body": {"error": "e", "reason": "r"}})"
                                    << "流式失败: HTTP 403 e / r";
}

void TestWorkspaceAssistant::streamFailures()
{
    QFETCH(QString, rule);
    QFETCH(QString, line);
    WorkspaceFixture fx;
    QuestionSolvingWorkspaceState &state = fx.open();
    FakePlatform::instance().script("api", "POST", WorkspaceFixture::kChatPath, json::parse(rule.toUtf8()));
    send(state, QStringLiteral("hi"));
    QVERIFY(waitIdle(state));
    // The whole list is compared, so a failed request must add one line and no "AI: " line.
    QCOMPARE(state._aiMessages, (QStringList{"你: hi", line}));
    QCOMPARE(state._aiStatus, QStringLiteral("错误"));
    // The token has to be released after a failure too, as it stands for a request that can still
    // be cancelled.
    QVERIFY(!state._aiCancelToken);
}

// The end of the stream has to do the work of the missing done event: store the reply so far and
// set the status.
void TestWorkspaceAssistant::streamsWithoutDone_data()
{
    QTest::addColumn<QStringList>("chunks");
    QTest::addColumn<bool>("drop");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("last");
    // With no text received there is nothing to store, so the user's line stays last, but the
    // status still returns to idle.
    QTest::newRow("thinking, then the end") << QStringList{sse("thinking", Json{{"status", "想"}})} << false << "空闲"
                                            << "你: hi";
    QTest::newRow("provider and a piece")
        << QStringList{sse("provider", Json{{"provider", "p"}}), sse("text_delta", Json{{"delta", "A"}})} << false
        << "空闲" << "AI: A";
    // The normal end of the stream must not replace the error status with the idle one.
    QTest::newRow("an error stays") << QStringList{sse("error", Json{{"error", "x"}})} << false << "错误" << "AI错误: x";
    // The second block breaks off inside its JSON and adds no text. The "Hi" received before it is
    // kept and comes last, while the dropped connection sets the error status.
    QTest::newRow("cut in a block")
        << QStringList{sse("text_delta", Json{{"delta", "Hi"}}), QStringLiteral("event: text_delta\ndata: {\"del")}
        << true << "错误" << "AI: Hi";
}

void TestWorkspaceAssistant::streamsWithoutDone()
{
    QFETCH(QStringList, chunks);
    QFETCH(bool, drop);
    QFETCH(QString, status);
    QFETCH(QString, last);
    WorkspaceFixture fx;
    QuestionSolvingWorkspaceState &state = fx.open();
    Json list = Json::array();
    for (const QString &c : chunks)
        list.push_back(json::toStd(c));
    FakePlatform::instance().script("api", "POST", WorkspaceFixture::kChatPath,
                                    Json{{"chunks", list}, {"content_type", "text/event-stream"}, {"drop", drop}});
    send(state, QStringLiteral("hi"));
    QVERIFY(waitIdle(state));
    QCOMPARE(state._aiStatus, status);
    QCOMPARE(state._aiMessages.last(), last);
    // The reply has moved into the messages; left here as well, it would be shown twice.
    QCOMPARE(state._aiReplyText, QString());
}

void TestWorkspaceAssistant::interruptThenResend()
{
    WorkspaceFixture fx;
    // The delay keeps the reply coming in slowly enough for the interrupt to meet a stream that is
    // still running.
    FakePlatform::instance().setState(Json{{"runtime_chat_delay_ms", 150}});
    QuestionSolvingWorkspaceState &state = fx.open();
    send(state, QStringLiteral("第一个"));
    // Some text must have arrived first, or there would be no partial reply to keep.
    QTRY_VERIFY_WITH_TIMEOUT(!state._aiReplyText.isEmpty(), 20000);
    state._interruptAssistantMessage();
    QVERIFY(!state._aiStreaming);
    QCOMPARE(state._aiStatus, QStringLiteral("已中断"));
    // The user's line first; the reply so far ends as an "AI: " line once
    // the request has seen its cancellation.
    QTRY_VERIFY_WITH_TIMEOUT(state._aiMessages.contains(u"AI 响应已中断"), 20000);
    QCOMPARE(state._aiMessages.mid(0, 3),
             (QStringList{"你: 第一个", "你已中断当前 AI 响应", "AI 响应已中断"}));
    // value gives an empty string if there is no fourth line, so the check fails cleanly where at
    // would stop the program.
    QVERIFY(state._aiMessages.value(3).startsWith(u"AI: "));

    // At once: the second request streams, a third is refused.
    send(state, QStringLiteral("第二个"));
    QVERIFY(state._aiStreaming);
    // The first reply's text must not run into the second one.
    QCOMPARE(state._aiReplyText, QString());
    // The refused send must leave the running request alone: the token and status checked next are
    // still those of the second message.
    send(state, QStringLiteral("第三个"));
    QVERIFY(state._aiCancelToken);
    QCOMPARE(state._aiStatus, QStringLiteral("思考中..."));
    QTRY_VERIFY_WITH_TIMEOUT(!state._aiReplyText.isEmpty(), 20000);
    QVERIFY(state._aiMessages.contains(u"你: 第二个"));
    QVERIFY(!state._aiMessages.contains(u"你: 第三个"));

    // The second can be interrupted too.
    state._interruptAssistantMessage();
    // The count has to reach 2, since the line from the first interrupt is already in the list.
    QTRY_COMPARE_WITH_TIMEOUT(state._aiMessages.count(u"AI 响应已中断"), 2, 20000);
    QVERIFY(waitIdle(state));
    QCOMPARE(state._aiStatus, QStringLiteral("已中断"));
    QVERIFY(!state._aiCancelToken);
    QCOMPARE(chatRequests().size(), 2);
    // One stored reply for each interrupted request. filter matches anywhere in a line, so the
    // caret is needed, and the colon and blank keep out lines such as "AI 响应已中断".
    QCOMPARE(state._aiMessages.filter(QRegularExpression(QStringLiteral("^AI: "))).size(), 2);
}

void TestWorkspaceAssistant::pageClosedDuringReplyShowsInterruptOnReopen()
{
    WorkspaceFixture fx;
    FakePlatform::instance().setState(Json{{"runtime_chat_delay_ms", 150}});
    QuestionSolvingWorkspaceState &state = fx.open();
    // Taken while the page is open, as the snapshot is looked up by this key after dispose.
    const QString key = state._workspaceCacheKey();
    send(state, QStringLiteral("hi"));
    QTRY_VERIFY_WITH_TIMEOUT(!state._aiReplyText.isEmpty(), 20000);
    state.dispose();
    // The page is gone, so the end of the request is watched in the shared snapshots, which
    // outlive it.
    QTRY_COMPARE_WITH_TIMEOUT(QuestionSolvingWorkspaceState::_workspaceAiSnapshots().value(key).aiStreaming, false,
                              20000);
    // An hour passes on the fixture's timers with no page open; the interrupted chat must still be
    // there afterwards.
    fx.timers().advanceMs(60 * 60 * 1000);
    QuestionSolvingWorkspaceState &again = fx.open();
    // The cancellation's line, then the end steps' reply.
    QCOMPARE(again._aiMessages.at(again._aiMessages.size() - 2), QStringLiteral("AI 响应已中断"));
    QVERIFY(again._aiMessages.last().startsWith(u"AI: "));
    QCOMPARE(again._aiStatus, QStringLiteral("已中断"));
}

ZLDK_TEST_GUILESS_MAIN(TestWorkspaceAssistant)
#include "test_workspace_assistant.moc"
