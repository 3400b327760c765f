#include "fake_platform.h"
#include "scoped_data_dir.h"
#include "wait_for.h"

#include "pages/chat/chat_page.h"
#include "pages/community/home/home_page.h"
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
#include "shell/main_shell.h"
#include "widgets/theme/scroll_controller.h"

#include <QFile>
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

void clearHistory(const ScopedDataDir &dir)
{
    QFile::remove(dir.filePath(QStringLiteral("history.json")));
}

SearchHit hit(const QString &id, SearchKind kind, int tab, std::optional<QString> questionId = std::nullopt)
{
    return SearchHit{id, kind, id, QString(), tab, std::move(questionId)};
}

QPushButton *navItem(MainShell &shell, int index)
{
    return shell.findChild<QPushButton *>(QStringLiteral("nav-item-%1").arg(index));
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

    void launchTab_data();
    void launchTab();
    void launchReadsStoredSignInWhenNoneIsGiven();

    void openRequests_data();
    void openRequests();
    void settingsHitOpensSettingsAfterTheFrame();

    void settingsChangeKeepsFirstLaunchFlag_data();
    void settingsChangeKeepsFirstLaunchFlag();
    void themeAndFallbackSettings();
    void resetFirstLaunchState();

    void homeSnapshotHandedOnFirstBuildOnly_data();
    void homeSnapshotHandedOnFirstBuildOnly();
    void sameArticleRequestedTwiceOpensTwice();
    void historyEntryFromProfileOpensArticle();
    void chatPageKeepsStateAcrossTabs();
    void otherPagesAreRebuiltOnEachVisit();
    void questionSearchReachesOnePagePerShell();
    void settingsPageOpensAndCloses();

    void signInChangeRebuildsSearchIndex();
    void warmupFailureGoesToTheUncaughtHandler();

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

void TestMainShell::launchTab_data()
{
    QTest::addColumn<QString>("launchPage");
    QTest::addColumn<bool>("loggedIn");
    QTest::addColumn<int>("tab");
    QTest::addColumn<QStringList>("history");

    const QStringList none;
    const QStringList chat{QStringLiteral("chat:chat")};
    const QStringList bank{QStringLiteral("questionBank:question_bank")};
    QTest::newRow("auto signed in") << "auto" << true << 2 << chat;
    QTest::newRow("auto signed out") << "auto" << false << 0 << none;
    QTest::newRow("Home capital H signed in") << "Home" << true << 2 << chat;
    QTest::newRow("Home capital H signed out") << "Home" << false << 0 << none;
    QTest::newRow("home untrimmed signed in") << " home" << true << 2 << chat;
    QTest::newRow("empty signed out") << "" << false << 0 << none;
    QTest::newRow("home signed in") << "home" << true << 0 << none;
    QTest::newRow("question_bank signed out") << "question_bank" << false << 1 << bank;
    QTest::newRow("chat signed out") << "chat" << false << 2 << chat;
    QTest::newRow("profile signed in") << "profile" << true << 3 << none;
}

void TestMainShell::launchTab()
{
    QFETCH(QString, launchPage);
    QFETCH(bool, loggedIn);
    QFETCH(int, tab);
    QFETCH(QStringList, history);

    storeConfig(AppConfig{.defaultLaunchPage = launchPage});
    MainShellController controller({.auth = loggedIn ? signedIn() : AuthState{}});
    // Before the configuration is read: chat when signed in, home when signed out.
    QCOMPARE(controller.selectedIndex(), loggedIn ? 2 : 0);
    controller.start();
    QTRY_VERIFY(controller.configLoaded());

    QCOMPARE(controller.selectedIndex(), tab);
    QCOMPARE(controller.defaultLaunchPage(), launchPage);
    QCOMPARE(historyTargets(), history);
}

void TestMainShell::launchReadsStoredSignInWhenNoneIsGiven()
{
    // A stored token counts as signed in even before the platform has seen it.
    zl::test::waitFor(AuthStore().save(signedIn()));
    MainShellController controller({});
    QCOMPARE(controller.selectedIndex(), 2);
    controller.start();
    QTRY_VERIFY(controller.configLoaded());
    QCOMPARE(controller.selectedIndex(), 2);

    zl::test::waitFor(AuthStore().clear());
    MainShellController signedOut({});
    signedOut.start();
    QTRY_VERIFY(signedOut.configLoaded());
    QCOMPARE(signedOut.selectedIndex(), 0);
}

void TestMainShell::openRequests_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("tab");
    QTest::addColumn<QString>("article");
    QTest::addColumn<QString>("project");
    QTest::addColumn<int>("homeSerial");
    QTest::addColumn<QString>("seed");
    QTest::addColumn<int>("questionSerial");
    QTest::addColumn<int>("rebuilds");
    QTest::addColumn<QStringList>("history");

    const QStringList none;
    const QStringList chat{QStringLiteral("chat:chat")};
    const QStringList bank{QStringLiteral("questionBank:question_bank")};
    // The shell starts on the chat tab.
    QTest::newRow("history blog") << "history:blog:a1" << 0 << "a1" << "" << 1 << "" << 0 << 1 << none;
    QTest::newRow("history project") << "history:project:p1" << 0 << "" << "p1" << 1 << "" << 0 << 1 << none;
    QTest::newRow("history chat on chat tab") << "history:chat:chat" << 2 << "" << "" << 0 << "" << 0 << 0 << none;
    QTest::newRow("history question bank") << "history:questionBank:question_bank" << 1 << "" << "" << 0 << "" << 0
                                           << 1 << none;
    QTest::newRow("history question") << "history:question:q1" << 1 << "" << "" << 0 << "q1" << 1 << 1 << none;
    QTest::newRow("favourite trimmed") << "favorite: a2 " << 0 << "a2" << "" << 1 << "" << 0 << 1 << none;
    QTest::newRow("favourite blank") << "favorite: \u3000 " << 2 << "" << "" << 0 << "" << 0 << 0 << none;
    QTest::newRow("hit article") << "hit:article:a3" << 0 << "a3" << "" << 1 << "" << 0 << 1 << none;
    QTest::newRow("hit project") << "hit:project:p3" << 0 << "" << "p3" << 1 << "" << 0 << 1 << none;
    QTest::newRow("hit question") << "hit:question:q3" << 1 << "" << "" << 0 << "q3" << 1 << 1 << bank;
    // A hit for the selected tab rebuilds and records again.
    QTest::newRow("hit chat page on chat tab") << "hit:page:page-chat" << 2 << "" << "" << 0 << "" << 0 << 1 << chat;
    QTest::newRow("hit topic") << "hit:topic:t1" << 0 << "" << "" << 0 << "" << 0 << 1 << none;
    QTest::newRow("nav to profile") << "tab:3" << 3 << "" << "" << 0 << "" << 0 << 1 << none;
    QTest::newRow("nav to selected tab") << "tab:2" << 2 << "" << "" << 0 << "" << 0 << 0 << none;
    QTest::newRow("nav to question bank") << "tab:1" << 1 << "" << "" << 0 << "" << 0 << 1 << bank;
}

void TestMainShell::openRequests()
{
    QFETCH(QString, action);
    QFETCH(int, tab);
    QFETCH(QString, article);
    QFETCH(QString, project);
    QFETCH(int, homeSerial);
    QFETCH(QString, seed);
    QFETCH(int, questionSerial);
    QFETCH(int, rebuilds);
    QFETCH(QStringList, history);

    storeConfig(AppConfig{.defaultLaunchPage = QStringLiteral("chat")});
    MainShellController c({.auth = signedIn()});
    c.start();
    QTRY_VERIFY(c.configLoaded());
    QCOMPARE(c.selectedIndex(), 2);
    clearHistory(*m_dir);

    QSignalSpy changed(&c, &MainShellController::changed);
    const QString kind = action.section(QLatin1Char(':'), 0, 0);
    const QString a = action.section(QLatin1Char(':'), 1, 1);
    const QString b = action.section(QLatin1Char(':'), 2);
    if (kind == QLatin1String("history")) {
        HistoryEntry entry;
        entry.kind = historyKindFromName(a);
        entry.targetId = b;
        c.openHistoryEntry(entry);
    } else if (kind == QLatin1String("favorite")) {
        c.openFavoriteArticle(action.mid(int(qstrlen("favorite:"))));
    } else if (kind == QLatin1String("hit")) {
        const SearchKind k = a == QLatin1String("article")    ? SearchKind::article
                             : a == QLatin1String("project")  ? SearchKind::project
                             : a == QLatin1String("question") ? SearchKind::question
                             : a == QLatin1String("topic")    ? SearchKind::topic
                                                              : SearchKind::page;
        const int hitTab = k == SearchKind::question ? 1 : k == SearchKind::page ? 2 : 0;
        c.onSearchSelect(hit(b, k, hitTab, k == SearchKind::question ? std::optional<QString>(b) : std::nullopt));
    } else {
        c.switchTab(a.toInt(), true);
    }

    QCOMPARE(c.selectedIndex(), tab);
    QCOMPARE(c.pendingArticleId(), article);
    QCOMPARE(c.pendingProjectId(), project);
    QCOMPARE(c.homeSearchSerial(), homeSerial);
    QCOMPARE(c.questionSearchSeed(), seed);
    QCOMPARE(c.questionSearchSerial(), questionSerial);
    QCOMPARE(int(changed.count()), rebuilds);
    QCOMPARE(historyTargets(), history);

    // Taking the request clears the ids, keeps the serials; with nothing
    // pending it does not rebuild.
    changed.clear();
    c.consumeHomeSearchOpen();
    QCOMPARE(c.pendingArticleId(), QString());
    QCOMPARE(c.pendingProjectId(), QString());
    QCOMPARE(c.homeSearchSerial(), homeSerial);
    QCOMPARE(int(changed.count()), article.isEmpty() && project.isEmpty() ? 0 : 1);
}

void TestMainShell::settingsHitOpensSettingsAfterTheFrame()
{
    MainShellController c({.auth = signedIn()});
    c.start();
    QTRY_VERIFY(c.configLoaded());
    QSignalSpy settings(&c, &MainShellController::settingsRequested);
    c.onSearchSelect(hit(QStringLiteral("page-settings"), SearchKind::page, 3));
    QCOMPARE(c.selectedIndex(), 3);
    QCOMPARE(settings.count(), 0);
    QTRY_COMPARE(settings.count(), 1);
}

void TestMainShell::settingsChangeKeepsFirstLaunchFlag_data()
{
    QTest::addColumn<bool>("storedFlag");
    QTest::newRow("gate passed") << true;
    QTest::newRow("gate reset") << false;
}

void TestMainShell::settingsChangeKeepsFirstLaunchFlag()
{
    QFETCH(bool, storedFlag);
    storeConfig(AppConfig{.firstLaunchAuthIntroDone = storedFlag});
    MainShellController c({.auth = signedIn()});
    c.start();
    QTRY_VERIFY(c.configLoaded());

    c.setNarrowDesktopContent(true);
    c.setDefaultLaunchPage(QStringLiteral("profile"));
    for (const QChar ch : QStringLiteral("ab"))
        c.setCompetitionSpecialUrl(c.competitionSpecialUrl() + ch);
    QTRY_COMPARE(storedConfig().competitionSpecialUrl, QStringLiteral("ab"));

    const AppConfig saved = storedConfig();
    QCOMPARE(saved.firstLaunchAuthIntroDone, storedFlag);
    QVERIFY(saved.narrowDesktopContent);
    QCOMPARE(saved.defaultLaunchPage, QStringLiteral("profile"));
    // The launch page takes effect at the next start only.
    QCOMPARE(c.selectedIndex(), 2);
    QCOMPARE(saved, c.mirroredConfig(storedFlag));
}

void TestMainShell::themeAndFallbackSettings()
{
    QStringList themes;
    int builds = 0;
    QList<bool> flags;
    MainShellController c(
        {.auth = signedIn(), .onThemeModeChanged = [&](const QString &mode) { themes.append(mode); }},
        [&](bool allowLocalFallback) {
            ++builds;
            flags.append(allowLocalFallback);
            return std::make_unique<GlobalSearchService>(std::make_unique<ZeltoPubApi>(), allowLocalFallback);
        });
    c.start();
    QTRY_VERIFY(c.configLoaded());
    // Built at start and again with the loaded flag.
    QCOMPARE(builds, 2);
    QCOMPARE(themes, QStringList{QStringLiteral("system")});

    c.setThemeMode(QStringLiteral("dark"));
    c.setThemeMode(QStringLiteral("Dark"));
    QCOMPARE(themes, (QStringList{"system", "dark", "system"}));
    QCOMPARE(c.themeMode(), QStringLiteral("system"));
    c.setThemeMode(QStringLiteral("dark"));
    QTRY_COMPARE(storedConfig().themeMode, QStringLiteral("dark"));

    c.setDisableLoadFailureUseLocal(false);
    QCOMPARE(builds, 3);
    QCOMPARE(flags.last(), false);
    QVERIFY(!c.searchService()->allowLocalFallback());
    QTRY_COMPARE(storedConfig().disableLoadFailureUseLocal, false);
}

void TestMainShell::resetFirstLaunchState()
{
    storeConfig(AppConfig{.firstLaunchAuthIntroDone = true, .globalDemoMode = true});
    QVERIFY(zl::test::waitFor(MainShellController::resetFirstLaunchState()));
    AppConfig afterReset = storedConfig();
    QCOMPARE(afterReset.firstLaunchAuthIntroDone, false);
    QVERIFY(afterReset.globalDemoMode);

    // Nothing to clear: nothing is written.
    QFile::remove(m_dir->filePath(QStringLiteral("config.json")));
    QVERIFY(zl::test::waitFor(MainShellController::resetFirstLaunchState()));
    QVERIFY(!QFile::exists(m_dir->filePath(QStringLiteral("config.json"))));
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
    chat->draftEdit()->setPlainText(QStringLiteral("半截草稿"));

    for (const int tab : {0, 1, 3}) {
        navItem(shell, tab)->click();
        settle();
        QCOMPARE(shell.shownTab(), tab);
        QVERIFY(chat);
        // Kept, but out of the way: hidden and not taking input.
        QVERIFY(!chat->isVisible());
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

void TestMainShell::signInChangeRebuildsSearchIndex()
{
    FakePlatform &platform = FakePlatform::instance();
    const auto groupReadsWith = [&](const QString &token) {
        int n = 0;
        for (const auto &r : platform.requests(QStringLiteral("api"))) {
            if (r.path == QLatin1String("/api/social/groups")
                && r.header(QStringLiteral("Authorization")) == QStringLiteral("Bearer ") + token)
                ++n;
        }
        return n;
    };

    zl::test::waitFor(AuthStore().save(signedIn(QStringLiteral("tok-a"))));
    MainShellController c({.auth = signedIn(QStringLiteral("tok-a"))});
    c.start();
    QTRY_VERIFY(groupReadsWith(QStringLiteral("tok-a")) >= 1);

    // Another user signs in: the index of the first one is dropped and read
    // again with the new sign-in, without waiting for it to expire.
    zl::test::waitFor(AuthStore().save(signedIn(QStringLiteral("tok-b"))));
    c.setFields({.auth = signedIn(QStringLiteral("tok-b"))});
    QTRY_COMPARE(groupReadsWith(QStringLiteral("tok-b")), 1);
}

void TestMainShell::warmupFailureGoesToTheUncaughtHandler()
{
    QStringList sources;
    setUncaughtHandler([&](const QString &source, std::exception_ptr) { sources.append(source); });

    zl::test::waitFor(AuthStore().save(signedIn()));
    storeConfig(AppConfig{.disableLoadFailureUseLocal = false});
    FakePlatform::instance().script(QStringLiteral("api"), QStringLiteral("GET"), QStringLiteral("/v1/questions"),
                                    Json{{"status", 500}, {"body", Json{{"error", "boom"}}}});
    {
        MainShellController c({.auth = signedIn()});
        c.start();
        QTRY_VERIFY(sources.contains(QStringLiteral("MainShell.searchWarmup")));
    }
    setUncaughtHandler({});
}

QTEST_MAIN(TestMainShell)
#include "test_main_shell.moc"
