/*
 * Checks the forum rules, the home page's forum section, the thread list, moderation and the
 * thread page against a fake platform that records requests and plays scripted answers. Before a
 * case or data row runs, init() resets the fake, makes a new data directory and signs in a plain
 * user; administrator cases sign in again. Home cases reach dialogs through FakeNavigator, and
 * thread cases use DetailFixture to catch notices, launches and copies. The checks then compare
 * what a state shows with the requests it sent, so request counts depend on where the last reset()
 * stands.
 */
#include "fake_platform.h"
#include "scoped_data_dir.h"
#include "test_support.h"
#include "wait_for.h"

#include "api/pub/forum/forum_avatar_lookup.h"
#include "platform/errors.h"
#include "platform/json.h"
#include "platform/picked_file.h"
#include "services/community/forum_detail_page_state.h"
#include "services/community/forum_moderation_state.h"
#include "services/community/forum_more_page_state.h"
#include "services/community/forum_rules.h"
#include "services/community/home_rules.h"
#include "services/community/my_home_page_state.h"
#include "services/core/auth_store.h"

#include <QCoroTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <memory>

using namespace zl;
using zl::test::FakePlatform;
using zl::test::RecordedRequest;
using zl::test::ScopedDataDir;

namespace {

// Matches the path exactly and keeps the recorded order, which callers rely on when they take
// first() or last(). The method is not compared: a POST that creates a thread and the GET that
// reloads the list share one path and both count.
QList<RecordedRequest> requestsTo(const QString &host, const QString &path)
{
    QList<RecordedRequest> out;
    for (const RecordedRequest &r : FakePlatform::instance().requests(host)) {
        if (r.path == path)
            out.push_back(r);
    }
    return out;
}

// The defaults, published and unlocked, are the one combination in these tests that accepts
// replies. Fields not set here, such as the author and tags, keep the struct's defaults until a
// case fills them in.
ZeltoForumThread threadOf(const QString &id, const QString &status = QStringLiteral("published"), bool locked = false)
{
    ZeltoForumThread t;
    t.id = id;
    t.title = QStringLiteral("标题");
    t.status = status;
    t.locked = locked;
    return t;
}

// Keeps postId untrimmed because the placement rules are tested with blanks around it; just the
// file name uses the trimmed form. For example " p-2001 " gives "f-p-2001", and a blank id gives
// "f-".
ZeltoForumAttachment attachment(const QString &postId, const QString &mime = QStringLiteral("text/plain"))
{
    ZeltoForumAttachment a;
    a.postId = postId;
    a.filename = QStringLiteral("f-") + postId.trimmed();
    a.mimeType = mime;
    return a;
}

// Records what the home state opened and answers its dialogs as told.
class FakeNavigator : public HomeNavigator {
public:
    // One entry per recorded call, in call order, as a prefix and its figures: "notice:<text>",
    // "thread:<id>", "more:<page>:<0 or 1>", "create", "moderation:<count>". Cases usually read
    // last().
    QStringList log;
    // The create dialog's answer. Left empty, the dialog returns without a draft.
    std::optional<forum::ThreadDraft> draft;
    // Runs while the moderation dialog counts as open, so a case can act on the state and wait for
    // its work before the dialog closes. May be null, in which case the dialog closes at once.
    std::function<QCoro::Task<>(ForumModerationState *)> onModeration;
    std::function<QCoro::Task<>(ForumMoreRequest)> onMore;
    // Holds thread ids, not titles, from the moderation dialog opened last.
    QStringList moderationTitles;

    QCoro::Task<std::optional<bool>> openArticleDetail(ZeltoArticle, bool, bool) override { co_return std::nullopt; }
    QCoro::Task<> openBlogMore(BlogMoreRequest) override { co_return; }
    QCoro::Task<> showProjectDetail(ZeltoProjectUpdate) override { co_return; }
    void showNotice(const QString &text) override { log << "notice:" + text; }
    QCoro::Task<> openForumMore(ForumMoreRequest request) override
    {
        // Logged before the request is moved into the hook below. The flag tells whether a
        // moderation callback came with the request: page 1 without one gives "more:1:0".
        log << QStringLiteral("more:%1:%2").arg(request.page).arg(bool(request.onModerate));
        if (onMore) {
            QCoro::Task<> inside = onMore(std::move(request));
            co_await std::move(inside);
        }
    }
    QCoro::Task<> openForumThread(ForumThreadRequest request) override
    {
        log << "thread:" + request.thread.id;
        // Acts as if a reply had been posted while the thread was open, so that the caller's
        // reload on reply runs without a real thread page.
        if (request.onReplied)
            request.onReplied();
        co_return;
    }
    QCoro::Task<std::optional<forum::ThreadDraft>> showCreateForumDialog() override
    {
        log << QStringLiteral("create");
        co_return draft;
    }
    QCoro::Task<> showForumModeration(ForumModerationState *state) override
    {
        // The ids are taken before the hook runs, because a decision made in the hook may change
        // the pending list.
        moderationTitles.clear();
        for (const ZeltoForumThread &t : state->pending().items)
            moderationTitles << t.id;
        log << QStringLiteral("moderation:%1").arg(state->pending().items.size());
        if (onModeration) {
            QCoro::Task<> inside = onModeration(state);
            co_await std::move(inside);
        }
    }
};

// Builds a home state whose start-up requests are finished and forgotten, so a case counts from
// zero. start() is awaited before the reset; otherwise late start-up requests would land in the
// new recording. The state keeps a pointer to the navigator, which callers therefore declare first
// so that it is destroyed last.
std::unique_ptr<MyHomePageState> quietHome(FakeNavigator &navigator)
{
    auto state = std::make_unique<MyHomePageState>(false, std::make_shared<HomePreloadSnapshot>());
    state->setNavigator(&navigator);
    QCoro::waitFor(state->start());
    FakePlatform::instance().reset();
    return state;
}

// Saves the token locally, and for an administrator first tells the fake which user the token
// belongs to. The stored sign-in carries no admin flag, so admin rights come from what the
// platform answers for the token. A reset() of the fake after this call means calling it again for
// an administrator.
void signInAs(const QString &token, bool admin)
{
    if (admin)
        FakePlatform::instance().setState(
            Json{{"tokens", {{json::toStd(token), {{"user_id", "u-admin"}, {"user_name", "admin"}, {"is_admin", true}}}}}});
    QCoro::waitFor(AuthStore().save(AuthState{token, QStringLiteral("someone")}));
}

// The QFile is closed by its destructor on return, so the bytes are on disk before the caller uses
// the path. Opening for writing truncates, so reusing a name in the shared directory replaces the
// earlier content.
QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    return path;
}

// Takes the path by value so that the coroutine frame owns its copy. The picker lambda stays an
// ordinary function that calls this one, and no coroutine depends on the lambda's captures.
QCoro::Task<QString> giveNow(QString path)
{
    co_return path;
}

// A detail state with a recording launcher, clipboard and notice.
struct DetailFixture {
    QStringList notices;
    QStringList launched;
    QStringList copied;
    // What the launcher reports back. The link goes into launched either way, so a failed launch
    // is still visible there.
    bool launcherWorks = true;
    // Read at the moment of each pick, so a case can change it between two picks on the same
    // fixture.
    QString pickPath;
    int replied = 0;
    // Declared last and so destroyed first, while the lists and counters its callbacks write to
    // still exist. The callbacks capture this, so a fixture has to stay at one address for its
    // whole life.
    std::unique_ptr<ForumDetailPageState> state;

    // Installs all the callbacks before any load runs. No request is sent by building a fixture; a
    // case starts the loads or actions it needs.
    explicit DetailFixture(ZeltoForumThread t, bool fallback = false)
    {
        ForumThreadRequest request;
        request.thread = std::move(t);
        request.allowLocalFallback = fallback;
        request.onReplied = [this] { ++replied; };
        state = std::make_unique<ForumDetailPageState>(std::move(request));
        state->setNotice([this](const QString &text) { notices << text; });
        state->setLauncher([this](const QUrl &url) {
            launched << url.toString();
            return launcherWorks;
        });
        state->setClipboard([this](const QString &text) { copied << text; });
        state->setPicker([this] { return giveNow(pickPath); });
    }
    // Awaits the three loads one after another, so thread, replies and attachments have settled on
    // return. Avatar lookups may still be running then, and a case that needs them has to wait
    // separately.
    void loadAll()
    {
        QCoro::waitFor(state->_refreshThread());
        QCoro::waitFor(state->_loadReplies());
        QCoro::waitFor(state->_loadAttachments());
    }
};

// Keeps the shown order, so comparing two results also catches replies that changed places.
QStringList replyIds(const ForumDetailPageState &state)
{
    QStringList ids;
    for (const ZeltoForumPost &p : state.replies())
        ids << p.id;
    return ids;
}

} // namespace

// Qt Test runs the private slots in declaration order and pairs a slot ending in _data with the
// test of the same name. init() and cleanup() surround each data row as well as each plain test,
// so rows do not share a sign-in or recorded requests.
class TestForumStates : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    // rules
    void pagerFigures_data();
    void pagerFigures();
    void subtitleTags();
    void tagSplitting_data();
    void tagSplitting();
    void downloadLinks_data();
    void downloadLinks();
    void placementAndPreview();
    void canReplyAndInsets();
    void pickedFiles();

    // home section and list
    void sectionAdminAndPaging();
    void morePageRuleAndList();
    void publication_data();
    void publication();
    void attachmentOnlyPublicationIsMultipart();
    void moderationApprovesAndCloses();
    void moderationBusyRowAndFailure();
    void openThreadRunsOnReplied();

    // thread page
    void avatarLookups_data();
    void avatarLookups();
    void avatarLookupStallEndsAtFourSeconds();
    void warmupFillsCacheAndSkipsDots();
    void replyCases();
    void postedReplyIsNeverReportedFailed();
    void badAnswersKeepWhatIsShown_data();
    void badAnswersKeepWhatIsShown();
    void manyRepliesShowTwoHundred();
    void uploadWhileLoadRunsShowsNewFile();
    void uploadRefusesLargeAndEmpty();
    void downloadLaunchesCopiesOrBlocks();

private:
    // Lives as long as the test object, since the environment variable set in initTestCase() keeps
    // pointing to it.
    QTemporaryDir m_keyDir;
    // Shared by all cases and not emptied between them, so files from earlier cases can still be
    // present.
    QTemporaryDir m_files;
    std::unique_ptr<ScopedDataDir> m_data;
};

// The variable is set before the fake is created and before init() saves the first sign-in, so
// code that reads it from then on finds the temporary directory.
void TestForumStates::initTestCase()
{
    qputenv("ZLDK_KEY_DIR", m_keyDir.path().toLocal8Bit());
    FakePlatform::instance();
}

// The order matters: the reset drops what the previous case scripted, and the new data directory
// is in place before the sign-in is saved.
void TestForumStates::init()
{
    FakePlatform::instance().reset();
    m_data = std::make_unique<ScopedDataDir>();
    signInAs(QStringLiteral("tok-demo"), false);
}

// Drops the directory object here rather than leaving it to the next init(). Assigning there would
// construct the new one before destroying the old one, and the two would overlap.
void TestForumStates::cleanup()
{
    m_data.reset();
}

// ---- rules ----

void TestForumStates::pagerFigures_data()
{
    // The page count is the total divided by the size, rounded up, and kept between 1 and 99999. A
    // size of 0 counts as 1.
    QTest::addColumn<qint64>("page");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<QString>("text");
    QTest::newRow("total 0 gives 1") << qint64(1) << qint64(6) << qint64(0) << "第 1 / 1 页 · 共 0 帖";
    QTest::newRow("size 0 divides by 1") << qint64(2) << qint64(0) << qint64(5) << "第 2 / 5 页 · 共 5 帖";
    // 41 threads at 20 a page fill two pages and leave one over, hence 3.
    QTest::newRow("rounded up") << qint64(1) << qint64(20) << qint64(41) << "第 1 / 3 页 · 共 41 帖";
    QTest::newRow("at most 99999") << qint64(1) << qint64(1) << qint64(1) << "第 1 / 1 页 · 共 1 帖";
    // 2^62 threads at 6 a page is far beyond the cap, so the page count stops at 99999 while the
    // thread total is still printed in full. This also needs 64-bit figures all the way through.
    QTest::newRow("huge total") << qint64(1) << qint64(6) << (qint64(1) << 62)
                                << QStringLiteral("第 1 / 99999 页 · 共 %1 帖").arg(qint64(1) << 62);
}

void TestForumStates::pagerFigures()
{
    QFETCH(qint64, page);
    QFETCH(qint64, size);
    QFETCH(qint64, total);
    QFETCH(QString, text);
    QCOMPARE(forum::morePagerText(page, size, total), text);
    // The shorter text must be a prefix of the longer one, so the two pagers cannot disagree on
    // page figures.
    QVERIFY(text.startsWith(forum::pagerText(page, size, total)));
}

void TestForumStates::subtitleTags()
{
    ZeltoForumThread t = threadOf(QStringLiteral("t-1"));
    // Markup in a name has to come through unchanged: the rule returns plain text and neither
    // strips nor escapes it.
    t.authorName = QStringLiteral("<b>老周</b>");
    t.replyCount = 3;
    t.viewCount = 10;
    t.tags = {"a", "b", "c", "d", "e"};
    QCOMPARE(forum::threadSubtitle(t, false), QStringLiteral("<b>老周</b> · 3 回复 · 10 浏览"));
    // Five tags are set and the first three are shown. With no tags, checked below, the trailing
    // separator is left out too.
    QCOMPARE(forum::threadSubtitle(t, true), QStringLiteral("<b>老周</b> · 3 回复 · 10 浏览 · a / b / c"));
    t.tags.clear();
    QCOMPARE(forum::threadSubtitle(t, true), QStringLiteral("<b>老周</b> · 3 回复 · 10 浏览"));
}

void TestForumStates::tagSplitting_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("tags");
    // The text splits at ASCII commas into " a", " ", "b " and "，c". Trimming empties the second
    // piece, which is dropped. The full-width comma is ordinary text and stays with its "c".
    QTest::newRow("blanks and empty pieces") << " a, ,b ,，c" << QStringList{"a", "b", "，c"};
    QTest::newRow("empty") << "" << QStringList{};
    QTest::newRow("only commas") << ",,," << QStringList{};
    QTest::newRow("full-width comma only") << "Web，Pwn" << QStringList{"Web，Pwn"};
    QTest::newRow("order kept, repeats kept") << "b,a,b" << QStringList{"b", "a", "b"};
}

void TestForumStates::tagSplitting()
{
    QFETCH(QString, text);
    QFETCH(QStringList, tags);
    QCOMPARE(forum::splitTags(text), tags);
}

void TestForumStates::downloadLinks_data()
{
    // The prefix expected for links that begin with "/"; links with a scheme of their own keep it.
    const QString api = QStringLiteral("https://") + FakePlatform::instance().apiHost();
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("normalized");
    QTest::addColumn<QString>("outcome");   // launched, blocked:<scheme>, nothing
    QTest::newRow("empty") << "" << "" << "nothing";
    QTest::newRow("blanks") << "  \t " << "" << "nothing";
    QTest::newRow("api path") << "/api/forum/files/a/b" << api + "/api/forum/files/a/b" << "launched";
    QTest::newRow("https kept") << " https://x.example/f " << "https://x.example/f" << "launched";
    QTest::newRow("file") << "file:///etc/passwd" << "file:///etc/passwd" << "blocked:file";
    QTest::newRow("javascript") << "javascript:alert(1)" << "javascript:alert(1)" << "blocked:javascript";
    QTest::newRow("custom scheme") << "zldk://x" << "zldk://x" << "blocked:zldk";
    // Normalizing hands the text back unchanged even though it is no valid URL. It is download()
    // that then stops, with neither a launch nor a notice.
    QTest::newRow("does not parse") << "http://[::1" << "http://[::1" << "nothing";
    // Guards against a length limit or truncation anywhere between the record and the launcher.
    const QString longLink = QStringLiteral("https://x.example/") + QString(100000, QLatin1Char('a'));
    QTest::newRow("100000 characters") << longLink << longLink << "launched";
}

void TestForumStates::downloadLinks()
{
    QFETCH(QString, url);
    QFETCH(QString, normalized);
    QFETCH(QString, outcome);
    QCOMPARE(forum::normalizeDownloadUrl(url), normalized);
    // The launcher succeeds by default, so a launched row must not reach the copy fallback; that
    // path has its own test at the end.
    DetailFixture f(threadOf(QStringLiteral("t-1001")));
    f.state->download(url);
    if (outcome == u"launched") {
        QCOMPARE(f.launched.size(), 1);
        QVERIFY(f.notices.isEmpty());
    } else if (outcome.startsWith(u"blocked:")) {
        QVERIFY(f.launched.isEmpty());
        QVERIFY(f.copied.isEmpty());
        // "blocked:" is eight characters long, so mid(8) leaves the scheme: "blocked:file" gives
        // "file", which the notice must name.
        QCOMPARE(f.notices, QStringList{QStringLiteral("仅支持 http/https，已拦截: ") + outcome.mid(8)});
    } else {
        QVERIFY(f.launched.isEmpty() && f.copied.isEmpty() && f.notices.isEmpty());
    }
}

void TestForumStates::placementAndPreview()
{
    // Two records have a blank post id, two name p-2001 once trimmed, and p-9999 matches none of
    // the posts asked for below.
    const QList<ZeltoForumAttachment> all{attachment(""), attachment("  "), attachment(" p-2001 "),
                                          attachment("p-2001"), attachment("p-9999")};
    QCOMPARE(forum::threadLevelAttachments(all).size(), 2);
    QCOMPARE(forum::attachmentsForPost(all, QStringLiteral("p-2001")).size(), 2);
    QCOMPARE(forum::attachmentsForPost(all, QStringLiteral(" p-2001\t")).size(), 2);
    // An empty post id must not match the two records with blank ids. Those belong to the thread
    // itself, and matching them here would show them twice.
    QCOMPARE(forum::attachmentsForPost(all, QString()).size(), 0);
    QCOMPARE(forum::attachmentsForPost(all, QStringLiteral("p-0")).size(), 0);

    QVERIFY(forum::hasPreview(attachment("", "image/png")));
    // The type is compared with case, so just the lower-case "image/" form has a preview.
    QVERIFY(!forum::hasPreview(attachment("", "IMAGE/PNG")));
    QVERIFY(!forum::hasPreview(attachment("", "Image/png")));
    QVERIFY(!forum::hasPreview(attachment("", "application/png")));
}

void TestForumStates::canReplyAndInsets()
{
    QVERIFY(forum::canReply(threadOf("t", "published")));
    QVERIFY(!forum::canReply(threadOf("t", "published", true)));
    QVERIFY(!forum::canReply(threadOf("t", "pending")));
    // The status must match exactly: "Published" does not count as published. A locked thread is
    // refused even when it is published.
    QVERIFY(!forum::canReply(threadOf("t", "Published")));
    // The wide insets need both the flag and enough width. Without the flag, or at a width of
    // 1099, the inset stays at 16.
    QCOMPARE(home::narrowSideInset(true, 1400), 160);
    QCOMPARE(home::narrowSideInset(true, 2500), 640);
    QCOMPARE(home::narrowSideInset(false, 2500), 16);
    QCOMPARE(home::narrowSideInset(true, 1099), 16);
    QVERIFY(forum::compactThreadPage(759) && !forum::compactThreadPage(760));
    QCOMPARE(forum::authorName("  "), QStringLiteral("用户"));
    QCOMPARE(forum::authorInitial(" alice "), QStringLiteral("A"));
    // This emoji takes two UTF-16 units in a QString. Taking just the first unit would leave half
    // a surrogate pair, so the initial has to be a whole code point.
    QCOMPARE(forum::authorInitial(QStringLiteral("\U0001F600x")), QStringLiteral("\U0001F600"));
}

void TestForumStates::pickedFiles()
{
    const QString empty = writeFile(m_files, "empty.bin", QByteArray());
    // Three bytes long, so a limit of 10 takes it and a limit of 2 calls it too large.
    const QString small = writeFile(m_files, "a b.png", "PNG");
    QCOMPARE(PickedFile::read(empty, 10).outcome, PickedFile::Outcome::empty);
    const PickedFile taken = PickedFile::read(small, 10);
    QCOMPARE(taken.outcome, PickedFile::Outcome::taken);
    QCOMPARE(taken.fileName, QStringLiteral("a b.png"));
    QCOMPARE(PickedFile::read(small, 2).outcome, PickedFile::Outcome::tooLarge);
    QCOMPARE(PickedFile::read(m_files.path(), 10).outcome, PickedFile::Outcome::notRegular);
    // A device that yields bytes without end. It has to be refused by its type before reading,
    // since a read to the end would not finish. The directory above gets the same outcome.
    QCOMPARE(PickedFile::read(QStringLiteral("/dev/zero"), 10).outcome, PickedFile::Outcome::notRegular);
    QCOMPARE(PickedFile::read(m_files.filePath("missing"), 10).outcome, PickedFile::Outcome::unreadable);
    QCOMPARE(forum::pickRefusal(PickedFile::read(small, 2)), QStringLiteral("附件超过 20 MB"));

    forum::ThreadDraft draft;
    QVERIFY(draft.takeAttachment("x", "first.txt"));
    // Empty bytes are refused with false and leave the earlier attachment in place, as the name
    // check below shows.
    QVERIFY(!draft.takeAttachment(QByteArray(), "zero.txt"));
    QCOMPARE(draft.attachmentName, QStringLiteral("first.txt"));
}

// ---- home section and list ----

void TestForumStates::sectionAdminAndPaging()
{
    FakeNavigator navigator;
    // Built without a snapshot and without start(), so the section is filled by the explicit
    // reloads alone.
    MyHomePageState home(false, nullptr);
    home.setNavigator(&navigator);
    QCoro::waitFor(home.reloadForum());
    QVERIFY(home.forum());
    QVERIFY(!home.forum()->isAdmin);
    QCOMPARE(home.forum()->threads.items.size(), 3);

    // A valid sign-in that is not marked valid by the platform is no administrator.
    FakePlatform::instance().script("api", "GET", "/v1/auth/validate",
                                    Json{{"body", {{"data", {{"valid", false}, {"is_admin", true}}}}}});
    QCoro::waitFor(home.reloadForum());
    QVERIFY(!home.forum()->isAdmin);
    // Removes the scripted validate answer, which would otherwise apply to the administrator too.
    // The administrator's token is handed to the fake after the reset for that reason.
    FakePlatform::instance().reset();
    signInAs(QStringLiteral("tok-admin"), true);
    QCoro::waitFor(home.reloadForum());
    QVERIFY(home.forum()->isAdmin);

    // Page moves: only a new page above 0 reloads.
    const qsizetype before = requestsTo("api", "/api/forum/threads").size();
    QCoro::waitFor(home._changeForumPage(0));
    QCoro::waitFor(home._changeForumPage(1));
    QCOMPARE(requestsTo("api", "/api/forum/threads").size(), before);
    QCoro::waitFor(home._changeForumPage(2));
    QCOMPARE(home.forumPage(), 2);
    const RecordedRequest last = requestsTo("api", "/api/forum/threads").last();
    // Compared as an ordered list of pairs, so the order of the parameters counts as well as their
    // values. The home section asks for six threads a page.
    QCOMPARE(last.query, (QList<std::pair<QString, QString>>{
                             {"page", "2"}, {"page_size", "6"}, {"sort", "latest_reply"}}));
}

void TestForumStates::morePageRuleAndList()
{
    FakeNavigator navigator;
    auto home = quietHome(navigator);
    // Page 1 with a next page opens the list at its page 2; the last page at the same number.
    FakePlatform::instance().script("api", "GET", "/api/forum/threads",
                                    Json{{"times", 1}, {"body", {{"items", Json::array()}, {"page", 1}, {"page_size", 6},
                                                                 {"total", 30}, {"has_next", true}}}});
    // "times" 1 makes the script answer once, so the second reload gets the second script. From
    // page 1 with a next page the list opens at 2; from page 5 of 5 (30 threads, six a page) it
    // stays at 5.
    QCoro::waitFor(home->reloadForum());
    QCOMPARE(home->forumMorePage(), 2);
    FakePlatform::instance().script("api", "GET", "/api/forum/threads",
                                    Json{{"times", 1}, {"body", {{"items", Json::array()}, {"page", 5}, {"page_size", 6},
                                                                 {"total", 30}, {"has_next", false}}}});
    QCoro::waitFor(home->reloadForum());
    QCOMPARE(home->forumMorePage(), 5);

    // The list: twenty a page, same order; the close reloads the section.
    ForumMoreRequest seen;
    // Copies the request out so the case can build the list state from it after the dialog has
    // closed. The hook returns at once, which counts as closing the list.
    navigator.onMore = [&seen](ForumMoreRequest request) -> QCoro::Task<> {
        seen = request;
        co_return;
    };
    FakePlatform::instance().reset();
    QCoro::waitFor(home->_openForumMorePage(false, 0));
    // The request carries page 1 although 0 was passed, and no moderation callback, hence the
    // final 0.
    QCOMPARE(navigator.log.last(), QStringLiteral("more:1:0"));
    QCOMPARE(requestsTo("api", "/api/forum/threads").size(), 1);   // the reload after the close

    // The request holds callbacks that lead back into home, so home has to outlive the list. It is
    // declared earlier and therefore destroyed later.
    ForumMorePageState list(seen);
    QCoro::waitFor(list.start());
    QVERIFY(list.content().data);
    QCOMPARE(requestsTo("api", "/api/forum/threads").last().query,
             (QList<std::pair<QString, QString>>{{"page", "1"}, {"page_size", "20"}, {"sort", "latest_reply"}}));
    QCoro::waitFor(list._changePage(0));
    QCoro::waitFor(list._changePage(1));
    // Still two requests: home's reload after the close and the list's own start. Page 0 is out of
    // range and page 1 is already shown.
    QCOMPARE(requestsTo("api", "/api/forum/threads").size(), 2);
    // Opening a thread goes through the home page, then refreshes the list.
    QCoro::waitFor(list.openThread(threadOf(QStringLiteral("t-1001"))));
    QVERIFY(navigator.log.contains(QStringLiteral("thread:t-1001")));
    // Two more on top of the two above. The wait is needed because the navigator calls onReplied
    // without awaiting the reload it sets off.
    QTRY_COMPARE(requestsTo("api", "/api/forum/threads").size(), 4);   // list refresh + home reload on reply

    // A failed list keeps the page number and shows the failure.
    FakePlatform::instance().script("api", "GET", "/api/forum/threads", Json{{"status", 500}});
    QCoro::waitFor(list._changePage(3));
    // The page moves to 3 even though the load failed, so the pager names the page that was asked
    // for.
    QCOMPARE(list.page(), 3);
    QVERIFY(list.content().failed);
}

void TestForumStates::publication_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("content");
    QTest::addColumn<bool>("withFile");
    QTest::addColumn<bool>("removeFile");
    QTest::addColumn<QString>("notice");
    QTest::newRow("blank title") << " \t" << "正文" << false << false << "发布失败: Bad state: 标题不能为空";
    QTest::newRow("blank content") << "标题" << "  " << false << false << "发布失败: Bad state: 内容和附件至少填写一个";
    // The file is taken and then removed, so the draft must count as having neither text nor file.
    QTest::newRow("attachment removed") << "标题" << "" << true << true
                                        << "发布失败: Bad state: 内容和附件至少填写一个";
    // Blanks around the title and content are there to be trimmed; publication() checks the
    // trimmed values in the sent JSON.
    QTest::newRow("published") << " 标题 " << " 正文 " << false << false << "帖子已发布";
}

void TestForumStates::publication()
{
    QFETCH(QString, title);
    QFETCH(QString, content);
    QFETCH(bool, withFile);
    QFETCH(bool, removeFile);
    QFETCH(QString, notice);
    FakeNavigator navigator;
    auto home = quietHome(navigator);
    // Moves off page 1 first, so the result can be told apart: a published thread returns the
    // section to page 1, while a refused draft leaves it on 2.
    QCoro::waitFor(home->_changeForumPage(2));
    forum::ThreadDraft draft;
    draft.title = title;
    draft.content = content;
    draft.tags = QStringLiteral(" a, ,b ,，c");
    if (withFile)
        draft.takeAttachment("x", "x.txt");
    // Runs after the file was taken, so the row tests a removal and not a draft that never had a
    // file.
    if (removeFile)
        draft.removeAttachment();
    navigator.draft = draft;
    // Drops the recordings of the page move above, so what remains comes from the dialog alone.
    FakePlatform::instance().reset();
    QCoro::waitFor(home->_openCreateForumDialog());
    QCOMPARE(navigator.log.last(), QStringLiteral("notice:") + notice);
    QVERIFY(!home->publishing());
    // Gathers POSTs to any path on the host, so an empty list shows that a refused draft wrote
    // nothing at all.
    const QList<RecordedRequest> posts = [] {
        QList<RecordedRequest> out;
        for (const RecordedRequest &r : FakePlatform::instance().requests("api"))
            if (r.method == u"POST")
                out << r;
        return out;
    }();
    if (notice != u"帖子已发布") {
        QVERIFY(posts.isEmpty());
        QCOMPARE(home->forumPage(), 2);
        return;
    }
    QCOMPARE(posts.size(), 1);
    QVERIFY(posts[0].json.at("title") == Json("标题"));
    QVERIFY(posts[0].json.at("content_md") == Json("正文"));
    QVERIFY(posts[0].json.at("tags") == Json::array({"a", "b", "，c"}));
    QCOMPARE(home->forumPage(), 1);
    // The newest request to the threads path is the reload after publishing. Its first query pair
    // is the page, which must be 1.
    QCOMPARE(requestsTo("api", "/api/forum/threads").last().query.first().second, QStringLiteral("1"));
}

void TestForumStates::attachmentOnlyPublicationIsMultipart()
{
    FakeNavigator navigator;
    auto home = quietHome(navigator);
    forum::ThreadDraft draft;
    draft.title = QStringLiteral("只有附件");
    // The length is given explicitly and makes four bytes, since the hex escape ends before "P".
    // With no content set, the attachment alone satisfies the rule that one of the two is needed.
    draft.takeAttachment(QByteArray("\x89PNG", 4), QStringLiteral("shot.png"));
    QCoro::waitFor(home->publishThread(draft));
    QCOMPARE(navigator.log.last(), QStringLiteral("notice:帖子已发布"));
    const QList<RecordedRequest> created = requestsTo("api", "/api/forum/threads");
    // first() is the POST, because quietHome() cleared the recordings; the list reload to the same
    // path comes later.
    QVERIFY(created.first().header("Content-Type").startsWith(QStringLiteral("multipart/form-data")));
    QVERIFY(created.first().body.contains("filename=\"shot.png\""));

    // Without a sign-in the write fails with its notice and the busy state ends.
    QCoro::waitFor(AuthStore().clear());
    QCoro::waitFor(home->publishThread(draft));
    QVERIFY(navigator.log.last().startsWith(QStringLiteral("notice:发布失败: ")));
    QVERIFY(!home->publishing());
}

void TestForumStates::moderationApprovesAndCloses()
{
    signInAs(QStringLiteral("tok-admin"), true);
    FakeNavigator navigator;
    auto home = quietHome(navigator);
    // quietHome() reset the fake after the first sign-in, so the administrator's token is given to
    // it again before the dialog is opened.
    signInAs(QStringLiteral("tok-admin"), true);
    int decided = 0;
    navigator.onModeration = [&decided](ForumModerationState *state) -> QCoro::Task<> {
        // Connected before decide() starts, so the signal cannot be missed however quickly the
        // answer arrives.
        QObject::connect(state, &ForumModerationState::decided, [&decided] { ++decided; });
        QCoro::Task<> approving = state->decide(QStringLiteral("approve"), state->pending().items.first().id);
        co_await std::move(approving);
    };
    QCoro::waitFor(home->_openForumModerationDialog());
    QCOMPARE(decided, 1);
    QCOMPARE(navigator.moderationTitles, QStringList{QStringLiteral("t-1004")});
    // The first request to this path is the pending list, 40 a page and filtered by status.
    // Reloads of the section follow it on the same path, so last() would be the wrong one.
    const RecordedRequest list = requestsTo("api", "/api/forum/threads").first();
    QCOMPARE(list.query, (QList<std::pair<QString, QString>>{{"page", "1"}, {"page_size", "40"}, {"status", "pending"}}));
    QVERIFY(requestsTo("api", "/api/forum/moderation/t-1004").first().json == Json({{"action", "approve"}}));
    // The decision reloads the section, which now lists the thread.
    QTRY_VERIFY(home->forum() && [&] {
        for (const ZeltoForumThread &t : home->forum()->threads.items)
            if (t.id == u"t-1004")
                return true;
        return false;
    }());
    // Opens the dialog again with no hook. The approved thread has left the pending list, and the
    // dialog still opens with zero rows.
    navigator.onModeration = nullptr;
    QCoro::waitFor(home->_openForumModerationDialog());
    QCOMPARE(navigator.log.last(), QStringLiteral("moderation:0"));
}

void TestForumStates::moderationBusyRowAndFailure()
{
    signInAs(QStringLiteral("tok-admin"), true);
    FakeNavigator navigator;
    auto home = quietHome(navigator);
    signInAs(QStringLiteral("tok-admin"), true);
    // The delay keeps the first decision on the wire while the case reads the busy row and tries a
    // second one. The 403 then makes it fail.
    FakePlatform::instance().script("api", "POST", "/api/forum/moderation/t-1004",
                                    Json{{"delay_ms", 300}, {"status", 403}, {"body", {{"error", "forbidden"}}}});
    bool busySeen = false;
    bool busyAfter = true;
    bool decided = false;
    navigator.onModeration = [&](ForumModerationState *state) -> QCoro::Task<> {
        QObject::connect(state, &ForumModerationState::decided, [&] { decided = true; });
        // A QCoro task starts running when it is called and goes on until it first has to wait.
        // The row is therefore already busy on the next line, before anything is awaited.
        QCoro::Task<> first = state->decide(QStringLiteral("approve"), QStringLiteral("t-1004"));
        busySeen = state->busy(QStringLiteral("t-1004"));
        // A second tap while it runs sends nothing.
        QCoro::Task<> second = state->decide(QStringLiteral("reject"), QStringLiteral("t-1004"));
        // The second call is awaited while the first is still running. It finds the row busy and
        // ends without a request, so the count below stays at one.
        co_await std::move(second);
        co_await std::move(first);
        busyAfter = state->busy(QStringLiteral("t-1004"));
    };
    QCoro::waitFor(home->_openForumModerationDialog());
    QVERIFY(busySeen);
    QVERIFY(!busyAfter);
    // A failed decision must not emit decided, since that signal stands for a change the platform
    // accepted.
    QVERIFY(!decided);
    QCOMPARE(requestsTo("api", "/api/forum/moderation/t-1004").size(), 1);
    QVERIFY(navigator.log.last().startsWith(QStringLiteral("notice:审核失败: ")));

    // A failed pending list shows the same prefix and opens nothing.
    FakePlatform::instance().script("api", "GET", "/api/forum/threads", Json{{"status", 500}});
    navigator.log.clear();
    QCoro::waitFor(home->_openForumModerationDialog());
    // A single entry means the notice alone: had the dialog opened, a "moderation:" entry would be
    // there too.
    QCOMPARE(navigator.log.size(), 1);
    QVERIFY(navigator.log.first().startsWith(QStringLiteral("notice:审核失败: ")));
    QVERIFY(!home->moderationLoading());
}

void TestForumStates::openThreadRunsOnReplied()
{
    FakeNavigator navigator;
    auto home = quietHome(navigator);
    QCoro::waitFor(home->_openForumThreadDetail(threadOf(QStringLiteral("t-1001"))));
    QCOMPARE(navigator.log.last(), QStringLiteral("thread:t-1001"));
    // FakeNavigator runs onReplied as soon as the thread opens. The resulting reload is not
    // awaited by the open call, so the check waits for its request.
    QTRY_COMPARE(requestsTo("api", "/api/forum/threads").size(), 1);
}

// ---- thread page ----

void TestForumStates::avatarLookups_data()
{
    // The second host is asked first and the web host when the second gives no avatar. A path
    // starting with "/" is completed with the host that answered it.
    const QString second = QStringLiteral("https://") + FakePlatform::instance().secondHost();
    const QString web = QStringLiteral("https://") + FakePlatform::instance().webHost();
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("avatar");
    QTest::addColumn<QStringList>("hosts");
    QTest::newRow("user avatar path on the second host") << "u-alice" << second + "/static/avatars/u-alice.png"
                                                          << QStringList{"second"};
    QTest::newRow("blank avatar_url, avatar used") << "u-bob" << second + "/static/avatars/u-bob.png"
                                                   << QStringList{"second"};
    QTest::newRow("only on the web host") << "u-demo" << web + "/static/avatars/u-demo.png"
                                          << QStringList{"second", "web"};
    // Both hosts are asked, and the result is an empty string, not an error.
    QTest::newRow("unknown on both") << "u-nobody" << "" << QStringList{"second", "web"};
}

void TestForumStates::avatarLookups()
{
    QFETCH(QString, id);
    QFETCH(QString, avatar);
    QFETCH(QStringList, hosts);
    ForumAvatarLookup lookup;
    QCOMPARE(QCoro::waitFor(lookup.fetch(id)), avatar);
    QStringList asked;
    // Goes host by host and not by time, so the comparison shows which hosts were asked and how
    // often. The order in which they were asked is not visible here.
    for (const QString &host : {QStringLiteral("api"), QStringLiteral("second"), QStringLiteral("web")}) {
        for (const RecordedRequest &r : FakePlatform::instance().requests(host)) {
            if (r.path != QStringLiteral("/api/profile/") + id)
                continue;
            asked << host;
            // Profile lookups must go out without the user's token, even though init() signed a
            // user in.
            QVERIFY(!r.hasHeader(QStringLiteral("Authorization")));
        }
    }
    QCOMPARE(asked, hosts);
}

void TestForumStates::avatarLookupStallEndsAtFourSeconds()
{
    // Bodies that read as no avatar, and a stall: each moves on to the web host.
    const QList<Json> answers{
        Json{{"body", "<html>维护中</html>"}, {"content_type", "text/html"}},
        Json{{"body", {{"user", Json::array({"x"})}}}},
        Json{{"body", {{"user", {{"avatar_url", 5}, {"avatar", "javascript:x"}}}}}},
    };
    for (const Json &answer : answers) {
        FakePlatform::instance().reset();
        FakePlatform::instance().script("second", "GET", "/api/profile/u-x", answer);
        ForumAvatarLookup lookup;
        const QString got = QCoro::waitFor(lookup.fetch(QStringLiteral("u-x")));
        // One check serves all three answers: the first two end empty after both hosts, the third
        // gives "javascript:x".
        QVERIFY2(got.isEmpty() || got == u"javascript:x", qPrintable(got));
    }
    // A leading "/" always means a path on the given base, so even "//host/a.png" is appended to
    // it and not read as another host.
    QCOMPARE(ForumAvatarLookup::avatarFrom(Json{{"avatar", "//host/a.png"}}, "https://b"), QStringLiteral("https://b//host/a.png"));
    QCOMPARE(ForumAvatarLookup::avatarFrom(Json{{"user", {{"avatarUrl", " file:///etc/passwd "}}}}, "https://b"),
             QStringLiteral("file:///etc/passwd"));
    // JSON that is not an object gives an empty string and no exception.
    QCOMPARE(ForumAvatarLookup::avatarFrom(Json("text"), "https://b"), QString());

    FakePlatform::instance().reset();
    // The second host accepts the request and does not answer. The lookup has to give up on it by
    // itself and go on to the web host, the one that knows u-demo.
    FakePlatform::instance().script("second", "GET", "/api/profile/u-demo", Json{{"stall", true}});
    ForumAvatarLookup lookup;
    QElapsedTimer clock;
    clock.start();
    // The outer limit of 15 seconds turns a lookup that hangs into a failed test. The window below
    // allows for timer slack around the four seconds.
    const QString got = test::waitFor(lookup.fetch(QStringLiteral("u-demo")), 15000);
    QVERIFY2(clock.elapsed() >= 3500 && clock.elapsed() < 10000, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(got.endsWith(QStringLiteral("/static/avatars/u-demo.png")));
}

void TestForumStates::warmupFillsCacheAndSkipsDots()
{
    ZeltoForumThread t = threadOf(QStringLiteral("t-1001"));
    DetailFixture f(t);
    f.loadAll();
    // The loads start the lookups but do not wait for them, so the cache fills some time after
    // loadAll() has returned.
    QTRY_VERIFY(f.state->avatarCache().contains(QStringLiteral("u-demo")));
    QVERIFY(f.state->avatarCache().contains(QStringLiteral("u-alice")));
    QVERIFY(!f.state->avatarCache().contains(QStringLiteral("u-ghost")));
    // A record's own "/" avatar is resolved against the API host.
    QCOMPARE(f.state->avatarFor(QStringLiteral("u-bob"), QStringLiteral("/avatars/u-bob.png")),
             QStringLiteral("https://") + FakePlatform::instance().apiHost() + QStringLiteral("/avatars/u-bob.png"));

    // The first warm-up's last lookups (u-ghost on both hosts) may still be
    // on the wire; they must not land in the recordings checked below.
    test::waitForRequestsToEnd();
    FakePlatform::instance().reset();
    ZeltoForumThread dots = threadOf(QStringLiteral("t-x"));
    // Put into the profile path, ".." would name the parent directory instead of a user, so such
    // an id must not be looked up.
    dots.authorUserId = QStringLiteral("..");
    DetailFixture g(dots);
    // Called directly without loading replies, which leaves the thread's author as the one
    // candidate.
    QCoro::waitFor(g.state->_warmupAvatarUrls());
    QVERIFY(FakePlatform::instance().requests("second").isEmpty());
}

void TestForumStates::replyCases()
{
    // Locked or not published: nothing is sent.
    for (const ZeltoForumThread &t : {threadOf("t-1003", "published", true), threadOf("t-1004", "pending")}) {
        DetailFixture f(t);
        QCoro::waitFor(f.state->_submitReply(QStringLiteral("hi")));
        QVERIFY(requestsTo("api", "/api/forum/threads/" + t.id + "/posts").isEmpty());
    }
    DetailFixture f(threadOf(QStringLiteral("t-1002")));
    // Blanks without a file send nothing.
    QCoro::waitFor(f.state->_submitReply(QStringLiteral(" \n\t ")));
    // No reset came before this, so it also covers the two refused threads above, and it shows
    // that building a fixture sends nothing.
    QVERIFY(FakePlatform::instance().requests("api").isEmpty());
    // A file without text: sent with an empty text and the file.
    f.pickPath = writeFile(m_files, "second.png", "PNGDATA");
    QCoro::waitFor(f.state->_pickReplyAttachment());
    QCOMPARE(f.state->replyFileName(), QStringLiteral("second.png"));
    QSignalSpy posted(f.state.get(), &ForumDetailPageState::replyPosted);
    QCoro::waitFor(f.state->_submitReply(QString()));
    // Taken after the submit has finished, so it holds the POST first and then the GET that reads
    // the replies again from the same path.
    const QList<RecordedRequest> sent = requestsTo("api", "/api/forum/threads/t-1002/posts");
    QCOMPARE(sent.first().method, QStringLiteral("POST"));
    QVERIFY(sent.first().header("Content-Type").startsWith(QStringLiteral("multipart/form-data")));
    QVERIFY(sent.first().body.contains("PNGDATA"));
    QCOMPARE(posted.size(), 1);
    // The picked file is dropped once it has been sent, so the next reply does not carry it again.
    QVERIFY(!f.state->hasReplyFile());
    QCOMPARE(f.replied, 1);
    QVERIFY(f.notices.contains(QStringLiteral("回复已发送")));
    QVERIFY(!f.state->submitting());
    // Replies were read again after the post.
    QCOMPARE(f.state->replies().size(), 2);

    // A refused reply keeps the picked file and names the failure.
    FakePlatform::instance().script("api", "POST", "/api/forum/threads/t-1002/posts",
                                    Json{{"status", 401}, {"body", {{"error", "unauthorized"}}}});
    // pickPath is unchanged, so this picks the same file anew for the reply that will be refused.
    QCoro::waitFor(f.state->_pickReplyAttachment());
    QCoro::waitFor(f.state->_submitReply(QStringLiteral("x")));
    QVERIFY(f.notices.last().startsWith(QStringLiteral("回复失败: ")));
    QVERIFY(f.state->hasReplyFile());
    QVERIFY(!f.state->submitting());
}

void TestForumStates::postedReplyIsNeverReportedFailed()
{
    DetailFixture f(threadOf(QStringLiteral("t-1001")));
    f.loadAll();
    const QStringList before = replyIds(*f.state);
    QVERIFY(!before.isEmpty());
    // Just the two reads after the post are made to fail. The POST is not scripted and succeeds,
    // so the reply is on the platform and must not be reported as failed.
    FakePlatform::instance().script("api", "GET", "/api/forum/threads/t-1001/posts", Json{{"status", 500}});
    FakePlatform::instance().script("api", "GET", "/api/forum/threads/t-1001", Json{{"status", 500}});
    QCoro::waitFor(f.state->_submitReply(QStringLiteral("新回复")));
    QVERIFY(f.notices.contains(QStringLiteral("回复已发送")));
    for (const QString &n : f.notices)
        QVERIFY2(!n.startsWith(QStringLiteral("回复失败")), qPrintable(n));
    // The failed read leaves the old replies on screen, so the new one is not shown yet although
    // it was sent.
    QCOMPARE(replyIds(*f.state), before);
    QCOMPARE(f.state->thread().id, QStringLiteral("t-1001"));
    QCOMPARE(f.replied, 1);
}

void TestForumStates::badAnswersKeepWhatIsShown_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("body");
    QTest::addColumn<bool>("repliesKept");
    // A list that is not one reads as empty (the lenient list rule); a field
    // of the wrong type fails the load, which keeps what is shown.
    QTest::newRow("items not a list") << "/posts" << R"({"items": {"a": 1}})" << false;
    QTest::newRow("floor_no as text") << "/posts" << R"({"items": [{"id": "p", "floor_no": "2"}]})" << true;
    // An empty path addresses the thread itself. Without a usable thread in the answer, the one
    // already shown stays.
    QTest::newRow("thread missing") << "" << R"({"ok": true})" << true;
    QTest::newRow("thread with blank id") << "" << R"({"thread": {"id": "  ", "title": "x"}})" << true;
}

void TestForumStates::badAnswersKeepWhatIsShown()
{
    QFETCH(QString, path);
    QFETCH(QString, body);
    QFETCH(bool, repliesKept);
    DetailFixture f(threadOf(QStringLiteral("t-1001")));
    // The first load puts good data on screen; the second, after the script is set, decides
    // whether it survives.
    f.loadAll();
    const QStringList before = replyIds(*f.state);
    const QString title = f.state->thread().title;
    FakePlatform::instance().script("api", "GET", "/api/forum/threads/t-1001" + path,
                                    Json{{"body", json::parse(body.toUtf8())}});
    f.loadAll();
    QCOMPARE(replyIds(*f.state), repliesKept ? before : QStringList());
    QCOMPARE(f.state->thread().id, QStringLiteral("t-1001"));
    QCOMPARE(f.state->thread().title, title);
    // The next reply still names the thread.
    QCoro::waitFor(f.state->_submitReply(QStringLiteral("ok")));
    QVERIFY(f.notices.contains(QStringLiteral("回复已发送")));
}

void TestForumStates::manyRepliesShowTwoHundred()
{
    FakePlatform::instance().setState(Json{{"forum_many_replies", true}});
    Json many = Json::array();
    // Ids run from p-0 to p-229. Cutting at 200 must keep the front of the list, so the last one
    // shown is p-199.
    for (int i = 0; i < 230; ++i)
        many.push_back({{"id", "p-" + std::to_string(i)}, {"floor_no", i + 2}});
    DetailFixture f(threadOf(QStringLiteral("t-1002")));
    QCoro::waitFor(f.state->_loadReplies());
    QCOMPARE(f.state->replies().size(), 200);
    // Even an answer that ignores the limit shows 200.
    FakePlatform::instance().script("api", "GET", "/api/forum/threads/t-1002/posts", Json{{"body", {{"items", many}}}});
    QCoro::waitFor(f.state->_loadReplies());
    QCOMPARE(f.state->replies().size(), 200);
    QCOMPARE(f.state->replies().last().id, QStringLiteral("p-199"));
}

void TestForumStates::uploadWhileLoadRunsShowsNewFile()
{
    DetailFixture f(threadOf(QStringLiteral("t-1002")));
    // A slow answer with the list as it was before the upload. It is served once, so the load that
    // follows the upload gets the real list.
    FakePlatform::instance().script("api", "GET", "/api/forum/threads/t-1002/attachments",
                                    Json{{"times", 1}, {"delay_ms", 600}, {"body", {{"items", Json::array()}}}});
    // Started but not awaited, so the upload below can overlap with it.
    QCoro::Task<> slowLoad = f.state->_loadAttachments();
    // Waits until the slow request is recorded. Otherwise the upload's own load could be the one
    // that takes the scripted answer.
    QTRY_COMPARE(requestsTo("api", "/api/forum/threads/t-1002/attachments").size(), 1);
    f.pickPath = writeFile(m_files, "notes.txt", "notes");
    QCoro::waitFor(f.state->_uploadAttachment());
    // Lets the old empty answer arrive before checking. It must not replace the list that holds
    // the new file.
    QCoro::waitFor(std::move(slowLoad));
    QTRY_VERIFY(!f.state->loadingAttachments());
    QCOMPARE(f.state->attachments().size(), 1);
    QCOMPARE(f.state->attachments().first().filename, QStringLiteral("notes.txt"));
    QVERIFY(f.notices.contains(QStringLiteral("附件上传成功")));
    QVERIFY(!f.state->uploading());
}

void TestForumStates::uploadRefusesLargeAndEmpty()
{
    DetailFixture f(threadOf(QStringLiteral("t-1002")));
    f.pickPath = writeFile(m_files, "zero.bin", QByteArray());
    QCoro::waitFor(f.state->_uploadAttachment());
    // An empty file is dropped without a notice, unlike one that is too large.
    QVERIFY(f.notices.isEmpty());
    QFile big(m_files.filePath("big.bin"));
    QVERIFY(big.open(QIODevice::WriteOnly));
    // Sets the size without writing the data. One byte over the limit is the smallest size that
    // must be refused.
    QVERIFY(big.resize(forum::kMaxAttachmentBytes + 1));
    big.close();
    f.pickPath = big.fileName();
    QCoro::waitFor(f.state->_uploadAttachment());
    QCOMPARE(f.notices, QStringList{QStringLiteral("上传失败: 文件超过 20 MB")});
    QCoro::waitFor(f.state->_pickReplyAttachment());
    // The reply picker refuses the same file with its own wording, and no file stays picked.
    QCOMPARE(f.notices.last(), QStringLiteral("附件超过 20 MB"));
    QVERIFY(!f.state->hasReplyFile());
    // Both refusals happen before anything is sent.
    QVERIFY(FakePlatform::instance().requests("api").isEmpty());
}

void TestForumStates::downloadLaunchesCopiesOrBlocks()
{
    DetailFixture f(threadOf(QStringLiteral("t-1001")));
    // Makes the launcher report failure, which leads download() to copy the link instead.
    f.launcherWorks = false;
    f.state->download(QStringLiteral("/api/forum/files/a-3004/payloads.txt"));
    const QString link = QStringLiteral("https://") + FakePlatform::instance().apiHost()
                         + QStringLiteral("/api/forum/files/a-3004/payloads.txt");
    // The fixture records the link before reporting failure, so it appears here and among the
    // copies. Both hold the completed link, not the bare path that was passed in.
    QCOMPARE(f.launched, QStringList{link});
    QCOMPARE(f.copied, QStringList{link});
    QCOMPARE(f.notices, QStringList{QStringLiteral("无法拉起浏览器，已复制下载链接")});
}

// Supplies main(). The moc include after it is needed because a class with Q_OBJECT is declared in
// this .cpp, and it has to come after that class.
ZLDK_TEST_GUILESS_MAIN(TestForumStates)
#include "test_forum_states.moc"
