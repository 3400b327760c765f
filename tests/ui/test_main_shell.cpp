#include "fake_platform.h"
#include "scoped_data_dir.h"
#include "test_support.h"
#include "wait_for.h"

#include "pages/chat/chat_composer.h"
#include "pages/chat/chat_page.h"
#include "pages/community/home/home_page.h"
#include "pages/community/blog/blog_detail_page.h"
#include "services/community/blog_detail_page_state.h"
#include "pages/profile/profile_page.h"
#include "pages/question_bank/question_bank_page.h"
#include "pages/settings/settings_page.h"
#include "platform/detached_task.h"
#include "platform/json.h"
#include "platform/json_file.h"
#include "services/core/app_config_store.h"
#include "services/core/auth_store.h"
#include "services/core/history_store.h"
#include "services/question_bank/question_bank_controller.h"
#include "services/search/global_search_service.h"
#include "services/shell/main_shell_controller.h"
#include "services/core/error_log_service.h"
#include "shell/desktop_global_search_field.h"
#include "shell/error_log_dropdown.h"
#include "shell/main_shell.h"
#include "shell/menu_handle.h"
#include "shell/right_panel_detail_sheet.h"
#include "widgets/theme/scroll_controller.h"

#include <QClipboard>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace zl;
using zl::test::FakePlatform;
using zl::test::ScopedDataDir;

namespace {

const QString kArticleId = QStringLiteral("post-weekly-0412");

AuthState signedIn(const QString &token = QStringLiteral("tok-shell"))
{
    return AuthState{token, QStringLiteral("demo")};
}

void storeConfig(AppConfig config)
{
    zl::test::waitFor(AppConfigStore().save(std::move(config)));
}

AppConfig storedConfig()
{
    return zl::test::waitFor(AppConfigStore().load());
}

QStringList historyTargets()
{
    QStringList out;
    for (const HistoryEntry &e : zl::test::waitFor(HistoryStore().load()))
        out.append(historyKindName(e.kind) + QLatin1Char(':') + e.targetId);
    return out;
}

SearchHit hit(const QString &id, SearchKind kind, int tab, std::optional<QString> questionId = std::nullopt)
{
    return SearchHit{id, kind, id, QString(), tab, std::move(questionId)};
}

QPushButton *navItem(MainShell &shell, int index)
{
    return shell.findChild<QPushButton *>(QStringLiteral("nav-item-%1").arg(index));
}

// Shows the shell at `size`, active, once its configuration is read.
bool showActive(MainShell &shell, QSize size)
{
    shell.resize(size);
    shell.show();
    if (!QTest::qWaitForWindowExposed(&shell))
        return false;
    shell.activateWindow();
    return QTest::qWaitForWindowActive(&shell) && QTest::qWaitFor([&] { return shell.controller()->configLoaded(); });
}

// Waits until the tab's transition has ended and the previous page is gone.
void settle()
{
    QTest::qWait(MainShell::kTransitionMs + 120);
}

} // namespace

class TestMainShell : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void homeSnapshotHandedOnFirstBuildOnly_data();
    void homeSnapshotHandedOnFirstBuildOnly();
    void sameArticleRequestedTwiceOpensTwice();
    void historyEntryFromProfileOpensArticle();
    void chatPageKeepsStateAcrossTabs();
    void otherPagesAreRebuiltOnEachVisit();
    void questionSearchReachesOnePagePerShell();
    void settingsPageOpensAndCloses();
    void barSearchLandsOnQuestion();
    void chromeFormsPanelAndTab();
    void errorLogDropdown();

private:
    std::unique_ptr<ScopedDataDir> m_dir;
};

void TestMainShell::initTestCase()
{
    // Every request of the shell and its pages goes to the stand-in.
    FakePlatform::instance();
}

void TestMainShell::init()
{
    FakePlatform::instance().reset();
    m_dir = std::make_unique<ScopedDataDir>();
}

void TestMainShell::cleanup()
{
    // Detached tasks of the last shell may still be finishing.
    QTest::qWait(20);
    m_dir.reset();
}

void TestMainShell::homeSnapshotHandedOnFirstBuildOnly_data()
{
    QTest::addColumn<QString>("launchPage");
    QTest::addColumn<bool>("snapshotAtStart");
    QTest::addColumn<bool>("firstVisitGetsIt");

    QTest::newRow("chat launch, snapshot ready") << "chat" << true << true;
    QTest::newRow("chat launch, snapshot arrives before the first visit") << "chat" << false << true;
    // The first build of the home tab happened before the snapshot existed.
    QTest::newRow("home launch, snapshot arrives later") << "home" << false << false;
}

void TestMainShell::homeSnapshotHandedOnFirstBuildOnly()
{
    QFETCH(QString, launchPage);
    QFETCH(bool, snapshotAtStart);
    QFETCH(bool, firstVisitGetsIt);

    auto snapshot = std::make_shared<HomePreloadSnapshot>();
    snapshot->hero.title = QStringLiteral("预取的主页");
    storeConfig(AppConfig{.defaultLaunchPage = launchPage});
    MainShell::Fields fields{.auth = signedIn()};
    if (snapshotAtStart)
        fields.homePreload = snapshot;
    MainShell shell(fields);
    shell.resize(1440, 900);
    shell.show();
    QVERIFY(QTest::qWaitForWindowExposed(&shell));
    QTRY_VERIFY(shell.controller()->configLoaded());

    fields.homePreload = snapshot;
    shell.setFields(fields);
    navItem(shell, 0)->click();
    QTRY_VERIFY(shell.homePage());
    QCOMPARE(shell.homePage()->startedFromPreload(), firstVisitGetsIt);
    QCOMPARE(shell.homePage()->fields().preload == snapshot, firstVisitGetsIt);
    QVERIFY(shell.controller()->homePreloadConsumed());

    navItem(shell, 3)->click();
    settle();
    navItem(shell, 0)->click();
    QVERIFY(shell.homePage());
    QVERIFY(!shell.homePage()->startedFromPreload());
    QVERIFY(!shell.homePage()->fields().preload);
}

void TestMainShell::sameArticleRequestedTwiceOpensTwice()
{
    zl::test::waitFor(AuthStore().save(signedIn()));
    storeConfig(AppConfig{.defaultLaunchPage = QStringLiteral("home")});
    MainShell shell({.auth = signedIn()});
    shell.resize(1440, 900);
    shell.show();
    QVERIFY(QTest::qWaitForWindowExposed(&shell));
    QTRY_VERIFY(shell.homePage());
    QPointer<MyHomePage> home = shell.homePage();
    QSignalSpy opened(home.data(), &MyHomePage::articleOpened);

    for (int round = 1; round <= 2; ++round) {
        shell.controller()->onSearchSelect(hit(kArticleId, SearchKind::article, 0));
        QCOMPARE(shell.controller()->homeSearchSerial(), round);
        QTRY_COMPARE(int(opened.count()), round);
        QCOMPARE(opened.last().at(0).toString(), kArticleId);
        // The page took the request: the shell no longer holds it.
        QCOMPARE(shell.controller()->pendingArticleId(), QString());
        QCOMPARE(shell.homePage(), home.data());
    }
    QTRY_VERIFY(historyTargets().contains(QStringLiteral("blog:") + kArticleId));

    // An article that cannot be fetched opens nothing.
    shell.controller()->onSearchSelect(hit(QStringLiteral("no-such-post"), SearchKind::article, 0));
    QTRY_COMPARE(shell.controller()->pendingArticleId(), QString());
    QTest::qWait(200);
    QCOMPARE(int(opened.count()), 2);
}

void TestMainShell::historyEntryFromProfileOpensArticle()
{
    zl::test::waitFor(AuthStore().save(signedIn()));
    zl::test::waitFor(HistoryStore().record(HistoryKind::blog, QStringLiteral("周报"), QStringLiteral("作者"), kArticleId));
    storeConfig(AppConfig{.defaultLaunchPage = QStringLiteral("profile")});
    MainShell shell({.auth = signedIn()});
    shell.resize(1440, 900);
    shell.show();
    QVERIFY(QTest::qWaitForWindowExposed(&shell));
    QTRY_VERIFY(shell.profilePage());

    ProfilePage *profile = shell.profilePage();
    profile->openHistory();
    QTRY_VERIFY(profile->sheetOpen());
    QListWidget *list = profile->sheetList();
    QCOMPARE(list->count(), 1);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(0)).center());

    QCOMPARE(shell.controller()->selectedIndex(), 0);
    QTRY_VERIFY(shell.homePage());
    QTRY_COMPARE(shell.homePage()->openArticleId(), kArticleId);
    QCOMPARE(shell.controller()->pendingArticleId(), QString());
    // The post's page lies over the tabs.
    auto *detail = shell.findChild<BlogDetailPage *>();
    QVERIFY(detail);
    QCOMPARE(detail->state()->pageArticle().id, kArticleId);
}

void TestMainShell::chatPageKeepsStateAcrossTabs()
{
    storeConfig(AppConfig{.defaultLaunchPage = QStringLiteral("chat")});
    MainShell shell({.auth = signedIn()});
    shell.resize(1440, 900);
    shell.show();
    QVERIFY(QTest::qWaitForWindowExposed(&shell));
    QTRY_VERIFY(shell.controller()->configLoaded());

    QPointer<ChatPage> chat = shell.chatPage();
    QVERIFY(chat->isVisible());
    QVERIFY(!shell.currentPage());
    chat->composer()->setPlainText(QStringLiteral("半截草稿"));

    for (const int tab : {0, 1, 3}) {
        navItem(shell, tab)->click();
        // The fade ends on its own timer, which a loaded machine delays.
        QTRY_COMPARE(shell.shownTab(), tab);
        QVERIFY(chat);
        // Kept, but out of the way: hidden and not taking input.
        QTRY_VERIFY(!chat->isVisible());
    }
    navItem(shell, 2)->click();
    QTRY_VERIFY(chat->isVisible());
    QCOMPARE(shell.chatPage(), chat.data());
    QCOMPARE(chat->draft(), QStringLiteral("半截草稿"));
    settle();
    QVERIFY(!shell.currentPage());
}

void TestMainShell::otherPagesAreRebuiltOnEachVisit()
{
    storeConfig(AppConfig{.defaultLaunchPage = QStringLiteral("home")});
    MainShell shell({.auth = signedIn()});
    shell.resize(1440, 900);
    shell.show();
    QVERIFY(QTest::qWaitForWindowExposed(&shell));
    QTRY_VERIFY(shell.homePage());

    QPointer<MyHomePage> firstHome = shell.homePage();
    QCOMPARE(shell.homeScrollController()->view(), firstHome->findChild<QAbstractScrollArea *>("homeScroll"));
    // A settings change while the tab stays only updates the page's fields.
    shell.controller()->setNarrowDesktopContent(true);
    QCOMPARE(shell.homePage(), firstHome.data());
    QVERIFY(firstHome->fields().narrowDesktopContent);

    navItem(shell, 3)->click();
    QPointer<ProfilePage> firstProfile = shell.profilePage();
    QVERIFY(firstProfile);
    QTRY_VERIFY(!firstHome);
    QVERIFY(!shell.homeScrollController()->hasClients());

    navItem(shell, 0)->click();
    QPointer<MyHomePage> secondHome = shell.homePage();
    QVERIFY(secondHome);
    QVERIFY(secondHome->fields().narrowDesktopContent);
    QTRY_VERIFY(!firstProfile);

    navItem(shell, 3)->click();
    QVERIFY(shell.profilePage());
    QTRY_VERIFY(!secondHome);

    // The question bank page too; the shell's controller follows its list.
    navItem(shell, 1)->click();
    QPointer<QuestionBankPage> bank = shell.questionBankPage();
    QVERIFY(bank);
    navItem(shell, 0)->click();
    QTRY_VERIFY(!bank);
}

void TestMainShell::questionSearchReachesOnePagePerShell()
{
    storeConfig(AppConfig{.defaultLaunchPage = QStringLiteral("home")});
    const SearchHit found = hit(QStringLiteral("web-01"), SearchKind::question, 1, QStringLiteral("web-01"));
    const auto keywordAfterSearch = [&found](MainShell &shell) {
        shell.resize(1440, 900);
        shell.show();
        if (!QTest::qWaitForWindowExposed(&shell) || !QTest::qWaitFor([&] { return shell.controller()->configLoaded(); }))
            return QStringLiteral("<no shell>");
        shell.controller()->onSearchSelect(found);
        QuestionBankPage *bank = shell.questionBankPage();
        return bank ? bank->controller()->keyword() : QStringLiteral("<no page>");
    };
    {
        MainShell shell({.auth = signedIn()});
        QCOMPARE(keywordAfterSearch(shell), QStringLiteral("web-01"));
        // A later visit of the tab does not search again.
        navItem(shell, 0)->click();
        navItem(shell, 1)->click();
        QVERIFY(shell.questionBankPage());
        QCOMPARE(shell.questionBankPage()->controller()->keyword(), QString());
    }
    // The shell built after a sign-in at the gate counts its requests anew;
    // its first one is as new as the first shell's was.
    MainShell next({.auth = signedIn()});
    QCOMPARE(keywordAfterSearch(next), QStringLiteral("web-01"));
}

void TestMainShell::settingsPageOpensAndCloses()
{
    storeConfig(AppConfig{.narrowDesktopContent = true, .defaultLaunchPage = QStringLiteral("profile")});
    MainShell shell({.auth = signedIn()});
    shell.resize(1440, 900);
    shell.show();
    QVERIFY(QTest::qWaitForWindowExposed(&shell));
    shell.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&shell));
    QTRY_VERIFY(shell.profilePage());

    shell.profilePage()->findChild<QPushButton *>("profileSettings")->click();
    QPointer<SettingsPage> settings = shell.settingsPage();
    QVERIFY(settings);
    QVERIFY(settings->isVisible());
    QVERIFY(settings->values().narrowDesktopContent);
    QCOMPARE(settings->values().defaultLaunchPage, QStringLiteral("profile"));

    // Its callbacks store, apply and save.
    settings->callbacks().onForceMobileHomeChanged(true);
    QVERIFY(shell.controller()->forceMobileHome());
    QTRY_VERIFY(storedConfig().forceMobileHome);

    QTest::keyClick(settings.data(), Qt::Key_Escape);
    QVERIFY(!shell.settingsPage());
    QTRY_VERIFY(!settings);
    QVERIFY(shell.profilePage()->isVisible());
}

void TestMainShell::barSearchLandsOnQuestion()
{
    storeConfig(AppConfig{.defaultLaunchPage = QStringLiteral("home")});
    MainShell shell({.auth = signedIn()});
    QVERIFY(showActive(shell, {1440, 900}));
    DesktopGlobalSearchField *field = shell.searchField();
    QVERIFY(field && field->isVisible());
    field->lineEdit()->setFocus();
    field->lineEdit()->insert(QStringLiteral("登录绕过"));
    QTRY_VERIFY(!field->hits().isEmpty());
    QCOMPARE(field->hits().first().questionId.value_or(QString()), QStringLiteral("web-01"));
    QTest::keyClick(field->lineEdit(), Qt::Key_Return);
    QTRY_VERIFY(shell.questionBankPage());
    QCOMPARE(shell.questionBankPage()->controller()->keyword(), QStringLiteral("web-01"));
    QVERIFY(field->lineEdit()->text().isEmpty());
}

void TestMainShell::chromeFormsPanelAndTab()
{
    storeConfig(AppConfig{.defaultLaunchPage = QStringLiteral("profile")});
    MainShell shell({.auth = signedIn()});
    QVERIFY(showActive(shell, {900, 800}));
    QTRY_VERIFY(shell.profilePage());
    QVERIFY(shell.isDesktop());
    QVERIFY(shell.searchField());
    QVERIFY(shell.menuHandle()->isVisible());
    shell.resize(899, 800);
    QTRY_VERIFY(!shell.isDesktop());
    QVERIFY(!shell.findChild<DesktopGlobalSearchField *>()->isVisible());
    QVERIFY(!shell.menuHandle()->isVisible());
    shell.resize(1200, 800);
    QTRY_VERIFY(shell.menuHandle()->isVisible());

    // Tab from the last tab goes to the first; Shift+Tab back.
    QTest::keyClick(&shell, Qt::Key_Tab);
    QTRY_COMPARE(shell.controller()->selectedIndex(), 0);
    QTest::keyClick(&shell, Qt::Key_Backtab);
    QTRY_COMPARE(shell.controller()->selectedIndex(), 3);
    // Not in a text field.
    shell.searchField()->lineEdit()->setFocus();
    QTest::keyClick(shell.searchField()->lineEdit(), Qt::Key_Tab);
    QCOMPARE(shell.controller()->selectedIndex(), 3);
    shell.searchField()->lineEdit()->clearFocus();

    // The handle opens the panel; its settings icon ends on the settings page.
    shell.menuHandle()->setShown(true);
    QTest::mouseClick(shell.menuHandle(), Qt::LeftButton);
    QPointer<RightPanelDetailSheet> panel = shell.rightPanel();
    QVERIFY(panel);
    QCOMPARE(panel->sheet()->width(), 392);
    QVERIFY(!shell.menuHandle()->shown());
    // Tab belongs to the panel while it is open.
    QTest::keyClick(panel->searchBox(), Qt::Key_Tab);
    QCOMPARE(shell.controller()->selectedIndex(), 3);
    QTest::mouseClick(panel->findChild<QWidget *>(QStringLiteral("right-panel-nav-settings")), Qt::LeftButton);
    QTRY_VERIFY(!panel);
    QTRY_VERIFY(shell.settingsPage());
    QVERIFY(shell.menuHandle()->shown());
    // Settings sit above the tab body: Tab does not switch tabs there.
    QTest::keyClick(shell.settingsPage(), Qt::Key_Tab);
    QCOMPARE(shell.controller()->selectedIndex(), 3);
}

void TestMainShell::errorLogDropdown()
{
    ErrorLogService::instance().clear();
    storeConfig(AppConfig{.enableErrorLogEntry = true, .defaultLaunchPage = QStringLiteral("profile")});
    MainShell shell({.auth = signedIn()});
    QVERIFY(showActive(shell, {1200, 800}));
    QTRY_VERIFY(shell.errorLogDropdown()->isVisible());
    ErrorLogDropdown *log = shell.errorLogDropdown();
    log->setExpanded(true);
    auto *copyAll = log->findChild<QPushButton *>(QStringLiteral("error-log-copy-all"));
    auto *clear = log->findChild<QPushButton *>(QStringLiteral("error-log-clear"));
    QVERIFY(!copyAll->isEnabled());
    QVERIFY(!clear->isEnabled());
    QVERIFY(log->findChild<QLabel *>(QStringLiteral("error-log-empty"))->isVisible());

    ErrorLogService::instance().add(QStringLiteral("first <b>x</b>"), QStringLiteral("test"));
    ErrorLogService::instance().add(QStringLiteral("second"), QStringLiteral("test"));
    // The drop-down shows the log as it was at the last build.
    navItem(shell, 0)->click();
    QTRY_COMPARE(log->findChild<QLabel *>(QStringLiteral("error-log-total"))->text(), QStringLiteral("记录数: 2"));
    QVERIFY(copyAll->isEnabled());
    const auto entries = ErrorLogService::instance().entries();
    copyAll->click();
    QCOMPARE(QApplication::clipboard()->text(), entries.at(0).toDisplayText() + QStringLiteral("\n\n")
                                                    + entries.at(1).toDisplayText());
    QVERIFY(QApplication::clipboard()->text().startsWith(QStringLiteral("[")));
    QVERIFY(QApplication::clipboard()->text().indexOf(QStringLiteral("second"))
            < QApplication::clipboard()->text().indexOf(QStringLiteral("first")));
    for (auto *label : log->findChildren<QLabel *>(QStringLiteral("error-log-entry")))
        QCOMPARE(label->textFormat(), Qt::PlainText);
    clear->click();
    QTRY_COMPARE(log->findChild<QLabel *>(QStringLiteral("error-log-total"))->text(), QStringLiteral("记录数: 0"));
    QVERIFY(ErrorLogService::instance().entries().isEmpty());

    // Narrow windows show no drop-down.
    shell.resize(800, 800);
    QTRY_VERIFY(!log->isVisible());
}

ZLDK_TEST_MAIN(TestMainShell)
#include "test_main_shell.moc"
