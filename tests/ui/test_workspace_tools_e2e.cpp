/*
 * Runs one solving page against the fake platform with nothing about time or transport replaced,
 * so most checks wait with long timeouts. Input goes in through the widgets, and results are read
 * from three places: the requests the fake platform recorded, the terminal's text and the page
 * state. The single test is one continuous story: the chat requests are counted from the first
 * message to the last, so inserting or removing a message shifts the later counts and indexes.
 */
#include "fake_platform.h"
#include "scoped_data_dir.h"
#include "test_support.h"
#include "wait_for.h"
#include "workspace_fixture.h"

#include "pages/workspace/question_solving_workspace_page.h"
#include "pages/workspace/workspace_ai_area.h"
#include "pages/workspace/workspace_flag_row.h"
#include "pages/workspace/workspace_flag_rows.h"
#include "pages/workspace/workspace_info_panel.h"
#include "pages/workspace/workspace_upper_area.h"
#include "services/core/auth_store.h"
#include "widgets/theme/app_theme.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QToolButton>

#include <memory>

using namespace zl;
using zl::test::FakePlatform;
using zl::test::RecordedRequest;
using zl::test::ScopedDataDir;

namespace {

const QString kChatPath = QStringLiteral("/api/question-runtime/workspace/chat/stream");
const QString kExecPath = QStringLiteral("/api/question-runtime/session/exec");

// Reads the scrollback as well as the visible screen, because output may already have scrolled
// off. History rows have negative indexes: with 100 rows of history and 24 on screen, i runs from
// -100 to 23 and the list holds 124 lines, oldest first.
QStringList terminalLines(const TerminalModel &model)
{
    QStringList lines;
    for (int i = -model.screen().historySize(); i < model.rows(); ++i)
        lines.push_back(model.text(i, 0, i, model.cols()));
    return lines;
}

QList<RecordedRequest> requestsTo(const QString &path)
{
    return zl::test::WorkspaceFixture::requestsTo(path);
}

} // namespace

// The assistant over the stand-in platform with real time, TLS and a real
// shell behind the terminal: a task typed into web-01's workspace, the
// announced command run through the guard, the flag found, confirmed and
// put into the WriteUp.
class TestWorkspaceToolsE2e : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void assistantReadsTheFlag();
};

void TestWorkspaceToolsE2e::initTestCase()
{
    // The theme has to be current before widgets are built. The request log must start empty
    // because the test compares absolute counts.
    AppTheme::setCurrent(AppTheme::build(Brightness::Light));
    FakePlatform::instance().reset();
}

void TestWorkspaceToolsE2e::assistantReadsTheFlag()
{
    // Declared before the page, so on an early return from a failed check the page is still
    // destroyed first and the data directory last.
    ScopedDataDir data;
    // Saved once the scoped directory is in place and before the page is built, so the page starts
    // with a signed-in user.
    test::waitFor(AuthStore().save(AuthState{QStringLiteral("tok-tools-e2e"), QStringLiteral("alice")}));
    ZeltoQuestion question;
    question.id = QStringLiteral("web-01");
    question.title = QStringLiteral("登录绕过");
    question.flagFormat = QStringLiteral("flag{...}");
    ZeltoQuestionRuntimeItem item;
    item.questionId = question.id;
    item.resourceKind = QStringLiteral("container");
    item.resourceId = QStringLiteral("rt-web-01");
    auto page = std::make_unique<QuestionSolvingWorkspacePage>(question, item);
    page->resize(1440, 900);
    page->show();
    QuestionSolvingWorkspaceState *state = page->state();
    QTRY_VERIFY_WITH_TIMEOUT(state->_ptyConnected(), 30000);
    state->setAiAssistEnabled(true);
    WorkspaceAiArea *ai = page->upperArea()->aiArea();
    QTRY_VERIFY(ai->isVisible());

    // Typed as a trainee types, Enter sends.
    ai->input()->setFocus();
    ai->input()->insertPlainText(QStringLiteral("读取 flag 文件"));
    QTest::keyClick(ai->input(), Qt::Key_Return);
    // Both flags are also false before any work has begun, so they cannot show on their own that
    // the run is over. Requiring a recorded exec request keeps the wait from ending too early.
    QTRY_VERIFY_WITH_TIMEOUT(!state->_aiStreaming && !state->_execRunning && !requestsTo(kExecPath).isEmpty(),
                             30000);

    const auto chats = requestsTo(kChatPath);
    QCOMPARE(chats.size(), 1);
    // The page puts the question's tag in front of what was typed. A missing key yields the
    // default, here an empty string and for "confirm" a null, so the check fails instead of
    // throwing.
    QVERIFY(chats.first().json.value("text", std::string()) == "[QID:web-01] 读取 flag 文件");
    const auto execs = requestsTo(kExecPath);
    QCOMPARE(execs.size(), 1);
    QVERIFY(execs.first().json.value("confirm", Json()) == Json(true));
    QVERIFY(execs.first().json.value("command", std::string()) == "cat /home/ctf/flag.txt");

    // The first line follows the shell's prompt on its row.
    const QStringList lines = terminalLines(*state->terminal());
    // QStringList matches the expression against the entire line, so the leading .* is what lets
    // the prompt stand before the tag.
    const qsizetype announced = lines.indexOf(QRegularExpression(QStringLiteral(".*\\[ai-req\\] \\$ cat /home/ctf/flag.txt$")));
    QVERIFY2(announced >= 0, qPrintable(lines.join(u'\n')));
    QCOMPARE(lines.value(announced + 1), QStringLiteral("[ai-req] 只读/低风险操作"));
    // The run's answer and the stream's own end of the tool race each other
    // on the wire, so "[ai] [ok]" may come before or after the run's lines.
    const qsizetype ran = lines.indexOf(QStringLiteral("[exec/L0] $ cat /home/ctf/flag.txt"), announced + 2);
    QVERIFY2(ran >= 0, qPrintable(lines.join(u'\n')));
    QCOMPARE(lines.value(ran + 1), QStringLiteral("flag{web-01-demo}"));
    QVERIFY(lines.indexOf(QStringLiteral("[ai] [ok]"), announced + 2) >= 0);
    // With the announcement at index 5, its risk note is at 6 and the run starts at 7, or at 8 if
    // "[ai] [ok]" came first. Anything later means other output got in between.
    QVERIFY(ran <= announced + 3);
    QTRY_VERIFY(ai->transcript()->toPlainText().contains(u"\n\nAI: "));
    QVERIFY(state->_aiMessages.last().startsWith(u"AI: "));
    QCOMPARE(state->_aiStatus, QStringLiteral("空闲"));
    QCOMPARE(ai->statusLabel()->text(), QStringLiteral("模型状态：空闲"));

    // Found in the shell's text within the scan's 1.2 s.
    WorkspaceFlagRows *rows = page->infoPanel()->flagLists();
    QTRY_VERIFY_WITH_TIMEOUT(rows->suspectedRow(QStringLiteral("flag{web-01-demo}")), 10000);
    WorkspaceFlagRow *row = rows->suspectedRow(QStringLiteral("flag{web-01-demo}"));
    QCOMPARE(row->sourceChip()->text(), QStringLiteral("SHELL"));
    QCOMPARE(row->noteLabel()->palette().color(QPalette::WindowText), QColor::fromRgba(0xFF42A05A));
    QTest::mouseClick(row->button(QStringLiteral("确认")), Qt::LeftButton);
    // Confirming moves the flag to the other list, so the row is looked up there and the old
    // pointer is not used again.
    WorkspaceFlagRow *confirmed = rows->confirmedRow(QStringLiteral("flag{web-01-demo}"));
    QVERIFY(confirmed);
    QTest::mouseClick(confirmed->button(QStringLiteral("插入到 WP")), Qt::LeftButton);
    QVERIFY(state->_wpText.endsWith(u"- Flag: `flag{web-01-demo}`"));

    // A subnet scan is refused by the guard.
    ai->input()->insertPlainText(QStringLiteral("扫描整个网段"));
    QTest::keyClick(ai->input(), Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(
        terminalLines(*state->terminal()).contains(QStringLiteral("[guard/L3] 大范围网络扫描，已拒绝")), 30000);
    // The refusal can show up while the reply is still streaming, and sending is disabled until
    // that ends, so the next message has to wait for both flags.
    QTRY_VERIFY_WITH_TIMEOUT(!state->_aiStreaming && !state->_execRunning, 30000);

    // A refused skill token reopens the session; the next request starts a new chat.
    FakePlatform::instance().script(
        "api", "POST", kChatPath,
        Json{{"status", 403}, {"body", {{"error", "workspace_skill_auth_failed"}}}, {"times", 1}});
    ai->input()->insertPlainText(QStringLiteral("hello"));
    QTest::keyClick(ai->input(), Qt::Key_Return);
    QTRY_COMPARE_WITH_TIMEOUT(state->_aiMessages.last(), QStringLiteral("会话已自动重连，可重新发送上一条消息"), 30000);
    ai->input()->insertPlainText(QStringLiteral("again"));
    QTest::keyClick(ai->input(), Qt::Key_Return);
    // The four are the flag task, the subnet scan, the refused "hello" and "again", so index 2 is
    // the refused request and index 3 the first one after the reconnect.
    QTRY_COMPARE_WITH_TIMEOUT(requestsTo(kChatPath).size(), 4, 30000);
    // The refused request still names the old chat session; the one after it must not, or it would
    // continue a chat that belongs to the replaced session.
    QVERIFY(requestsTo(kChatPath).at(2).json.contains("chat_session_id"));
    QVERIFY(!requestsTo(kChatPath).at(3).json.contains("chat_session_id"));
    QTRY_VERIFY_WITH_TIMEOUT(!state->_aiStreaming, 30000);
    // Ends the page while the data directory is still there.
    page.reset();
}

ZLDK_TEST_MAIN(TestWorkspaceToolsE2e)
#include "test_workspace_tools_e2e.moc"
