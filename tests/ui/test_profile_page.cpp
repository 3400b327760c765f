// The profile page offscreen against the stand-in platform: its two forms,
// the cards' texts, the sign-in card's forms and keys, the sheets, the social
// entries and, inside the shell, sign-in, check-in, sign-out and
// registration end to end.
#include "fake_platform.h"
#include "scoped_data_dir.h"
#include "test_support.h"
#include "wait_for.h"

#include "pages/community/home/home_page.h"
#include "pages/profile/auth_card.h"
#include "pages/profile/profile_check_in_card.h"
#include "pages/profile/profile_header_card.h"
#include "pages/profile/profile_menu_card.h"
#include "pages/profile/profile_menu_item.h"
#include "pages/profile/profile_page.h"
#include "pages/profile/profile_sheet.h"
#include "pages/profile/social_placeholder_page.h"
#include "platform/clock.h"
#include "services/core/app_config_store.h"
#include "services/core/auth_store.h"
#include "services/core/blog_favorite_store.h"
#include "services/core/history_store.h"
#include "services/shell/main_shell_controller.h"
#include "services/startup/bootstrap_preload_store.h"
#include "shell/main_shell.h"
#include "shell/page_routes.h"
#include "widgets/common/elided_label.h"
#include "widgets/common/route_page.h"
#include "widgets/common/snack_bar.h"

#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace zl;
using zl::test::FakePlatform;
using zl::test::ScopedDataDir;

namespace {

// Used in two ways: as the path of the recorded request on the second host, and as the tail of the
// full avatar address in avatarRules_data.
const QString kDemoAvatar = QStringLiteral("/static/avatars/demo.png");

// Reads the rows top to bottom, so comparing the result with a list checks their order too. A row
// without a label of that name adds nothing, which makes the result shorter than the list. Each
// row must carry an item widget, as it is used without a null check.
QStringList rowTexts(QListWidget *list, const QString &name)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i) {
        if (auto *label = list->itemWidget(list->item(i))->findChild<ElidedLabel *>(name))
            out << label->text();
    }
    return out;
}

// Sets just the fields the favourites sheet test needs and leaves the others at their defaults. An
// empty author is allowed and shows up as an empty first half of the row's subtitle.
ZeltoArticle article(const QString &id, const QString &title, const QString &author, int minutes)
{
    ZeltoArticle a;
    a.id = id;
    a.title = title;
    a.author = author;
    a.readTimeMin = minutes;
    return a;
}

// Returns null when the shell has no such button, and the callers click without checking, so call
// it once the shell is shown. Index 0 leads to the home page.
QPushButton *navItem(MainShell &shell, int index)
{
    return shell.findChild<QPushButton *>(QStringLiteral("nav-item-%1").arg(index));
}

// Types with real key events, which add to whatever the fields already hold, so both should be
// empty. Enter in the password field submits. The function returns before the answer is in, and
// callers have to poll for the result.
void signInThroughCard(ProfilePage *page, const QString &user, const QString &password)
{
    AuthCard *card = page->authCard();
    QTest::keyClicks(card->usernameField(), user);
    QTest::keyClicks(card->passwordField(), password);
    QTest::keyClick(card->passwordField(), Qt::Key_Return);
}

} // namespace

// QtTest runs the private slots in the order of their declaration: initTestCase once, then init
// and cleanup around every test function and around each data row of it. A slot ending in _data
// supplies the rows for the slot of the same name without the ending.
class TestProfilePage : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void formFollowsTheWidth_data();
    void formFollowsTheWidth();
    void signedOutPage();
    void authCardForms();
    void longInputsAreSentWhole_data();
    void longInputsAreSentWhole();
    void signInCheckInAndSignOut();
    void avatarRules_data();
    void avatarRules();
    void sheets();
    void socialEntries();

    void shellProfileSignInDropsTheHomeSnapshot();
    void shellRegistrationWithoutToken();

private:
    // Lives as long as the test object, because the environment variable set in initTestCase names
    // this folder for the whole run.
    QTemporaryDir m_keyDir;
    // Held by pointer so that init can make a new folder for each row and cleanup can drop it
    // before the next one.
    std::unique_ptr<ScopedDataDir> m_data;
};

// Holds what has to be done once per run; whatever a test may change is put back in init instead.
void TestProfilePage::initTestCase()
{
    qputenv("ZLDK_KEY_DIR", m_keyDir.path().toLocal8Bit());
    FakePlatform::instance();
    installPageRoutes();
}

void TestProfilePage::init()
{
    // longInputsAreSentWhole looks at the first login request and signInCheckInAndSignOut expects
    // exactly one avatar request, so requests from earlier rows must not be left over.
    FakePlatform::instance().reset();
    m_data = std::make_unique<ScopedDataDir>();
    // The hooks are static and outlive the test that sets them. The one in socialEntries captures
    // a local list by reference, so it must be gone before another page could call it.
    ProfilePage::setSocialHooks({});
}

void TestProfilePage::cleanup()
{
    // The test's own page or shell is already destroyed here. A short turn of the event loop lets
    // work it left queued run while the data folder still exists.
    QTest::qWait(20);
    m_data.reset();
}

// 979 and 980 are the two sides of the breakpoint, and 1440 shows that the wide values hold
// further up. Crossing it changes the room at the bottom from 84 to 86 and the last two entrance
// delays from 120 and 170 to 50 and 110.
void TestProfilePage::formFollowsTheWidth_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("twoColumns");
    QTest::addColumn<int>("bottomRoom");
    QTest::addColumn<QList<int>>("delays");
    QTest::newRow("979") << 979 << false << 84 << QList<int>{20, 80, 100, 120, 170};
    QTest::newRow("980") << 980 << true << 86 << QList<int>{20, 80, 100, 50, 110};
    QTest::newRow("1440") << 1440 << true << 86 << QList<int>{20, 80, 100, 50, 110};
}

void TestProfilePage::formFollowsTheWidth()
{
    QFETCH(int, width);
    QFETCH(bool, twoColumns);
    QFETCH(int, bottomRoom);
    QFETCH(QList<int>, delays);

    // Empty options mean no account and no callbacks, so the form depends on the width alone.
    ProfilePage page({});
    page.resize(width, 900);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    QCOMPARE(page.twoColumns(), twoColumns);
    QCOMPARE(page.bottomRoom(), bottomRoom);
    QCOMPARE(page.entranceDelays(), delays);
    // Two columns: the menu stands right of the header, at 11 to 9.
    QTRY_VERIFY(page.menuCard()->isVisible());
    const QRect header = page.headerCard()->geometry().translated(page.headerCard()->mapTo(&page, QPoint()));
    const QPoint menuAt = page.menuCard()->mapTo(&page, QPoint());
    if (twoColumns) {
        QVERIFY(menuAt.x() > header.left() + header.width() / 2);
        const double share = double(page.headerCard()->width()) / page.menuCard()->width();
        // 11 to 9 is about 1.22. The bounds leave room for rounding to whole pixels, yet still
        // fail for equal columns (1.0) or a split of 3 to 2 (1.5).
        QVERIFY2(share > 1.1 && share < 1.35, qPrintable(QString::number(share)));
    } else {
        // In one column both cards share their left edge and the menu follows below the header.
        QCOMPARE(menuAt.x(), page.headerCard()->mapTo(&page, QPoint()).x());
        QVERIFY(menuAt.y() > header.bottom());
    }
}

// Checks what a visitor without an account sees: placeholder texts, no sign-out button, a check-in
// button that is nevertheless enabled, and the full menu in its order.
void TestProfilePage::signedOutPage()
{
    ProfilePage page({});
    page.resize(800, 900);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    QCOMPARE(page.headerCard()->nameText(), QStringLiteral("未登录"));
    QCOMPARE(page.headerCard()->statusText(), QStringLiteral("请先在下方登录"));
    QCOMPARE(page.headerCard()->roleAndEmailText(), QString());
    QVERIFY(!page.headerCard()->showsAvatarImage());
    QVERIFY(!page.authCard()->logoutButton()->isVisible());
    // The button's text is polled because it need not be final when the window appears. The lines
    // after it are then compared at once.
    QTRY_COMPARE(page.checkInCard()->button()->text(), QStringLiteral("立即签到"));
    QVERIFY(page.checkInCard()->button()->isEnabled());
    QCOMPARE(page.checkInCard()->totalLabel()->text(), QStringLiteral("累计签到: 0 天"));
    QCOMPARE(page.checkInCard()->lastLabel()->text(), QStringLiteral("最近签到: 暂无"));
    QCOMPARE(page.findChild<QLabel *>("profileStatDoneValue")->text(), QStringLiteral("26"));
    QCOMPARE(page.findChild<QLabel *>("profileStatRunningValue")->text(), QStringLiteral("8"));
    QStringList labels;
    for (ProfileMenuItem *item : page.menuCard()->items())
        labels << item->text();
    QCOMPARE(labels, (QStringList{"历史记录", "收藏", "好友与私聊", "我的群", "设置", "帮助与反馈"}));
}

void TestProfilePage::authCardForms()
{
    ProfilePage page({});
    page.resize(1440, 900);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    AuthCard *card = page.authCard();
    QTRY_VERIFY(card->wideForm());
    // The expected width comes from the card's own inner width, so this checks that the layout
    // applies fieldWidth. The fixed numbers further down check the function itself.
    QCOMPARE(card->usernameField()->width(), AuthCard::fieldWidth(card->innerWidth()));
    QCOMPARE(card->passwordField()->width(), AuthCard::fieldWidth(card->innerWidth()));
    QCOMPARE(card->loginButton()->height(), 48);
    QCOMPARE(card->registerButton()->height(), 48);
    QCOMPARE(AuthCard::fieldWidth(400), 220);
    QCOMPARE(AuthCard::fieldWidth(600), 282);
    // A very wide card does not stretch the fields without end: 2000 gives 420, while the narrow
    // 400 still gives 220.
    QCOMPARE(AuthCard::fieldWidth(2000), 420);

    // Enter in the user name field does nothing; in the password field it signs in.
    QTest::keyClicks(card->usernameField(), "neo");
    QTest::keyClick(card->usernameField(), Qt::Key_Return);
    // That nothing happens cannot be polled for, so the test gives a wrongly started sign-in 50 ms
    // to show an error.
    QTest::qWait(50);
    QVERIFY(!page.state()->error());
    // The user name is filled in and the password is still empty, so this submit ends in the
    // message asking for both.
    QTest::keyClick(card->passwordField(), Qt::Key_Return);
    QTRY_COMPARE(card->errorText(), QStringLiteral("请输入用户名和密码"));

    // A wrong password: the 401 line, in both forms.
    QTest::keyClicks(card->passwordField(), "wrong-pass");
    QTest::keyClick(card->passwordField(), Qt::Key_Return);
    QTRY_COMPARE(card->errorText(), QStringLiteral("登录失败(401): 用户名或密码错误"));
    // 520 is narrow enough to switch the card to its other form. The error line and the typed
    // password must survive that switch, or resizing the window would cost the user their input.
    page.resize(520, 900);
    QTRY_VERIFY(!card->wideForm());
    QCOMPARE(card->errorText(), QStringLiteral("登录失败(401): 用户名或密码错误"));
    QCOMPARE(card->loginButton()->width(), card->registerButton()->width());
    QCOMPARE(card->passwordField()->text(), QStringLiteral("wrong-pass"));
}

// Pasted user names and passwords of any length go out as they were pasted.
void TestProfilePage::longInputsAreSentWhole_data()
{
    // The lengths sit on both sides of likely limits: 300 is past 256, and 40000 is past the 32767
    // characters a QLineEdit accepts by default.
    QTest::addColumn<int>("userLength");
    QTest::addColumn<int>("passwordLength");
    QTest::newRow("password past 256") << 4 << 300;
    QTest::newRow("user name past 256") << 300 << 8;
    QTest::newRow("password past Qt's default cap") << 4 << 40000;
}

void TestProfilePage::longInputsAreSentWhole()
{
    QFETCH(int, userLength);
    QFETCH(int, passwordLength);
    ProfilePage page({});
    page.resize(1440, 900);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    AuthCard *card = page.authCard();
    const QString user = QString(userLength, QLatin1Char('u'));
    // The closing exclamation mark makes the end recognisable: a length of 300 gives 299 times p
    // and then the mark, so a lost tail cannot pass for the whole password.
    const QString password = QString(passwordLength - 1, QLatin1Char('p')) + QLatin1Char('!');
    // As a paste inserts it.
    card->usernameField()->insert(user);
    card->passwordField()->insert(password);
    // Checked before sending, so that a cut made by the field is told apart from one made on the
    // way to the request.
    QCOMPARE(card->passwordField()->text().size(), passwordLength);
    QTest::keyClick(card->passwordField(), Qt::Key_Return);
    // No such account exists, so the sign-in ends in an error. Its text serves as the signal that
    // the request has been made and answered.
    QTRY_VERIFY(!card->errorText().isEmpty());
    // The log holds every request of the page, so the login calls are picked out by path before
    // the first one is compared.
    QList<test::RecordedRequest> posts;
    for (const auto &r : FakePlatform::instance().requests())
        if (r.path == u"/api/auth/login")
            posts << r;
    QVERIFY(!posts.isEmpty());
    QCOMPARE(json::string(posts.first().json, "username"), user);
    QCOMPARE(json::string(posts.first().json, "password"), password);
}

void TestProfilePage::signInCheckInAndSignOut()
{
    ProfilePage page({});
    page.resize(1440, 900);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    signInThroughCard(&page, "demo", "demo123456");
    // Polled because the sign-in runs asynchronously. Once the name is there, the other header
    // texts are expected to be there as well.
    QTRY_COMPARE(page.headerCard()->nameText(), QStringLiteral("Demo 学员"));
    QCOMPARE(page.headerCard()->statusText(), QStringLiteral("@demo"));
    QCOMPARE(page.headerCard()->roleAndEmailText(), QStringLiteral("student · demo@zeltolab.test"));
    // The optional is dereferenced directly, which is valid only because the header has already
    // shown the signed-in account.
    const QString token = *page.auth().token;
    // Only the first eight and the last four characters are displayed:
    // tok-avatar-0123456789abcdef0123456789 would read tok-avat...6789.
    QCOMPARE(page.authCard()->tokenText(),
             QStringLiteral("当前 Token: ") + token.left(8) + QStringLiteral("...") + token.right(4));
    // After a successful sign-in the password is cleared from the card while the user name stays.
    QVERIFY(page.authCard()->passwordField()->text().isEmpty());
    QCOMPARE(page.authCard()->usernameField()->text(), QStringLiteral("demo"));
    QTRY_VERIFY(page.headerCard()->showsAvatarImage());
    // The avatar was fetched from the second host without the token.
    QList<test::RecordedRequest> avatars;
    for (const auto &r : FakePlatform::instance().requests("second")) {
        if (r.path == kDemoAvatar)
            avatars << r;
    }
    QCOMPARE(avatars.size(), 1);
    // The image lives on another host than the one that issued the token, and the token must not
    // travel there.
    QVERIFY(!avatars.first().hasHeader("Authorization"));

    // Check in once: the notice, one day, and the button locked.
    QPushButton *checkIn = page.checkInCard()->button();
    QTRY_VERIFY(checkIn->isEnabled());
    checkIn->click();
    QTRY_COMPARE(page.checkInCard()->totalLabel()->text(), QStringLiteral("累计签到: 1 天"));
    QCOMPARE(page.snackBar()->text(), QStringLiteral("签到成功"));
    QCOMPARE(checkIn->text(), QStringLiteral("今日已签到"));
    QVERIFY(!checkIn->isEnabled());
    // The date is taken from the page's own state, so the expectation holds on whatever day the
    // test runs.
    QCOMPARE(page.checkInCard()->lastLabel()->text(), QStringLiteral("最近签到: ") + page.state()->_today());

    // Sign out: nothing of the account stays.
    page.authCard()->logoutButton()->click();
    QTRY_COMPARE(page.headerCard()->nameText(), QStringLiteral("未登录"));
    QCOMPARE(page.headerCard()->statusText(), QStringLiteral("请先在下方登录"));
    QCOMPARE(page.headerCard()->roleAndEmailText(), QString());
    QVERIFY(!page.headerCard()->showsAvatarImage());
    // The saved sign-in has to go as well, or the next start would pick the account up again.
    QVERIFY(!QFile::exists(m_data->filePath("auth.json")));
    // Both social entries need an account. Without one they answer with a notice asking for a
    // sign-in.
    page.openFriendsAndDm();
    QCOMPARE(page.snackBar()->text(), QStringLiteral("请先登录"));
    page.openMyGroups();
    QCOMPARE(page.snackBar()->text(), QStringLiteral("请先登录"));
}

void TestProfilePage::avatarRules_data()
{
    QTest::addColumn<QString>("avatar");
    QTest::addColumn<bool>("shown");
    QTest::newRow("demo on the second host") << "https://" + FakePlatform::instance().secondHost() + kDemoAvatar
                                             << true;
    QTest::newRow("javascript") << "javascript:x" << false;
    // Dividing by 3 before multiplying by 4 keeps the length a whole number of base64 groups:
    // 41943040 / 3 is 13981013, times 4 is 55924052 characters, which decode to 41943039 bytes.
    QTest::newRow("40 MB data address")
            << "data:image/png;base64," + QString(40 * 1024 * 1024 / 3 * 4, QLatin1Char('A')) << false;
    QTest::newRow("missing image") << "https://" + FakePlatform::instance().secondHost() + "/static/avatars/none.gif"
                                   << false;
}

void TestProfilePage::avatarRules()
{
    QFETCH(QString, avatar);
    QFETCH(bool, shown);
    const AuthState auth{"tok-avatar-0123456789abcdef0123456789", "neo"};
    // The account is saved to the store as well as handed to the page, so that both sources agree.
    zl::test::waitFor(AuthStore().save(auth));
    ProfilePage page({.initialAuth = auth, .initialProfile = ProfileAccountData{"Neo", "neo", "", "", avatar}});
    page.resize(1000, 800);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    if (shown) {
        QTRY_VERIFY(page.headerCard()->showsAvatarImage());
    } else {
        // An image that stays away gives nothing to poll for, so the page gets 400 ms in which it
        // could wrongly show one.
        QTest::qWait(400);
        QVERIFY(!page.headerCard()->showsAvatarImage());
    }
}

// Takes one page through the history, favourites, empty history and help sheets in turn. Each
// sheet is closed before the next is opened, and the stores are filled before the page exists.
void TestProfilePage::sheets()
{
    const HistoryStore history;
    // Recorded first, so it is expected last: the sheet lists the newest entry on top. Its empty
    // subtitle must leave the kind alone in the row, without a trailing separator.
    zl::test::waitFor(history.record(HistoryKind::question, QStringLiteral("<b>SQL</b>"), QStringLiteral(""), "q-2"));
    zl::test::waitFor(history.record(HistoryKind::question, QStringLiteral("注入入门"), QStringLiteral("Web"), "q-1"));
    // The data folder is new, so this toggle adds the article rather than removing it.
    zl::test::waitFor(BlogFavoriteStore().toggle(article("a-1", "周报", "", 5)));

    // The page's callbacks write into these two lists by reference, so they are declared before
    // the page and outlive it.
    QList<HistoryEntry> opened;
    QStringList openedArticles;
    ProfilePage page({.onOpenHistoryEntry = [&](const HistoryEntry &e) { opened << e; },
                      .onOpenFavoriteArticle = [&](const QString &id) { openedArticles << id; }});
    page.resize(1440, 900);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));

    page.openHistory();
    QTRY_VERIFY(page.sheetOpen());
    // The panel takes a share of the page's height of 900, here 648 pixels.
    QCOMPARE(page.sheet()->panel()->height(), int(900 * 0.72));
    QListWidget *list = page.sheetList();
    QCOMPARE(rowTexts(list, "profileSheetRowSubtitle"), (QStringList{"题目 · Web", "题目"}));
    // The title contains markup on purpose and must come back character for character.
    QCOMPARE(rowTexts(list, "profileSheetRowTitle").last(), QStringLiteral("<b>SQL</b>"));
    // visualItemRect gives viewport coordinates, so the click has to go to the viewport and not to
    // the list widget.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(0)).center());
    QCOMPARE(opened.size(), 1);
    QCOMPARE(opened.first().targetId, QStringLiteral("q-1"));
    QTRY_VERIFY(!page.sheetOpen());

    page.openFavorites();
    QTRY_VERIFY(page.sheetOpen());
    // Fetched again because the earlier pointer belongs to the history sheet, which has been
    // closed.
    list = page.sheetList();
    QCOMPARE(rowTexts(list, "profileSheetRowSubtitle"), QStringList{" · 5 分钟"});
    auto *remove = list->itemWidget(list->item(0))->findChild<QPushButton *>("profileFavoriteRemove");
    QCOMPARE(remove->toolTip(), QStringLiteral("取消收藏"));
    remove->click();
    // The sheet is tested for null on every poll, since it is looked up anew while the removal is
    // still running.
    QTRY_VERIFY(page.sheet() && page.sheet()->findChild<QLabel *>("profileSheetEmpty"));
    QCOMPARE(page.sheet()->findChild<QLabel *>("profileSheetEmpty")->text(), QStringLiteral("暂无收藏的博客"));
    // Pressing the remove button must not also count as a click on the row, which would open the
    // article.
    QVERIFY(openedArticles.isEmpty());
    QTest::keyClick(page.sheet(), Qt::Key_Escape);
    QTRY_VERIFY(!page.sheetOpen());

    // An empty history.
    QFile::remove(m_data->filePath("history.json"));
    page.openHistory();
    QTRY_VERIFY(page.sheetOpen());
    QCOMPARE(page.sheet()->findChild<QLabel *>("profileSheetEmpty")->text(), QStringLiteral("暂无历史记录"));
    page.sheet()->closeSheet();

    page.openHelp();
    QTRY_VERIFY(page.sheetOpen());
    // The help sheet is slightly taller than the history sheet: 657 of the 900 pixels.
    QCOMPARE(page.sheet()->panel()->height(), int(900 * 0.73));
    QStringList texts;
    for (QLabel *label : page.sheet()->findChildren<QLabel *>())
        texts << label->text();
    // Joining all labels lets each part be found wherever it stands, so the help text can be
    // rearranged without breaking the test.
    const QString all = texts.join('\n');
    for (const char *part : {"帮助与反馈", "协议与声明", "反馈与联系", "Qt 6", "LGPL-3.0", "QCoro", "libsodium", "@"})
        QVERIFY2(all.contains(QString::fromUtf8(part)), part);
    QVERIFY(all.contains(FakePlatform::instance().webHost()));
}

void TestProfilePage::socialEntries()
{
    // Collects what the hook is given, token and name joined by a bar. It is declared before the
    // shell because the hook refers to it.
    QStringList handed;
    ProfilePage::setSocialHooks({.friendsAndDm = [&](const QString &token, const QString &name) -> RoutePage * {
                                     handed << token + '|' + name;
                                     return nullptr;   // the placeholder stands in
                                 },
                                 .myGroups = {}});
    // The blanks around the token are deliberate: the hook must receive it trimmed, as tok-social.
    const AuthState auth{" tok-social ", "neo"};
    zl::test::waitFor(AuthStore().save(auth));
    zl::test::waitFor(AppConfigStore().save(AppConfig{.defaultLaunchPage = QStringLiteral("profile")}));
    MainShell shell({.auth = auth});
    shell.resize(1440, 900);
    shell.show();
    QVERIFY(QTest::qWaitForWindowExposed(&shell));
    QTRY_VERIFY(shell.profilePage());
    // A QPointer turns null when the page is deleted, which is how the test later sees that the
    // shell has dropped it.
    QPointer<ProfilePage> page = shell.profilePage();
    // The menu is used only after syncing, because until then the account's user name may not be
    // known and the hook could get neo instead of demo.
    QTRY_VERIFY(!page->state()->syncing());

    page->menuCard()->item("好友与私聊")->click();
    // The account's user name once one is known (the stand-in's demo account).
    QCOMPARE(handed, QStringList{"tok-social|demo"});
    QTRY_VERIFY(shell.findChild<SocialPlaceholderPage *>());
    QCOMPARE(shell.findChild<SocialPlaceholderPage *>()->title(), QStringLiteral("好友与私聊"));
    // The profile page may go meanwhile; the pushed page does not mind.
    navItem(shell, 0)->click();
    QTRY_VERIFY(!page);
    auto *back = shell.findChild<QPushButton *>("socialPlaceholderBack");
    QVERIFY(back);
    back->click();
    QTRY_VERIFY(!shell.findChild<SocialPlaceholderPage *>());
}

// Content preloaded before the sign-in belongs to another session. After signing in on the profile
// page, the home page must be built without it.
void TestProfilePage::shellProfileSignInDropsTheHomeSnapshot()
{
    zl::test::waitFor(AppConfigStore().save(AppConfig{.defaultLaunchPage = QStringLiteral("profile")}));
    auto snapshot = std::make_shared<HomePreloadSnapshot>();
    // A title of its own makes this snapshot unmistakable as content from before the sign-in.
    snapshot->hero.title = QStringLiteral("上一位用户的主页");
    MainShell shell({.auth = AuthState{}, .homePreload = snapshot});
    shell.resize(1440, 900);
    shell.show();
    QVERIFY(QTest::qWaitForWindowExposed(&shell));
    QTRY_VERIFY(shell.profilePage());
    signInThroughCard(shell.profilePage(), "admin", "admin123456");
    QTRY_COMPARE(shell.profilePage()->headerCard()->nameText(), QStringLiteral("平台管理员"));

    navItem(shell, 0)->click();
    QTRY_VERIFY(shell.homePage());
    QVERIFY(!shell.homePage()->fields().preload);
    QVERIFY(!shell.homePage()->startedFromPreload());
}

void TestProfilePage::shellRegistrationWithoutToken()
{
    // With this switch on, registering creates the account but brings no token, so the page must
    // stay signed out and tell the user to verify first.
    FakePlatform::instance().setState(Json{{"auth_register_requires_email_verification", true}});
    zl::test::waitFor(AppConfigStore().save(AppConfig{.defaultLaunchPage = QStringLiteral("profile")}));
    MainShell shell({.auth = AuthState{}});
    shell.resize(800, 900);
    shell.show();
    QVERIFY(QTest::qWaitForWindowExposed(&shell));
    QTRY_VERIFY(shell.profilePage());
    ProfilePage *page = shell.profilePage();
    QTest::keyClicks(page->authCard()->usernameField(), "fresh-user");
    QTest::keyClicks(page->authCard()->passwordField(), "s3cret-pass");
    page->authCard()->registerButton()->click();
    QTRY_COMPARE(page->snackBar()->text(), QStringLiteral("注册成功，请先完成邮箱验证后登录"));
    // As after a sign-in, the password is cleared and the user name kept, ready for the sign-in
    // that follows the verification.
    QVERIFY(page->authCard()->passwordField()->text().isEmpty());
    QCOMPARE(page->authCard()->usernameField()->text(), QStringLiteral("fresh-user"));
    QCOMPARE(page->headerCard()->nameText(), QStringLiteral("未登录"));
    // Without a token there is no session, and nothing may be saved as if there were one.
    QVERIFY(!QFile::exists(m_data->filePath("auth.json")));
}

// The moc file included after this line is needed because the class with Q_OBJECT is declared in a
// source file and not in a header.
ZLDK_TEST_MAIN(TestProfilePage)
#include "test_profile_page.moc"
