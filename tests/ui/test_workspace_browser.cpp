/*
 * Drives the workspace page's browser mode with real web views against a fake platform: entering
 * the mode makes a view, leaving it deletes the view, and the address field, toolbar, downloads,
 * certificates and cookies are checked around that. Before each case the fixture resets the
 * platform, stores a sign-in and makes the time source that the page then borrows, so a page can
 * only be built after that setup. Cases enter the mode through the chip or the page's state object
 * and then look at both the widgets and the view. Page loads and engine work finish later in the
 * event loop, so checks that depend on them poll with a time limit, while checks on state set by a
 * direct call are made at once.
 */
#include "fake_platform.h"
#include "scoped_data_dir.h"
#include "test_support.h"
#include "wait_for.h"
#include "web_question_sample.h"
#include "web_view_script.h"

#include "pages/workspace/question_solving_workspace_page.h"
#include "pages/workspace/workspace_browser_view.h"
#include "pages/workspace/workspace_chip_bar.h"
#include "services/core/auth_store.h"
#include "services/core/manual_time_source.h"
#include "widgets/common/app_loading_indicator.h"
#include "widgets/common/snack_bar.h"
#include "widgets/web/web_backend.h"
#include "widgets/web/web_module.h"
#include "widgets/web/web_surface.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <memory>
#include <vector>

using namespace zl;
using zl::test::FakePlatform;
using zl::test::ScopedDataDir;
using zl::test::clickElement;
using zl::test::runScript;

namespace {

const QString kOpenPath = QStringLiteral("/api/question-runtime/private/session/open");

// Takes the place of the terminal link, so that a page can open its session without a real
// connection; text sent to it is dropped.
class SilentChannel : public PtyLinkChannel {
public:
    void sendText(const QString &) override {}
    // Nothing else in this class frees the channel. Deletion waits for the event loop, so a caller
    // still inside the channel's code does not lose it under its feet.
    void closeSending() override { deleteLater(); }
};

} // namespace

class TestWorkspaceBrowser : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void toolbar();
    void webViewPerEntry();
    void typedAddressLoadsInTheNextView();
    void invalidAddressKeepsTheView();
    void devToolsCloseWithTheView();
    void targetPage();
    void standInCertificates();
    void signInChangeDropsCookies();

private:
    std::unique_ptr<QuestionSolvingWorkspacePage> makePage(int width = 1440, int height = 900);
    // Looks the bar up among the page's children on each call, and gives null if the page has none
    // yet.
    static SnackBar *snack(QWidget *page) { return page->findChild<SnackBar *>(); }

    std::unique_ptr<ScopedDataDir> m_data;
    // Lent to pages as a raw pointer through their options, so it has to outlive the page of the
    // running case.
    std::unique_ptr<ManualTimeSource> m_timers;
    // Time sources of earlier cases, kept until the test object goes, so that a pointer still held
    // by something deleted late does not dangle.
    std::vector<std::unique_ptr<ManualTimeSource>> m_retiredTimers;
};

void TestWorkspaceBrowser::initTestCase()
{
    test::prepareWebViewTest();
}

void TestWorkspaceBrowser::init()
{
    FakePlatform::instance().reset();
    QuestionSolvingWorkspaceState::resetWorkspaceAiSnapshotsForTesting();
    m_data = std::make_unique<ScopedDataDir>();
    // Stored and waited for before any page exists, so that the page of a case starts out signed
    // in.
    test::waitFor(AuthStore().save(AuthState{QStringLiteral("tok-browser"), QStringLiteral("alice")}));
    // Moved aside rather than overwritten, since assigning the new source below would destroy the
    // old one. The first case has none to keep.
    if (m_timers)
        m_retiredTimers.push_back(std::move(m_timers));
    m_timers = std::make_unique<ManualTimeSource>();
    // The only chunk is a server-sent events comment, as its line starts with a colon, so the
    // stream delivers no event to the page.
    FakePlatform::instance().script("api", "GET", "/api/question-runtime/stream",
                                    Json{{"chunks", Json::array({": quiet\n\n"})}, {"fallback", true}});
}

void TestWorkspaceBrowser::cleanup()
{
    // By now the page of the case is destroyed. The wait runs the event loop, so that deferred
    // deletions and queued events are handled before the next case resets the platform.
    QTest::qWait(20);
}

// Builds a page on the sample question, shows it and returns it once its session is no longer
// opening. The page must be destroyed before the case's time source is.
std::unique_ptr<QuestionSolvingWorkspacePage> TestWorkspaceBrowser::makePage(int width, int height)
{
    QuestionSolvingWorkspaceState::Options options;
    options.timers = m_timers.get();
    options.ptyChannelFactory = [](const QNetworkRequest &) -> PtyLinkChannel * { return new SilentChannel; };
    auto page = std::make_unique<QuestionSolvingWorkspacePage>(zl::test::webQuestion(), zl::test::webRuntimeItem(), options);
    page->resize(width, height);
    page->show();
    // The QTRY macros return without a value on failure and so do not compile in a function with a
    // result. The wait's outcome is not checked: after 20 seconds the page is returned as it is.
    QTest::qWaitFor([&] { return !page->state()->_sessionOpening; }, 20000);
    return page;
}

void TestWorkspaceBrowser::toolbar()
{
    auto page = makePage();
    WorkspaceBrowserView *browser = page->browserView();
    page->state()->_handleBrowserModeSelected(true);
    QCOMPARE(browser->exitButton()->text(), QStringLiteral("返回主工作区"));
    const QList<std::pair<QAbstractButton *, QString>> icons = {{browser->goBackButton(), QStringLiteral("后退")},
                                                                {browser->goForwardButton(), QStringLiteral("前进")},
                                                                {browser->reloadButton(), QStringLiteral("刷新")},
                                                                {browser->devToolsButton(), QStringLiteral("调试窗口")}};
    for (const auto &[button, tip] : icons) {
        QCOMPARE(button->toolTip(), tip);
        // The reload button is exempt because it loses its icon while a page loads, and entering
        // the mode has just started a load.
        QVERIFY(!button->icon().isNull() || button == browser->reloadButton());
    }
    QCOMPARE(browser->addressField()->placeholderText(), QStringLiteral("输入 http:// 地址"));
    QCOMPARE(browser->openButton()->text(), QStringLiteral("打开"));
    // Nothing to go back or forward to before a page has loaded.
    QVERIFY(!browser->goBackButton()->isEnabled());
    QVERIFY(!browser->goForwardButton()->isEnabled());

    // While a page loads, the reload button shows the ring instead of its icon.
    page->state()->_onBrowserLoadStarted(QUrl());
    // The state's handlers are called directly, so the ring is tested without depending on when
    // the engine reports a load. The button stays enabled although its icon is gone.
    QVERIFY(browser->loadingRing()->isVisible());
    QVERIFY(browser->reloadButton()->icon().isNull());
    QVERIFY(browser->reloadButton()->isEnabled());
    // With both flags true, the two history buttons that were disabled above become enabled.
    page->state()->_onBrowserLoadStopped(QUrl(), true, true);
    QVERIFY(!browser->loadingRing()->isVisible());
    QVERIFY(!browser->reloadButton()->icon().isNull());
    QVERIFY(browser->goBackButton()->isEnabled());
    QVERIFY(browser->goForwardButton()->isEnabled());

    // "返回主工作区" leaves browser mode.
    QTest::mouseClick(browser->exitButton(), Qt::LeftButton);
    QVERIFY(!page->state()->_browserMode);
}

// Each entry makes a new web view, which loads the automatic address once;
// leaving deletes it. Both forms.
void TestWorkspaceBrowser::webViewPerEntry()
{
    auto page = makePage();
    WorkspaceBrowserView *browser = page->browserView();
    QVERIFY(!browser->webView());
    const QString automatic = page->state()->_runtimeBrowserAutoUrl;
    // An empty address would make the comparisons below meaningless, as every text starts with an
    // empty string.
    QVERIFY(!automatic.isEmpty());

    QTest::mouseClick(page->chipBar()->browserChip(), Qt::LeftButton);
    QPointer<WebSurface> first = browser->webView();
    QVERIFY(first);
    QVERIFY(first->isVisibleTo(page.get()));
    QTRY_COMPARE(first->url(), QUrl(automatic + QLatin1Char('/')));
    QVERIFY(browser->addressField()->text().startsWith(automatic));
    // The automatic address filling the field does not count as the user's edit; typing does, as
    // the next case shows.
    QVERIFY(!page->state()->_browserUrlEditedByUser);

    QTest::mouseClick(browser->exitButton(), Qt::LeftButton);
    // The browser view forgets its web view at once, but the object itself is deleted later in the
    // event loop, so the next check has to poll.
    QVERIFY(!browser->webView());
    QTRY_VERIFY(!first);

    // Narrow enough for the page's other form. The events are processed so that the new layout is
    // in place before the mode is entered, and the same browser view serves both forms.
    page->resize(800, 900);
    QApplication::processEvents();
    page->state()->_handleBrowserModeSelected(true);
    QPointer<WebSurface> second = browser->webView();
    QVERIFY(second);
    QVERIFY(second->isVisibleTo(page.get()));
    // The field still holds the address, which the new view loads.
    QTRY_COMPARE(second->url(), QUrl(automatic + QLatin1Char('/')));
    page->state()->_handleBrowserModeSelected(false);
    QTRY_VERIFY(!second);

    // The page takes its view along.
    page->state()->_handleBrowserModeSelected(true);
    QPointer<WebSurface> third = browser->webView();
    page.reset();
    // No polling here: destroying the page deletes its child view directly, not through the event
    // loop.
    QVERIFY(!third);
}

void TestWorkspaceBrowser::typedAddressLoadsInTheNextView()
{
    auto page = makePage();
    WorkspaceBrowserView *browser = page->browserView();
    page->state()->_handleBrowserModeSelected(true);
    // Clears the automatic address, so that the typed keys make up the whole text.
    browser->addressField()->clear();
    QTest::keyClicks(browser->addressField(), QStringLiteral("127.0.0.1:9/login"));
    QVERIFY(page->state()->_browserUrlEditedByUser);
    QCOMPARE(page->state()->_browserUrlText, QStringLiteral("127.0.0.1:9/login"));
    // Leaving and entering again makes a new view, which has to take the typed address instead of
    // the automatic one.
    page->state()->_handleBrowserModeSelected(false);
    page->state()->_handleBrowserModeSelected(true);
    QCOMPARE(browser->addressField()->text(), QStringLiteral("127.0.0.1:9/login"));
    // Only the address is compared, so nothing has to answer on that port. The view gets the
    // scheme in front while the field keeps the text as typed.
    QTRY_COMPARE(browser->webView()->url(), QUrl(QStringLiteral("http://127.0.0.1:9/login")));

    // Submitting the field opens it with the scheme in front.
    QTest::keyClick(browser->addressField(), Qt::Key_Return);
    QCOMPARE(browser->addressField()->text(), QStringLiteral("http://127.0.0.1:9/login"));
}

void TestWorkspaceBrowser::invalidAddressKeepsTheView()
{
    auto page = makePage();
    WorkspaceBrowserView *browser = page->browserView();
    page->state()->_handleBrowserModeSelected(true);
    WebSurface *view = browser->webView();
    // Waits until the view has an address, otherwise the loop would compare one empty address with
    // another.
    QTRY_VERIFY(!view->url().isEmpty());
    const QUrl loaded = view->url();
    // A scheme other than http and https, blanks only, and a script address: all three get the
    // same message.
    for (const QString &typed : {QStringLiteral("ftp://x"), QStringLiteral("   "), QStringLiteral("javascript:alert(1)")}) {
        browser->addressField()->selectAll();
        QTest::keyClicks(browser->addressField(), typed);
        QTest::mouseClick(browser->openButton(), Qt::LeftButton);
        QCOMPARE(snack(page.get())->text(), QStringLiteral("请输入有效的 http/https 地址"));
        // The rejected text stays in the field, so that the user can correct it.
        QCOMPARE(browser->addressField()->text(), typed);
        QCOMPARE(browser->webView(), view);
        QCOMPARE(view->url(), loaded);
    }
}

void TestWorkspaceBrowser::devToolsCloseWithTheView()
{
    auto page = makePage();
    WorkspaceBrowserView *browser = page->browserView();
    page->state()->_handleBrowserModeSelected(true);
    QTest::mouseClick(browser->devToolsButton(), Qt::LeftButton);
    // Taken while the view exists, since the browser view has none after leaving. The guarded
    // pointer turns null when the window is deleted.
    QPointer<QWidget> tools = browser->webView()->devToolsWindow();
    QVERIFY(tools);
    QVERIFY(tools->isWindow());
    QVERIFY(tools->isVisible());
        page->state()->_handleBrowserModeSelected(false);
    QTRY_VERIFY(!tools);
}

// The stand-in's target page, over the web view: a second page and back, a
// new window in the same view, a mail link stopped and named, the download
// refused, the frame of the application's resources cancelled.
void TestWorkspaceBrowser::targetPage()
{
    auto page = makePage();
    WorkspaceBrowserView *browser = page->browserView();
    WebBackend *web = WebModule::instance().backend();
    QVERIFY(web);
    // Both spies are attached before the mode is entered, so that a frame cancelled during the
    // first load is counted too.
    QSignalSpy downloads(web, &WebBackend::downloadRefused);
    QSignalSpy frames(web, &WebBackend::frameCancelled);
    // Counted after the page is shown, so the page's own window is included and only an additional
    // one would change the number.
    const int windows = int(QApplication::topLevelWidgets().size());

    // The stand-in starts the target's listener within half a second of the open.
    QTest::qWait(1200);
    // Entered only after the wait, because the view loads the automatic address once; with no
    // listener yet it would end on an error page.
    page->state()->_handleBrowserModeSelected(true);
    WebSurface *view = browser->webView();
    const QUrl home = QUrl(page->state()->_runtimeBrowserAutoUrl);
    QTRY_VERIFY_WITH_TIMEOUT(view->title().contains(QStringLiteral("靶机")), 20000);
    // The title can arrive before the load ends, so the end is awaited separately before the
    // history button is checked.
    QTRY_VERIFY(!page->state()->_browserLoading);
    QVERIFY(!browser->goBackButton()->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(!frames.isEmpty(), 10000);
    QCOMPARE(frames.first().first().toUrl().scheme(), QStringLiteral("qrc"));
    // The frame stayed empty.
    QCOMPARE(runScript(view, QStringLiteral("(() => { try { const d = document.getElementById('res')"
                                            ".contentDocument; return d ? d.body.innerText : 'blocked'; }"
                                            " catch (e) { return 'blocked'; } })()"))
                 .toString()
                 .contains(QStringLiteral("web-01")),
             false);

    clickElement(view, QStringLiteral("second"));
    QTRY_VERIFY_WITH_TIMEOUT(view->title().contains(QStringLiteral("第二页")), 10000);
    QTRY_VERIFY(browser->goBackButton()->isEnabled());
    QVERIFY(browser->addressField()->text().endsWith(QStringLiteral("/second")));
    QTest::mouseClick(browser->goBackButton(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(view->title().contains(QStringLiteral("靶机")), 10000);
    QTRY_VERIFY(browser->goForwardButton()->isEnabled());
    QCOMPARE(browser->addressField()->text(), home.toString() + QLatin1Char('/'));

    // A mail link: stopped, and the snack bar names its scheme.
    clickElement(view, QStringLiteral("mail"));
    QTRY_COMPARE_WITH_TIMEOUT(snack(page.get())->text(), QStringLiteral("仅支持 http/https，已拦截: mailto"), 10000);
    // The stopped link has not moved the view away from its page.
    QVERIFY(view->url().scheme() == QLatin1String("http"));

    // The attachment is refused.
    clickElement(view, QStringLiteral("download"));
    QTRY_VERIFY_WITH_TIMEOUT(!downloads.isEmpty(), 10000);
    QVERIFY(downloads.first().first().toUrl().path().endsWith(QStringLiteral("/backup.zip")));

    // A link to a new window loads in this view; no window is made.
    // A click that lands while the refused download is still being wound
    // down is dropped by the engine; a second one then counts.
    clickElement(view, QStringLiteral("blank"));
    // This first wait only decides whether to click again; the one after it is what fails the
    // case.
    if (!QTest::qWaitFor([&] { return view->title().contains(QStringLiteral("第二页")); }, 8000))
        clickElement(view, QStringLiteral("blank"));
    QTRY_VERIFY_WITH_TIMEOUT(view->title().contains(QStringLiteral("第二页")), 15000);
    QCOMPARE(browser->webView(), view);
    QCOMPARE(int(QApplication::topLevelWidgets().size()), windows);

    // Nothing of the platform's sign-in is in the profile.
    QVERIFY(!web->isOffTheRecord());
    // Stored on disk, in the sign-in's folder of the data folder of when it was made.
    QVERIFY(web->persistentStoragePath().endsWith(QStringLiteral("/storage")));
    QVERIFY(web->persistentStoragePath().contains(QStringLiteral("/web/")));
}

// The stand-in's TLS ports in the web view: its CA trusted through the
// home folder's certificate store; an unknown CA and a certificate for
// another name refused, never accepted.
void TestWorkspaceBrowser::standInCertificates()
{
    // Checked before a page is made, as without the store even the good certificate would be
    // refused.
    if (!test::webViewsTrustStandIn())
        QSKIP("no certificate store for the stand-in (certutil of libnss3-tools makes it)");
    FakePlatform::instance().script("web", "GET", "/tls-check", Json{{"status", 200}, {"body", "tls ok"}});
    auto page = makePage();
    page->state()->_handleBrowserModeSelected(true);
    WebSurface *view = page->browserView()->webView();
    const QList<std::pair<QString, bool>> cases = {
        {FakePlatform::instance().baseUrl(QStringLiteral("web")) + QStringLiteral("tls-check"), true},
        {QStringLiteral("https://127.0.0.1:%1/").arg(FakePlatform::instance().port(QStringLiteral("untrusted"))), false},
        {QStringLiteral("https://127.0.0.1:%1/").arg(FakePlatform::instance().port(QStringLiteral("mismatch"))), false},
    };
    for (const auto &[address, trusted] : cases) {
        // A new spy for each address, so that a finish recorded for the previous one cannot end
        // this wait.
        QSignalSpy finished(view, &WebSurface::loadFinished);
        view->load(QUrl(address));
        QTRY_VERIFY_WITH_TIMEOUT(!finished.isEmpty(), 15000);
        // A refused certificate ends in Chromium's error page, which names it.
        const QString text = runScript(view, QStringLiteral("document.body ? document.body.innerText : ''")).toString();
        // The two sides must agree: the good address shows "tls ok", without CERT, while an
        // unknown issuer shows a code such as ERR_CERT_AUTHORITY_INVALID. The text is cut to 200
        // characters for the failure message only.
        QVERIFY2(trusted == !text.contains(QStringLiteral("CERT")), qPrintable(address + QLatin1Char(' ') + text.left(200)));
        QCOMPARE(finished.last().first().toBool(), trusted);
    }
}

// What one user's pages stored in the profile is not there for the next.
void TestWorkspaceBrowser::signInChangeDropsCookies()
{
    auto page = makePage();
    QTest::qWait(1200);
    page->state()->_handleBrowserModeSelected(true);
    WebSurface *view = page->browserView()->webView();
    QTRY_VERIFY_WITH_TIMEOUT(view->title().contains(QStringLiteral("靶机")), 20000);
    // The max-age makes this a persistent cookie, not one that lasts only for the session.
    runScript(view, QStringLiteral("document.cookie = 'lab=1; max-age=3600'"));
    // Reading document.cookie gives only names and values, so the max-age does not appear.
    QCOMPARE(runScript(view, QStringLiteral("document.cookie")).toString(), QStringLiteral("lab=1"));

    test::waitFor(AuthStore().save(AuthState{QStringLiteral("tok-next-user"), QStringLiteral("bob")}));
    // The view that set the cookie is asked again without a reload, and polled because the cookie
    // may go only after the save has returned.
    QTRY_VERIFY_WITH_TIMEOUT(runScript(view, QStringLiteral("document.cookie")).toString().isEmpty(), 10000);
}

// The moc file is included below because the class with Q_OBJECT is declared in this source file
// and not in a header.
ZLDK_TEST_MAIN(TestWorkspaceBrowser)
#include "test_workspace_browser.moc"
