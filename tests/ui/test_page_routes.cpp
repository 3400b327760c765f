/*
 * Drives a real main shell through its stacked layout and checks which page is current after each
 * push and pop. One test stacks two bare widgets and pops them in turn; the other goes in through
 * the question sheet's static hook and leaves by the workspace page's own back signal. Both end on
 * the page that was current at the start, with the popped pages destroyed.
 */
#include "fake_platform.h"
#include "scoped_data_dir.h"
#include "test_support.h"

#include "pages/question_bank/question_sheet.h"
#include "pages/workspace/question_solving_workspace_page.h"
#include "shell/main_shell.h"

#include <QStackedLayout>
#include <QTest>

using namespace zl;
using zl::test::FakePlatform;
using zl::test::ScopedDataDir;

// The shell's route stack and the sheet's "开始训练" that pushes the workspace.
class TestPageRoutes : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { FakePlatform::instance(); }
    void init() { FakePlatform::instance().reset(); }

    void routesStackAndPopBackToTheTopOne()
    {
        // Declared before the shell, so it is destroyed after it.
        ScopedDataDir dir;
        MainShell shell({.auth = AuthState{QStringLiteral("tok-routes"), QStringLiteral("demo")}});
        auto *routes = qobject_cast<QStackedLayout *>(shell.layout());
        QVERIFY(routes);
        QWidget *body = routes->currentWidget();

        // QPointer turns null when its widget is destroyed, which lets the end of the test see the
        // deletion.
        QPointer<QWidget> first = new QWidget;
        QPointer<QWidget> second = new QWidget;
        shell.pushRoute(first);
        shell.pushRoute(second);
        QCOMPARE(routes->currentWidget(), second.data());

        shell.popRoute(second);
        QCOMPARE(routes->currentWidget(), first.data());
        shell.popRoute(second);   // already gone: nothing happens
        QCOMPARE(routes->currentWidget(), first.data());
        shell.popRoute(first);
        QCOMPARE(routes->currentWidget(), body);
        // Retried with the event loop running, so a deletion deferred past popRoute still counts.
        QTRY_VERIFY(first.isNull() && second.isNull());
    }

    void startTrainingPushesTheWorkspaceAndBackPopsIt()
    {
        ScopedDataDir dir;
        MainShell shell({.auth = AuthState{QStringLiteral("tok-routes"), QStringLiteral("demo")}});
        auto *routes = qobject_cast<QStackedLayout *>(shell.layout());
        QWidget *body = routes->currentWidget();
        QVERIFY(QuestionSheet::hooks().startTraining);

        ZeltoQuestion question;
        question.id = QStringLiteral("web-01");
        question.title = QStringLiteral("登录绕过");
        ZeltoQuestionRuntimeItem item;
        item.questionId = QStringLiteral("web-01");
        item.status = QStringLiteral("running");
        // The hook is handed the body, not the shell, yet the page must land on this shell's
        // stack.
        QuestionSheet::hooks().startTraining(body, question, item);

        // The cast gives null for another page type, so the check below also fails if nothing was
        // pushed.
        QPointer<QuestionSolvingWorkspacePage> page =
            qobject_cast<QuestionSolvingWorkspacePage *>(routes->currentWidget());
        QVERIFY(page);
        QCOMPARE(page->question().id, QStringLiteral("web-01"));
        emit page->backRequested();
        QCOMPARE(routes->currentWidget(), body);
        QTRY_VERIFY(page.isNull());
    }
};

ZLDK_TEST_MAIN(TestPageRoutes)
#include "test_page_routes.moc"
