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
#include "services/community/my_home_page_state.h"
#include "services/chat/chat_page_state.h"
#include "shell/bottom_nav_item.h"
#include "shell/desktop_global_search_field.h"
#include "shell/desktop_test_frame.h"
#include "shell/error_log_dropdown.h"
#include "shell/frosted_bar.h"
#include "shell/joystick_knob.h"
#include "shell/main_shell.h"
#include "shell/menu_handle.h"
#include "shell/right_panel_detail_sheet.h"
#include "services/shell/shell_input_model.h"
#include "widgets/common/real_window.h"
#include "widgets/theme/app_theme.h"
#include "widgets/theme/scroll_controller.h"

#include <QClipboard>
#include <QGraphicsView>
#include <QStyleHints>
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

    void frostedBarSurfaceFollowsSizeAndTheme();

    void homeSnapshotHandedOnFirstBuildOnly_data();
    void homeSnapshotHandedOnFirstBuildOnly();
    void sameArticleRequestedTwiceOpensTwice();
    void historyEntryFromProfileOpensArticle();
    void chatPageKeepsStateAcrossTabs();
    void chatPageDrawsAfterFormChangedWhileHidden();
    void shellBuiltInStepsEndsAsBuiltWhole_data();
    void shellBuiltInStepsEndsAsBuiltWhole();
    void otherPagesAreRebuiltOnEachVisit();
    void questionSearchReachesOnePagePerShell();
    void settingsPageOpensAndCloses();
    void barSearchLandsOnQuestion();
    void chromeFormsPanelAndTab();
    void errorLogDropdown();
    void navLabels_data();
    void navLabels();
    void framePlacement_data();
    void framePlacement();
    void scaledFrameKeepsRealForm();
    void narrowJoystickThumbAndBar();
    void thumbFollowsEverySwitch_data();
    void thumbFollowsEverySwitch();
    void menuHandleHidesAfterActivity();
    void chromeRestylesOnThemeChange();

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

// The chat page changes its form with the window while another tab shows;
// back on its tab it draws, through the fade and after it.
void TestMainShell::chatPageDrawsAfterFormChangedWhileHidden()
{
    storeConfig(AppConfig{.defaultLaunchPage = QStringLiteral("home")});
    MainShell shell({.auth = signedIn()});
    QVERIFY(showActive(shell, QSize(1280, 800)));
    QPointer<ChatPage> chat = shell.chatPage();
    QTRY_VERIFY(chat && !chat->isVisible());
    settle();
    // An entrance inside the page's fade whose painter cannot start draws
    // nothing, and Qt says so.
    QTest::failOnWarning(QRegularExpression(QStringLiteral("Painter|painter")));
    shell.resize(430, 860);
    QTest::qWait(300);
    shell.resize(1280, 800);
    QTest::qWait(300);
    navItem(shell, 2)->click();
    QTRY_VERIFY(chat->isVisible());
    settle();
    QWidget *composer = chat->findChild<QWidget *>(QStringLiteral("composerPanel"));
    QTRY_VERIFY(composer && composer->isVisible());
    // Until the last entrance has ended.
    QTest::qWait(800);

    // Drawing the window (an effect's copy, a grab) sends the hidden page's
    // pending resize with its updates held off for that moment; the form it
    // changes to must still draw once shown.
    navItem(shell, 0)->click();
    settle();
    for (const QSize size : {QSize(430, 860), QSize(1280, 800)}) {
        shell.resize(size);
        (void)shell.grab();
        QTest::qWait(50);
    }
    navItem(shell, 2)->click();
    QTRY_VERIFY(chat->isVisible());
    settle();
    QTRY_VERIFY(composer->isVisible());
    for (QWidget *w : chat->findChildren<QWidget *>()) {
        if (w->isVisible())
            QVERIFY2(w->updatesEnabled(), w->metaObject()->className());
    }
}

void TestMainShell::shellBuiltInStepsEndsAsBuiltWhole_data()
{
    QTest::addColumn<QString>("launchPage");
    QTest::addColumn<int>("tab");
    QTest::newRow("home") << QStringLiteral("home") << int(MainShellController::kHomeTab);
    QTest::newRow("chat") << QStringLiteral("chat") << int(MainShellController::kChatTab);
}

// What the start-up root builds a turn at a time looks and behaves as a
// shell built in one go: the chat page filling its area, shown only on its
// tab and then above the other pages, its state and the controller started.
void TestMainShell::shellBuiltInStepsEndsAsBuiltWhole()
{
    QFETCH(QString, launchPage);
    QFETCH(int, tab);
    storeConfig(AppConfig{.defaultLaunchPage = launchPage});
    MainShell whole({.auth = signedIn()});
    MainShell steps({.auth = signedIn()}, {}, nullptr, MainShell::Build::InSteps);
    QVERIFY(!steps.chatPage());
    QVERIFY(steps.buildNextStep());
    QVERIFY(steps.chatPage());
    // The page's state starts in the next step: its health check begins then.
    QVERIFY(!steps.chatPage()->state().checkingHealth());
    QVERIFY(steps.buildNextStep());
    QVERIFY(steps.chatPage()->state().checkingHealth());
    QVERIFY(whole.chatPage()->state().checkingHealth());
    // The controller's start, then nothing is left.
    QVERIFY(steps.buildNextStep());
    QVERIFY(!steps.buildNextStep());

    for (MainShell *shell : {&whole, &steps}) {
        QVERIFY(showActive(*shell, QSize(1440, 900)));
        QTRY_COMPARE(shell->shownTab(), tab);
        settle();
        ChatPage *chat = shell->chatPage();
        QCOMPARE(chat->isVisible(), tab == MainShellController::kChatTab);
        QCOMPARE(chat->size(), chat->parentWidget()->size());
        // On its tab the chat page lies above the other pages' layer.
        const QObjectList layers = chat->parentWidget()->children();
        const auto at = [&](const QObject *o) { return layers.indexOf(const_cast<QObject *>(o)); };
        const QWidget *other = chat->parentWidget()->findChild<QWidget *>(QStringLiteral("main-page-nonchat"),
                                                                        Qt::FindDirectChildrenOnly);
        QVERIFY(other);
        if (tab == MainShellController::kChatTab)
            QVERIFY(at(chat) > at(other));
        shell->hide();
    }
}

// The bar's surface and border are drawn once and kept: after a resize or a
// theme change the bar draws what a bar made anew draws, frosted or not.
void TestMainShell::frostedBarSurfaceFollowsSizeAndTheme()
{
    const AppTheme before = AppTheme::current();
    const auto shot = [](FrostedBar &bar, QSize size) {
        bar.resize(size);
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        image.fill(QColor(90, 140, 200));
        bar.render(&image);
        return image;
    };
    for (const bool frosted : {false, true}) {
        AppTheme::setCurrent(AppTheme::build(Brightness::Light));
        FrostedBar kept;
        kept.setFrosted(frosted);
        shot(kept, QSize(600, 64));
        const auto fresh = [&](QSize size) {
            FrostedBar bar;
            bar.setFrosted(frosted);
            return shot(bar, size);
        };
        QCOMPARE(shot(kept, QSize(420, 64)), fresh(QSize(420, 64)));
        AppTheme::setCurrent(AppTheme::build(Brightness::Dark));
        QCOMPARE(shot(kept, QSize(420, 64)), fresh(QSize(420, 64)));
    }
    AppTheme::setCurrent(before);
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
    // The answer of the focus's empty text may show until the typed one lands.
    QTRY_COMPARE(field->hits().value(0).questionId.value_or(QString()), QStringLiteral("web-01"));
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

void TestMainShell::navLabels_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("desktop");
    QTest::addColumn<QString>("selectedKey");
    QTest::addColumn<int>("barWidth");

    // The desktop bar keeps 12 from either side; the narrow one is full width.
    QTest::newRow("900 is desktop") << 900 << true << "nav-label-on-3" << 876;
    QTest::newRow("1440 desktop") << 1440 << true << "nav-label-on-3" << 1380;
    QTest::newRow("899 is narrow") << 899 << false << "nav-label-on-3" << 899;
    QTest::newRow("800 narrow") << 800 << false << "nav-label-on-3" << 800;
    QTest::newRow("761 shows the label") << 761 << false << "nav-label-on-3" << 761;
    QTest::newRow("760 shows icons only") << 760 << false << "nav-label-off" << 760;
}

void TestMainShell::navLabels()
{
    QFETCH(int, width);
    QFETCH(bool, desktop);
    QFETCH(QString, selectedKey);
    QFETCH(int, barWidth);
    storeConfig(AppConfig{.defaultLaunchPage = QStringLiteral("profile")});
    MainShell shell({.auth = signedIn()});
    QVERIFY(showActive(shell, {width, 800}));
    QTRY_VERIFY(shell.profilePage());
    QCOMPARE(shell.isDesktop(), desktop);
    QCOMPARE(shell.searchField() != nullptr, desktop);
    QCOMPARE(shell.menuHandle()->isVisible(), desktop);
    QCOMPARE(shell.joystickKnob()->isVisible(), !desktop);
    QCOMPARE(shell.navItem(3)->labelKey(), selectedKey);
    QCOMPARE(shell.navItem(0)->labelKey(), QStringLiteral("nav-label-off"));
    // The bar floats inside the window: centred at most 1380 wide on the desktop.
    const QRect bar = shell.bottomBar()->geometry();
    QCOMPARE(bar.height(), 58);
    QCOMPARE(bar.width(), barWidth);
    QVERIFY(std::abs(bar.center().x() - width / 2) <= 1);
    QVERIFY(bar.bottom() < 800);

    // Tapping the selected item records nothing and keeps the page.
    QPointer<ProfilePage> page = shell.profilePage();
    const int historyBefore = int(historyTargets().size());
    shell.navItem(3)->click();
    settle();
    QCOMPARE(shell.profilePage(), page.data());
    QCOMPARE(int(historyTargets().size()), historyBefore);
}

void TestMainShell::framePlacement_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<bool>("active");
    QTest::addColumn<QSizeF>("window");
    QTest::addColumn<QRectF>("box");
    QTest::addColumn<double>("scale");

    const QSizeF wide(1440, 900);
    QTest::newRow("off") << "off" << true << wide << QRectF(0, 0, 1440, 900) << 1.0;
    QTest::newRow("narrow window ignores it") << "ratio_21_9" << false << QSizeF(800, 900) << QRectF(0, 0, 800, 900)
                                              << 1.0;
    QTest::newRow("21:9") << "ratio_21_9" << true << wide << QRectF(0, (900 - 1440 / (21.0 / 9)) / 2, 1440, 1440 / (21.0 / 9))
                          << 1.0;
    QTest::newRow("16:10 fills") << "ratio_16_10" << true << wide << QRectF(0, 0, 1440, 900) << 1.0;
    QTest::newRow("16:9 on a tall window") << "ratio_16_9" << true << QSizeF(1000, 900) << QRectF(0, 168.75, 1000, 562.5)
                                           << 1.0;
    QTest::newRow("an unknown name frames 16:9") << "ratio_4_3" << true << QSizeF(1000, 900)
                                                 << QRectF(0, 168.75, 1000, 562.5) << 1.0;
    QTest::newRow("16:9 on a wide window") << "ratio_16_9" << true << QSizeF(2000, 900)
                                           << QRectF(200, 0, 1600, 900) << 1.0;
    QTest::newRow("fixed on 1280 x 720") << "fixed_1920x1080" << true << QSizeF(1280, 720)
                                         << QRectF(0, 0, 1280, 720) << 2.0 / 3.0;
    QTest::newRow("fixed scales up") << "fixed_1920x1080" << true << QSizeF(3840, 2400)
                                     << QRectF(0, 120, 3840, 2160) << 2.0;
}

void TestMainShell::framePlacement()
{
    QFETCH(QString, mode);
    QFETCH(bool, active);
    QFETCH(QSizeF, window);
    QFETCH(QRectF, box);
    QFETCH(double, scale);
    const DesktopTestFrame::Placement placed = DesktopTestFrame::placementFor(mode, active, window);
    QCOMPARE(placed.box, box);
    QCOMPARE(placed.scale, scale);
    QCOMPARE(placed.framed, mode != QLatin1String("off") && active);
    if (placed.scaled)
        QCOMPARE(placed.layoutSize, QSizeF(1920, 1080));
    else
        QCOMPARE(placed.layoutSize, box.size());
}

void TestMainShell::scaledFrameKeepsRealForm()
{
    storeConfig(AppConfig{.desktopTestFrameMode = QStringLiteral("fixed_1920x1080"),
                          .defaultLaunchPage = QStringLiteral("profile")});
    MainShell shell({.auth = signedIn()});
    QVERIFY(showActive(shell, {1280, 720}));
    QTRY_VERIFY(shell.testFrame()->scaledView());
    QTRY_VERIFY(shell.profilePage());
    QGraphicsView *view = shell.testFrame()->scaledView();
    QCOMPARE(view->transform().m11(), 2.0 / 3.0);
    QCOMPARE(shell.navItem(1)->window()->size(), QSize(1920, 1080));
    // Pages and the shell read the real window, not the frame's layout.
    QCOMPARE(RealWindow::size(shell.profilePage()), QSize(1280, 720));
    QVERIFY(shell.isDesktop());
    QVERIFY(shell.navItem(1)->labelKey() == QStringLiteral("nav-label-off"));

    // A click lands on the item drawn under it.
    BottomNavItem *bank = shell.navItem(1);
    const QPointF inContent = bank->mapTo(bank->window(), QPointF(bank->rect().center()));
    const QPoint onView = view->mapFromScene(inContent);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, onView);
    QTRY_COMPARE(shell.controller()->selectedIndex(), 1);
    QTRY_VERIFY(shell.questionBankPage());

    // Tab cycles; inside the frame's search field it does nothing.
    QTest::keyClick(&shell, Qt::Key_Tab);
    QTRY_COMPARE(shell.controller()->selectedIndex(), 2);
    shell.searchField()->lineEdit()->setFocus();
    QTRY_VERIFY(MainShell::isTextInputFocused());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(shell.controller()->selectedIndex(), 2);

    // Narrowing the real window ends the frame.
    shell.resize(899, 720);
    QTRY_VERIFY(!shell.testFrame()->scaledView());
    QCOMPARE(shell.navItem(1)->window(), static_cast<QWidget *>(&shell));
    QTRY_COMPARE(shell.bottomBar()->parentWidget()->size(), QSize(899, 720));

    // A shell closed while its frame is scaled goes down cleanly.
    shell.resize(1280, 720);
    QTRY_VERIFY(shell.testFrame()->scaledView());
}

void TestMainShell::narrowJoystickThumbAndBar()
{
    storeConfig(AppConfig{.defaultLaunchPage = QStringLiteral("home")});
    MainShell shell({.auth = signedIn()});
    QVERIFY(showActive(shell, {420, 800}));
    QTRY_VERIFY(shell.homePage());
    ScrollController *scroll = shell.homeScrollController();
    QTRY_VERIFY(scroll->hasClients());
    settle();
    // A long page of the tab's own, whatever the stand-in's home holds.
    auto *view = new QScrollArea(shell.homePage());
    auto *tall = new QWidget;
    tall->setFixedSize(400, 6000);
    view->setWidget(tall);
    view->setGeometry(shell.homePage()->rect());
    view->show();
    scroll->attach(view);
    QTRY_VERIFY(scroll->maxScrollExtent() > 4000);
    JoystickKnob *knob = shell.joystickKnob();
    QVERIFY(knob->isVisible());
    QCOMPARE(knob->geometry(), QRect(420 - 12 - 50, 400 - 60, 50, 120));
    QVERIFY(shell.bottomBar()->shown());

    // A pull down scrolls the page while held; the bar hides on the way.
    const QPoint grip(25, 60);
    QTest::mousePress(knob, Qt::LeftButton, {}, grip);
    QTest::mouseMove(knob, grip + QPoint(0, 40));
    QTest::mouseMove(knob, grip + QPoint(0, 80));
    QVERIFY(shell.inputModel()->dragging());
    // The knob follows the pull, so the second move lands further down.
    QVERIFY(shell.inputModel()->joystickOffset() >= 80);
    QTRY_VERIFY(scroll->pixels() > 50);
    QTRY_VERIFY(!shell.bottomBar()->shown());
    QTest::mouseRelease(knob, Qt::LeftButton, {}, grip + QPoint(0, 80));
    QVERIFY(!shell.inputModel()->joystickTicking());
    // It comes back once the scrolling has stopped.
    QTRY_VERIFY(shell.bottomBar()->shown());

    // A double tap puts the joystick away; the thumb shows the position.
    QTest::mouseDClick(knob, Qt::LeftButton, {}, grip);
    QTRY_VERIFY(!shell.inputModel()->panelVisible());
    QVERIFY(!shell.rightPanel());
    shell.homeScrollController()->jumpTo(3000);
    EdgeThumb *thumb = shell.edgeThumb();
    QTRY_COMPARE(thumb->opacity(), 1.0);
    QTRY_COMPARE(thumb->geometry().right(), 420 - 6 - 1);
    QVERIFY(shell.inputModel()->scrollFraction() > 0);
    QTest::mouseClick(thumb, Qt::LeftButton, {}, thumb->rect().center());
    QTRY_VERIFY(shell.inputModel()->panelVisible());

    // A tap on the knob opens the right panel; the knob moves beside it.
    QTRY_COMPARE(knob->opacity(), 1.0);
    // Well after the last click, so this one is not taken as its second.
    QTest::qWait(QApplication::styleHints()->mouseDoubleClickInterval() + 100);
    QTest::mouseClick(knob, Qt::LeftButton, {}, grip);
    QTRY_VERIFY(shell.rightPanel());
    // 370 to the left, held to 346 (the window less 74) so it stays inside.
    QTRY_COMPARE(knob->x(), 420 - 12 - 50 - 346);
    shell.rightPanel()->close();
    QTRY_VERIFY(!shell.rightPanel());

    // The question bank is told whether the bar shows.
    navItem(shell, 1)->click();
    QTRY_VERIFY(shell.questionBankPage());
    QVERIFY(shell.questionBankPage()->options().bottomBarVisible);
    shell.inputModel()->mobileUserScroll(1, false);
    QVERIFY(!shell.questionBankPage()->options().bottomBarVisible);
    shell.inputModel()->mobileScrollEnd(false);
    QTRY_VERIFY(shell.questionBankPage()->options().bottomBarVisible);
}

void TestMainShell::thumbFollowsEverySwitch_data()
{
    QTest::addColumn<QString>("launchPage");
    QTest::addColumn<QString>("route");
    QTest::addColumn<int>("landsOn");

    QTest::newRow("right panel's tab icon") << "home" << "panel" << 3;
    QTest::newRow("search hit") << "home" << "hit" << 2;
    QTest::newRow("history entry") << "home" << "history" << 2;
    QTest::newRow("favourite") << "question_bank" << "favourite" << 0;
    // While the joystick shows the thumb is not followed; putting it away reads the tab again.
    QTest::newRow("bar, then joystick put away") << "home" << "bar" << 3;
}

void TestMainShell::thumbFollowsEverySwitch()
{
    QFETCH(QString, launchPage);
    QFETCH(QString, route);
    QFETCH(int, landsOn);
    storeConfig(AppConfig{.defaultLaunchPage = launchPage});
    MainShell shell({.auth = signedIn()});
    QVERIFY(showActive(shell, {420, 800}));
    const bool fromHome = launchPage == QLatin1String("home");
    QTRY_VERIFY(fromHome ? shell.homePage() != nullptr : shell.questionBankPage() != nullptr);
    settle();
    ScrollController *scroll = fromHome ? shell.homeScrollController() : shell.questionBankScrollController();
    // A long page of the tab's own, scrolled half-way with the joystick put away.
    auto *view = new QScrollArea(shell.currentPage());
    auto *tall = new QWidget;
    tall->setFixedSize(400, 6000);
    view->setWidget(tall);
    view->setGeometry(shell.currentPage()->rect());
    view->show();
    scroll->attach(view);
    QTRY_VERIFY(scroll->maxScrollExtent() > 4000);
    shell.inputModel()->setPanelVisible(false);
    scroll->jumpTo(scroll->maxScrollExtent() / 2);
    QTRY_VERIFY(std::abs(shell.inputModel()->scrollFraction() - 0.5) < 0.02);

    if (route == QLatin1String("panel")) {
        shell.showRightPanel();
        QVERIFY(shell.rightPanel());
        QTest::mouseClick(shell.rightPanel()->findChild<QWidget *>(QStringLiteral("right-panel-nav-%1").arg(landsOn)),
                          Qt::LeftButton);
    } else if (route == QLatin1String("bar")) {
        shell.inputModel()->setPanelVisible(true);
        navItem(shell, landsOn)->click();
        // The old page is gone, so nothing else makes the thumb read again.
        settle();
        shell.inputModel()->setPanelVisible(false);
    } else if (route == QLatin1String("hit")) {
        shell.controller()->onSearchSelect(hit(QStringLiteral("page-chat"), SearchKind::page, landsOn));
    } else if (route == QLatin1String("history")) {
        shell.controller()->openHistoryEntry(HistoryEntry{.kind = HistoryKind::chat, .targetId = QStringLiteral("chat")});
    } else {
        shell.controller()->openFavoriteArticle(kArticleId);
    }
    QCOMPARE(shell.controller()->selectedIndex(), landsOn);
    // At once, not once the old page has gone: the new tab is at its top
    // or has no scroll view, so the thumb goes to the top of its travel.
    QCOMPARE(shell.inputModel()->scrollFraction(), 0.0);
    QTRY_COMPARE(shell.edgeThumb()->geometry().top(), 400 - 60 - 140);
}

void TestMainShell::menuHandleHidesAfterActivity()
{
    storeConfig(AppConfig{.defaultLaunchPage = QStringLiteral("profile")});
    MainShell shell({.auth = signedIn()});
    QVERIFY(showActive(shell, {1200, 800}));
    QTRY_VERIFY(shell.profilePage());
    QVERIFY(shell.menuHandle()->shown());
    QTRY_VERIFY_WITH_TIMEOUT(!shell.menuHandle()->shown(), 4000);
    // Hovering alone shows nothing; a press does.
    QTest::mouseMove(shell.profilePage(), QPoint(300, 300));
    QTest::mouseMove(shell.profilePage(), QPoint(320, 310));
    QTest::qWait(50);
    QVERIFY(!shell.menuHandle()->shown());
    QTest::mousePress(shell.profilePage(), Qt::LeftButton, {}, QPoint(300, 300));
    QTest::mouseRelease(shell.profilePage(), Qt::LeftButton, {}, QPoint(300, 300));
    QVERIFY(shell.menuHandle()->shown());
    QTRY_VERIFY_WITH_TIMEOUT(!shell.menuHandle()->shown(), 4000);
}

void TestMainShell::chromeRestylesOnThemeChange()
{
    storeConfig(AppConfig{.defaultLaunchPage = QStringLiteral("profile")});
    MainShell shell({.auth = signedIn()});
    QVERIFY(showActive(shell, {1200, 800}));
    QTRY_VERIFY(shell.profilePage());
    settle();
    const auto barColor = [&shell] {
        // A point of the bar between its field and its items.
        const QImage image = shell.bottomBar()->grab().toImage();
        return QColor(image.pixel(image.width() - 470, 4)).lightness();
    };
    const auto applyTheme = [](Brightness brightness) {
        const AppTheme theme = AppTheme::build(brightness);
        AppTheme::setCurrent(theme);
        QApplication::setPalette(theme.palette);
    };
    applyTheme(Brightness::Light);
    QApplication::processEvents();
    const int light = barColor();
    applyTheme(Brightness::Dark);
    QApplication::processEvents();
    const int dark = barColor();
    applyTheme(Brightness::Light);
    QVERIFY2(dark + 80 < light, qPrintable(QStringLiteral("%1 vs %2").arg(dark).arg(light)));
}

ZLDK_TEST_MAIN(TestMainShell)
#include "test_main_shell.moc"
