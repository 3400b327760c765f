/*
 * Drives the states behind the post detail page, the post editor and the home page against a fake
 * platform, with recording callbacks in place of real windows. A plain user is signed in before a
 * test starts, and tests that need more rights sign in again as an administrator. A test sets
 * hooks and scripts first, runs a state's coroutine, then compares the notices, close results and
 * recorded requests. Some tests run the coroutine detached, so that they can tap twice or destroy
 * the state while a request is still open.
 */
#include "fake_platform.h"
#include "scoped_data_dir.h"
#include "test_support.h"
#include "wait_for.h"

#include "platform/detached_task.h"
#include "platform/json.h"
#include "services/community/blog_detail_page_state.h"
#include "services/community/blog_editor_page_state.h"
#include "services/community/my_home_page_state.h"
#include "services/core/auth_store.h"
#include "services/core/blog_favorite_store.h"

#include <QDir>
#include <QTest>

#include <memory>

using namespace zl;
using zl::test::FakePlatform;
using zl::test::RecordedRequest;
using zl::test::ScopedDataDir;

namespace {

// The fake platform serves full content for this id without a script. post() sets no content, so a
// non-empty contentMd on the state proves that a read took place.
const QString kPacked = QStringLiteral("post-weekly-0412");

// Compares the whole path, so a request for the post list is not counted as one for a single post.
// Requests from before the last reset of the fake are gone and do not count.
QList<RecordedRequest> requestsTo(const QString &method, const QString &path)
{
    QList<RecordedRequest> out;
    for (const RecordedRequest &r : FakePlatform::instance().requests("api"))
        if (r.method == method && r.path == path)
            out.push_back(r);
    return out;
}

// Sets up both ends of a sign-in: the fake platform learns the token with its user and admin flag,
// and the local store gets the token and the name. The admin flag goes only to the platform, so a
// state has to ask there to learn its rights.
void signInAs(const QString &token, const QString &userId, const QString &name, bool admin)
{
    FakePlatform::instance().setState(Json{
        {"tokens", {{json::toStd(token), {{"user_id", json::toStd(userId)}, {"user_name", json::toStd(name)}, {"is_admin", admin}}}}}});
    // Waited for, so the credentials are stored before the test creates a state that reads them.
    QCoro::waitFor(AuthStore().save(AuthState{token, name}));
}

// Stands in for a dialog that is answered at once. A QCoro task starts running when it is called,
// and with nothing to await here it is finished on return. An empty optional means the dialog was
// dismissed.
QCoro::Task<std::optional<bool>> answerNow(std::optional<bool> answer)
{
    co_return answer;
}

// Leaves content, excerpt and topic empty. The default author matches neither the plain user nor
// the administrator of these tests, so rights on such a post can only come from the admin flag.
ZeltoArticle post(const QString &id, const QString &author = QStringLiteral("运营小组"))
{
    ZeltoArticle a;
    a.id = id;
    a.title = QStringLiteral("标题");
    a.author = author;
    a.link = QStringLiteral("https://x.example/p");
    return a;
}

// A detail state with recording hooks.
struct DetailFixture {
    QStringList notices;
    // Kept apart from the page notices because a successful deletion has to report to the window:
    // the page itself is closing.
    QStringList windowNotices;
    QStringList copied;
    // Holds one entry per close, so a page that closes twice shows up as two entries.
    QList<bool> closed;
    // Read when the question is asked, not when the fixture is built, so a test can change it
    // after construction. An empty optional stands for a dismissed dialog.
    std::optional<bool> confirmAnswer = true;
    int confirmations = 0;
    // Declared last and therefore destroyed first, while the lists its hooks write to still exist.
    // As a pointer it can also be reset in the middle of a request, with the lists left to
    // inspect.
    std::unique_ptr<BlogDetailPageState> state;

    // The hooks capture this, so the fixture must stay at its address for as long as the state
    // lives. Tests build it in place and do not move it.
    explicit DetailFixture(ZeltoArticle article)
    {
        state = std::make_unique<BlogDetailPageState>(std::move(article), false, false);
        state->setNotice([this](const QString &text) { notices << text; });
        state->setWindowNotice([this](const QString &text) { windowNotices << text; });
        state->setClipboard([this](const QString &text) { copied << text; });
        state->setCloser([this](bool result) { closed << result; });
        state->setConfirm([this] {
            ++confirmations;
            return answerNow(confirmAnswer);
        });
    }
};

// The home state opening a real detail state that deletes at once.
class DeletingNavigator : public HomeNavigator {
public:
    // The detail state lives in this coroutine's frame until the deletion has ended. The result is
    // what the closer was given, or empty if the page was not closed, and it is what the home
    // state uses to decide on a reload.
    QCoro::Task<std::optional<bool>> openArticleDetail(ZeltoArticle article, bool fallback, bool narrow) override
    {
        BlogDetailPageState detail(std::move(article), fallback, narrow);
        std::optional<bool> result;
        detail.setConfirm([] { return answerNow(true); });
        detail.setCloser([&result](bool value) { result = value; });
        // The task gets a name first and is then moved into the co_await, so the awaited
        // expression creates no task of its own.
        QCoro::Task<> deleting = detail.deleteArticle();
        co_await std::move(deleting);
        co_return result;
    }
    QCoro::Task<> openBlogMore(BlogMoreRequest) override { co_return; }
    QCoro::Task<> showProjectDetail(ZeltoProjectUpdate) override { co_return; }
    void showNotice(const QString &) override {}
};

Json requestBody(const RecordedRequest &r)
{
    return r.json;
}

} // namespace

// Qt Test calls init() and cleanup() around each slot and, for slots with a _data table, around
// each row. A row therefore starts with a reset platform and sees nothing of the row before it.
class TestBlogStates : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void editRule_data();
    void editRule();
    void startReadsShowPostAndRights();
    void deletion_data();
    void deletion();
    void deletionPageGoneGivesNothing();
    void deletionThroughHomeReloadsOnce();
    void favoriteToggleAndFailure();
    void copyLinkCopiesEvenEmpty();
    void editDuringReadReadsAgain();

    void editorSaveSends_data();
    void editorSaveSends();
    void editorRefusesBlanks_data();
    void editorRefusesBlanks();
    void editorSecondTapAndFailure();
    void editorLeftMidSave();
    void editorTopics();
    void adminEditOfPackedPostShowsOnReRead();

private:
    // Shared by the whole run, unlike the data directory below, which is replaced for each test.
    QTemporaryDir m_keyDir;
    std::unique_ptr<ScopedDataDir> m_data;
};

// The key directory is set before init() stores the first credentials, so that no key lands in the
// user's own directory.
void TestBlogStates::initTestCase()
{
    qputenv("ZLDK_KEY_DIR", m_keyDir.path().toLocal8Bit());
    FakePlatform::instance();
}

// The order matters: the sign-in writes to the fake and to the local store, so it has to follow
// the reset and the creation of the new data directory.
void TestBlogStates::init()
{
    FakePlatform::instance().reset();
    m_data = std::make_unique<ScopedDataDir>();
    signInAs(QStringLiteral("tok-demo"), QStringLiteral("u-demo"), QStringLiteral("demo"), false);
}

// Releases the directory before the next init(). Assigning over a live one would construct the new
// directory first and destroy the old one after it.
void TestBlogStates::cleanup()
{
    m_data.reset();
}

// userId and userName describe the signed-in user, author the post. The rule compares the author
// with both, exactly as written.
void TestBlogStates::editRule_data()
{
    QTest::addColumn<bool>("valid");
    QTest::addColumn<bool>("admin");
    QTest::addColumn<QString>("userId");
    QTest::addColumn<QString>("userName");
    QTest::addColumn<QString>("author");
    QTest::addColumn<bool>("allowed");
    // The user is an administrator and the author as well, so only the missing validity can refuse
    // here.
    QTest::newRow("invalid, even as admin") << false << true << "u-demo" << "demo" << "demo" << false;
    QTest::newRow("admin on any post") << true << true << "u-admin" << "admin" << "someone" << true;
    QTest::newRow("author is the name") << true << false << "u-demo" << "demo" << "demo" << true;
    QTest::newRow("author is the id") << true << false << "u-demo" << "demo" << "u-demo" << true;
    QTest::newRow("case differs") << true << false << "u-demo" << "demo" << "Demo" << false;
    QTest::newRow("not trimmed") << true << false << "u-demo" << "demo" << " demo" << false;
    // An empty author equals an empty name, yet two empty values must not count as a match.
    // Otherwise a post without an author could be edited by a user without a name.
    QTest::newRow("empty author, empty name") << true << false << "u-demo" << "" << "" << false;
    QTest::newRow("empty author, empty id and name") << true << false << "" << "" << "" << false;
    QTest::newRow("someone else") << true << false << "u-demo" << "demo" << "alice" << false;
}

// One expectation serves both rules, so editing and deleting must stay equal in every row of the
// table.
void TestBlogStates::editRule()
{
    QFETCH(bool, valid);
    QFETCH(bool, admin);
    QFETCH(QString, userId);
    QFETCH(QString, userName);
    QFETCH(QString, author);
    QFETCH(bool, allowed);
    // The fields are filled by position, and the admin flag comes last here although it is the
    // second column of the table.
    const ZeltoPubAuthInfo info{valid, userId, userName, admin};
    const ZeltoArticle article = post(QStringLiteral("p"), author);
    QCOMPARE(BlogDetailPageState::_canEdit(article, info), allowed);
    QCOMPARE(BlogDetailPageState::_canDelete(article, info), allowed);
}

// Covers the three outcomes of the first load: no sign-in, an administrator, and an id the
// platform does not know. In all three busy() has to drop, or the page would keep its progress
// line.
void TestBlogStates::startReadsShowPostAndRights()
{
    // Signed out: the shown post stays, the rights stay hidden, the line goes.
    QCoro::waitFor(AuthStore().clear());
    {
        DetailFixture f(post(kPacked));
        // The state is busy from construction on, before start() is called.
        QVERIFY(f.state->busy());
        f.state->start();
        QTRY_VERIFY(!f.state->busy());
        QCOMPARE(f.state->article().title, QStringLiteral("标题"));
        QVERIFY(!f.state->canEdit() && !f.state->canDelete());
        QVERIFY(f.notices.isEmpty());
    }
    // An administrator: the full post is read, both rights offered.
    signInAs(QStringLiteral("tok-admin"), QStringLiteral("u-admin"), QStringLiteral("admin"), true);
    DetailFixture f(post(kPacked));
    f.state->start();
    QTRY_VERIFY(!f.state->busy());
    // The opener's post had no content, so this text must come from the read.
    QVERIFY(!f.state->article().contentMd.isEmpty());
    QVERIFY(f.state->authInfo().valid && f.state->canEdit() && f.state->canDelete());
    // An unknown id keeps the post from the opener.
    DetailFixture unknown(post(QStringLiteral("post-missing")));
    unknown.state->start();
    QTRY_VERIFY(!unknown.state->busy());
    QCOMPARE(unknown.state->article().title, QStringLiteral("标题"));
}

void TestBlogStates::deletion_data()
{
    QTest::addColumn<QVariant>("answer");     // invalid: dismissed
    QTest::addColumn<int>("status");          // the platform's answer to the deletion
    // The number of deletion requests the platform should see. Both failure rows expect 1 here and
    // false for closed: the request went out, but the page stays.
    QTest::addColumn<int>("sent");
    QTest::addColumn<bool>("closed");
    QTest::newRow("cancel") << QVariant(false) << 200 << 0 << false;
    QTest::newRow("dismissed") << QVariant() << 200 << 0 << false;
    QTest::newRow("deleted") << QVariant(true) << 200 << 1 << true;
    QTest::newRow("server error") << QVariant(true) << 500 << 1 << false;
    QTest::newRow("forbidden") << QVariant(true) << 403 << 1 << false;
}

// Asks, sends and closes in that order. A refused question stops before the request, and a refused
// request stops before the close.
void TestBlogStates::deletion()
{
    QFETCH(QVariant, answer);
    QFETCH(int, status);
    QFETCH(int, sent);
    QFETCH(bool, closed);
    signInAs(QStringLiteral("tok-admin"), QStringLiteral("u-admin"), QStringLiteral("admin"), true);
    if (status != 200)
        FakePlatform::instance().script("api", "DELETE", "/v1/blog/posts/" + kPacked,
                                        Json{{"status", status}, {"body", {{"error", "nope"}}}});
    DetailFixture f(post(kPacked));
    // An invalid QVariant becomes an empty optional, which keeps a dismissed dialog distinct from
    // an answer of false.
    f.confirmAnswer = answer.isValid() ? std::optional<bool>(answer.toBool()) : std::nullopt;
    QCoro::waitFor(f.state->deleteArticle());
    QCOMPARE(f.confirmations, 1);
    QCOMPARE(int(requestsTo("DELETE", "/v1/blog/posts/" + kPacked).size()), sent);
    if (closed) {
        // Closing with true tells the opener that the post is gone. The list comparison also
        // proves that it happened once.
        QCOMPARE(f.closed, QList<bool>{true});
        QCOMPARE(f.windowNotices, QStringList{QStringLiteral("文章已删除")});
        QVERIFY(f.notices.isEmpty());
        return;
    }
    QVERIFY(f.closed.isEmpty() && f.windowNotices.isEmpty());
    // The flag must drop after a cancel or a failure, so that the page can offer the deletion
    // again.
    QVERIFY(!f.state->deleting());
    if (sent) {
        QCOMPARE(f.notices.size(), 1);
        QVERIFY2(f.notices.first().startsWith(QStringLiteral("删除失败: ")), qPrintable(f.notices.first()));
        // The prefix is 6 characters long with its colon and space, so a longer text means that a
        // reason follows it.
        QVERIFY(f.notices.first().size() > 6);
    } else {
        QVERIFY(f.notices.isEmpty());
    }
}

// Destroys the page's state while its deletion is waiting for the answer. The request still
// counts, but the late answer must not reach a hook.
void TestBlogStates::deletionPageGoneGivesNothing()
{
    signInAs(QStringLiteral("tok-admin"), QStringLiteral("u-admin"), QStringLiteral("admin"), true);
    FakePlatform::instance().script("api", "DELETE", "/v1/blog/posts/" + kPacked, Json{{"delay_ms", 400}});
    DetailFixture f(post(kPacked));
    // Detached, because waiting here would let the deletion finish before the state can be
    // destroyed.
    runDetached(f.state->deleteArticle());
    QTRY_VERIFY(f.state->deleting());
    f.state.reset();
    // Longer than the 400 ms delay of the answer. Silence can only be checked once the answer has
    // had time to arrive.
    QTest::qWait(700);
    QCOMPARE(int(requestsTo("DELETE", "/v1/blog/posts/" + kPacked).size()), 1);
    QVERIFY(f.closed.isEmpty() && f.windowNotices.isEmpty() && f.notices.isEmpty());
}

// Runs the home state and a real detail state together, and checks that one deletion leads to one
// reload of the list and one call of the callback.
void TestBlogStates::deletionThroughHomeReloadsOnce()
{
    signInAs(QStringLiteral("tok-admin"), QStringLiteral("u-admin"), QStringLiteral("admin"), true);
    // The home state gets a plain pointer to it, so it is declared first and outlives the home
    // state.
    DeletingNavigator navigator;
    auto home = std::make_unique<MyHomePageState>(false, std::make_shared<HomePreloadSnapshot>());
    home->setNavigator(&navigator);
    QCoro::waitFor(home->start());
    // Forgets the requests sent by start(), so the list read counted below can only be the reload.
    // The administrator is set up again because the reset clears the fake's state.
    FakePlatform::instance().reset();
    signInAs(QStringLiteral("tok-admin"), QStringLiteral("u-admin"), QStringLiteral("admin"), true);
    int mutated = 0;
    home->setOnPublicContentMutated([&] { ++mutated; });
    QCoro::waitFor(home->_openArticleDetail(post(kPacked)));
    QCOMPARE(int(requestsTo("DELETE", "/v1/blog/posts/" + kPacked).size()), 1);
    QCOMPARE(int(requestsTo("GET", "/v1/blog/posts").size()), 1);
    QCOMPARE(mutated, 1);
}

// Toggles on, off, and then against a store that cannot be written.
void TestBlogStates::favoriteToggleAndFailure()
{
    DetailFixture f(post(kPacked));
    QCoro::waitFor(f.state->_toggleFavorite(f.state->article()));
    QVERIFY(f.state->isFavorite() && !f.state->togglingFavorite());
    QCOMPARE(f.notices, QStringList{QStringLiteral("已加入收藏")});
    // Reads the favourite back from the store, which shows that the toggle was saved and not just
    // kept in memory.
    QCoro::waitFor(f.state->_loadFavoriteState());
    QVERIFY(f.state->isFavorite());
    QCoro::waitFor(f.state->_toggleFavorite(f.state->article()));
    QVERIFY(!f.state->isFavorite());
    QCOMPARE(f.notices.last(), QStringLiteral("已取消收藏"));

    // The favourites file cannot be written: the button comes back with a notice.
    const QString file = QDir(qEnvironmentVariable("ZLDK_DATA_DIR")).filePath(QStringLiteral("blog_favorites.json"));
    // The file has to go first, since a directory cannot be made under its name while it exists.
    // With a non-empty directory in its place a write fails, even for a user whom file permissions
    // would not stop.
    QFile::remove(file);
    QVERIFY(QDir().mkpath(file + QStringLiteral("/blocked")));
    QCoro::waitFor(f.state->_toggleFavorite(f.state->article()));
    QVERIFY(!f.state->togglingFavorite());
    // The failed toggle must not leave the post marked as a favourite.
    QVERIFY(!f.state->isFavorite());
    QVERIFY2(f.notices.last().startsWith(QStringLiteral("收藏失败: ")), qPrintable(f.notices.last()));
}

void TestBlogStates::copyLinkCopiesEvenEmpty()
{
    ZeltoArticle a = post(kPacked);
    a.link.clear();
    DetailFixture f(a);
    f.state->copyLink();
    // One empty entry, not an empty list: the clipboard was written although there was no link.
    QCOMPARE(f.copied, QStringList{QString()});
    QCOMPARE(f.notices, QStringList{QStringLiteral("文章链接已复制")});
}

// Lets an edit finish while an older read is still on its way. The late answer holds the text from
// before the edit, so it has to be followed by another read.
void TestBlogStates::editDuringReadReadsAgain()
{
    // The first read is slow and answers the text from before the save.
    Json old = {{"id", json::toStd(kPacked)}, {"title", "旧"}, {"content_md", "old text"}};
    // Scripted for one request. The second read falls through to the fake's own copy of the post.
    FakePlatform::instance().script("api", "GET", "/v1/blog/posts/" + kPacked,
                                    Json{{"delay_ms", 500}, {"times", 1}, {"body", {{"data", old}}}});
    DetailFixture f(post(kPacked));
    int edits = 0;
    // Reports a saved edit without sending anything, so the requests counted below are reads by
    // the detail state.
    f.state->setEditorOpener([&edits](ZeltoArticle, bool, bool) {
        ++edits;
        return answerNow(true);
    });
    runDetached(f.state->_refreshArticle());
    QVERIFY(f.state->refreshing());
    QCoro::waitFor(f.state->openEditor());
    QCOMPARE(edits, 1);
    QVERIFY(!f.state->openingEditor());
    QTRY_VERIFY_WITH_TIMEOUT(!f.state->refreshing(), 5000);
    // The slow read and the one after the edit. A count of 1 would mean that the old answer was
    // left standing.
    QCOMPARE(int(requestsTo("GET", "/v1/blog/posts/" + kPacked).size()), 2);
    QVERIFY(f.state->article().contentMd != QStringLiteral("old text"));
    QVERIFY(!f.state->article().contentMd.isEmpty());
    QVERIFY(f.closed.isEmpty());
}

// The blank values check that optional fields are left out of the request instead of being sent
// empty. The last row checks that saving works from the preview too.
void TestBlogStates::editorSaveSends_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("cover");
    QTest::addColumn<QString>("link");
    QTest::addColumn<bool>("preview");
    QTest::newRow("cleared links, id") << "post-1" << "  " << "" << false;
    QTest::newRow("blank id, links kept") << "  " << " https://c.example/c.png " << " https://l.example " << false;
    QTest::newRow("in preview") << "post-1" << "" << "" << true;
}

void TestBlogStates::editorSaveSends()
{
    QFETCH(QString, id);
    QFETCH(QString, cover);
    QFETCH(QString, link);
    QFETCH(bool, preview);
    ZeltoArticle a = post(id, QStringLiteral("demo"));
    BlogEditorPageState state(a, false, false);
    QList<bool> closed;
    QStringList notices;
    state.setCloser([&](bool v) { closed << v; });
    state.setNotice([&](const QString &t) { notices << t; });
    state.title = QStringLiteral(" 新标题 ");
    state.excerpt = QStringLiteral(" 摘要 ");
    state.chooseTopic(QStringLiteral(" web "));
    state.coverImage = cover;
    state.link = link;
    // Starts and ends with blanks on purpose. Titles, excerpts and topics are trimmed, but
    // Markdown content must arrive character for character.
    const QString content = QStringLiteral("  \n# 正文\n\n| a | b |\n|---|---|\n| 1 | 2 |\n  ");
    state.contentMd = content;
    state.setPreview(preview);
    QCoro::waitFor(state._save());
    QVERIFY2(notices.isEmpty(), qPrintable(notices.join('|')));
    QCOMPARE(closed, QList<bool>{true});
    const QList<RecordedRequest> sent = requestsTo("POST", "/v1/blog/posts");
    QCOMPARE(sent.size(), 1);
    const Json body = requestBody(sent.first());
    QCOMPARE(json::string(body, "content_md"), content);
    QCOMPARE(json::string(body, "title"), QStringLiteral("新标题"));
    QCOMPARE(json::string(body, "excerpt"), QStringLiteral("摘要"));
    QCOMPARE(json::string(body, "topic_id"), QStringLiteral("web"));
    // The post has an author, but the editor does not send it.
    QVERIFY(!body.contains("author"));
    // An id of two blanks trims to nothing, so the key is absent and the post is sent as a new
    // one. Cover and link follow the same rule.
    QCOMPARE(body.contains("id"), !id.trimmed().isEmpty());
    QCOMPARE(body.contains("cover_image"), !cover.trimmed().isEmpty());
    QCOMPARE(body.contains("link"), !link.trimmed().isEmpty());
    if (body.contains("cover_image"))
        QCOMPARE(json::string(body, "cover_image"), cover.trimmed());
}

// Each row blanks one field and keeps the other three valid, so a dropped check makes exactly its
// own row fail.
void TestBlogStates::editorRefusesBlanks_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("excerpt");
    QTest::addColumn<QString>("topic");
    QTest::addColumn<QString>("content");
    QTest::newRow("blank title") << " " << "e" << "web" << "x";
    QTest::newRow("blank excerpt") << "t" << "\t" << "web" << "x";
    QTest::newRow("no topic") << "t" << "e" << "  " << "x";
    QTest::newRow("content of blanks") << "t" << "e" << "web" << " \n\t\n ";
}

void TestBlogStates::editorRefusesBlanks()
{
    QFETCH(QString, title);
    QFETCH(QString, excerpt);
    QFETCH(QString, topic);
    QFETCH(QString, content);
    BlogEditorPageState state(post(QStringLiteral("post-1")), false, false);
    QStringList notices;
    state.setNotice([&](const QString &t) { notices << t; });
    state.title = title;
    state.excerpt = excerpt;
    // Set directly instead of through chooseTopic(), so the blanks reach the check in _save() as
    // they are.
    state.topicId = topic;
    state.contentMd = content;
    QCoro::waitFor(state._save());
    QCOMPARE(notices, QStringList{QStringLiteral("标题/摘要/分类/正文不能为空")});
    QVERIFY(!state.saving());
    QVERIFY(requestsTo("POST", "/v1/blog/posts").isEmpty());
}

// Covers a double tap during a slow save, the failure of that save, and a retry with the same
// state.
void TestBlogStates::editorSecondTapAndFailure()
{
    FakePlatform::instance().script("api", "POST", "/v1/blog/posts",
                                    Json{{"delay_ms", 300}, {"times", 1}, {"status", 401}, {"body", {{"error", "unauthorized"}}}});
    ZeltoArticle a = post(QStringLiteral("post-1"));
    a.topicId = QStringLiteral("web");
    a.excerpt = QStringLiteral("e");
    a.contentMd = QStringLiteral("x");
    BlogEditorPageState state(a, false, false);
    QStringList notices;
    QList<bool> closed;
    state.setNotice([&](const QString &t) { notices << t; });
    state.setCloser([&](bool v) { closed << v; });
    runDetached(state._save());
    // The flag is set before the coroutine first suspends, so a second tap right after the first
    // already finds it.
    QVERIFY(state.saving());
    QCoro::waitFor(state._save());   // a second tap does nothing
    QTRY_VERIFY(!state.saving());
    // Counted before the retry below, so 1 means that the second tap sent nothing.
    QCOMPARE(requestsTo("POST", "/v1/blog/posts").size(), 1);
    QVERIFY(closed.isEmpty());
    QCOMPARE(notices.size(), 1);
    QVERIFY2(notices.first().startsWith(QStringLiteral("保存失败: ")) && notices.first().size() > 6,
             qPrintable(notices.first()));
    // Edits are kept; a save after the failure goes through.
    QCoro::waitFor(state._save());
    QCOMPARE(closed, QList<bool>{true});
}

// The editor's counterpart to the deletion with the page gone: the answer to a save must not close
// a page that no longer exists.
void TestBlogStates::editorLeftMidSave()
{
    FakePlatform::instance().script("api", "POST", "/v1/blog/posts", Json{{"delay_ms", 300}, {"body", {{"data", {{"id", "post-1"}}}}}});
    ZeltoArticle a = post(QStringLiteral("post-1"));
    a.topicId = QStringLiteral("web");
    a.excerpt = QStringLiteral("e");
    a.contentMd = QStringLiteral("x");
    auto state = std::make_unique<BlogEditorPageState>(a, false, false);
    QList<bool> closed;
    state->setCloser([&](bool v) { closed << v; });
    runDetached(state->_save());
    // Makes sure the request is out before the state goes. Destroying it earlier would test a save
    // that had not been sent.
    QTRY_COMPARE(requestsTo("POST", "/v1/blog/posts").size(), 1);
    state.reset();
    QTest::qWait(500);
    QVERIFY(closed.isEmpty());
}

// The post names a topic that is not in the loaded list. It has to stay selected before and after
// a load, whether the load works or not.
void TestBlogStates::editorTopics()
{
    ZeltoArticle a = post(QStringLiteral("post-1"));
    a.topicId = QStringLiteral(" not-listed ");
    {
        BlogEditorPageState state(a, false, false);
        QCOMPARE(state.topicLabel(), QStringLiteral("分类 (加载中...)"));
        // The picker gets the trimmed id, while topicId itself keeps its blanks, as the last check
        // of this test shows.
        QCOMPARE(state.topicValue(), std::optional<QString>(QStringLiteral("not-listed")));
        QCoro::waitFor(state._loadTopics());
        QCOMPARE(state.topicLabel(), QStringLiteral("分类 *"));
        QVERIFY(!state.topics().isEmpty());
        QCOMPARE(BlogEditorPageState::topicEntryText(state.topics().first()),
                 state.topics().first().name + " (" + state.topics().first().id + ")");
    }
    FakePlatform::instance().script("api", "GET", "/v1/blog/topics", Json{{"status", 500}});
    BlogEditorPageState state(a, false, false);
    QCoro::waitFor(state._loadTopics());
    // A failed load must also end the loading label, even though the list stays empty.
    QCOMPARE(state.topicLabel(), QStringLiteral("分类 *"));
    QVERIFY(state.topics().isEmpty());
    QCOMPARE(state.topicId, QStringLiteral(" not-listed "));
}

// Edits through a real editor and expects the detail page to show the new text after its own read.
void TestBlogStates::adminEditOfPackedPostShowsOnReRead()
{
    signInAs(QStringLiteral("tok-admin"), QStringLiteral("u-admin"), QStringLiteral("admin"), true);
    DetailFixture f(post(kPacked));
    // Captures nothing, so the coroutine does not depend on how long the lambda object lives. The
    // editor and the result stay in the coroutine's frame until the save is done.
    f.state->setEditorOpener([](ZeltoArticle shown, bool fallback, bool narrow) -> QCoro::Task<std::optional<bool>> {
        BlogEditorPageState editor(std::move(shown), fallback, narrow);
        std::optional<bool> result;
        editor.setCloser([&result](bool saved) { result = saved; });
        editor.title = QStringLiteral("改过的标题");
        editor.contentMd = QStringLiteral("改过的正文\n");
        QCoro::Task<> saving = editor._save();
        co_await std::move(saving);
        co_return result;
    });
    // Loads the full post first. post() has no excerpt or topic, and the editor would refuse to
    // save while they are blank.
    QCoro::waitFor(f.state->_refreshArticle());
    // The replacement text has 6 characters, so a longer one here is still the original.
    QVERIFY(f.state->article().contentMd.size() > 20);
    QCoro::waitFor(f.state->openEditor());
    QTRY_VERIFY(!f.state->refreshing());
    QCOMPARE(f.state->article().title, QStringLiteral("改过的标题"));
    QCOMPARE(f.state->article().contentMd, QStringLiteral("改过的正文\n"));
    // Not as a second post: the list holds it once.
    QCOMPARE(requestsTo("POST", "/v1/blog/posts").size(), 1);
}

// The class with Q_OBJECT is declared in a .cpp file, so the moc output has to be included after
// it.
ZLDK_TEST_GUILESS_MAIN(TestBlogStates)
#include "test_blog_states.moc"
