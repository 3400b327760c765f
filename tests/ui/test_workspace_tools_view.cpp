/*
 * Checks the widgets' texts, buttons, colours and row counts with the terminal and the clock under
 * the test's control. The terminal's channel sends nothing anywhere, so output is written straight
 * into the state, and a manual time source is moved forward to make the flag scan run. Network
 * replies still arrive in real time, which is why the chat tests wait while the flag tests mostly
 * compare at once. Before each test init() prepares the platform, the sign-in and the clock,
 * openPage() then builds the page on top of them, and cleanup() takes it down.
 */
#include "fake_platform.h"
#include "scoped_data_dir.h"
#include "test_support.h"
#include "wait_for.h"

#include "pages/workspace/question_solving_workspace_page.h"
#include "pages/workspace/workspace_ai_area.h"
#include "pages/workspace/workspace_flag_row.h"
#include "pages/workspace/workspace_flag_rows.h"
#include "pages/workspace/workspace_info_panel.h"
#include "pages/workspace/workspace_upper_area.h"
#include "pages/workspace/workspace_wp_editor.h"
#include "services/core/auth_store.h"
#include "services/core/manual_time_source.h"
#include "widgets/common/snack_bar.h"
#include "widgets/theme/app_theme.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <memory>

using namespace zl;
using zl::test::FakePlatform;
using zl::test::ScopedDataDir;

namespace {

const QString kChatPath = QStringLiteral("/api/question-runtime/workspace/chat/stream");

// Swallows what the terminal sends, so no shell answers and the tests decide what text the flag
// scan sees.
class SilentChannel : public PtyLinkChannel {
public:
    void sendText(const QString &) override {}
    // The factory creates the channel with a plain new, and it disposes of itself here. Deletion
    // is deferred to the event loop, so the object stays valid until the current call has
    // returned.
    void closeSending() override { deleteLater(); }
};

// Goes by path alone and counts from the last reset of the fake platform, which init() does before
// each test.
int chatRequestCount()
{
    int n = 0;
    for (const auto &r : FakePlatform::instance().requests())
        n += r.path == kChatPath ? 1 : 0;
    return n;
}

} // namespace

// The assistant area and the flag rows as a trainee uses them, on a page
// whose session the stand-in opens.
class TestWorkspaceToolsView : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void qidFieldBlocksSending();
    void enterSendsShiftEnterBreaksAndInterrupt();
    void inputRowBreakpoint_data();
    void inputRowBreakpoint();
    void suspectedRowConfirmAndInsert();
    void manyCandidatesDrawAHundredRows();

private:
    QuestionSolvingWorkspacePage &openPage(int width = 1440, int height = 900);

    // Members are destroyed in reverse order, so the page goes before the time source it holds by
    // raw pointer and before the data directory. Keep m_page last.
    std::unique_ptr<ScopedDataDir> m_data;
    std::unique_ptr<ManualTimeSource> m_timers;
    std::unique_ptr<QuestionSolvingWorkspacePage> m_page;
};

void TestWorkspaceToolsView::initTestCase()
{
    AppTheme::setCurrent(AppTheme::build(Brightness::Light));
}

// Qt Test calls this before every test function and again for each data row. The platform is reset
// first, since a later reset would also drop the script set up below.
void TestWorkspaceToolsView::init()
{
    FakePlatform::instance().reset();
    // The tests share the question id web-01, so conversation kept from an earlier test must be
    // gone before the next page opens.
    QuestionSolvingWorkspaceState::resetWorkspaceAiSnapshotsForTesting();
    m_data = std::make_unique<ScopedDataDir>();
    test::waitFor(AuthStore().save(AuthState{QStringLiteral("tok-tools-view"), QStringLiteral("alice")}));
    // In an event stream a line that starts with a colon is a comment, so this stream delivers
    // bytes but no event that could disturb a test.
    FakePlatform::instance().script("api", "GET", "/api/question-runtime/stream",
                                    Json{{"chunks", Json::array({": quiet\n\n"})}, {"fallback", true}});
    // Replacing the old clock is possible here because cleanup() has already destroyed the page
    // that pointed to it.
    m_timers = std::make_unique<ManualTimeSource>();
}

void TestWorkspaceToolsView::cleanup()
{
    m_page.reset();
    // Lets the event loop run so that deletions deferred with deleteLater() take place before the
    // next test starts.
    QTest::qWait(50);
}

// Builds the page with the manual clock and the silent channel, turns the assistant on and waits
// for the session and the token. The reference it returns is valid until cleanup() or the next
// call, as m_page owns the page.
QuestionSolvingWorkspacePage &TestWorkspaceToolsView::openPage(int width, int height)
{
    ZeltoQuestion question;
    question.id = QStringLiteral("web-01");
    question.flagFormat = QStringLiteral("flag{...}");
    ZeltoQuestionRuntimeItem item;
    item.questionId = question.id;
    QuestionSolvingWorkspaceState::Options options;
    options.timers = m_timers.get();
    options.ptyChannelFactory = [](const QNetworkRequest &) -> PtyLinkChannel * { return new SilentChannel; };
    m_page = std::make_unique<QuestionSolvingWorkspacePage>(question, item, options);
    m_page->resize(width, height);
    m_page->show();
    m_page->state()->setAiAssistEnabled(true);
    // The session is opened over the network, so this waits in real time and keeps events flowing;
    // the manual clock stays where it is.
    QTest::qWaitFor([this] { return !m_page->state()->_sessionOpening && m_page->state()->_authToken; }, 20000);
    return *m_page;
}

// The page adds the [QID:...] tag itself, so typed text may not contain one. Lower case and extra
// spaces, as in "[ qid : 7]", are caught too, while a bare "QID" without brackets is accepted, as
// the next test shows.
void TestWorkspaceToolsView::qidFieldBlocksSending()
{
    WorkspaceAiArea *ai = openPage().upperArea()->aiArea();
    QVERIFY(!m_page->state()->_sessionOpening);
    QVERIFY(ai->isVisible());
    QCOMPARE(ai->statusLabel()->text(), QStringLiteral("模型状态：空闲"));
    QTRY_COMPARE(ai->transcript()->toPlainText(), QStringLiteral("这里显示对话与思考状态。"));
    ai->input()->setFocus();
    QTest::keyClicks(ai->input(), QStringLiteral("[ qid : 7] hi"));
    QVERIFY(ai->inputError()->isVisible());
    QCOMPARE(ai->inputError()->text(), QStringLiteral("检测到违规字段 [QID:]，请删除后再发送"));
    QVERIFY(!ai->sendButton()->isEnabled());
    // Enter is a second way to send besides the button, so it has to be blocked as well.
    QTest::keyClick(ai->input(), Qt::Key_Return);
    // Leaves time for a wrongly sent request to arrive; without the pause the count would be 0 in
    // either case.
    QTest::qWait(100);
    QCOMPARE(chatRequestCount(), 0);
    QCOMPARE(ai->input()->toPlainText(), QStringLiteral("[ qid : 7] hi"));
}

void TestWorkspaceToolsView::enterSendsShiftEnterBreaksAndInterrupt()
{
    // Slows the reply down so that there is time to interrupt it midway.
    FakePlatform::instance().setState(Json{{"runtime_chat_delay_ms", 150}});
    QuestionSolvingWorkspacePage &page = openPage();
    WorkspaceAiArea *ai = page.upperArea()->aiArea();
    QuestionSolvingWorkspaceState *state = page.state();
    ai->input()->setFocus();
    QTest::keyClicks(ai->input(), QStringLiteral("QID where"));
    QTest::keyClick(ai->input(), Qt::Key_Return, Qt::ShiftModifier);
    QTest::keyClicks(ai->input(), QStringLiteral("line 2"));
    QCOMPARE(ai->input()->toPlainText(), QStringLiteral("QID where\nline 2"));
    QVERIFY(ai->sendButton()->isEnabled());
    QCOMPARE(ai->sendButton()->text(), QStringLiteral("发送"));
    QVERIFY(!ai->interruptButton()->isVisible());

    QTest::keyClick(ai->input(), Qt::Key_Return);
    // Compared without waiting: the box empties and the buttons switch within the key press
    // itself, before the request has reached the platform.
    QCOMPARE(ai->input()->toPlainText(), QString());
    QCOMPARE(ai->sendButton()->text(), QStringLiteral("发送中"));
    QVERIFY(!ai->sendButton()->isEnabled());
    QVERIFY(ai->interruptButton()->isVisible());
    QTRY_COMPARE_WITH_TIMEOUT(chatRequestCount(), 1, 20000);
    const auto chat = FakePlatform::instance().requests().last();
    QVERIFY(chat.json.value("text", std::string()) == "[QID:web-01] QID where\nline 2");

    // The reply grows in the box while it streams.
    QTRY_VERIFY_WITH_TIMEOUT(state->_aiReplyText.size() >= 12, 20000);
    // While a reply streams, the transcript shows only the partial text. The macro reads both
    // sides anew on each try, so they can agree even though the text is still growing.
    QTRY_COMPARE(ai->transcript()->toPlainText(), state->_aiReplyText);
    QTest::mouseClick(ai->interruptButton(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!state->_aiStreaming, 20000);
    // After the interruption the transcript goes back to the message log: two notices, then the
    // part of the reply that had already arrived.
    QTRY_VERIFY(ai->transcript()->toPlainText().contains(u"你已中断当前 AI 响应\n\nAI 响应已中断\n\nAI: "));
    QCOMPARE(ai->statusLabel()->text(), QStringLiteral("模型状态：已中断"));
    QVERIFY(!ai->interruptButton()->isVisible());
    QCOMPARE(ai->sendButton()->text(), QStringLiteral("发送"));
}

// The two widths sit on either side of the limit: at 359 the input row is stacked, at 360 it fits
// on one line.
void TestWorkspaceToolsView::inputRowBreakpoint_data()
{
    QTest::addColumn<int>("inner");
    QTest::addColumn<bool>("row");
    QTest::newRow("359") << 359 << false;
    QTest::newRow("360") << 360 << true;
}

void TestWorkspaceToolsView::inputRowBreakpoint()
{
    QFETCH(int, inner);
    QFETCH(bool, row);
    ZeltoQuestion question;
    question.id = QStringLiteral("web-01");
    auto state = QuestionSolvingWorkspaceState::create(question, {});
    WorkspaceAiArea area(state);
    // The area's own margins take 24 pixels of the width, so an inner width of 360 needs a widget
    // 384 wide.
    area.resize(inner + 24, 400);
    area.show();
    QTRY_COMPARE(area.inputOnOneRow(), row);
}

// Follows two candidates to their different ends, one confirmed and inserted into the WriteUp, the
// other ignored, and then prints both again.
void TestWorkspaceToolsView::suspectedRowConfirmAndInsert()
{
    QuestionSolvingWorkspacePage &page = openPage();
    QuestionSolvingWorkspaceState *state = page.state();
    WorkspaceFlagRows *rows = page.infoPanel()->flagLists();
    QVERIFY(!rows->suspectedHeading()->isVisible());
    // These are the colour codes grep puts around a match. They have to be stripped, or the flag
    // would not be found as plain flag{abc}.
    state->_terminalWriteLine(QStringLiteral("\x1b[01;31m\x1b[Kflag{abc}\x1b[m\x1b[K ctf{zz}"));
    // Moves the clock far enough for the scan to run within this call, so the rows can be checked
    // without waiting.
    m_timers->advanceMs(1200);

    QCOMPARE(rows->suspectedHeading()->text(), QStringLiteral("疑似 Flag（已比对） 2 个"));
    WorkspaceFlagRow *row = rows->suspectedRow(QStringLiteral("flag{abc}"));
    QVERIFY(row);
    QCOMPARE(row->flagField()->text(), QStringLiteral("flag{abc}"));
    QVERIFY(row->flagField()->isReadOnly());
    QCOMPARE(row->noteLabel()->text(), QStringLiteral("与题目格式匹配（flag{...}）"));
    QCOMPARE(row->noteLabel()->palette().color(QPalette::WindowText), QColor::fromRgba(0xFF42A05A));
    // A candidate in another format is still listed, but only a match with the question's
    // flag{...} gets the green note.
    QVERIFY(rows->suspectedRow(QStringLiteral("ctf{zz}"))->noteLabel()->palette().color(QPalette::WindowText)
            != QColor::fromRgba(0xFF42A05A));
    QCOMPARE(row->sourceChip()->text(), QStringLiteral("SHELL"));
    QCOMPARE(row->sourceChip()->toolTip(), QStringLiteral("来源: shell"));
    for (const char *tip : {"复制疑似 Flag", "确认", "忽略"})
        QVERIFY2(row->button(QString::fromUtf8(tip)), tip);

    QTest::mouseClick(row->button(QStringLiteral("复制疑似 Flag")), Qt::LeftButton);
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("flag{abc}"));
    SnackBar *snack = page.findChild<SnackBar *>();
    QCOMPARE(snack->text(), QStringLiteral("已复制 Flag: flag{abc}"));

    QTest::mouseClick(rows->suspectedRow(QStringLiteral("ctf{zz}"))->button(QStringLiteral("忽略")), Qt::LeftButton);
    // The pointer fetched earlier is still good after the other row was ignored, because a refresh
    // keeps the rows of flags that stay listed.
    QTest::mouseClick(row->button(QStringLiteral("确认")), Qt::LeftButton);
    QVERIFY(!rows->suspectedHeading()->isVisible());
    QCOMPARE(rows->confirmedHeading()->text(), QStringLiteral("已确认 Flag 1 个"));
    WorkspaceFlagRow *confirmed = rows->confirmedRow(QStringLiteral("flag{abc}"));
    QVERIFY(confirmed);
    QCOMPARE(confirmed->sourceChip()->text(), QStringLiteral("SHELL"));
    QVERIFY(confirmed->button(QStringLiteral("复制 Flag")));

    QPlainTextEdit *wp = page.upperArea()->wpEditor()->editor();
    wp->setFocus();
    QTest::keyClicks(wp, QStringLiteral("# WP"));
    QTest::mouseClick(confirmed->button(QStringLiteral("插入到 WP")), Qt::LeftButton);
    // The insertion leaves one blank line after existing text. State, editor and cursor must
    // agree, with the cursor at the end so that typing goes on below the flag.
    QCOMPARE(state->_wpText, QStringLiteral("# WP\n\n- Flag: `flag{abc}`"));
    QCOMPARE(wp->toPlainText(), state->_wpText);
    QCOMPARE(wp->textCursor().position(), int(state->_wpText.size()));
    QCOMPARE(snack->text(), QStringLiteral("已插入到 WP"));
    // Neither comes back.
    state->_terminalWriteLine(QStringLiteral("flag{abc} ctf{zz}"));
    m_timers->advanceMs(1200);
    QVERIFY(state->_suspectedFlags().isEmpty());
}

// CSS rules such as c0{color:red} have the same shape as a flag, so a printed stylesheet floods
// the list. The heading counts all candidates while the number of rows drawn is capped.
void TestWorkspaceToolsView::manyCandidatesDrawAHundredRows()
{
    QuestionSolvingWorkspacePage &page = openPage();
    QuestionSolvingWorkspaceState *state = page.state();
    WorkspaceFlagRows *rows = page.infoPanel()->flagLists();
    // Writes the rules for from up to, but not including, to on one line, each with its own number
    // so that none is a duplicate. css(0, 250) gives c0 to c249.
    const auto css = [](int from, int to) {
        QString text;
        for (int i = from; i < to; ++i)
            text += QStringLiteral(".c%1{color:red}").arg(i);
        return text;
    };
    state->_terminalWriteLine(css(0, 250));
    m_timers->advanceMs(1200);
    QCOMPARE(rows->suspectedRowCount(), WorkspaceFlagRows::kMaxSuspectedRows);
    QCOMPARE(rows->suspectedHeading()->text(), QStringLiteral("疑似 Flag（已比对） 250 个"));
    QCOMPARE(rows->hiddenNote()->text(), QStringLiteral("另有 150 个未显示"));
    QVERIFY(rows->hiddenNote()->isVisible());
    // The newest are drawn.
    QVERIFY(rows->suspectedRow(QStringLiteral("c249{color:red}")));
    // With 100 rows drawn out of 250, c150 to c249 are visible, so c149 is the nearest one left
    // out.
    QVERIFY(!rows->suspectedRow(QStringLiteral("c149{color:red}")));

    // 120 more rules, then the flag: it is drawn, and first.
    state->_terminalWriteLine(css(250, 370));
    state->_terminalWriteLine(QStringLiteral("$ cat flag.txt"));
    state->_terminalWriteLine(QStringLiteral("flag{behind_the_css}"));
    m_timers->advanceMs(1200);
    // 250 rules, 120 more and the flag make 371; less the 100 drawn, 271 are hidden.
    QCOMPARE(rows->suspectedHeading()->text(), QStringLiteral("疑似 Flag（已比对） 371 个"));
    QCOMPARE(rows->hiddenNote()->text(), QStringLiteral("另有 271 个未显示"));
    WorkspaceFlagRow *flagRow = rows->suspectedRow(QStringLiteral("flag{behind_the_css}"));
    QVERIFY(flagRow);
    // The suspected list is the layout under the heading.
    QLayout *list = rows->layout()->itemAt(1)->layout();
    QVERIFY(list);
    QCOMPARE(list->indexOf(flagRow), 0);

    // A refresh keeps the rows.
    QPointer<WorkspaceFlagRow> kept = rows->suspectedRow(QStringLiteral("c369{color:red}"));
    QVERIFY(kept);
    state->_terminalWriteLine(QStringLiteral("ctf{more}"));
    m_timers->advanceMs(1200);
    QCOMPARE(rows->suspectedHeading()->text(), QStringLiteral("疑似 Flag（已比对） 372 个"));
    // The guarded pointer turns null if its widget is deleted, so a rebuilt row fails here even if
    // it were to reuse the old address. c369 is recent enough to stay among the 100 after one more
    // candidate.
    QCOMPARE(rows->suspectedRow(QStringLiteral("c369{color:red}")), kept.data());
    QCOMPARE(rows->hiddenNote()->text(), QStringLiteral("另有 272 个未显示"));
}

ZLDK_TEST_MAIN(TestWorkspaceToolsView)
#include "test_workspace_tools_view.moc"
