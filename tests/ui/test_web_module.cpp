#include "fake_platform.h"
#include "scoped_data_dir.h"
#include "test_support.h"
#include "wait_for.h"
#include "web_question_sample.h"
#include "web_view_script.h"

#include "pages/community/competition/competition_special_web_view_page.h"
#include "pages/workspace/question_solving_workspace_page.h"
#include "pages/workspace/workspace_browser_view.h"
#include "platform/atomic_file.h"
#include "services/core/auth_store.h"
#include "services/core/sign_in_scope.h"
#include "services/core/manual_time_source.h"
#include "widgets/web/web_backend.h"
#include "widgets/web/web_module.h"
#include "widgets/web/web_surface.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QToolButton>

#include <memory>

using namespace zl;
using zl::test::FakePlatform;
using zl::test::ScopedDataDir;

namespace {

class SilentChannel : public PtyLinkChannel {
public:
    void sendText(const QString &) override {}
    void closeSending() override { deleteLater(); }
};

void signInAs(const QString &user)
{
    if (user.isEmpty())
        test::waitFor(AuthStore().clear());
    else
        test::waitFor(AuthStore().save(AuthState{QStringLiteral("tok-") + user, user}));
}

QString keyOf(const QString &user)
{
    return user.isEmpty() ? QString() : SignInScope::keyOf(AuthState{QStringLiteral("tok-") + user, user});
}

QString cookiesOf(const QString &user)
{
    return WebModule::profileDir(keyOf(user)) + QStringLiteral("/storage/Cookies");
}

// What pages of `user` left in that sign-in's profile folder.
void storeProfileFiles(const QString &user)
{
    files::writeAtomic(cookiesOf(user), "lab=1");
}

// One page on loopback plain HTTP: an origin of its own for the pages'
// storage, the same for every view.
class LabPageServer : public QTcpServer {
public:
    LabPageServer()
    {
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                    if (!socket->readAll().contains("\r\n\r\n"))
                        return;
                    const QByteArray body = "<!doctype html><html><head><title>lab</title></head><body>lab</body></html>";
                    socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nConnection: close\r\n"
                                  "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body);
                    socket->disconnectFromHost();
                });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/lab").arg(serverPort())); }
};

std::unique_ptr<WebSurface> openLabPage(const QUrl &url)
{
    std::unique_ptr<WebSurface> view(WebModule::instance().createSurface(nullptr));
    if (!view)
        return view;
    view->resize(400, 300);
    view->load(url);
    if (!QTest::qWaitFor([&] { return view->title() == QStringLiteral("lab"); }, 20000))
        qWarning("the lab page did not load");
    return view;
}

// The page's local storage value and whether its IndexedDB database holds
// the store the first account made.
QString storedValue(WebSurface *view)
{
    return test::runScript(view, QStringLiteral("String(localStorage.getItem('who'))")).toString();
}

QString indexedDbSeen(WebSurface *view)
{
    test::runScript(view, QStringLiteral("window.seen = ''; { const r = indexedDB.open('lab');"
                                         " r.onsuccess = () => { window.seen = r.result.objectStoreNames"
                                         ".contains('s') ? 'yes' : 'no'; r.result.close(); };"
                                         " r.onerror = () => { window.seen = 'error'; }; } true"));
    QString seen;
    QTest::qWaitFor([&] { return !(seen = test::runScript(view, QStringLiteral("window.seen")).toString()).isEmpty(); },
                    10000);
    return seen;
}

} // namespace

// The web module in a process of its own: the cases run in order, the first
// ones before the module is loaded.
class TestWebModule : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void signInChangeBeforeLoad_data();
    void signInChangeBeforeLoad();
    void missingModuleShowsNotice();
    void loadsFromTheBuildAndClearsLeftovers();
    void pageStorageStaysWithItsSignIn();

private:
    std::unique_ptr<ScopedDataDir> m_data;
    ManualTimeSource m_timers;
    QString m_buildDir;
};

void TestWebModule::initTestCase()
{
    m_buildDir = WebModule::buildDir();
    QVERIFY(!m_buildDir.isEmpty());
    test::prepareWebViewTest();
    // As at start-up: watching from before the first sign-in is read.
    WebModule::instance();
}

void TestWebModule::init()
{
    FakePlatform::instance().reset();
    // The old folder's restore first, so that the new one is what stays set.
    m_data.reset();
    m_data = std::make_unique<ScopedDataDir>();
}

// While the module is not loaded, a sign-in that ends or is replaced takes
// its stored profile with it; the new sign-in finds its own, as a run of the
// same sign-in left it.
void TestWebModule::signInChangeBeforeLoad_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::newRow("sign-in") << QString() << QStringLiteral("alice");
    QTest::newRow("sign-out") << QStringLiteral("alice") << QString();
    QTest::newRow("another user") << QStringLiteral("alice") << QStringLiteral("bob");
}

void TestWebModule::signInChangeBeforeLoad()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    QVERIFY(!WebModule::instance().isLoaded());
    signInAs(QString());
    if (!from.isEmpty())
        signInAs(from);
    storeProfileFiles(from);
    storeProfileFiles(to);
    signInAs(to);
    QVERIFY(!QFile::exists(cookiesOf(from)));
    QVERIFY(QFile::exists(cookiesOf(to)));
    // Nothing of the old one left beside the data folder's other files either.
    QCOMPARE(QDir(m_data->path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList{QStringLiteral("web")});
    QCOMPARE(QDir(WebModule::storageDir()).entryList(QDir::Dirs | QDir::NoDotAndDotDot),
             QStringList{QFileInfo(WebModule::profileDir(keyOf(to))).fileName()});
    QVERIFY(!WebModule::instance().isLoaded());
}

// No module where it is looked for: both pages say so in the view's place.
void TestWebModule::missingModuleShowsNotice()
{
    QTemporaryDir empty;
    WebModule::setBuildDir(empty.path());
    QVERIFY(!WebModule::instance().backend());
    QVERIFY(WebModule::instance().errorString().contains(WebModule::fileName()));

    CompetitionSpecialWebViewPage special(QUrl(QStringLiteral("https://127.0.0.1:9/")), true, m_timers);
    special.resize(800, 600);
    special.show();
    QVERIFY(!special.webView());
    QVERIFY(special.unavailableNotice()->isVisible());
    QCOMPARE(special.unavailableNotice()->text(), WebModule::unavailableText());

    test::waitFor(AuthStore().save(AuthState{QStringLiteral("tok-browser"), QStringLiteral("alice")}));
    FakePlatform::instance().script("api", "GET", "/api/question-runtime/stream",
                                    Json{{"chunks", Json::array({": quiet\n\n"})}, {"fallback", true}});
    QuestionSolvingWorkspaceState::Options options;
    options.timers = &m_timers;
    options.ptyChannelFactory = [](const QNetworkRequest &) -> PtyLinkChannel * { return new SilentChannel; };
    QuestionSolvingWorkspacePage page(test::webQuestion(), test::webRuntimeItem(), options);
    page.resize(1440, 900);
    page.show();
    QVERIFY(QTest::qWaitFor([&] { return !page.state()->_sessionOpening; }, 20000));
    WorkspaceBrowserView *browser = page.browserView();
    page.state()->_handleBrowserModeSelected(true);
    QVERIFY(!browser->webView());
    QVERIFY(browser->unavailableNotice()->isVisible());
    QCOMPARE(browser->unavailableNotice()->text(), WebModule::unavailableText());
    // The toolbar's buttons do nothing without a view; leaving hides the notice.
    QTest::mouseClick(browser->reloadButton(), Qt::LeftButton);
    QTest::mouseClick(browser->devToolsButton(), Qt::LeftButton);
    page.state()->_handleBrowserModeSelected(false);
    QVERIFY(!browser->unavailableNotice()->isVisible());
    page.state()->_handleBrowserModeSelected(true);
    QVERIFY(browser->unavailableNotice()->isVisible());
    page.state()->_handleBrowserModeSelected(false);
    QVERIFY(!WebModule::instance().isLoaded());
}

// From the build folder the module loads; a profile folder a removal left
// half-done, another sign-in's profile and the one profile of an earlier
// layout go at the load, before the first view; the current one stays.
void TestWebModule::loadsFromTheBuildAndClearsLeftovers()
{
    WebModule::setBuildDir(m_buildDir);
    signInAs(QStringLiteral("alice"));
    storeProfileFiles(QStringLiteral("alice"));
    storeProfileFiles(QStringLiteral("bob"));
    const QStringList leftovers{m_data->filePath(QStringLiteral("web-dropped-1234/storage")),
                                WebModule::storageDir() + QStringLiteral("/storage"),
                                WebModule::storageDir() + QStringLiteral("/cache")};
    for (const QString &dir : leftovers)
        QVERIFY(QDir().mkpath(dir));
    WebBackend *web = WebModule::instance().backend();
    QVERIFY2(web, qPrintable(WebModule::instance().errorString()));
    for (const QString &dir : leftovers)
        QVERIFY2(!QFileInfo::exists(dir), qPrintable(dir));
    QVERIFY(!QFileInfo::exists(cookiesOf(QStringLiteral("bob"))));
    QVERIFY(QFileInfo::exists(cookiesOf(QStringLiteral("alice"))));
    QCOMPARE(web->persistentStoragePath(), WebModule::profileDir(keyOf(QStringLiteral("alice"))) + QStringLiteral("/storage"));
    QCOMPARE(WebModule::instance().backend(), web);

    std::unique_ptr<WebSurface> view(WebModule::instance().createSurface(nullptr));
    QVERIFY(view);
    QVERIFY(view->contentView());
    QVERIFY(!view->canGoBack());
}

// What one account's pages keep (local storage, IndexedDB) stays with that
// sign-in: the next account's pages on the same origin find nothing of it,
// while views of the first stay usable until they close. The profiles'
// folders are the owner's only.
void TestWebModule::pageStorageStaysWithItsSignIn()
{
    WebBackend *web = WebModule::instance().backend();
    QVERIFY(web);
    LabPageServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));

    // From none: the profile follows into this case's data folder.
    signInAs(QString());
    signInAs(QStringLiteral("alice"));
    const QString aliceDir = WebModule::profileDir(keyOf(QStringLiteral("alice")));
    QCOMPARE(web->persistentStoragePath(), aliceDir + QStringLiteral("/storage"));
    std::unique_ptr<WebSurface> alice = openLabPage(server.url());
    QVERIFY(alice);
    QCOMPARE(alice->title(), QStringLiteral("lab"));
    test::runScript(alice.get(), QStringLiteral("localStorage.setItem('who', 'alice'); window.stored = false;"
                                                " { const r = indexedDB.open('lab', 1);"
                                                " r.onupgradeneeded = () => r.result.createObjectStore('s');"
                                                " r.onsuccess = () => { const t = r.result.transaction('s', 'readwrite');"
                                                " t.objectStore('s').put('alice', 'who');"
                                                " t.oncomplete = () => { window.stored = true; r.result.close(); }; }; } true"));
    QTRY_VERIFY_WITH_TIMEOUT(test::runScript(alice.get(), QStringLiteral("window.stored")).toBool(), 10000);
    // A second view of the same sign-in shares it: the writes took.
    std::unique_ptr<WebSurface> aliceAgain = openLabPage(server.url());
    QCOMPARE(storedValue(aliceAgain.get()), QStringLiteral("alice"));
    QCOMPARE(indexedDbSeen(aliceAgain.get()), QStringLiteral("yes"));

    signInAs(QStringLiteral("bob"));
    QCOMPARE(web->persistentStoragePath(),
             WebModule::profileDir(keyOf(QStringLiteral("bob"))) + QStringLiteral("/storage"));
    std::unique_ptr<WebSurface> bob = openLabPage(server.url());
    QCOMPARE(bob->title(), QStringLiteral("lab"));
    QCOMPARE(storedValue(bob.get()), QStringLiteral("null"));
    QCOMPARE(indexedDbSeen(bob.get()), QStringLiteral("no"));
    // The first account's open view still works on its own profile.
    QCOMPARE(storedValue(alice.get()), QStringLiteral("alice"));

    // Its last view closed, the first account's profile is shut.
    alice.reset();
    aliceAgain.reset();
    QCOMPARE(storedValue(bob.get()), QStringLiteral("null"));
    // Signed out: a profile of its own again, not Bob's.
    test::runScript(bob.get(), QStringLiteral("localStorage.setItem('who', 'bob'); true"));
    QCOMPARE(storedValue(bob.get()), QStringLiteral("bob"));
    signInAs(QString());
    std::unique_ptr<WebSurface> signedOut = openLabPage(server.url());
    QCOMPARE(storedValue(signedOut.get()), QStringLiteral("null"));
    QVERIFY(!(QFileInfo(WebModule::storageDir()).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup)));
}

ZLDK_TEST_MAIN(TestWebModule)
#include "test_web_module.moc"
