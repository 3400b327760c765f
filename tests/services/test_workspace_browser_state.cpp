/*
 * Exercises the address handling of browser mode by calling the state's handlers directly and
 * comparing its fields, the spied load requests and the collected notices. Apart from the address
 * builder's table, the cases open a workspace through `WorkspaceFixture` first. `_browserUrlText`
 * is the shared piece: entering the mode, typing and the web view's reports all write to it, and
 * `_browserUrlEditedByUser` and `_browserAutoLoaded` decide who may do so next. Spies are attached
 * after the set-up, so that loads caused by opening or by the first entry are not counted by
 * mistake.
 */
#include "test_support.h"
#include "workspace_fixture.h"

#include "services/workspace/question_solving_workspace_state.h"

#include <QSignalSpy>
#include <QTest>

using namespace zl;
using zl::test::WorkspaceFixture;

// Browser mode's address rules in the workspace state: the automatic address
// of an opened session, taken at most once; the typed address; the web view's
// reports, which never count as the user's edits.
class TestWorkspaceBrowserState : public QObject {
    Q_OBJECT
private slots:
    void automaticAddress_data();
    void automaticAddress();
    void autoLoadOnEntry_data();
    void autoLoadOnEntry();
    void typedAddressSurvivesReentry();
    void openTypedAddress_data();
    void openTypedAddress();
    void viewReportsAreNoEdits();
    void blockedSchemeIsNamed();
};

void TestWorkspaceBrowserState::automaticAddress_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<QList<qint64>>("ports");
    QTest::addColumn<QString>("address");
    QTest::newRow("host and two ports") << " 10.1.2.3 " << QList<qint64>{8080, 9090} << "http://10.1.2.3:8080";
    // Without a port the colon goes too, which leaves the address on the default port of http.
    QTest::newRow("no port") << " 10.1.2.3 " << QList<qint64>{} << "http://10.1.2.3";
    QTest::newRow("blank host") << "  " << QList<qint64>{8080} << "";
}

void TestWorkspaceBrowserState::automaticAddress()
{
    QFETCH(QString, host);
    QFETCH(QList<qint64>, ports);
    QFETCH(QString, address);
    ZeltoQuestionRuntimeSessionOpen open;
    open.publicHost = host;
    open.publicPorts = ports;
    QCOMPARE(QuestionSolvingWorkspaceState::_buildRuntimeBrowserAutoUrl(open), address);
}

void TestWorkspaceBrowserState::autoLoadOnEntry_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<bool>("takesAutomatic");
    QTest::newRow("empty field") << "" << true;
    QTest::newRow("exactly http://") << "http://" << true;
    // The comparison with the bare scheme ignores outer blanks, so this counts as an untouched
    // field.
    QTest::newRow("http:// with blanks") << "  http://  " << true;
    QTest::newRow("another text") << "http://a" << false;
}

// The field is filled before the views are drawn, once per session, and the
// request to load goes out with it.
void TestWorkspaceBrowserState::autoLoadOnEntry()
{
    QFETCH(QString, field);
    QFETCH(bool, takesAutomatic);
    WorkspaceFixture fixture;
    QuestionSolvingWorkspaceState &state = fixture.open();
    const QString automatic = state._runtimeBrowserAutoUrl;
    // The automatic address must not be empty, or a taken field and a cleared one would look the
    // same in the comparisons below. The port is left open.
    QVERIFY(automatic.startsWith(QStringLiteral("http://127.0.0.1:")));
    state._browserUrlText = field;   // as left by the view, no edit
    QSignalSpy loads(&state, &QuestionSolvingWorkspaceState::browserLoadRequested);
    QString fieldAtDraw;
    // Keeps the field's value at the latest `changed`. Each row ends with a text in the field, so
    // the comparison below also fails when the signal never comes or comes before the field is
    // filled.
    QObject::connect(&state, &QuestionSolvingWorkspaceState::changed, &state,
                     [&] { fieldAtDraw = state._browserUrlText; });

    state._handleBrowserModeSelected(true);
    QCOMPARE(state._browserAutoLoaded, takesAutomatic);
    QCOMPARE(state._browserUrlText, takesAutomatic ? automatic : field);
    QCOMPARE(fieldAtDraw, state._browserUrlText);
    QCOMPARE(loads.size(), takesAutomatic ? 1 : 0);
    if (takesAutomatic)
        QCOMPARE(loads.first().first().toUrl(), QUrl(automatic));

    // Taken at most once: leaving, emptying and entering again loads nothing
    // more; where it was not taken, an empty field takes it now.
    state._handleBrowserModeSelected(false);
    // Cleared directly, because `setBrowserUrlText()` would count as an edit and keep the
    // automatic address out in the row that has not taken it yet.
    state._browserUrlText.clear();
    state._handleBrowserModeSelected(true);
    // One load in total for each row: from the first entry where the automatic address was taken
    // there, else from this second one.
    QCOMPARE(loads.size(), 1);
    QCOMPARE(state._browserUrlText, takesAutomatic ? QString() : automatic);
    QVERIFY(fixture.notices().isEmpty());
}

void TestWorkspaceBrowserState::typedAddressSurvivesReentry()
{
    WorkspaceFixture fixture;
    QuestionSolvingWorkspaceState &state = fixture.open();
    QSignalSpy loads(&state, &QuestionSolvingWorkspaceState::browserLoadRequested);
    // Typed before the first entry: the automatic address is never taken.
    state.setBrowserUrlText(QStringLiteral("10.0.0.8:8000/login"));
    QVERIFY(state._browserUrlEditedByUser);
    state._handleBrowserModeSelected(true);
    // Stays false because the address was not taken, which differs from having been taken and then
    // overwritten.
    QVERIFY(!state._browserAutoLoaded);
    QCOMPARE(state._browserUrlText, QStringLiteral("10.0.0.8:8000/login"));
    QCOMPARE(loads.size(), 0);
    state._handleBrowserModeSelected(false);
    state._handleBrowserModeSelected(true);
    QCOMPARE(state._browserUrlText, QStringLiteral("10.0.0.8:8000/login"));
    QCOMPARE(loads.size(), 0);

    // Clearing the field is an edit too.
    state.setBrowserUrlText(QString());
    state._handleBrowserModeSelected(false);
    state._handleBrowserModeSelected(true);
    // An empty field would normally take the automatic address on entry; here the edit mark is
    // what holds it back.
    QVERIFY(state._browserUrlText.isEmpty());
    QCOMPARE(loads.size(), 0);
}

void TestWorkspaceBrowserState::openTypedAddress_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("opened");   // empty: refused
    QTest::newRow("host, port and path") << "10.0.0.8:8000/login" << "http://10.0.0.8:8000/login";
    // Trimmed, with scheme and host in lower case; no slash is added after the host.
    QTest::newRow("upper-case with blanks") << "  HTTP://Example.com  " << "http://example.com";
    QTest::newRow("ftp") << "ftp://x" << "";
    QTest::newRow("blanks") << "   " << "";
    QTest::newRow("http:// alone") << "http://" << "";
    QTest::newRow("script") << "javascript:alert(1)" << "";
    QTest::newRow("local file") << "file:///etc/passwd" << "";
    // "a.lab/" has 6 characters, so 99,994 more make 100,000; with the scheme the opened address
    // has 100,007 and must arrive uncut.
    QTest::newRow("100000 characters of path")
        << QStringLiteral("a.lab/") + QString(99994, QLatin1Char('p'))
        << QStringLiteral("http://a.lab/") + QString(99994, QLatin1Char('p'));
}

void TestWorkspaceBrowserState::openTypedAddress()
{
    QFETCH(QString, typed);
    QFETCH(QString, opened);
    WorkspaceFixture fixture;
    QuestionSolvingWorkspaceState &state = fixture.open();
    // The first entry may send a load for the automatic address, so the spy comes after it.
    state._handleBrowserModeSelected(true);
    QSignalSpy loads(&state, &QuestionSolvingWorkspaceState::browserLoadRequested);
    state.setBrowserUrlText(typed);
    state._openBrowserUrlFromInput();
    // Holds for refused and opened texts alike: rewriting the field to its full address must not
    // take the edit mark away.
    QVERIFY(state._browserUrlEditedByUser);
    if (opened.isEmpty()) {
        // The field stays as typed and nothing loads.
        QCOMPARE(fixture.notices(), QStringList{QStringLiteral("请输入有效的 http/https 地址")});
        QCOMPARE(state._browserUrlText, typed);
        QCOMPARE(loads.size(), 0);
    } else {
        QVERIFY(fixture.notices().isEmpty());
        QCOMPARE(state._browserUrlText, opened);
        QCOMPARE(loads.size(), 1);
        QCOMPARE(loads.first().first().toUrl().toString(), opened);
    }
}

// What the web view reports moves the field and the history buttons, but the
// next session's automatic address is still taken.
void TestWorkspaceBrowserState::viewReportsAreNoEdits()
{
    WorkspaceFixture fixture;
    QuestionSolvingWorkspaceState &state = fixture.open();
    state._onBrowserLoadStarted(QUrl(QStringLiteral("http://127.0.0.1:1/second")));
    QVERIFY(state._browserLoading);
    QCOMPARE(state._browserUrlText, QStringLiteral("http://127.0.0.1:1/second"));
    // An empty address means no news of the address: the field and the loading mark stay, while
    // the two history flags are taken over.
    state._onBrowserHistoryUpdated(QUrl(), true, false);
    QVERIFY(state._browserLoading);
    QCOMPARE(state._browserUrlText, QStringLiteral("http://127.0.0.1:1/second"));
    QVERIFY(state._browserCanGoBack);
    // The stop report brings its own history flags, here the reverse of the ones before, so stale
    // values would show.
    state._onBrowserLoadStopped(QUrl(QStringLiteral("http://127.0.0.1:1/")), false, true);
    QVERIFY(!state._browserLoading);
    QVERIFY(!state._browserCanGoBack);
    QVERIFY(state._browserCanGoForward);
    QCOMPARE(state._browserUrlText, QStringLiteral("http://127.0.0.1:1/"));
    QVERIFY(!state._browserUrlEditedByUser);

    // After the page has gone, reports change nothing.
    state.dispose();
    // The object itself outlives `dispose()`, so a late report still reaches it and the handler
    // has to turn it away.
    state._onBrowserLoadStarted(QUrl(QStringLiteral("http://late/")));
    QVERIFY(!state._browserLoading);
    QCOMPARE(state._browserUrlText, QStringLiteral("http://127.0.0.1:1/"));
}

void TestWorkspaceBrowserState::blockedSchemeIsNamed()
{
    WorkspaceFixture fixture;
    QuestionSolvingWorkspaceState &state = fixture.open();
    state._onBrowserNavigationBlocked(QStringLiteral("mailto"));
    // An empty scheme is still announced, with nothing after the colon.
    state._onBrowserNavigationBlocked(QString());
    state._onBrowserDebugWindowUnavailable();
    // Comparing the whole list pins the order and rules out extra notices. The outer parentheses
    // keep the macro from splitting the list at its commas.
    QCOMPARE(fixture.notices(), (QStringList{QStringLiteral("仅支持 http/https，已拦截: mailto"),
                                             QStringLiteral("仅支持 http/https，已拦截: "),
                                             QStringLiteral("当前平台暂不支持打开浏览器调试窗口")}));
}

ZLDK_TEST_GUILESS_MAIN(TestWorkspaceBrowserState)
#include "test_workspace_browser_state.moc"
