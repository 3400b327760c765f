// The four social pages drawn from their states against the stand-in, and
// their life on the shell's route stack when the sign-in changes.
#include "fake_platform.h"
#include "scoped_data_dir.h"
#include "test_support.h"
#include "wait_for.h"

#include "pages/social/direct_chat_page.h"
#include "pages/social/friends_and_dm_page.h"
#include "pages/social/group_chat_page.h"
#include "pages/social/my_groups_page.h"
#include "pages/social/social_invites_box.h"
#include "pages/social/social_lazy_list.h"
#include "pages/social/social_views.h"
#include "platform/detached_task.h"
#include "services/core/auth_store.h"
#include "services/social/direct_chat_page_state.h"
#include "services/social/group_chat_page_state.h"
#include "services/core/manual_time_source.h"
#include "shell/main_shell.h"
#include "widgets/common/elided_label.h"
#include "widgets/common/image_preview.h"
#include "widgets/common/snack_bar.h"

#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStackedLayout>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using namespace zl;
using zl::test::FakePlatform;
using zl::test::ScopedDataDir;
using zl::test::RecordedRequest;

namespace {

const QString kToken = QStringLiteral("tok-demo");

// The texts of the built rows of a box, title and subtitle joined by "|".
QStringList rowTitles(QWidget *box)
{
    QStringList out;
    for (auto *label : box->findChildren<ElidedLabel *>())
        out << label->text();
    return out;
}

QPushButton *buttonIn(QWidget *box, const QString &name, int index = 0)
{
    const QList<QPushButton *> all = box->findChildren<QPushButton *>(name);
    return all.value(index);
}

QString snackText(QWidget *page)
{
    auto *snack = page->findChild<SnackBar *>();
    return snack ? snack->text() : QString();
}

int countOf(const QString &method, const QString &path)
{
    int n = 0;
    for (const RecordedRequest &r : FakePlatform::instance().requests())
        n += r.method == method && r.path == path;
    return n;
}

// Pushes `page` as the profile's entries do, over the tabs of its shell.
QCoro::Task<> pushOver(QWidget *host, RoutePage *page)
{
    QCoro::Task<QVariant> pushed = RoutePage::push(host, page);
    co_await std::move(pushed);
}

template <typename Page> void showPage(Page &page)
{
    page.resize(1440, 900);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
}

} // namespace

class TestSocialPages : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { FakePlatform::instance(); }
    void init() { FakePlatform::instance().reset(); }

    // Friends: the invites box, the friends, a search by the button with
    // its 180 px hits box, a request and its notice, an accept reloading both.
    void friendsPage()
    {
        FriendsAndDmPage page(kToken, QStringLiteral("demo"));
        showPage(page);
        QTRY_VERIFY(!page.state()->loadingFriends() && !page.state()->loadingInvites());
        QVERIFY(page.hitsBox()->isHidden());
        // The column takes the window's width up to its cap of 1200.
        QCOMPARE(page.friendsBox()->width(), FriendsAndDmPage::kMaxWidth);
        QCOMPARE(page.invitesBox()->box()->height(), SocialInvitesBox::kHeight);
        QVERIFY(rowTitles(page.invitesBox()).contains(QStringLiteral("alice 邀请你成为好友")));
        QVERIFY(rowTitles(page.friendsBox()).contains(QStringLiteral("admin")));

        page.searchField()->setText(QStringLiteral("bo"));
        QTest::keyClick(page.searchField(), Qt::Key_Return);   // only the button searches
        QTest::qWait(100);
        QCOMPARE(countOf("GET", "/api/social/users/search"), 0);
        page.searchButton()->click();
        QTRY_VERIFY(page.hitsBox()->isVisible());
        QCOMPARE(page.hitsBox()->height(), FriendsAndDmPage::kHitsHeight);
        QTRY_VERIFY(rowTitles(page.hitsBox()).contains(QStringLiteral("Bob 博 (@bob)")));
        buttonIn(page.hitsBox(), "friendsAdd")->click();
        QTRY_COMPARE(snackText(&page), QStringLiteral("好友邀请已发送"));
        QTRY_VERIFY(buttonIn(page.hitsBox(), "friendsAdd")->isEnabled());

        buttonIn(page.invitesBox(), "friendsAccept")->click();
        QTRY_VERIFY(page.invitesBox()->box()->showsEmpty());
        QTRY_VERIFY(rowTitles(page.friendsBox()).contains(QStringLiteral("alice")));
    }

    // A direct chat: both sides, the PNG's preview fetched without the
    // token, the text file's button, a picked file's line.
    void directChat()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("报告.pdf"));
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("%PDF-1.4");
        }
        auto *state = new DirectChatPageState(kToken, "u-admin", "admin", "demo");
        QList<QUrl> opened;
        DirectChatPage page(state);
        // The page installs the real picker and launcher; the test answers instead.
        state->setPicker([path]() -> QCoro::Task<QString> { co_return path; });
        state->setLauncher([&](const QUrl &u) { opened << u; });
        showPage(page);
        QTRY_VERIFY(!state->loading());
        QCOMPARE(page.messageList()->count(), 5);
        QTRY_VERIFY(page.messageList()->builtCount() >= 4);

        // Own bubbles have the avatar on the right, the others' on the left.
        const QList<QLabel *> avatars = page.messageList()->findChildren<QLabel *>("socialAvatar");
        QVERIFY(avatars.size() >= 4);
        QCOMPARE(avatars.at(0)->text(), QStringLiteral("A"));
        QCOMPARE(avatars.at(1)->text(), QStringLiteral("D"));
        QVERIFY(avatars.at(1)->mapTo(&page, QPoint()).x() > avatars.at(0)->mapTo(&page, QPoint()).x() + 300);
        QVERIFY(page.messageList()->findChildren<ElidedLabel *>("socialSender").isEmpty());

        const QList<ImagePreview *> previews = page.messageList()->findChildren<ImagePreview *>("socialPreview");
        QCOMPARE(previews.size(), 1);
        QTRY_VERIFY(previews.first()->hasImage());
        const QList<QPushButton *> files = page.messageList()->findChildren<QPushButton *>("socialAttachmentButton");
        QCOMPARE(files.size(), 2);
        QCOMPARE(files.at(1)->text(), QStringLiteral("扫描记录.txt"));
        files.at(1)->click();
        QCOMPARE(opened.size(), 1);
        QCOMPARE(opened.first().scheme(), QStringLiteral("https"));
        for (const RecordedRequest &r : FakePlatform::instance().requests())
            if (r.path.startsWith("/api/social/attachments/"))
                QVERIFY(!r.hasHeader("Authorization"));

        page.attachButton()->click();
        auto *line = page.findChild<QWidget *>("socialPickedLine");
        QTRY_VERIFY(line->isVisible());
        QCOMPARE(page.findChild<QLabel *>("socialPickedName")->text(), QStringLiteral("报告.pdf"));
        page.findChild<QToolButton *>("socialPickedClear")->click();
        QTRY_VERIFY(!line->isVisible());
    }

    // A group chat whose refresh fails shows its error line above the rows;
    // senders are shown.
    void groupChatErrorLine()
    {
        ManualTimeSource timers;
        const QString messages = QStringLiteral("/api/social/groups/grp-web-101/messages");
        FakePlatform::instance().script("api", "GET", messages, {{"times", 1}});
        FakePlatform::instance().script("api", "GET", messages, {{"status", 500}, {"times", 1}});
        auto *state = new GroupChatPageState(kToken, "grp-web-101", "Web 安全入门小组", "demo", &timers);
        GroupChatPage page(state);
        showPage(page);
        QTRY_VERIFY(!state->loading());
        QVERIFY(page.errorLine()->isHidden());
        timers.advanceMs(4000);
        QTRY_VERIFY(page.errorLine()->isVisible());
        QCOMPARE(page.errorLine()->text(), QStringLiteral("群消息拉取失败，请稍后重试"));
        QCOMPARE(page.messageList()->count(), 2);
        QVERIFY(!page.messageList()->findChildren<ElidedLabel *>("socialSender").isEmpty());
    }

    // Closing a group chat ends its requests: the 4 s refresh that ran while
    // it was open asks nothing more once the page has gone.
    void closedGroupChatStopsItsRequests()
    {
        ManualTimeSource timers;
        const QString messages = QStringLiteral("/api/social/groups/grp-web-101/messages");
        QWidget host;
        host.show();
        auto *state = new GroupChatPageState(kToken, "grp-web-101", "Web 安全入门小组", "demo", &timers);
        QPointer<GroupChatPage> page = new GroupChatPage(state);
        runDetached(pushOver(&host, page), QStringLiteral("test.push"));
        QTRY_VERIFY(page && page->isVisible());
        QTRY_VERIFY(!state->loading());
        QCOMPARE(countOf("GET", messages), 1);
        timers.advanceMs(GroupChatPageState::kRefreshMs);
        QTRY_COMPARE(countOf("GET", messages), 2);

        page->findChild<QToolButton *>(QStringLiteral("socialChatBack"))->click();
        QTRY_VERIFY(!page);
        for (int tick = 0; tick < 5; ++tick)
            timers.advanceMs(GroupChatPageState::kRefreshMs);
        // A refresh started by a tick would have reached the stand-in by now.
        QTest::qWait(300);
        QCOMPARE(countOf("GET", messages), 2);
        QCOMPARE(timers.activeCount(), 0);
    }

    // My groups: the invites box and the groups; the invite dialog (the real
    // one) with its three notices, and "取消" sending nothing.
    void inviteDialog_data()
    {
        QTest::addColumn<QString>("press");   // the dialog's button
        QTest::addColumn<QString>("username");
        QTest::addColumn<QString>("notice");
        QTest::addColumn<int>("posts");
        QTest::newRow("sent") << "groupsInviteSend" << "carol" << "群邀请已发送" << 1;
        QTest::newRow("unknown user") << "groupsInviteSend" << "nobody" << "邀请失败: user_not_found" << 1;
        QTest::newRow("cancel") << "groupsInviteCancel" << "carol" << "" << 0;
        QTest::newRow("both blank") << "groupsInviteSend" << "  " << "" << 0;
    }
    void inviteDialog()
    {
        QFETCH(QString, press);
        QFETCH(QString, username);
        QFETCH(QString, notice);
        QFETCH(int, posts);
        MyGroupsPage page(kToken, QStringLiteral("demo"));
        showPage(page);
        QTRY_VERIFY(!page.state()->loadingGroups() && !page.state()->loadingInvites());
        QVERIFY(rowTitles(page.invitesBox()).contains(QStringLiteral("admin 邀请你加入群：密码学讨论组")));
        QVERIFY(rowTitles(page.groupsBox()).contains(QStringLiteral("Web 安全入门小组")));
        QCOMPARE(page.invitesBox()->box()->height(), SocialInvitesBox::kHeight);

        buttonIn(page.groupsBox(), "groupsInvite")->click();
        QPointer<QDialog> dialog;
        QTRY_VERIFY((dialog = page.window()->findChild<QDialog *>("groupsInviteDialog")));
        QTRY_VERIFY(dialog->isVisible());
        dialog->findChild<QLineEdit *>("groupsInviteUsername")->setText(username);
        dialog->findChild<QPushButton *>(press)->click();
        QTRY_VERIFY(!dialog);
        const auto invitesSent = [] {
            int n = 0;
            for (const RecordedRequest &r : FakePlatform::instance().requests())
                n += r.method == u"POST" && r.path.startsWith("/api/social/groups/") && r.path.endsWith("/invites");
            return n;
        };
        QTRY_COMPARE(invitesSent(), posts);
        if (notice.isEmpty()) {
            QTest::qWait(100);
            QCOMPARE(snackText(&page), QString());
        } else {
            QTRY_COMPARE(snackText(&page), notice);
        }
    }

    // On the shell's stack the social pages cover the profile's card; a
    // change of the stored sign-in closes them all.
    void signInChangeClosesThePages()
    {
        ScopedDataDir dir;
        const AuthState auth{kToken, QStringLiteral("demo")};
        zl::test::waitFor(AuthStore().save(auth));
        MainShell shell({.auth = auth});
        shell.resize(1440, 900);
        shell.show();
        QVERIFY(QTest::qWaitForWindowExposed(&shell));
        auto *routes = qobject_cast<QStackedLayout *>(shell.layout());
        QWidget *body = routes->currentWidget();

        QPointer<FriendsAndDmPage> friends = new FriendsAndDmPage(kToken, QStringLiteral("demo"));
        runDetached(pushOver(body, friends), QStringLiteral("test.push"));
        QCOMPARE(routes->currentWidget(), friends.data());
        QTRY_VERIFY(!friends->state()->loadingFriends());
        buttonIn(friends->friendsBox(), "friendsChat")->click();
        QPointer<DirectChatPage> chat;
        QTRY_VERIFY((chat = qobject_cast<DirectChatPage *>(routes->currentWidget())));

        zl::test::waitFor(AuthStore().clear());
        QTRY_VERIFY(!friends && !chat);
        QCOMPARE(routes->currentWidget(), body);
    }

    // A page still open goes with its shell, and its group chat's poll with it.
    void pagesGoWithTheirShell()
    {
        ScopedDataDir dir;
        const AuthState auth{kToken, QStringLiteral("demo")};
        auto *shell = new MainShell({.auth = auth});
        shell->resize(1440, 900);
        shell->show();
        QVERIFY(QTest::qWaitForWindowExposed(shell));
        auto *routes = qobject_cast<QStackedLayout *>(shell->layout());
        QPointer<MyGroupsPage> groups = new MyGroupsPage(kToken, QStringLiteral("demo"));
        runDetached(pushOver(routes->currentWidget(), groups), QStringLiteral("test.push"));
        QTRY_VERIFY(!groups->state()->loadingGroups());
        buttonIn(groups->groupsBox(), "groupsEnter")->click();
        QPointer<GroupChatPage> chat;
        QTRY_VERIFY((chat = qobject_cast<GroupChatPage *>(routes->currentWidget())));
        QPointer<GroupChatPageState> state = chat->state();
        QTRY_VERIFY(!state->loading());

        delete shell;
        QVERIFY(!groups && !chat && !state);
    }
};

ZLDK_TEST_MAIN(TestSocialPages)
#include "test_social_pages.moc"
