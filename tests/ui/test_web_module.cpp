#include "fake_platform.h"
#include "scoped_data_dir.h"
#include "test_support.h"
#include "wait_for.h"
#include "web_question_sample.h"
#include "web_view_script.h"

#include "pages/community/competition/competition_special_web_view_page.h"
#include "pages/workspace/question_solving_workspace_page.h"
#include "pages/workspace/workspace_browser_view.h"
#include "services/core/auth_store.h"
#include "services/core/sign_in_scope.h"
#include "services/core/manual_time_source.h"
#include "widgets/web/web_backend.h"
#include "widgets/web/web_module.h"
#include "widgets/web/web_surface.h"

#include <QDir>
#include <QFile>
#include <QLabel>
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

// What a previous run's pages left in the profile's folder.
void storeProfileFiles()
{
    QVERIFY(QDir().mkpath(WebModule::storageDir() + QStringLiteral("/storage")));
    QFile cookies(WebModule::storageDir() + QStringLiteral("/storage/Cookies"));
    QVERIFY(cookies.open(QIODevice::WriteOnly));
    cookies.write("lab=1");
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
// the stored profile with it; the first sign-in of a run finds its own.
void TestWebModule::signInChangeBeforeLoad_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<bool>("dropped");
    QTest::newRow("first sign-in of the run") << QString() << QStringLiteral("alice") << false;
    QTest::newRow("sign-out") << QStringLiteral("alice") << QString() << true;
    QTest::newRow("another user") << QStringLiteral("alice") << QStringLiteral("bob") << true;
}

void TestWebModule::signInChangeBeforeLoad()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(bool, dropped);
    QVERIFY(!WebModule::instance().isLoaded());
    signInAs(QString());
    if (!from.isEmpty())
        signInAs(from);
    storeProfileFiles();
    signInAs(to);
    QCOMPARE(QFile::exists(WebModule::storageDir() + QStringLiteral("/storage/Cookies")), !dropped);
    // Nothing of it left beside the data folder's other files either.
    QCOMPARE(QDir(m_data->path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).filter(QStringLiteral("web")),
             dropped ? QStringList() : QStringList{QStringLiteral("web")});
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
// half-done goes at the load, before the first view.
void TestWebModule::loadsFromTheBuildAndClearsLeftovers()
{
    WebModule::setBuildDir(m_buildDir);
    const QString leftover = m_data->filePath(QStringLiteral("web-dropped-1234/storage"));
    QVERIFY(QDir().mkpath(leftover));
    WebBackend *web = WebModule::instance().backend();
    QVERIFY2(web, qPrintable(WebModule::instance().errorString()));
    QVERIFY(!QFileInfo::exists(leftover));
    QCOMPARE(web->persistentStoragePath(), WebModule::storageDir() + QStringLiteral("/storage"));
    QCOMPARE(WebModule::instance().backend(), web);

    std::unique_ptr<WebSurface> view(WebModule::instance().createSurface(nullptr));
    QVERIFY(view);
    QVERIFY(view->contentView());
    QVERIFY(!view->canGoBack());
}

ZLDK_TEST_MAIN(TestWebModule)
#include "test_web_module.moc"
