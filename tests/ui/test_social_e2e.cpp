// Two users against one stand-in over TLS: demo in the client's pages and
// bob through his own social client and token. They become friends by
// invite, exchange texts and PNGs, meet in a group whose chat shows bob's
// post after one tick, and demo's chat stops polling once his token is refused.
#include "fake_platform.h"
#include "test_support.h"
#include "wait_for.h"

#include "api/social/social_http.h"
#include "pages/social/direct_chat_page.h"
#include "pages/social/friends_and_dm_page.h"
#include "pages/social/group_chat_page.h"
#include "pages/social/my_groups_page.h"
#include "pages/social/social_lazy_list.h"
#include "pages/social/social_views.h"
#include "services/social/direct_chat_page_state.h"
#include "services/social/group_chat_page_state.h"
#include "services/core/manual_time_source.h"
#include "widgets/common/elided_label.h"
#include "widgets/common/image_preview.h"
#include "widgets/common/snack_bar.h"

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using namespace zl;
using zl::test::FakePlatform;
using zl::test::RecordedRequest;

namespace {

const QString kDemo = QStringLiteral("tok-demo");
const QString kBob = QStringLiteral("tok-bob");

// Reads the labels that exist at the moment of the call, at any depth below the box. A row not
// built yet is simply absent, so callers retry until the text turns up.
QStringList texts(QWidget *box)
{
    QStringList out;
    for (auto *label : box->findChildren<ElidedLabel *>())
        out << label->text();
    return out;
}

// Finds a row by its exact title, then climbs from that label until an ancestor holds a button of
// the given name. The innermost such ancestor wins, which ties the button to the title's own row.
// Null means the title or the button isn't there yet, so tests wait on the result before clicking.
QPushButton *rowButton(QWidget *box, const QString &name, const QString &rowTitle)
{
    for (auto *label : box->findChildren<ElidedLabel *>()) {
        if (label->text() != rowTitle)
            continue;
        // The climb stops below the box: a search from the box itself would return the first row's
        // button whatever the title.
        for (QWidget *w = label->parentWidget(); w && w != box; w = w->parentWidget())
            if (auto *b = w->findChild<QPushButton *>(name))
                return b;
    }
    return nullptr;
}

// Hidden windows are passed over and null is returned when none matches, so this can be polled
// while a window is opening. With two visible windows of one type, which one comes back is not
// defined.
template <typename T> T *topLevel()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *t = qobject_cast<T *>(w); t && t->isVisible())
            return t;
    return nullptr;
}

// The QFile closes as the function returns, so the bytes are flushed by the time the caller has
// the path. The file lasts only as long as the directory object.
QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    return path;
}

// Encodes a 24 by 16 single-colour image in memory. The byte count of the result is later compared
// with the attachment size bob receives.
QByteArray png()
{
    QImage image(24, 16, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return out;
}

// Types and sends in a chat page as a person would.
void say(SocialChatPage *page, const QString &text)
{
    page->field()->setPlainText(text);
    page->sendButton()->click();
}

// Counts GETs whose path equals the argument exactly. Each comparison yields 0 or 1, which is
// added to the sum.
int gets(const QString &path)
{
    int n = 0;
    for (const RecordedRequest &r : FakePlatform::instance().requests())
        n += r.method == u"GET" && r.path == path;
    return n;
}

} // namespace

// One slot holds the whole story because each step needs the last: the friendship opens the direct
// chat, and the new group's id drives the group chat and the refusal.
class TestSocialE2e : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { FakePlatform::instance(); }
    void init()
    {
        // Reset comes first, so bob's token is added to a fresh state and not dropped with the old
        // one.
        FakePlatform::instance().reset();
        FakePlatform::instance().setState(
                Json{{"tokens", {{kBob.toStdString(), {{"user_id", "u-bob"}, {"user_name", "bob"}, {"is_admin", false}}}}}});
    }

    void twoUsers()
    {
        QTemporaryDir dir;
        SocialHttp bob(kBob);
        const QByteArray demoPng = png();

        // 1. demo finds bob and asks; bob accepts through his own client.
        auto *friends = new FriendsAndDmPage(kDemo, QStringLiteral("demo"));
        friends->setAttribute(Qt::WA_DeleteOnClose);
        friends->resize(1200, 800);
        friends->show();
        QTRY_VERIFY(!friends->state()->loadingFriends());
        friends->searchField()->setText(QStringLiteral("bob"));
        friends->searchButton()->click();
        QTRY_VERIFY(rowButton(friends->hitsBox(), "friendsAdd", QStringLiteral("Bob 博 (@bob)")));
        rowButton(friends->hitsBox(), "friendsAdd", QStringLiteral("Bob 博 (@bob)"))->click();
        QTRY_COMPARE(friends->findChild<SnackBar *>()->text(), QStringLiteral("好友邀请已发送"));

        const QList<Json> inbox = zl::test::waitFor(bob.friendInvites());
        QString inviteId;
        // The inbox may hold invites from others, so demo's is picked by sender. Without a match
        // the id stays empty and the next check fails.
        for (const Json &i : inbox)
            if (SocialHttp::text(i, "from_username") == u"demo")
                inviteId = SocialHttp::text(i, "id");
        QVERIFY(!inviteId.isEmpty());
        zl::test::waitFor(bob.respondFriendInvite(inviteId, true));
        QStringList bobsFriends;
        for (const Json &f : zl::test::waitFor(bob.friends()))
            bobsFriends << SocialHttp::text(f, "username");
        QVERIFY(bobsFriends.contains(QStringLiteral("demo")));
        // The accept went through bob's client, so demo's page is told to reload its friends here.
        zl::test::waitFor(friends->state()->_loadFriends());
        QTRY_VERIFY(texts(friends->friendsBox()).contains(QStringLiteral("bob")));

        // 2. texts and a PNG each way in the direct chat "私聊" opens.
        rowButton(friends->friendsBox(), "friendsChat", QStringLiteral("bob"))->click();
        QPointer<DirectChatPage> dm;
        // The macro evaluates the assignment again on every try, so the pointer is filled as soon
        // as the chat window is visible. The inner parentheses mark the assignment as intended.
        QTRY_VERIFY((dm = topLevel<DirectChatPage>()));
        QTRY_VERIFY(!dm->state()->loading());
        const QString picPath = writeFile(dir, QStringLiteral("demo 截图.png"), demoPng);
        // Set once the page exists, because the page installs the real picker itself and would
        // otherwise replace this one.
        dm->state()->setPicker([picPath]() -> QCoro::Task<QString> { co_return picPath; });
        dm->attachButton()->click();
        QTRY_VERIFY(dm->state()->picked().has_value());
        say(dm, QStringLiteral("你好 bob，看图"));
        // Both halves matter: not sending is also true before anything was sent, and the message
        // count alone could be met while the send is still finishing.
        QTRY_VERIFY(!dm->state()->sending() && dm->state()->messages().size() == 1);
        QVERIFY(!dm->state()->picked());

        const QList<Json> atBob = zl::test::waitFor(bob.dmMessages(QStringLiteral("u-demo")));
        QCOMPARE(atBob.size(), 1);
        QCOMPARE(SocialHttp::text(atBob[0], "from_username"), QStringLiteral("demo"));
        QCOMPARE(SocialHttp::text(atBob[0], "content"), QStringLiteral("你好 bob，看图"));
        QCOMPARE(SocialHttp::text(atBob[0], "attachment_name"), QStringLiteral("demo 截图.png"));
        QCOMPARE(SocialHttp::text(atBob[0], "attachment_mime"), QStringLiteral("image/png"));
        // The field is read as text, so the byte count is turned into a string for the comparison.
        QCOMPARE(SocialHttp::text(atBob[0], "attachment_size"), QString::number(demoPng.size()));

        const QString bobPic = writeFile(dir, QStringLiteral("bob.png"), png());
        zl::test::waitFor(bob.sendDm(QStringLiteral("u-demo"), QStringLiteral("demo"), QStringLiteral("收到，回你一张"),
                           SocialHttp::filePart(bobPic, QStringLiteral("bob.png"))));
        zl::test::waitFor(dm->state()->_refresh());
        QTRY_COMPARE(dm->messageList()->count(), 2);
        QTRY_COMPARE(dm->messageList()->findChildren<ImagePreview *>("socialPreview").size(), 2);
        // One preview is demo's own picture and one is bob's. Each loads on its own, so the wait
        // is repeated per preview.
        for (ImagePreview *preview : dm->messageList()->findChildren<ImagePreview *>("socialPreview"))
            QTRY_VERIFY(preview->hasImage());
        QVERIFY(texts(dm->messageList()).contains(QStringLiteral("收到，回你一张")));
        dm->close();

        // 3. demo makes a group with bob; bob posts; demo's chat shows it
        // after one tick.
        auto *groups = new MyGroupsPage(kDemo, QStringLiteral("demo"));
        groups->setAttribute(Qt::WA_DeleteOnClose);
        groups->resize(1200, 800);
        groups->show();
        QTRY_VERIFY(!groups->state()->loadingGroups());
        groups->nameField()->setText(QStringLiteral("周末 CTF"));
        groups->membersField()->setText(QStringLiteral("u-bob"));
        groups->createButton()->click();
        QTRY_VERIFY(texts(groups->groupsBox()).contains(QStringLiteral("周末 CTF")));
        QString groupId;
        for (const auto &g : groups->state()->groups())
            if (g.name == u"周末 CTF")
                groupId = g.id;
        QStringList bobsGroups;
        for (const Json &g : zl::test::waitFor(bob.groups()))
            bobsGroups << SocialHttp::text(g, "id");
        QVERIFY(bobsGroups.contains(groupId));

        // Time moves only through advanceMs(), so a poll happens when the test asks for one and
        // not while it waits.
        ManualTimeSource timers;
        auto *groupState = new GroupChatPageState(kDemo, groupId, QStringLiteral("周末 CTF"), QStringLiteral("demo"), &timers);
        auto *chat = new GroupChatPage(groupState);
        chat->setAttribute(Qt::WA_DeleteOnClose);
        chat->resize(1200, 800);
        chat->show();
        QTRY_VERIFY(!groupState->loading());
        QCOMPARE(chat->messageList()->count(), 0);
        zl::test::waitFor(bob.sendGroup(groupId, QStringLiteral("bob 到了"), std::nullopt));
        // 4000 ms is one refresh period, so the list goes from 0 rows to 1 by a single poll.
        timers.advanceMs(4000);
        QTRY_COMPARE(chat->messageList()->count(), 1);
        QTRY_VERIFY(texts(chat->messageList()).contains(QStringLiteral("bob 到了")));
        QVERIFY(texts(chat->messageList()).contains(QStringLiteral("bob")));   // the sender line

        // 4. demo answers with a file; bob reads it.
        const QString notes = writeFile(dir, QStringLiteral("思路.txt"), "先看 robots.txt\n");
        groupState->setPicker([notes]() -> QCoro::Task<QString> { co_return notes; });
        chat->attachButton()->click();
        QTRY_VERIFY(groupState->picked().has_value());
        say(chat, QStringLiteral("我的思路在附件"));
        // The clock isn't moved here, so the second row has to come from the send itself.
        QTRY_COMPARE(chat->messageList()->count(), 2);
        QTRY_VERIFY(!groupState->sending());
        const QList<Json> bobReads = zl::test::waitFor(bob.groupMessages(groupId));
        // Messages come oldest first: index 0 is bob's post and index 1 is demo's answer.
        QCOMPARE(bobReads.size(), 2);
        QCOMPARE(SocialHttp::text(bobReads[1], "from_username"), QStringLiteral("demo"));
        QCOMPARE(SocialHttp::text(bobReads[1], "content"), QStringLiteral("我的思路在附件"));
        QCOMPARE(SocialHttp::text(bobReads[1], "attachment_name"), QStringLiteral("思路.txt"));

        // 5. demo's token refused: the notice, the error line, and no more polls.
        FakePlatform::instance().setState(Json{{"invalid_tokens", Json::array({"invalid-token", kDemo.toStdString()})}});
        const QString path = QStringLiteral("/api/social/groups/") + groupId + QStringLiteral("/messages");
        timers.advanceMs(4000);
        QTRY_COMPARE(chat->findChild<SnackBar *>()->text(), QStringLiteral("登录状态失效，请重新登录"));
        QTRY_COMPARE(chat->errorLine()->text(), QStringLiteral("登录状态失效，请重新登录"));
        QVERIFY(!groupState->polling());
        // Taken after the refusal, since the refused poll is itself a recorded GET.
        const int before = gets(path);
        // Three periods make 12 seconds, enough for three more requests if the timer were still
        // running.
        for (int i = 0; i < 3; ++i)
            timers.advanceMs(4000);
        // Requests travel in real time, unlike the manual clock, so a stray one gets 300 ms to be
        // recorded before the count is compared.
        QTest::qWait(300);
        QCOMPARE(gets(path), before);
        // bob's own token still works.
        QCOMPARE(zl::test::waitFor(bob.groupMessages(groupId)).size(), 2);

        chat->close();
        groups->close();
        friends->close();
    }
};

ZLDK_TEST_MAIN(TestSocialE2e)
#include "test_social_e2e.moc"
