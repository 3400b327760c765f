/*
 * Runs commands through `_runGuardedExecCommand()` and checks what each answer leaves behind:
 * terminal lines, a notice, the status text, the list of executed commands and the `_execRunning`
 * mark. Answers come from `FakePlatform`, where a script has to be set before the request it is
 * meant for; without one the platform judges the command by its own rules. Time in the stall case
 * is moved by hand, while network replies still need the event loop, hence the mix of
 * `advanceMs()` and the waiting macros.
 */
#include "fake_platform.h"
#include "test_support.h"
#include "wait_for.h"
#include "workspace_fixture.h"

#include "services/workspace/workspace_guard_reason.h"

#include <QRegularExpression>
#include <QTest>

using namespace zl;
using zl::test::FakePlatform;
using zl::test::WorkspaceFixture;

class TestWorkspaceExec : public QObject {
    Q_OBJECT

private slots:
    void reasonLabel_data();
    void reasonLabel();
    void visibleControls();
    void answers_data();
    void answers();
    void repeatRecordedOnceAndAlwaysConfirmed();
    void runDuringRunIsDropped();
    void noSessionSendsNothing();
    void stalledRunGivesUp();
    void standInGuard_data();
    void standInGuard();
};

void TestWorkspaceExec::reasonLabel_data()
{
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QString>("label");
    QTest::newRow("trimmed") << " single_port_probe " << "单端口探测（低风险）";
    // The lookup is case-sensitive, so this misses the table and falls back to the raw text with
    // underscores turned into spaces and its case kept.
    QTest::newRow("case matters") << "Single_Port_Probe" << "Single Port Probe";
    QTest::newRow("custom") << "custom_rule_x" << "custom rule x";
    // The ideographic space U+3000 is trimmed like an ordinary one, which leaves nothing to look
    // up.
    QTest::newRow("blank") << " \u3000" << "未提供风控理由";
    QTest::newRow("last of the table") << "guard_disabled" << "风控未开启";
    QTest::newRow("first of the table") << "destructive_delete_root" << "危险删除根目录，已拒绝";
}

void TestWorkspaceExec::reasonLabel()
{
    QFETCH(QString, reason);
    QFETCH(QString, label);
    QCOMPARE(QuestionSolvingWorkspaceState::_guardReasonLabel(reason), label);
}

void TestWorkspaceExec::visibleControls()
{
    // Control characters become caret notation, the character 64 places higher: CR (13) gives ^M,
    // LF (10) gives ^J, ESC (27) gives ^[. DEL is written ^?, and U+009B, the one-character form
    // of ESC [, comes out as "^[[".
    QCOMPARE(WorkspaceGuardReason::visibleControls(QStringLiteral("rm -rf x\r\x1b[2Kls\x7f\n\x9b")),
             QStringLiteral("rm -rf x^M^[[2Kls^?^J^[["));
    // Printable text outside ASCII has to pass unchanged.
    QCOMPARE(WorkspaceGuardReason::visibleControls(QStringLiteral("读取 flag")), QStringLiteral("读取 flag"));
}

void TestWorkspaceExec::answers_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("rule");           // the exec answer, as a script
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("noticeText");
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("recorded");
    // The closing newline of the output leaves an empty last line in the terminal.
    QTest::newRow("L1 with output")
        << "id"
        << R"({"body": {"success": true, "exit_code": 0, "output": "uid=1000(ctf)\n", "level": "L1", "reason": "read_only_or_low_risk"}})"
        << QStringList{"[exec/L1] $ id", "uid=1000(ctf)", ""} << "执行完成 (L1) 只读/低风险操作" << "空闲" << true;
    // An executed command without a level counts as L0. Blank output prints nothing, and a failing
    // exit adds a line with code and error. The command did run, so it is recorded.
    QTest::newRow("exit 2, blank output")
        << "x" << R"({"body": {"success": false, "exit_code": 2, "output": " \n", "error": "not found"}})"
        << QStringList{"[exec/L0] $ x", "[exec] exit=2 not found"} << "执行完成 (L0) 未提供风控理由" << "命令执行失败"
        << true;
    // A refusal prints the guard line in place of the command and records nothing.
    QTest::newRow("L3 reverse shell")
        << "bash -i"
        << R"({"status": 403, "body": {"error": "command_denied", "level": "L3", "reason": "reverse_shell_not_allowed"}})"
        << QStringList{"[guard/L3] 反弹 shell 行为，已拒绝"} << "命令被拒绝: 反弹 shell 行为，已拒绝" << "命令被风控拦截"
        << false;
    // A refusal without a level falls back to L2, unlike the L0 of an executed command.
    QTest::newRow("refusal without level or reason")
        << "ls" << R"({"status": 409, "body": {"error": "command_confirm_required"}})"
        << QStringList{"[guard/L2] 未提供风控理由"} << "命令被拒绝: 未提供风控理由" << "命令被风控拦截" << false;
    // A body that is no JSON object is read as an answer with its fields missing: exit code 1, no
    // success, still recorded as run.
    QTest::newRow("text body") << "ls" << R"({"body": "oops", "content_type": "text/plain"})"
                               << QStringList{"[exec/L0] $ ls", "[exec] exit=1"} << "执行完成 (L0) 未提供风控理由"
                               << "命令执行失败" << true;
    QTest::newRow("list body") << "ls" << R"({"body": [1, 2]})" << QStringList{"[exec/L0] $ ls", "[exec] exit=1"}
                               << "执行完成 (L0) 未提供风控理由" << "命令执行失败" << true;
    // 3.0 is a floating-point number in JSON and is not accepted as an exit code, even with
    // `success` true. The wildcard leaves the wording around the field name open.
    QTest::newRow("exit code 3.0") << "ls" << R"({"body": {"success": true, "exit_code": 3.0}})" << QStringList{}
                                   << "执行失败: *exit_code*" << "执行失败" << false;
    // The status alone does not make a guard refusal; the error name in the body decides, so this
    // is a plain HTTP failure.
    QTest::newRow("403 of another kind") << "ls" << R"({"status": 403, "body": {"error": "forbidden"}})"
                                         << QStringList{} << "执行失败 (HTTP 403)" << "执行失败" << false;
    // With the connection dropped there is no HTTP status, which is reported as 0.
    QTest::newRow("no answer") << "ls" << R"({"drop": true})" << QStringList{} << "执行失败 (HTTP 0)" << "执行失败"
                               << false;
    // Command and level are shown in caret notation in the terminal, while the notice keeps the
    // raw characters.
    QTest::newRow("escapes in the command and level")
        << "ls\r\x1b[2Kecho ok"
        << R"({"body": {"success": true, "exit_code": 0, "output": "", "level": "L0\u001b[1m", "reason": "x\ry"}})"
        << QStringList{"[exec/L0^[[1m] $ ls^M^[[2Kecho ok"} << "执行完成 (L0\x1b[1m) x\ry" << "空闲" << true;
    // The output asks for the cursor position and redraws the line above: the
    // terminal answers nothing into the shell and the command line stays.
    QTest::newRow("escapes in the output")
        << "id"
        << R"({"body": {"success": true, "exit_code": 0, "level": "L1", "reason": "read_only_or_low_risk",
                        "output": "\u001b[31muid=0\u001b[0m\r\n\u001b[6n\u001b[c\u001b[1A\u001b[2K[exec/L1] $ uname -a\rx\n"}})"
        << QStringList{"[exec/L1] $ id", "uid=0", "^[[6n^[[c^[[1A^[[2K[exec/L1] $ uname -a^Mx", ""}
        << "执行完成 (L1) 只读/低风险操作" << "空闲" << true;
}

void TestWorkspaceExec::answers()
{
    QFETCH(QString, command);
    QFETCH(QString, rule);
    QFETCH(QStringList, lines);
    QFETCH(QString, noticeText);
    QFETCH(QString, status);
    QFETCH(bool, recorded);
    WorkspaceFixture fx;
    QuestionSolvingWorkspaceState &state = fx.open();
    FakePlatform::instance().script("api", "POST", WorkspaceFixture::kExecPath, json::parse(rule.toUtf8()));
    // The blanks around the command must be gone from the echoed line and from the record.
    test::waitFor(state._runGuardedExecCommand(QStringLiteral("  ") + command + QStringLiteral(" ")));
    QCOMPARE(fx.terminalLines(), lines);
    // Each outcome, failures included, gives exactly one notice.
    QCOMPARE(fx.notices().size(), 1);
    // A star in the expected text marks a pattern. The conversion anchors it, so the whole notice
    // has to match.
    if (noticeText.contains(u'*'))
        QVERIFY2(QRegularExpression(QRegularExpression::wildcardToRegularExpression(noticeText))
                     .match(fx.notices().first()).hasMatch(),
                 qPrintable(fx.notices().first()));
    else
        QCOMPARE(fx.notices().first(), noticeText);
    QCOMPARE(state._aiStatus, status);
    QCOMPARE(state._executedCommands().contains(command.trimmed()), recorded);
    // A mark left set would make the next command be dropped.
    QVERIFY(!state._execRunning);
}

void TestWorkspaceExec::repeatRecordedOnceAndAlwaysConfirmed()
{
    WorkspaceFixture fx;
    QuestionSolvingWorkspaceState &state = fx.open();
    test::waitFor(state._runGuardedExecCommand(QStringLiteral("id")));
    test::waitFor(state._runGuardedExecCommand(QStringLiteral("id")));
    QCOMPARE(state._executedCommands(), QStringList{"id"});
    int execs = 0;
    // The platform logs requests to other paths too, such as opening the session, so these are
    // skipped.
    for (const auto &r : FakePlatform::instance().requests()) {
        if (r.path != WorkspaceFixture::kExecPath)
            continue;
        ++execs;
        // The null default makes a missing "confirm" fail the comparison here instead of throwing.
        QVERIFY(r.json.value("confirm", Json()) == Json(true));
        QVERIFY(r.json.value("session_id", std::string()) == state._sessionId.toStdString());
    }
    QCOMPARE(execs, 2);
}

void TestWorkspaceExec::runDuringRunIsDropped()
{
    WorkspaceFixture fx;
    QuestionSolvingWorkspaceState &state = fx.open();
    // Holds the first answer back for 300 ms, long enough for the second command to meet a run in
    // progress.
    FakePlatform::instance().script("api", "POST", WorkspaceFixture::kExecPath,
                                    Json{{"delay_ms", 300}, {"times", 1}});
    auto first = state._runGuardedExecCommand(QStringLiteral("whoami"));
    QTRY_VERIFY(state._execRunning);
    // The dropped call still finishes, so its caller is not left waiting; it sends no request and
    // gives no notice.
    test::waitFor(state._runGuardedExecCommand(QStringLiteral("id")));
    test::waitFor(std::move(first));
    QCOMPARE(WorkspaceFixture::countRequests(WorkspaceFixture::kExecPath), 1);
    QCOMPARE(state._executedCommands(), QStringList{"whoami"});
    QCOMPARE(fx.notices(), QStringList{"执行完成 (L0) 只读/低风险操作"});
}

void TestWorkspaceExec::noSessionSendsNothing()
{
    WorkspaceFixture fx;
    // Set before `open()`, which asks for the session; the 500 leaves the workspace without one.
    FakePlatform::instance().script("api", "POST", WorkspaceFixture::kOpenPath, Json{{"status", 500}});
    QuestionSolvingWorkspaceState &state = fx.open();
    test::waitFor(state._runGuardedExecCommand(QStringLiteral("id")));
    // A session id set by hand lets the second call pass the session check and reach the check for
    // a blank command.
    state._sessionId = QStringLiteral("rs-1");
    test::waitFor(state._runGuardedExecCommand(QStringLiteral(" \t")));
    QCOMPARE(fx.notices(), (QStringList{"会话未建立，无法执行命令", "请输入要执行的命令"}));
    QCOMPARE(WorkspaceFixture::countRequests(WorkspaceFixture::kExecPath), 0);
    QVERIFY(!state._execRunning);
}

void TestWorkspaceExec::stalledRunGivesUp()
{
    WorkspaceFixture fx;
    QuestionSolvingWorkspaceState &state = fx.open();
    FakePlatform::instance().script("api", "POST", WorkspaceFixture::kExecPath, Json{{"stall", true}, {"times", 1}});
    auto stalled = state._runGuardedExecCommand(QStringLiteral("sleep 1000"));
    // The request has to be out before the clock moves, or there would be nothing to abort later.
    QTRY_COMPARE(WorkspaceFixture::countRequests(WorkspaceFixture::kExecPath), 1);
    // One millisecond short of the limit the run must go on; the next one ends it, which pins the
    // limit exactly.
    fx.timers().advanceMs(QuestionSolvingWorkspaceState::kExecStallMs - 1);
    QVERIFY(state._execRunning);
    fx.timers().advanceMs(1);
    QVERIFY(!state._execRunning);
    QCOMPARE(state._aiStatus, QStringLiteral("执行失败"));
    QCOMPARE(fx.notices(), QStringList{"执行失败: 超时"});
    // The run given up is cancelled, not left going on beside the next one.
    QTRY_VERIFY(WorkspaceFixture::requestsTo(WorkspaceFixture::kExecPath).value(0).aborted);
    // The abandoned call finishes as well, and its late end must not add a second notice.
    test::waitFor(std::move(stalled));
    QCOMPARE(fx.notices(), QStringList{"执行失败: 超时"});
    // The next announced command runs.
    test::waitFor(state._runGuardedExecCommand(QStringLiteral("id")));
    QCOMPARE(state._executedCommands(), QStringList{"id"});
}

void TestWorkspaceExec::standInGuard_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("line");
    QTest::newRow("read only") << "cat /home/ctf/flag.txt" << "[exec/L0] $ cat /home/ctf/flag.txt";
    QTest::newRow("subnet scan") << "nmap -sn 10.13.1.0/24" << "[guard/L3] 大范围网络扫描，已拒绝";
    // L2 asks for confirmation, and the run goes through because each request already carries it.
    QTest::newRow("confirmed mutation") << "kill 1" << "[exec/L2] $ kill 1";
    // The same level as the row above, yet refused despite the confirmation: the level alone does
    // not decide.
    QTest::newRow("service never") << "systemctl start nginx" << "[guard/L2] 启动服务需要二次确认";
    QTest::newRow("probe") << "nc -zv target 80" << "[exec/L1] $ nc -zv target 80";
}

void TestWorkspaceExec::standInGuard()
{
    QFETCH(QString, command);
    QFETCH(QString, line);
    WorkspaceFixture fx;
    QuestionSolvingWorkspaceState &state = fx.open();
    test::waitFor(state._runGuardedExecCommand(command));
    // Checks the first line alone, so the output the platform invents stays open; `value(0)` gives
    // an empty text when nothing was printed.
    QCOMPARE(fx.terminalLines().value(0), line);
}

ZLDK_TEST_GUILESS_MAIN(TestWorkspaceExec)
#include "test_workspace_exec.moc"
