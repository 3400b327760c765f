/*
 * Drives the whole client through its main window against FakePlatform, checking that a choice or
 * a failure in one part of the shell reaches the others. init() gives each test a fresh data
 * directory with demo signed in; the test then saves the config it needs before it builds MyApp,
 * which reads it while starting. shownShell() waits out the splash and the config load before a
 * test touches the shell. Results are read from the live widgets and, where they must last, from
 * the JSON files on disk. cleanup() lets requests end before the directory goes.
 */
#include "fake_platform.h"
#include "scoped_data_dir.h"
#include "test_support.h"
#include "wait_for.h"

#include "pages/chat/chat_page.h"
#include "pages/profile/auth_card.h"
#include "pages/profile/profile_page.h"
#include "pages/question_bank/question_bank_page.h"
#include "pages/settings/settings_page.h"
#include "platform/json.h"
#include "services/core/app_config_store.h"
#include "services/core/auth_store.h"
#include "services/chat/chat_page_state.h"
#include "services/core/error_log_service.h"
#include "services/question_bank/question_bank_controller.h"
#include "services/startup/bootstrap_preload_store.h"
#include "shell/error_log_dropdown.h"
#include "shell/main_shell.h"
#include "shell/menu_handle.h"
#include "shell/right_panel_detail_sheet.h"
#include "startup/app_root.h"
#include "startup/my_app.h"
#include "widgets/common/error_state.h"
#include "widgets/theme/app_theme.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace zl;
using zl::test::FakePlatform;
using zl::test::ScopedDataDir;

namespace {

// The whole client as main() builds it, up to its main shell.
MainShell *shownShell(MyApp &app)
{
    // Gives null when a wait times out or a cast fails, so callers check the result at once. The
    // splash has 30 seconds; the config gets qWaitFor's default of 5. The pointer is of use only
    // while app lives.
    auto *root = qobject_cast<AppRoot *>(app.rootView());
    if (!root || !QTest::qWaitFor([root] { return root->splash() == nullptr; }, 30000))
        return nullptr;
    auto *shell = qobject_cast<MainShell *>(root->shell());
    if (!shell || !QTest::qWaitFor([shell] { return shell->controller()->configLoaded(); }))
        return nullptr;
    return shell;
}

// Reads the file anew on each call, so it can be polled. A file that won't open gives a null Json
// and broken text a discarded one, as parsing is told not to throw. Neither is an object, so test
// is_object() before value(), which throws on other types.
Json storedConfigFile(const ScopedDataDir &dir)
{
    QFile file(dir.filePath(QStringLiteral("config.json")));
    if (!file.open(QIODevice::ReadOnly))
        return Json();
    return Json::parse(file.readAll().toStdString(), nullptr, false);
}

} // namespace

// The shell's periphery in the full client, over TLS against the stand-in.
class TestShellE2E : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void panelSettingsDarkThemeAppliesAndSaves();
    void failedContentReadsShowOnPageAndInErrorLog();
    void profileSignOutTakesTheChatsAlong();

private:
    QTemporaryDir m_keyDir;
    // Made in init() and dropped in cleanup(), so it is null between tests.
    std::unique_ptr<ScopedDataDir> m_data;
};

void TestShellE2E::initTestCase()
{
    // Set before the first instance() call of the run. The directory is a member so that it lasts
    // for all the tests.
    qputenv("ZLDK_KEY_DIR", m_keyDir.path().toLocal8Bit());
    // As main() does: uncaught failures reach the in-memory log.
    installGlobalErrorLogging();
    FakePlatform::instance();
}

void TestShellE2E::init()
{
    // Shared state is emptied first, and the sign-in is saved last, once the new data directory
    // exists. waitFor() blocks until the save is done, so the MyApp of the test finds demo signed
    // in from its start.
    FakePlatform::instance().reset();
    m_data = std::make_unique<ScopedDataDir>();
    ErrorLogService::instance().clear();
    BootstrapPreloadStore::instance().clear();
    zl::test::waitFor(AuthStore().save(AuthState{QStringLiteral("tok-shell"), QStringLiteral("demo")}));
}

void TestShellE2E::cleanup()
{
    // A request that outlived its test could answer into the next one, so requests end before the
    // preload store is cleared and the data directory is dropped.
    zl::test::waitForRequestsToEnd();
    BootstrapPreloadStore::instance().clear();
    // Leave the next test the light theme it starts from.
    const AppTheme light = AppTheme::build(Brightness::Light);
    // Theme and palette are process-wide, and the dark theme test changes both. Qt Test runs
    // cleanup() after a failed test too, so this happens even if that test stops halfway.
    AppTheme::setCurrent(light);
    QApplication::setPalette(light.palette);
    m_data.reset();
}

void TestShellE2E::panelSettingsDarkThemeAppliesAndSaves()
{
    // A stored light theme makes the switch to dark a real change. The launch page and the intro
    // flag are there to show later that saving one key keeps the others.
    zl::test::waitFor(AppConfigStore().save(AppConfig{.defaultLaunchPage = QStringLiteral("profile"),
                                                      .themeMode = QStringLiteral("light"),
                                                      .firstLaunchAuthIntroDone = true}));
    MyApp app;
    app.resize(1440, 900);
    app.show();
    QVERIFY(QTest::qWaitForWindowExposed(&app));
    app.activateWindow();
    QTRY_COMPARE(app.themeMode(), ThemeMode::Light);
    MainShell *shell = shownShell(app);
    QVERIFY(shell);

    shell->menuHandle()->setShown(true);
    QTest::mouseClick(shell->menuHandle(), Qt::LeftButton);
    // A QPointer turns null when the panel is destroyed, which is how the wait below sees that it
    // has gone.
    QPointer<RightPanelDetailSheet> panel = shell->rightPanel();
    QVERIFY(panel);
    QTest::mouseClick(panel->findChild<QWidget *>(QStringLiteral("right-panel-nav-settings")), Qt::LeftButton);
    QTRY_VERIFY(!panel);
    QTRY_VERIFY(shell->settingsPage());
    SettingsPage *settings = shell->settingsPage();

    // Picked from the drop-down's own list, as a user does.
    auto *theme = settings->findChild<QComboBox *>(QStringLiteral("themeMode"));
    QVERIFY(theme);
    const int dark = theme->findText(QStringLiteral("暗色"));
    QVERIFY(dark >= 0);
    theme->showPopup();
    QTRY_VERIFY(theme->view()->isVisible());
    QAbstractItemView *list = theme->view();
    // Item views take mouse events on their viewport, and visualRect() is in viewport coordinates,
    // so the click goes there and not to the list itself.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(dark, 0)).center());
    QTRY_VERIFY(!list->isVisible());
    QCOMPARE(theme->currentText(), QStringLiteral("暗色"));

    // At once: the mode, the theme and the application's palette.
    QCOMPARE(app.themeMode(), ThemeMode::Dark);
    QCOMPARE(app.brightness(), Brightness::Dark);
    QCOMPARE(AppTheme::current().brightness, Brightness::Dark);
    // Lightness runs from 0 to 255, so under 100 means a dark window without tying the test to an
    // exact colour.
    QVERIFY(QApplication::palette().color(QPalette::Window).lightness() < 100);
    QCOMPARE(settings->values().themeMode, QStringLiteral("dark"));

    // Written to the file, the other keys kept.
    QTRY_VERIFY(storedConfigFile(*m_data).is_object()
                && storedConfigFile(*m_data).value("theme_mode", std::string()) == "dark");
    const Json file = storedConfigFile(*m_data);
    // The fallbacks, an empty string and false, differ from the values saved at the start, so a
    // key lost in the save fails here.
    QCOMPARE(QString::fromStdString(file.value("default_launch_page", std::string())), QStringLiteral("profile"));
    QCOMPARE(file.value("first_launch_auth_intro_done", false), true);
    QCOMPARE(zl::test::waitFor(AppConfigStore().load()).themeMode, QStringLiteral("dark"));
}

void TestShellE2E::failedContentReadsShowOnPageAndInErrorLog()
{
    // Scripted before the app is built, so that loads begun during startup already get the 500.
    for (const char *path : {"/v1/questions*", "/v1/topics*", "/v1/resources*", "/v1/articles*", "/v1/blog/*",
                             "/v1/projects*", "/v1/home/*"})
        FakePlatform::instance().script("api", "GET", QString::fromLatin1(path),
                                        Json{{"status", 500}, {"body", "{\"detail\":\"boom\"}"},
                                             {"content_type", "application/json"}});
    // With disableLoadFailureUseLocal off, a failed load must surface as an error on the page; a
    // check below makes sure that the shell took this value.
    zl::test::waitFor(AppConfigStore().save(AppConfig{.disableLoadFailureUseLocal = false,
                                                      .enableErrorLogEntry = true,
                                                      .defaultLaunchPage = QStringLiteral("question_bank"),
                                                      .firstLaunchAuthIntroDone = true}));
    MyApp app;
    app.resize(1440, 900);
    app.show();
    QVERIFY(QTest::qWaitForWindowExposed(&app));
    app.activateWindow();
    MainShell *shell = shownShell(app);
    QVERIFY(shell);
    QVERIFY(!shell->controller()->disableLoadFailureUseLocal());

    // The page's failure line, with its retry.
    QTRY_VERIFY(shell->questionBankPage());
    QuestionBankPage *bank = shell->questionBankPage();
    QTRY_VERIFY(bank->controller()->error().has_value());
    QVERIFY(bank->controller()->error()->startsWith(QStringLiteral("题库加载失败：")));
    // findChild() gives null until the error widget exists, and the && keeps the polled expression
    // from using it too early.
    QTRY_VERIFY(bank->findChild<ErrorState *>() && bank->findChild<ErrorState *>()->isVisible());
    bool failureLine = false;
    for (auto *label : bank->findChild<ErrorState *>()->findChildren<QLabel *>())
        failureLine = failureLine || (label->text() == QStringLiteral("加载失败") && label->isVisible());
    QVERIFY(failureLine);

    // The search index's warm-up failed too, uncaught: it is in the log,
    // and the drop-down lists it when opened.
    QTRY_VERIFY(!ErrorLogService::instance().entries().isEmpty());
    ErrorLogDropdown *log = shell->errorLogDropdown();
    QTRY_VERIFY(log->isVisible());
    QTest::mouseClick(log->findChild<QWidget *>(QStringLiteral("error-log-header")), Qt::LeftButton);
    QVERIFY(log->expanded());
    const int count = int(ErrorLogService::instance().entries().size());
    QTRY_COMPARE(log->findChild<QLabel *>(QStringLiteral("error-log-total"))->text(),
                 QStringLiteral("记录数: %1").arg(count));
    QStringList shown;
    for (auto *label : log->findChildren<QLabel *>(QStringLiteral("error-log-entry")))
        shown << label->text();
    QVERIFY2(shown.join(QLatin1Char('\n')).contains(QStringLiteral("HTTP 500 GET /v1/")), qPrintable(shown.join('\n')));
    // This is the token init() signed in with; it must not turn up in text on the screen.
    QVERIFY(!shown.join(QLatin1Char('\n')).contains(QStringLiteral("tok-shell")));
}

// moc works from the class declaration, so the slot defined below this macro runs like the others.
ZLDK_TEST_MAIN(TestShellE2E)
#include "test_shell_e2e.moc"

// Signed in as demo, a chat, then "退出登录" on the profile: the chat tab's
// kept page drops demo's conversation and list, and the guest's chats go to
// the guest's part of the cache.
void TestShellE2E::profileSignOutTakesTheChatsAlong()
{
    zl::test::waitFor(AppConfigStore().save(AppConfig{.defaultLaunchPage = QStringLiteral("profile"),
                                                      .firstLaunchAuthIntroDone = true}));
    MyApp app;
    app.resize(1440, 900);
    app.show();
    QVERIFY(QTest::qWaitForWindowExposed(&app));
    MainShell *shell = shownShell(app);
    QVERIFY(shell);
    // Held by reference across the sign-out, so the test relies on the shell keeping the same chat
    // page; a rebuilt one would leave this dangling.
    ChatPageState &chat = shell->chatPage()->state();
    // Looks through all sessions, not just the open one, so a message left behind in the list
    // counts too.
    const auto shows = [&chat](const QString &text) {
        for (const ChatSession &s : chat.sessions()) {
            for (const ChatMessage &m : s.messages) {
                if (m.text.contains(text))
                    return true;
            }
        }
        return false;
    };
    QTRY_VERIFY_WITH_TIMEOUT(!chat.loadingSessions() && !chat.sessions().isEmpty(), 15000);
    chat.setComposerText(QStringLiteral("demo 的问题"));
    zl::test::waitFor(chat._send());
    // Proves that the question was there to lose, which gives the check after the sign-out its
    // meaning.
    QVERIFY(shows(QStringLiteral("demo 的问题")));

    QTRY_VERIFY(shell->profilePage() && shell->profilePage()->authCard()->logoutButton()->isVisible());
    shell->profilePage()->authCard()->logoutButton()->click();
    QTRY_VERIFY_WITH_TIMEOUT(!chat.loadingSessions() && !chat.sessions().isEmpty(), 15000);
    QVERIFY(!shows(QStringLiteral("demo 的问题")));
    // The server's list can come before the guest's cache is read, and the
    // scope is fixed by that read.
    QTRY_COMPARE(chat.cacheScope(), std::optional<QString>(QStringLiteral("guest")));

    // The guest's question goes into a chat of its own, apart from the conversations already
    // listed.
    chat._createNewChat();
    chat.setComposerText(QStringLiteral("访客的问题"));
    zl::test::waitFor(chat._send());
    // Reads the cache again on each call and returns the guest's part as JSON text. A file not yet
    // written, broken text and a file without that key all give an empty string, so polling goes
    // on. dump() leaves non-ASCII characters unescaped, so Chinese text can be searched for
    // directly.
    const auto guestPart = [this] {
        QFile file(m_data->filePath(QStringLiteral("chat_sessions_cache.json")));
        if (!file.open(QIODevice::ReadOnly))
            return QString();
        const Json root = Json::parse(file.readAll().toStdString(), nullptr, false);
        return root.is_object() && root.contains("guest") ? QString::fromStdString(root["guest"].dump()) : QString();
    };
    QTRY_VERIFY_WITH_TIMEOUT(guestPart().contains(QStringLiteral("访客的问题")), 5000);
    // An empty string would pass this check too; it counts because the wait above has already
    // found the guest's question in the same part.
    QVERIFY(!guestPart().contains(QStringLiteral("demo 的问题")));
}
