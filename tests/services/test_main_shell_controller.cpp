/*
 * Runs MainShellController against FakePlatform and a data directory of its own per test, and
 * checks which tab it starts on, what requests to open something do, how settings are saved and
 * when the search index is built. A test seeds the stores first, creates the controller, calls
 * start() and waits for configLoaded(), because the stored configuration is read asynchronously
 * and can still move the tab. Results are then read from the controller's getters, from signal
 * spies and by loading the stores again. FakePlatform is one instance for the whole process, so
 * init() resets it before each test.
 */
#include "fake_platform.h"
#include "scoped_data_dir.h"
#include "test_support.h"
#include "wait_for.h"

#include "api/pub/zelto_pub_api.h"
#include "platform/detached_task.h"
#include "platform/json.h"
#include "services/core/app_config_store.h"
#include "services/core/auth_store.h"
#include "services/core/history_store.h"
#include "services/search/global_search_service.h"
#include "services/shell/main_shell_controller.h"

#include <QFile>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace zl;
using zl::test::FakePlatform;
using zl::test::ScopedDataDir;

namespace {

// Callers vary the token alone, so two sign-ins made here differ in nothing else.
// signInChangeRebuildsSearchIndex relies on this to tell the requests of two users apart.
AuthState signedIn(const QString &token = QStringLiteral("tok-shell"))
{
    return AuthState{token, QStringLiteral("demo")};
}

// Blocks until the save is done, so a controller started afterwards reads this configuration. The
// whole configuration is replaced: fields the caller does not name go back to the AppConfig
// defaults.
void storeConfig(AppConfig config)
{
    zl::test::waitFor(AppConfigStore().save(std::move(config)));
}

// Loads through a store object of its own, so it shows what was persisted and not the copy the
// controller holds.
AppConfig storedConfig()
{
    return zl::test::waitFor(AppConfigStore().load());
}

// Gives one "kind:target" string per entry in the order the store returns them, such as
// "chat:chat". The load queues behind records already asked for, so a check right after an action
// sees what that action recorded.
QStringList historyTargets()
{
    QStringList out;
    for (const HistoryEntry &e : zl::test::waitFor(HistoryStore().load()))
        out.append(historyKindName(e.kind) + QLatin1Char(':') + e.targetId);
    return out;
}

void clearHistory(const ScopedDataDir &dir)
{
    // The store writes in the order asked, off this thread: a load waits for
    // the records asked for before it.
    zl::test::waitFor(HistoryStore().load());
    // With the file gone, the next historyTargets() lists just what is recorded from here on.
    QFile::remove(dir.filePath(QStringLiteral("history.json")));
}

// The id is reused as the hit's third field and the fourth stays empty, so a check can rest on the
// id, kind, tab and question id alone.
SearchHit hit(const QString &id, SearchKind kind, int tab, std::optional<QString> questionId = std::nullopt)
{
    return SearchHit{id, kind, id, QString(), tab, std::move(questionId)};
}

} // namespace

class TestMainShellController : public QObject {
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

    void signInChangeRebuildsSearchIndex();
    void warmupFailureGoesToTheUncaughtHandler();

private:
    // Holds the directory in which the tests find config.json and history.json. It is replaced for
    // each test, so nothing stored by one test reaches the next.
    std::unique_ptr<ScopedDataDir> m_dir;
};

void TestMainShellController::initTestCase()
{
    // Every request of the shell and its pages goes to the stand-in.
    FakePlatform::instance();
}

void TestMainShellController::init()
{
    FakePlatform::instance().reset();
    m_dir = std::make_unique<ScopedDataDir>();
}

void TestMainShellController::cleanup()
{
    // Detached tasks of the last shell may still be finishing.
    QTest::qWait(20);
    // Released after the wait above, so a store write that is still finishing has its directory.
    m_dir.reset();
}

// Tabs are 0 home, 1 question bank, 2 chat and 3 profile. A page name must match exactly: "Home"
// and " home" are treated like "auto", which picks 2 when signed in and 0 when signed out. Chat
// and the question bank leave a history entry at launch, home and profile do not.
void TestMainShellController::launchTab_data()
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

void TestMainShellController::launchTab()
{
    QFETCH(QString, launchPage);
    QFETCH(bool, loggedIn);
    QFETCH(int, tab);
    QFETCH(QStringList, history);

    storeConfig(AppConfig{.defaultLaunchPage = launchPage});
    // Signed-out rows pass an empty AuthState instead of leaving the field out. Leaving it out
    // makes the controller use the stored sign-in, which launchReadsStoredSignInWhenNoneIsGiven
    // covers.
    MainShellController controller({.auth = loggedIn ? signedIn() : AuthState{}});
    // Before the configuration is read: chat when signed in, home when signed out.
    QCOMPARE(controller.selectedIndex(), loggedIn ? 2 : 0);
    controller.start();
    QTRY_VERIFY(controller.configLoaded());

    QCOMPARE(controller.selectedIndex(), tab);
    QCOMPARE(controller.defaultLaunchPage(), launchPage);
    // The tab shown before the configuration arrives must not be recorded. In the row "home signed
    // in" the controller begins on 2 and settles on 0, and the history has to stay empty.
    QCOMPARE(historyTargets(), history);
}

void TestMainShellController::launchReadsStoredSignInWhenNoneIsGiven()
{
    // A stored token counts as signed in even before the platform has seen it.
    zl::test::waitFor(AuthStore().save(signedIn()));
    MainShellController controller({});
    // Checked before start(), so the stored token must already have counted when the first tab was
    // chosen.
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

// An action is written as "kind:rest" and openRequests() takes it apart. homeSerial and
// questionSerial count the requests handed to the home and question pages; rebuilds is the number
// of changed signals. Opening a history entry records nothing new, while a question hit or a
// switch to the question bank records the bank, and a hit for the chat page records chat even when
// chat is already selected.
void TestMainShellController::openRequests_data()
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

void TestMainShellController::openRequests()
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
    // Starting on chat has just recorded "chat:chat". Without this step the rows that expect an
    // empty history would fail.
    clearHistory(*m_dir);

    // Created after start() has settled, so the signals of loading the configuration are not
    // counted.
    QSignalSpy changed(&c, &MainShellController::changed);
    const QString kind = action.section(QLatin1Char(':'), 0, 0);
    const QString a = action.section(QLatin1Char(':'), 1, 1);
    // Takes everything after the second colon, so a target id could itself contain colons. For
    // "tab:3" this is empty and the tab number is in a.
    const QString b = action.section(QLatin1Char(':'), 2);
    if (kind == QLatin1String("history")) {
        HistoryEntry entry;
        entry.kind = historyKindFromName(a);
        entry.targetId = b;
        c.openHistoryEntry(entry);
    } else if (kind == QLatin1String("favorite")) {
        // Passes the text after the prefix untouched, blanks included: "favorite: a2 " gives " a2
        // ", and the controller has to trim it to "a2".
        c.openFavoriteArticle(action.mid(int(qstrlen("favorite:"))));
    } else if (kind == QLatin1String("hit")) {
        const SearchKind k = a == QLatin1String("article")    ? SearchKind::article
                             : a == QLatin1String("project")  ? SearchKind::project
                             : a == QLatin1String("question") ? SearchKind::question
                             : a == QLatin1String("topic")    ? SearchKind::topic
                                                              : SearchKind::page;
        // A hit carries its own tab, and the controller goes where the hit says. Questions get 1,
        // pages 2 and the rest 0, so "hit:topic:t1" ends on tab 0 with no pending id.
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
    // An action may signal at most once, even when it changes several values. "hit:question:q3"
    // moves the tab, sets the seed and raises the serial, yet expects one rebuild.
    QCOMPARE(int(changed.count()), rebuilds);
    QCOMPARE(historyTargets(), history);

    // Taking the request clears the ids, keeps the serials; with nothing
    // pending it does not rebuild.
    changed.clear();
    c.consumeHomeSearchOpen();
    QCOMPARE(c.pendingArticleId(), QString());
    QCOMPARE(c.pendingProjectId(), QString());
    QCOMPARE(c.homeSearchSerial(), homeSerial);
    // For "history:blog:a1" an id was pending, so clearing it signals once. For "hit:topic:t1"
    // both ids were empty already and the count stays 0.
    QCOMPARE(int(changed.count()), article.isEmpty() && project.isEmpty() ? 0 : 1);
}

void TestMainShellController::settingsHitOpensSettingsAfterTheFrame()
{
    MainShellController c({.auth = signedIn()});
    c.start();
    QTRY_VERIFY(c.configLoaded());
    QSignalSpy settings(&c, &MainShellController::settingsRequested);
    c.onSearchSelect(hit(QStringLiteral("page-settings"), SearchKind::page, 3));
    QCOMPARE(c.selectedIndex(), 3);
    // The tab has already moved to 3 but the request for the settings is still to come. It arrives
    // through the event loop, so a direct emit inside onSearchSelect() would fail here.
    QCOMPARE(settings.count(), 0);
    QTRY_COMPARE(settings.count(), 1);
}

void TestMainShellController::settingsChangeKeepsFirstLaunchFlag_data()
{
    QTest::addColumn<bool>("storedFlag");
    QTest::newRow("gate passed") << true;
    QTest::newRow("gate reset") << false;
}

// The first-launch flag is not one of the values the controller mirrors: mirroredConfig() has to
// be given it. A save must therefore carry over the stored flag, whether true or false, while it
// writes the controller's own settings.
void TestMainShellController::settingsChangeKeepsFirstLaunchFlag()
{
    QFETCH(bool, storedFlag);
    storeConfig(AppConfig{.firstLaunchAuthIntroDone = storedFlag});
    MainShellController c({.auth = signedIn()});
    c.start();
    QTRY_VERIFY(c.configLoaded());

    c.setNarrowDesktopContent(true);
    c.setDefaultLaunchPage(QStringLiteral("profile"));
    // Changes the address one character at a time, as typing would, so two saves follow each other
    // closely: "a", then "ab". The wait below ends once the later one is stored, and since saves
    // run in the order asked, the two settings changed before it are stored by then too.
    for (const QChar ch : QStringLiteral("ab"))
        c.setCompetitionSpecialUrl(c.competitionSpecialUrl() + ch);
    QTRY_COMPARE(storedConfig().competitionSpecialUrl, QStringLiteral("ab"));

    const AppConfig saved = storedConfig();
    QCOMPARE(saved.firstLaunchAuthIntroDone, storedFlag);
    QVERIFY(saved.narrowDesktopContent);
    QCOMPARE(saved.defaultLaunchPage, QStringLiteral("profile"));
    // The launch page takes effect at the next start only.
    QCOMPARE(c.selectedIndex(), 2);
    // Compares the complete configuration, so a field that a save leaves out or alters shows up
    // even if no line above names it.
    QCOMPARE(saved, c.mirroredConfig(storedFlag));
}

void TestMainShellController::themeAndFallbackSettings()
{
    QStringList themes;
    int builds = 0;
    QList<bool> flags;
    MainShellController c(
        {.auth = signedIn(), .onThemeModeChanged = [&](const QString &mode) { themes.append(mode); }},
        [&](bool allowLocalFallback) {
            // Stands in place of the default search service so that the test can count the builds
            // and see the flag each one was given.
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
    // Mode names are matched exactly. "Dark" is not known and falls back to "system", which is a
    // change from "dark" and so reaches the callback.
    c.setThemeMode(QStringLiteral("Dark"));
    QCOMPARE(themes, (QStringList{"system", "dark", "system"}));
    QCOMPARE(c.themeMode(), QStringLiteral("system"));
    // Moves away from "system", the mode that was loaded, so that the wait below can succeed only
    // after a save.
    c.setThemeMode(QStringLiteral("dark"));
    QTRY_COMPARE(storedConfig().themeMode, QStringLiteral("dark"));

    c.setDisableLoadFailureUseLocal(false);
    // The service is replaced at once, before the setting is saved. The value is handed on as it
    // is and not negated, whatever the setting's name suggests: false here gives a service that
    // may not fall back to local data.
    QCOMPARE(builds, 3);
    QCOMPARE(flags.last(), false);
    QVERIFY(!c.searchService()->allowLocalFallback());
    QTRY_COMPARE(storedConfig().disableLoadFailureUseLocal, false);
}

void TestMainShellController::resetFirstLaunchState()
{
    MainShellController c({.auth = signedIn()});
    // Demo mode is stored along with the flag to show that the reset clears the flag and leaves
    // the other settings alone.
    storeConfig(AppConfig{.firstLaunchAuthIntroDone = true, .globalDemoMode = true});
    QVERIFY(zl::test::waitFor(c.resetFirstLaunchState()));
    AppConfig afterReset = storedConfig();
    QCOMPARE(afterReset.firstLaunchAuthIntroDone, false);
    QVERIFY(afterReset.globalDemoMode);

    // Nothing to clear: nothing is written.
    QFile::remove(m_dir->filePath(QStringLiteral("config.json")));
    QVERIFY(zl::test::waitFor(c.resetFirstLaunchState()));
    QVERIFY(!QFile::exists(m_dir->filePath(QStringLiteral("config.json"))));

    // A save started just before the reset (it read the flag as set) waits
    // ahead of it in the queue and cannot write the flag back; saves after
    // the reset carry the cleared flag.
    storeConfig(AppConfig{.firstLaunchAuthIntroDone = true});
    c.setNarrowDesktopContent(true);
    c.setThemeMode(QStringLiteral("dark"));
    QVERIFY(zl::test::waitFor(c.resetFirstLaunchState()));
    c.setGlobalDemoMode(true);
    QTRY_VERIFY(storedConfig().globalDemoMode);
    // Gives a late save time to land before the last read, since it could still put the flag back
    // after demo mode was seen in the store.
    QTest::qWait(50);
    const AppConfig last = storedConfig();
    QCOMPARE(last.firstLaunchAuthIntroDone, false);
    QVERIFY(last.narrowDesktopContent);
    QCOMPARE(last.themeMode, QStringLiteral("dark"));
}

void TestMainShellController::signInChangeRebuildsSearchIndex()
{
    FakePlatform &platform = FakePlatform::instance();
    // Counts the group list reads sent with one user's token. The search index makes this read, so
    // the count tells for whom it was built.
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
    // The store already holds the new token at this point, so whatever the rebuild reads from
    // there belongs to the second user.
    c.setFields({.auth = signedIn(QStringLiteral("tok-b"))});
    QTRY_COMPARE(groupReadsWith(QStringLiteral("tok-b")), 1);
}

void TestMainShellController::warmupFailureGoesToTheUncaughtHandler()
{
    QStringList sources;
    // The warm-up is a detached task that nobody awaits, so its exception can be observed only
    // through this handler, under the name given as source.
    setUncaughtHandler([&](const QString &source, std::exception_ptr) { sources.append(source); });

    zl::test::waitFor(AuthStore().save(signedIn()));
    // With the local fall-back off, the scripted 500 on the questions surfaces as an error instead
    // of being answered from local data.
    storeConfig(AppConfig{.disableLoadFailureUseLocal = false});
    FakePlatform::instance().script(QStringLiteral("api"), QStringLiteral("GET"), QStringLiteral("/v1/questions"),
                                    Json{{"status", 500}, {"body", Json{{"error", "boom"}}}});
    {
        MainShellController c({.auth = signedIn()});
        c.start();
        QTRY_VERIFY(sources.contains(QStringLiteral("MainShell.searchWarmup")));
    }
    // The handler refers to the local list of sources, and cleanup() still runs the event loop
    // after this function returns. It must be taken out before that list is gone.
    setUncaughtHandler({});
}

ZLDK_TEST_MAIN(TestMainShellController)
#include "test_main_shell_controller.moc"
