// The social page states against the stand-in, on manual timers: the group
// chat's refresh machine, sending, the refused token, the row rules, and the
// friends and groups pages' actions.
#include "api_test_helpers.h"
#include "fake_platform.h"
#include "test_support.h"
#include "wait_for.h"

#include "api/social/social_http.h"
#include "services/social/direct_chat_page_state.h"
#include "services/social/friends_and_dm_page_state.h"
#include "services/social/group_chat_page_state.h"
#include "services/core/manual_time_source.h"
#include "services/social/my_groups_page_state.h"
#include "services/social/social_message_row.h"
#include "services/social/social_rules.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace zl;
using namespace zl::test;

namespace {

const QString kToken = QStringLiteral("tok-demo");
const QString kMessages = QStringLiteral("/api/social/groups/grp-web-101/messages");

int countOf(const QString &method, const QString &path)
{
    int n = 0;
    for (const RecordedRequest &r : FakePlatform::instance().requests())
        n += r.method == method && r.path == path;
    return n;
}

// Waits in real time with the event loop running, so that answers from FakePlatform can arrive.
// The manual timers do not move meanwhile, which keeps network time and poll time apart.
void settle(int ms = 60)
{
    QTest::qWait(ms);
}

} // namespace

// The page states are driven directly, without widgets. Loads begun by start() are waited for with
// QTRY_VERIFY; single actions are coroutines that run() takes to their end before the checks.
// QCoro tasks start as soon as they are called, so a test can call an action, look at the state
// while its request is open, and finish it later.
class TestSocialStates : public QObject {
    Q_OBJECT

private slots:
    // Creates FakePlatform once for the class. init() then resets it before each test and each
    // data row, so request counts and scripts start afresh.
    void initTestCase() { FakePlatform::instance(); }
    void init() { FakePlatform::instance().reset(); }

    // The refresh machine as a table of events against requests and state:
    // "t4000" advances the manual timers by 4 s, "wait" lets answers arrive.
    void groupRefresh_data()
    {
        QTest::addColumn<Json>("script");       // scripts for the messages path, in order
        QTest::addColumn<QStringList>("events");
        QTest::addColumn<int>("requests");
        QTest::addColumn<QString>("error");
        QTest::addColumn<bool>("polling");
        QTest::addColumn<int>("rows");
        // start() sends the first GET and each 4 s tick one more: 1 + 2 = 3.
        QTest::newRow("ticks refresh silently") << Json::array() << QStringList{"wait", "t4000", "wait", "t4000", "wait"} << 3
                                                << "" << true << 2;
        // The first answer is held for 1500 ms of real time, while both ticks pass at once on the
        // manual timers. They find the load still open and start nothing, so the count stays at 1;
        // wait2000 then lets the answer arrive.
        QTest::newRow("held 6 s: one request over two ticks")
                << Json::array({{{"delay_ms", 1500}, {"times", 1}}}) << QStringList{"t4000", "t4000", "wait2000"} << 1
                << "" << true << 2;
        // The first rule carries no status or body and only uses up the first GET, so that the 500
        // meets the tick. The two rows loaded before stay, and polling goes on.
        QTest::newRow("silent failure keeps rows, shows the line")
                << Json::array({{{"times", 1}, {"fallback", false}}, {{"status", 500}, {"times", 1}}})
                << QStringList{"wait", "t4000", "wait"} << 2 << QStringLiteral("群消息拉取失败，请稍后重试") << true << 2;
        QTest::newRow("a later good tick clears the line")
                << Json::array({{{"times", 1}}, {{"status", 500}, {"times", 1}}})
                << QStringList{"wait", "t4000", "wait", "t4000", "wait"} << 3 << "" << true << 2;
        QTest::newRow("first load fails: empty list and the line")
                << Json::array({{{"status", 502}, {"body", "bad gateway"}, {"times", 1}}}) << QStringList{"wait"} << 1
                << QStringLiteral("群消息拉取失败，请稍后重试") << true << 0;
        // The 401 on the first tick ends the poll: the three later ticks send nothing, so the
        // count stays at 2. The rows are kept.
        QTest::newRow("401 stops the poll") << Json::array({{{"times", 1}}, {{"status", 401}, {"times", 1}}})
                                            << QStringList{"wait", "t4000", "wait", "t4000", "t4000", "t4000", "wait"} << 2
                                            << QStringLiteral("登录状态失效，请重新登录") << false << 2;
    }
    void groupRefresh()
    {
        QFETCH(Json, script);
        QFETCH(QStringList, events);
        QFETCH(int, requests);
        QFETCH(QString, error);
        QFETCH(bool, polling);
        QFETCH(int, rows);
        // Scripts go in before start(), which sends the first GET. rule is a copy, so the fallback
        // key can be erased from it without touching the fetched table value.
        for (Json rule : script) {
            rule.erase("fallback");
            FakePlatform::instance().script("api", "GET", kMessages, rule);
        }
        ManualTimeSource timers;
        QStringList notices;
        GroupChatPageState state(kToken, "grp-web-101", "Web 安全入门小组", "demo", &timers);
        state.setNotice([&](const QString &t) { notices << t; });
        state.start();
        // "t4000" is four seconds of poll time, a bare "wait" is 150 ms of real time, and
        // "wait2000" carries its own length after the fourth character.
        for (const QString &e : events) {
            if (e.startsWith(QLatin1Char('t')))
                timers.advanceMs(e.mid(1).toInt());
            else
                settle(e == QLatin1String("wait") ? 150 : e.mid(4).toInt());
        }
        QTRY_VERIFY(!state.loading());
        // Gives a request that should not have been sent time to show up in the count.
        settle(100);
        QCOMPARE(countOf("GET", kMessages), requests);
        QCOMPARE(state.error().value_or(QString()), error);
        QCOMPARE(state.polling(), polling);
        QCOMPARE(int(state.rows().size()), rows);
        // A refused token is announced exactly once, even when more ticks follow; the other
        // failures do not raise this notice.
        QCOMPARE(notices.count(social::kAuthExpired), polling ? 0 : 1);
    }

    // A tick while a send runs starts no refresh; the send's own refresh
    // shows the spinner and the new message.
    void groupSendSkipsTicks()
    {
        ManualTimeSource timers;
        GroupChatPageState state(kToken, "grp-web-101", "Web", "demo", &timers);
        state.start();
        QTRY_VERIFY(!state.loading());
        // Holds the POST for 600 ms, so both ticks below fall inside the send.
        FakePlatform::instance().script("api", "POST", kMessages, {{"delay_ms", 600}, {"times", 1}});
        state.setInput(QStringLiteral("  你好  "));
        state.sendNow();
        QVERIFY(state.sending());
        timers.advanceMs(4000);
        timers.advanceMs(4000);
        // The checks follow at once, so sending() has to stay true until the send's own refresh
        // has been read; otherwise last() could still be an old message.
        QTRY_VERIFY(!state.sending());
        QCOMPARE(countOf("GET", kMessages), 2);   // the start and the send's refresh
        QCOMPARE(state.input(), QString());
        QCOMPARE(SocialHttp::text(state.messages().last(), "content"), QStringLiteral("你好"));
        QVERIFY(state.rows().last().own);
    }

    // Sends that must not go out, and the failure notice that keeps the text.
    void sendRules_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("file");   // "", "ok" or "gone"
        QTest::addColumn<int>("status");     // scripted send answer, 0: the real one
        QTest::addColumn<int>("posts");
        QTest::addColumn<QString>("notice");
        QTest::addColumn<bool>("kept");      // text and pick stay
        // The text counts as empty once trimmed and no file is picked: no request, no notice, and
        // the input keeps its blanks.
        QTest::newRow("blanks only, no file") << "  \n " << "" << 0 << 0 << "" << true;
        // A picked file alone is enough to send. The text is empty before and after, so only the
        // cleared pick tells that nothing was kept.
        QTest::newRow("file without text") << "" << "ok" << 0 << 1 << "" << false;
        // The file is deleted between pick and send, so the send fails before any POST and keeps
        // text and pick for another try.
        QTest::newRow("file gone after pick") << "hi" << "gone" << 0 << 0 << social::kSendFailed << true;
        QTest::newRow("server fails") << "hi" << "" << 500 << 1 << social::kSendFailed << true;
        QTest::newRow("token refused") << "hi" << "" << 401 << 1 << social::kAuthExpired << true;
    }
    void sendRules()
    {
        QFETCH(QString, text);
        QFETCH(QString, file);
        QFETCH(int, status);
        QFETCH(int, posts);
        QFETCH(QString, notice);
        QFETCH(bool, kept);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("pic.png"));
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("PNG");
        }
        const QString dm = QStringLiteral("/api/social/dm/u-admin/messages");
        if (status)
            FakePlatform::instance().script("api", "POST", dm, {{"status", status}, {"body", {{"error", "x"}}}});
        DirectChatPageState state(kToken, "u-admin", "admin", "demo");
        QStringList notices;
        state.setNotice([&](const QString &t) { notices << t; });
        state.setPicker([path]() -> QCoro::Task<QString> { co_return path; });
        state.start();
        // Waiting for the first load makes its GET request 0 and the POST request 1, which the
        // last check of this test relies on.
        QTRY_VERIFY(!state.loading());
        if (!file.isEmpty())
            run(state._pickAttachment());
        if (file == u"gone")
            QFile::remove(path);
        state.setInput(text);
        run(state.send());
        QCOMPARE(countOf("POST", dm), posts);
        QCOMPARE(notices.value(0), notice);
        // == binds tighter than &&, so kept means that the text is unchanged and that a pick is
        // present exactly when one was made.
        QCOMPARE(state.input() == text && state.picked().has_value() == !file.isEmpty(), kept);
        QVERIFY(!state.sending());
        if (posts && !status) {
            const RecordedRequest post = FakePlatform::instance().requests().value(1);
            QVERIFY(post.header("Content-Type").startsWith("multipart/form-data"));
        }
    }

    // Rows as the pages draw them.
    void rowRules_data()
    {
        QTest::addColumn<QByteArray>("record");
        QTest::addColumn<QString>("me");
        QTest::addColumn<QString>("drawn");   // own|letter|content?|preview?|label
        QTest::newRow("own by exact name") << QByteArray("{\"from_username\":\"demo\",\"content\":\"hi\"}") << "demo"
                                           << "own|D|hi||";
        QTest::newRow("case differs: not own") << QByteArray("{\"from_username\":\"Demo\",\"content\":\"hi\"}") << "demo"
                                               << "other|D|hi||";
        // A missing sender reads as an empty name, which equals an empty me, so the row counts as
        // own. The letter falls back to a question mark.
        QTest::newRow("no sender, me empty") << QByteArray("{\"content\":\"x\"}") << "" << "own|?|x||";
        QTest::newRow("no sender") << QByteArray("{\"content\":\"x\"}") << "demo" << "other|?|x||";
        // The type is matched without regard to case. No file name is given, so the label falls
        // back to 附件.
        QTest::newRow("capital image type") << QByteArray("{\"from_username\":\"a\",\"attachment_url\":\"https://h/a\",\"attachment_mime\":\"IMAGE/PNG\"}")
                                            << "demo" << "other|A||preview|附件";
        // An address made of blanks means no attachment: the name and the image type are then
        // ignored, and content of a single blank is not shown either.
        QTest::newRow("empty address: nothing")
                << QByteArray("{\"from_username\":\"a\",\"content\":\" \",\"attachment_url\":\"  \",\"attachment_name\":\"n\",\"attachment_mime\":\"image/png\"}")
                << "demo" << "other|A|||";
        QTest::newRow("named file") << QByteArray("{\"from_username\":\"a\",\"attachment_url\":\"/f\",\"attachment_name\":\"r.txt\",\"attachment_mime\":\"text/plain\"}")
                                    << "demo" << "other|A|||r.txt";
        // U+1F600 takes two UTF-16 units. The letter must hold both; cutting after the first would
        // leave half a character.
        QTest::newRow("surrogate pair letter") << QByteArray("{\"from_username\":\"\\ud83d\\ude00x\"}") << "demo"
                                               << QStringLiteral("other|") + QString::fromUtf8("\xF0\x9F\x98\x80") + QStringLiteral("|||");
        QTest::newRow("markup is text") << QByteArray("{\"from_username\":\"<b>\",\"content\":\"<img src=x>\"}") << "demo"
                                        << "other|<|<img src=x>||";
    }
    void rowRules()
    {
        QFETCH(QByteArray, record);
        QFETCH(QString, me);
        QFETCH(QString, drawn);
        const SocialMessageRow row = SocialMessageRow::from(json::parse(record), me);
        // Joins the five drawn parts with a bar and leaves a part empty when it would not be
        // drawn: own, letter D, text hi and no attachment give own|D|hi||.
        const QString got = QStringList{row.own ? "own" : "other", row.avatarLetter, row.showContent ? row.content : QString(),
                                        row.preview ? "preview" : "", row.hasAttachment() ? row.attachmentLabel : QString()}
                                    .join(QLatin1Char('|'));
        QCOMPARE(got, drawn);
    }

    void attachmentLinks_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("opens");
        // The blanks around the address are trimmed before its scheme is looked at.
        QTest::newRow("https") << " https://h.example/a.png " << true;
        QTest::newRow("http") << "http://h.example/a" << true;
        // Only http and https reach the launcher. This row and the ones below, with another
        // scheme, a relative path or nothing but blanks, open nothing.
        QTest::newRow("javascript") << "javascript:alert(1)" << false;
        QTest::newRow("file") << "file:///etc/passwd" << false;
        QTest::newRow("relative") << "/files/notes.pdf" << false;
        QTest::newRow("empty") << "  " << false;
    }
    void attachmentLinks()
    {
        QFETCH(QString, url);
        QFETCH(bool, opens);
        DirectChatPageState state(kToken, "u-admin", "admin", "demo");
        QList<QUrl> opened;
        state.setLauncher([&](const QUrl &u) { opened << u; });
        state._openAttachment(url);
        QCOMPARE(opened.size(), opens ? 1 : 0);
    }

    void memberSplit()
    {
        // Each part is trimmed and empty ones are dropped, but order and repeats stay: u1 comes
        // out twice.
        QCOMPARE(social::splitMembers(QStringLiteral(" u1 , , u2,,u1 ")), (QStringList{"u1", "u2", "u1"}));
        QCOMPARE(social::splitMembers(QString()), QStringList{});
    }

    void inviteReason_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("notice");
        // The error member wins over message, and a number there is used as its text.
        QTest::newRow("error key") << 404 << QByteArray(R"({"error":"user_not_found","message":"m"})") << "邀请失败: user_not_found";
        QTest::newRow("message only") << 409 << QByteArray(R"({"message":"已在群中"})") << "邀请失败: 已在群中";
        QTest::newRow("number error") << 400 << QByteArray(R"({"error":7})") << "邀请失败: 7";
        // Reasons are cut at 300 characters, so the 400 sent here come out as 300.
        QTest::newRow("long reason cut") << 400 << ("{\"error\":\"" + QByteArray(400, 'x') + "\"}")
                                         << QStringLiteral("邀请失败: ") + QString(300, QLatin1Char('x'));
        // An empty expected notice means that the test only checks that the token does not appear
        // in the text shown.
        QTest::newRow("token redacted") << 400 << QByteArray(R"({"error":"Bearer tok-secret-123"})") << "";
    }
    void inviteReason()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, notice);
        FakePlatform::instance().script("api", "POST", "/api/social/groups/grp-web-101/invites",
                                        {{"status", status}, {"body", body.toStdString()}, {"content_type", "application/json"}});
        MyGroupsPageState state(kToken, "demo");
        QStringList notices;
        state.setNotice([&](const QString &t) { notices << t; });
        run(state.invite("grp-web-101", true, QString(), QStringLiteral("bob")));
        QCOMPARE(notices.size(), 1);
        if (notice.isEmpty())
            QVERIFY2(!notices.first().contains("tok-secret-123"), qPrintable(notices.first()));
        else
            QCOMPARE(notices.first(), notice);
    }

    void inviteDialogOutcomes()
    {
        MyGroupsPageState state(kToken, "demo");
        QStringList notices;
        state.setNotice([&](const QString &t) { notices << t; });
        // A cancelled dialog sends nothing even with both fields filled. A confirmed one holding
        // only blanks does the same, and neither gives a notice.
        run(state.invite("grp-web-101", false, "u-bob", "bob"));
        run(state.invite("grp-web-101", true, "  ", " "));
        QVERIFY(FakePlatform::instance().requests().isEmpty());
        QVERIFY(notices.isEmpty());
        run(state.invite("grp-web-101", true, QString(), QStringLiteral("bob")));
        QCOMPARE(notices, QStringList{"群邀请已发送"});
    }

    // Creating a group: blank names send nothing; success clears and
    // reloads; failure keeps both fields and says why.
    void createGroup()
    {
        MyGroupsPageState state(kToken, "demo");
        QStringList notices;
        state.setNotice([&](const QString &t) { notices << t; });
        state.setNameInput(QStringLiteral("   "));
        state.setMembersInput(QStringLiteral("u-bob"));
        run(state.create());
        QVERIFY(FakePlatform::instance().requests().isEmpty());

        state.setNameInput(QStringLiteral(" 夜读 "));
        state.setMembersInput(QStringLiteral(" u-bob , , u-carol,,u-bob "));
        run(state.create());
        const RecordedRequest post = FakePlatform::instance().requests().value(0);
        // Comparing the dumped text pins the key order too. The name is trimmed, empty members are
        // gone and the repeated u-bob is still sent.
        QCOMPARE(QString::fromUtf8(json::dump(post.json)), QStringLiteral(R"({"name":"夜读","member_user_ids":["u-bob","u-carol","u-bob"]})"));
        QCOMPARE(state.nameInput(), QString());
        QCOMPARE(state.membersInput(), QString());
        // The new group is listed without a further call, so create() has reloaded the groups
        // before it ends.
        QVERIFY(std::any_of(state.groups().begin(), state.groups().end(), [](const auto &g) { return g.name == QStringLiteral("夜读"); }));

        FakePlatform::instance().script("api", "POST", "/api/social/groups", {{"status", 500}, {"body", {{"error", "boom"}}}});
        state.setNameInput(QStringLiteral("再来"));
        run(state.create());
        QCOMPARE(state.nameInput(), QStringLiteral("再来"));
        QVERIFY(!state.creating());
        // This is the first notice of the test, so neither the blank name nor the successful
        // create gave one.
        QVERIFY2(notices.value(0).startsWith(QStringLiteral("创建群失败: ")), qPrintable(notices.value(0)));
    }

    // Friend invites: "接受" pressed twice sends once and reloads both lists;
    // a failed answer says so and skips the reloads.
    void answerFriendInvite()
    {
        FriendsAndDmPageState state(kToken, "demo");
        QStringList notices;
        state.setNotice([&](const QString &t) { notices << t; });
        run(state._loadInvites());
        QCOMPARE(state.invites().size(), 1);
        // Both tasks start when called. The first is still waiting for its answer when the second
        // finds the invite in progress, so only one POST goes out.
        auto first = state.respondInvite("fi-seed-alice", true);
        auto second = state.respondInvite("fi-seed-alice", true);
        run(std::move(second));
        run(std::move(first));
        QCOMPARE(countOf("POST", "/api/social/friends/invites/fi-seed-alice/respond"), 1);
        QCOMPARE(countOf("GET", "/api/social/friends"), 1);
        QVERIFY(state.invites().isEmpty());
        QCOMPARE(state.friends().size(), 2);

        run(state.respondInvite("fi-seed-alice", false));   // no longer pending: 409
        // One GET comes from _loadInvites() and one from the reload after accepting; the refused
        // answer adds none.
        QCOMPARE(countOf("GET", "/api/social/friends/invites"), 2);
        QVERIFY2(notices.value(0).startsWith(QStringLiteral("处理邀请失败: ")), qPrintable(notices.value(0)));
    }

    // Search by text, hits read with their fall-backs, requests per hit.
    void searchAndAdd()
    {
        FriendsAndDmPageState state(kToken, "demo");
        QStringList notices;
        state.setNotice([&](const QString &t) { notices << t; });
        run(state.search(QStringLiteral("   ")));
        QVERIFY(FakePlatform::instance().requests().isEmpty());
        run(state.search(QStringLiteral(" BO ")));
        QCOMPARE(state.searchResults().size(), 1);
        QCOMPARE(state.searchResults().first().username, QStringLiteral("bob"));
        auto adding = state.addFriend(state.searchResults().first());
        QVERIFY(state.isAdding(QStringLiteral("u-bob")));
        run(std::move(adding));
        QCOMPARE(notices, QStringList{"好友邀请已发送"});
        run(state.addFriend(state.searchResults().first()));   // pending now: 409
        QVERIFY2(notices.value(1).startsWith(QStringLiteral("添加好友失败: ")), qPrintable(notices.value(1)));
        // The mark is cleared after a failure as well, or this hit would stay locked.
        QVERIFY(!state.isAdding(QStringLiteral("u-bob")));

        // With only an id, and a number at that, both names fall back to its text, 5. Likewise a
        // friend without a name is shown by user_id.
        const auto hit = FriendsAndDmPageState::hitOf(json::parse(R"({"id":5})"));
        QCOMPARE(hit.username + "|" + hit.displayName, QStringLiteral("5|5"));
        const auto f = FriendsAndDmPageState::friendOf(json::parse(R"({"user_id":"u-x"})"));
        QCOMPARE(f.name, QStringLiteral("u-x"));
    }

    // Newest load wins: a slow first load does not overwrite a later one.
    void newestLoadWins()
    {
        // Only the first GET is held and answered with an empty list; the second gets the usual
        // list with one friend.
        FakePlatform::instance().script("api", "GET", "/api/social/friends",
                                        {{"delay_ms", 500}, {"times", 1}, {"body", {{"items", Json::array()}}}});
        FriendsAndDmPageState state(kToken, "demo");
        auto slow = state._loadFriends();
        // The first request has to reach FakePlatform and use up the script before the second one
        // leaves.
        settle(50);
        run(state._loadFriends());
        QCOMPARE(state.friends().size(), 1);
        // The late empty answer is dropped: taking it would turn the count from 1 to 0.
        run(std::move(slow));
        QCOMPARE(state.friends().size(), 1);
        QVERIFY(!state.loadingFriends());
    }

    // Ten thousand records read without a hang.
    void manyRecords()
    {
        Json items = Json::array();
        for (int i = 0; i < 10000; ++i)
            items.push_back({{"user_id", "u-" + std::to_string(i)}, {"username", "user" + std::to_string(i)}});
        FakePlatform::instance().script("api", "GET", "/api/social/friends", {{"body", {{"items", items}}}});
        FriendsAndDmPageState state(kToken, "demo");
        run(state._loadFriends());
        QCOMPARE(state.friends().size(), 10000);
    }
};

ZLDK_TEST_GUILESS_MAIN(TestSocialStates)
#include "test_social_states.moc"
