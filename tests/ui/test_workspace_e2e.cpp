#include "fake_platform.h"
#include "scoped_data_dir.h"
#include "test_support.h"
#include "wait_for.h"

#include "api/pub/zelto_pub_api.h"
#include "pages/workspace/question_solving_workspace_page.h"
#include "pages/workspace/workspace_shell_area.h"
#include "services/core/auth_store.h"
#include "widgets/terminal/terminal_view.h"
#include "widgets/theme/app_theme.h"

#include <QApplication>
#include <QRegularExpression>
#include <QTest>

#include <memory>

using namespace zl;
using zl::test::FakePlatform;
using zl::test::ScopedDataDir;

namespace {

// Every line of the terminal, scrollback first.
QStringList terminalLines(const TerminalModel &model)
{
    QStringList lines;
    for (int i = -model.screen().historySize(); i < model.rows(); ++i)
        lines.push_back(model.text(i, 0, i, model.cols()));
    return lines;
}

} // namespace

// The whole road over the stand-in platform: an environment opened as the
// question sheet opens it, the workspace resuming its session, a real shell
// behind the terminal socket, and a command typed into the terminal view.
class TestWorkspaceE2e : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void typedCommandRunsInTheSessionShell();
};

void TestWorkspaceE2e::initTestCase()
{
    const AppTheme theme = AppTheme::build(Brightness::Light);
    AppTheme::setCurrent(theme);
    FakePlatform::instance().reset();
}

void TestWorkspaceE2e::typedCommandRunsInTheSessionShell()
{
    ScopedDataDir data;
    const QString token = QStringLiteral("tok-e2e");
    test::waitFor(AuthStore().save(AuthState{token, QStringLiteral("alice")}));

    // Open the environment and find its runtime item.
    ZeltoPubApi api;
    api.setToken(token);
    const ZeltoQuestionRuntimeSessionOpen session =
        test::waitFor(api.openPrivateQuestionRuntimeSession(QStringLiteral("web-01")));
    const ZeltoQuestionRuntimeAvailability availability = test::waitFor(api.getQuestionRuntimeAvailability(false));
    ZeltoQuestionRuntimeItem item;
    for (const ZeltoQuestionRuntimeItem &candidate : availability.items) {
        if (candidate.questionId == QStringLiteral("web-01"))
            item = candidate;
    }
    QCOMPARE(item.status, QStringLiteral("running"));
    ZeltoQuestion question;
    question.id = QStringLiteral("web-01");
    question.title = QStringLiteral("登录绕过");

    // Start the workspace: it gets the same live session and links its terminal.
    auto page = std::make_unique<QuestionSolvingWorkspacePage>(question, item);
    page->resize(1440, 900);
    page->show();
    QuestionSolvingWorkspaceState *state = page->state();
    QTRY_VERIFY_WITH_TIMEOUT(state->_ptyConnected(), 30000);
    QCOMPARE(state->_sessionId, session.sessionId);
    QCOMPARE(state->_sessionStatus, QStringLiteral("已连接"));
    TerminalModel *terminal = state->terminal();
    QVERIFY(terminalLines(*terminal).contains(QStringLiteral("[pty] connected")));

    // Type into the terminal view as a user does, once the prompt is there.
    const QRegularExpression prompt(QStringLiteral(".*\\$$"));
    QTRY_VERIFY_WITH_TIMEOUT(terminalLines(*terminal).indexOf(prompt) >= 0, 30000);
    TerminalView *view = page->shellArea()->terminalView();
    view->setFocus();
    QTest::keyClicks(view, QStringLiteral("echo hi"));
    QTest::keyClick(view, Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(terminalLines(*terminal).contains(QStringLiteral("hi")), 30000);
    QCOMPARE(state->_executedCommands(), QStringList{QStringLiteral("echo hi")});

    // The command's echo and its output came from the shell, not from us.
    const QStringList lines = terminalLines(*terminal);
    const qsizetype echoed = lines.indexOf(QRegularExpression(QStringLiteral(".*\\$ echo hi$")));
    QVERIFY2(echoed >= 0, qPrintable(lines.join(QLatin1Char('\n'))));
    QCOMPARE(lines.value(echoed + 1), QStringLiteral("hi"));

    // The socket carried the token in its query and in its header.
    const auto requests = FakePlatform::instance().requests();
    bool sawLink = false;
    for (const auto &request : requests) {
        if (request.path != QStringLiteral("/api/question-runtime/session/pty"))
            continue;
        sawLink = true;
        QCOMPARE(request.header(QStringLiteral("Authorization")), QStringLiteral("Bearer ") + token);
        QCOMPARE(request.query.value(0).first, QStringLiteral("session_id"));
        QCOMPARE(request.query.value(0).second, session.sessionId);
        QCOMPARE(request.query.value(1), (std::pair<QString, QString>{QStringLiteral("token"), token}));
    }
    QVERIFY(sawLink);
    page.reset();
}

ZLDK_TEST_MAIN(TestWorkspaceE2e)
#include "test_workspace_e2e.moc"
