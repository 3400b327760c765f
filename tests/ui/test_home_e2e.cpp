/*
 * Runs the main shell with its home page, forum, blog and competition pages through four user
 * journeys, and checks them against a fake platform that records the requests it gets. Before each
 * journey init() resets the platform, opens a fresh data directory and saves the demo login, and
 * the test then builds its own shell on top of that. Steps go in as button clicks, typed text or
 * directly awaited state calls. Results arrive through the event loop, so they are polled with the
 * QTRY macros. The platform, the preload store and the file picker override are shared by the
 * whole process, so what one test sets in them must be put back before the next.
 */
#include "fake_platform.h"
#include "scoped_data_dir.h"
#include "test_support.h"
#include "wait_for.h"
#include "web_view_script.h"

#include "pages/community/blog/blog_editor_page.h"
#include "pages/community/blog/blog_more_page.h"
#include "pages/community/blog/blog_post_dialog.h"
#include "pages/community/blog/topic_manage_page.h"
#include "pages/community/competition/competition_special_entry_card.h"
#include "pages/community/competition/competition_special_web_view_page.h"
#include "services/community/competition_special_web_view_page_state.h"
#include "services/community/topic_manage_page_state.h"
#include "widgets/common/markdown_view.h"
#include "widgets/common/snack_bar.h"
#include "widgets/web/web_surface.h"
#include "pages/community/forum/forum_detail_page.h"
#include "pages/community/home/article_section.h"
#include "pages/community/home/home_page.h"
#include "pages/community/blog/blog_detail_page.h"
#include "services/community/blog_detail_page_state.h"
#include "platform/detached_task.h"
#include "services/community/blog_more_page_state.h"
#include "services/community/forum_detail_page_state.h"
#include "services/community/my_home_page_state.h"
#include "services/core/app_config_store.h"
#include "services/core/auth_store.h"
#include "services/core/history_store.h"
#include "services/search/global_search_service.h"
#include "services/shell/main_shell_controller.h"
#include "services/startup/bootstrap_preload_store.h"
#include "shell/main_shell.h"
#include "widgets/common/file_picker.h"

#include <QApplication>
#include <QBuffer>
#include <QComboBox>
#include <QFileInfo>
#include <QTextFrame>
#include <QTextTable>
#include <QToolButton>
#include <QDialog>
#include <QFile>
#include <QImage>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace zl;
using zl::test::FakePlatform;
using zl::test::RecordedRequest;
using zl::test::ScopedDataDir;

namespace {

// The home page's content reads; the search index's warm-up reads (pages
// of hundreds) are the shell's.
QStringList contentReads()
{
    // Entries keep the order of the recording. The result is empty when no content was read, which
    // is what the snapshot test relies on.
    QStringList out;
    for (const RecordedRequest &r : FakePlatform::instance().requests("api")) {
        if (r.rawQuery.contains("page_size=200") || r.rawQuery.contains("page_size=300"))
            continue;
        if (r.path.startsWith("/v1/home") || r.path.startsWith("/v1/blog") || r.path.startsWith("/v1/projects")
            || r.path.startsWith("/api/forum"))
            out << r.path + '?' + r.rawQuery;
    }
    return out;
}

// The home section's own reads: the search index reads the posts too
// (page_size=300), at a time of its own that must not end up the "last".
QString lastBlogQuery()
{
    // Overwritten on each match, so the last recorded read wins; it stays empty while there has
    // been none.
    QString out;
    for (const RecordedRequest &r : FakePlatform::instance().requests("api")) {
        const bool indexRead = r.query.contains(std::pair<QString, QString>("page_size", "300"));
        if (r.path == "/v1/blog/posts" && !indexRead) {
            // Pairs are joined in the order they were sent, so the expected strings in the tests
            // also fix the parameter order: page, page_size, topic_id, q.
            QStringList pairs;
            for (const auto &[k, v] : r.query)
                pairs << k + '=' + v;
            out = pairs.join('&');
        }
    }
    return out;
}

// Redrawn controls are hidden before they go: the shown one is the current.
QPushButton *visibleNamed(QWidget *root, const char *name)
{
    // isVisibleTo(root) looks at hidden flags only up to root, so a button scrolled out of view
    // still counts. Returns null when none is shown, which lets callers poll it. Look the button
    // up again after a redraw instead of keeping the pointer.
    for (QPushButton *b : root->findChildren<QPushButton *>(QString::fromLatin1(name)))
        if (b->isVisibleTo(root))
            return b;
    return nullptr;
}

} // namespace

// The home tab in the whole shell against the stand-in platform in demo mode.
class TestHomeE2E : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls initTestCase() once, then init() and cleanup() around each of the test slots
    // below, which run in the order they are declared.
    void initTestCase();
    void init();
    void cleanup();
    void homeFromTheSnapshotThenFiltersPagesPreviewsAndLists();
    void searchHitOpensThePostAndRecordsIt();
    void forumPublishReplyLockedAndModeration();
    void blogWriteEditDeleteTopicAndCompetition();

private:
    // Lives as long as the test object, so one key directory serves all the tests; m_data is made
    // anew for each.
    QTemporaryDir m_keyDir;
    std::unique_ptr<ScopedDataDir> m_data;
};

// The environment variable is set before the platform is first touched, so anything that reads it
// from then on sees the temporary directory.
void TestHomeE2E::initTestCase()
{
    qputenv("ZLDK_KEY_DIR", m_keyDir.path().toLocal8Bit());
    FakePlatform::instance();
    // The competition page's web view trusts the stand-in.
    zl::test::trustStandInInWebViews();
}

// The order matters: the platform is reset before its demo state is set, and the data directory is
// in place before the login and the config are saved. waitFor() holds until each save is done, so
// a shell built afterwards finds both.
void TestHomeE2E::init()
{
    FakePlatform::instance().reset();
    FakePlatform::instance().setState(Json{{"home_demo", true}});
    m_data = std::make_unique<ScopedDataDir>();
    zl::test::waitFor(AuthStore().save(AuthState{QStringLiteral("tok-demo"), QStringLiteral("demo")}));
    zl::test::waitFor(AppConfigStore().save(AppConfig{.defaultLaunchPage = QStringLiteral("home")}));
    // A snapshot left in the process-wide store would let a later shell start from another test's
    // data.
    BootstrapPreloadStore::instance().clear();
}

// Undoes init() in reverse: the preload store is emptied while the data directory still exists.
void TestHomeE2E::cleanup()
{
    BootstrapPreloadStore::instance().clear();
    m_data.reset();
}

void TestHomeE2E::homeFromTheSnapshotThenFiltersPagesPreviewsAndLists()
{
    // Taken before there is a shell, then handed to it below as its homePreload.
    const auto snapshot = zl::test::waitFor(BootstrapPreloadStore::instance().preloadHome());
    QVERIFY(snapshot);
    // Resetting again here keeps the preload's own reads out of the count further down, so what
    // contentReads() finds comes from the shell. The demo state has to be set once more after the
    // reset, as in init().
    FakePlatform::instance().control("POST", "/reset");
    FakePlatform::instance().setState(Json{{"home_demo", true}});

    MainShell shell({.auth = AuthState{QStringLiteral("tok-demo"), QStringLiteral("demo")}, .homePreload = snapshot});
    shell.resize(1440, 900);
    shell.show();
    QVERIFY(QTest::qWaitForWindowExposed(&shell));
    QTRY_VERIFY(shell.homePage());
    MyHomePage *home = shell.homePage();
    QTRY_COMPARE(home->viewKey(), QStringLiteral("home-data-1"));
    QTRY_VERIFY(home->articleSection());
    QVERIFY(home->startedFromPreload());
    // That nothing happens cannot be polled: a QTRY check would pass at once. The fixed pause
    // gives a stray read time to arrive. Comparing the joined paths, not a count, makes a failure
    // print which reads were made.
    QTest::qWait(300);
    QCOMPARE(contentReads().join(" "), QString());

    // "SQL", then a topic chip: page 1 with both; then the next page.
    ArticleSection *section = home->articleSection();
    section->searchField()->setText(QStringLiteral("SQL"));
    QTest::keyClick(section->searchField(), Qt::Key_Return);
    QTRY_COMPARE(lastBlogQuery(), QStringLiteral("page=1&page_size=6&q=SQL"));
    // The section must be idle before the next filter goes in, here and after each later change,
    // so two loads do not overlap.
    QTRY_VERIFY(!home->state()->blogSection().loading);
    // Finds the first shown chip other than "全部", searching afresh on each call because a reload
    // may have redrawn the chips.
    const auto topicChip = [section]() -> QPushButton * {
        for (QPushButton *b : section->findChildren<QPushButton *>("filterChip"))
            if (b->isVisibleTo(section) && b->text() != QStringLiteral("全部"))
                return b;
        return nullptr;
    };
    QTRY_VERIFY(topicChip());
    topicChip()->click();
    QTRY_VERIFY(lastBlogQuery().contains("topic_id="));
    // The topic id is not known in advance, so the two ends are checked around it:
    // page=1&page_size=6&topic_id=…&q=SQL. Page 1 shows that a new filter starts from the
    // beginning, and q that the search text is kept.
    QVERIFY(lastBlogQuery().startsWith("page=1&page_size=6&topic_id="));
    QVERIFY(lastBlogQuery().endsWith("&q=SQL"));
    QTRY_VERIFY(!home->state()->blogSection().loading);
    // Back to all posts: the demo posts page.
    zl::test::waitFor(home->state()->_setBlogTopicId(QString()));
    zl::test::waitFor(home->state()->_setBlogQuery(QString()));
    // A click on a disabled button does nothing, so the pager must be both shown and enabled
    // first.
    QTRY_VERIFY(visibleNamed(section, "pagerNext") && visibleNamed(section, "pagerNext")->isEnabled());
    visibleNamed(section, "pagerNext")->click();
    // With both filters cleared, topic_id and q are left out of the query altogether, not sent
    // empty.
    QTRY_COMPARE(lastBlogQuery(), QStringLiteral("page=2&page_size=6"));
    QTRY_VERIFY(!home->state()->blogSection().loading);

    // The preview at 1440.
    QVERIFY(section->wideLayout());
    // The preview key is "preview-" followed by the post's id, so the id of the first listed post
    // tells which preview to expect.
    const QString first = home->state()->blog()->posts.items.first().id;
    // The content block keeps its full width while the preview opens.
    QWidget *block = home->findChild<QWidget *>(QStringLiteral("homeDesktopBlock"));
    QVERIFY(block);
    QCOMPARE(block->width(), MyHomePage::kMaxContentWidth);
    // The hover is reported directly to the section, so the test does not depend on where the real
    // mouse pointer is.
    section->hover()->enterRow(first);
    QTRY_COMPARE(section->previewKey(), QStringLiteral("preview-") + first);
    // The width is measured again after a pause, since the key may change before the layout has
    // settled.
    QTest::qWait(300);
    QCOMPARE(block->width(), MyHomePage::kMaxContentWidth);

    // "查看更多" lists twenty.
    section->findChild<QPushButton *>("blogMore")->click();
    BlogMorePage *more = nullptr;
    // The assignment sits inside the macro, so the lookup is repeated on every try and the pointer
    // is set once the page exists. The same pattern is used for the other pages and dialogs.
    QTRY_VERIFY((more = shell.findChild<BlogMorePage *>()));
    QTRY_VERIFY(more->state()->content().data);
    // Handed the home page's number unchanged (pages of six): page 3 of 20s.
    QCOMPARE(more->state()->page(), 3);
    QTRY_VERIFY(visibleNamed(more, "pagerPrevious") && visibleNamed(more, "pagerPrevious")->isEnabled());
    zl::test::waitFor(more->state()->_changePage(1));
    // 26 posts at 20 a page make 2 pages: 20 on the first and 6 on the second.
    QCOMPARE(more->state()->content().data->posts.items.size(), 20);
    QCOMPARE(BlogMorePageState::pagerText(more->state()->content().data->posts.meta),
             QStringLiteral("第 1 / 2 页 · 共 26 篇"));
    // The rows are polled even though the state already holds the data, because the widgets may be
    // drawn later.
    QTRY_COMPARE(more->findChildren<QWidget *>("blogMoreRow").size(), 20);
    more->finish();
    QTRY_VERIFY(!shell.findChild<BlogMorePage *>());
}

void TestHomeE2E::searchHitOpensThePostAndRecordsIt()
{
    // No snapshot is passed in this time, so the home page has to load its own content.
    MainShell shell({.auth = AuthState{QStringLiteral("tok-demo"), QStringLiteral("demo")}});
    shell.resize(1440, 900);
    shell.show();
    QVERIFY(QTest::qWaitForWindowExposed(&shell));
    QTRY_VERIFY(shell.homePage());
    const QString id = QStringLiteral("post-demo-07");
    // The hit is handed to the controller as if picked from the results; no search is typed or
    // run.
    shell.controller()->onSearchSelect(SearchHit{id, SearchKind::article, id, QString(), 0, std::nullopt});
    BlogDetailPage *detail = nullptr;
    QTRY_VERIFY((detail = shell.findChild<BlogDetailPage *>()));
    QCOMPARE(detail->state()->pageArticle().id, id);
    QCOMPARE(shell.homePage()->openArticleId(), id);
    // The history is loaded from the store again on every try, because the entry may be written
    // after the page has opened. Kind and id must both match.
    QTRY_VERIFY([&] {
        for (const HistoryEntry &e : zl::test::waitFor(HistoryStore().load()))
            if (e.kind == HistoryKind::blog && e.targetId == id)
                return true;
        return false;
    }());
    detail->finish();
    QTRY_VERIFY(!shell.findChild<BlogDetailPage *>());
    // An empty id means that no post is open, so closing the page must also clear the home page's
    // record of it.
    QTRY_COMPARE(shell.homePage()->openArticleId(), QString());
}

namespace {

// A 24 by 16 image in one colour, encoded in memory. Callers pass different colours, so the files
// they make differ in content.
QByteArray pngBytes(Qt::GlobalColor color)
{
    QImage image(24, 16, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Counts only previews that are really on screen and exactly this tall, so a hidden preview or one
// of another height adds nothing.
int visiblePreviews(QWidget *root, int height)
{
    int shown = 0;
    for (QWidget *w : root->findChildren<QWidget *>(QStringLiteral("forumPreview")))
        shown += w->isVisible() && w->height() == height ? 1 : 0;
    return shown;
}

} // namespace

void TestHomeE2E::forumPublishReplyLockedAndModeration()
{
    QTemporaryDir files;
    const QString second = files.filePath(QStringLiteral("second.png"));
    {
        // The inner scope closes the file, and so flushes it, before the picker hands out its
        // path.
        QFile f(second);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(pngBytes(Qt::red));
    }
    MainShell shell({.auth = AuthState{QStringLiteral("tok-demo"), QStringLiteral("demo")}});
    shell.resize(1440, 900);
    shell.show();
    QVERIFY(QTest::qWaitForWindowExposed(&shell));
    QTRY_VERIFY(shell.homePage());
    MyHomePage *home = shell.homePage();
    QTRY_VERIFY(home->state()->forum());
    // For the demo user the button must not exist at all, not even hidden. It is expected once the
    // administrator logs in below.
    QVERIFY(!home->findChild<QPushButton *>(QStringLiteral("forumModerate")));

    // 1. Publish with a PNG, open it, reply with a second PNG: both previews show.
    forum::ThreadDraft draft;
    draft.title = QStringLiteral("带图的新帖");
    draft.tags = QStringLiteral("Web, 截图");
    // The first picture is attached from memory, while the reply's picture goes through the file
    // picker, so both ways in are covered.
    draft.takeAttachment(pngBytes(Qt::blue), QStringLiteral("first.png"));
    zl::test::waitFor(home->state()->publishThread(draft));
    QTRY_VERIFY(!home->state()->forumSection().loading);
    // A copy, so it stays valid when the list is reloaded. The draft has no id to search by, hence
    // the match on the title.
    std::optional<ZeltoForumThread> created;
    for (const ZeltoForumThread &t : home->state()->forum()->threads.items)
        if (t.title == QStringLiteral("带图的新帖"))
            created = t;
    QVERIFY(created);
    // Started without waiting for it, so the test can go on and work the page while the call is
    // still running.
    runDetached(home->state()->_openForumThreadDetail(*created), QStringLiteral("test"));
    ForumDetailPage *page = nullptr;
    QTRY_VERIFY((page = shell.findChild<ForumDetailPage *>()));
    QTRY_COMPARE(visiblePreviews(page, 140), 1);
    // Stands in for the file dialog, which would otherwise wait for a person. The path is captured
    // by value.
    FilePicker::setOverride([second] { return second; });
    page->findChild<QPushButton *>(QStringLiteral("forumReplyAttach"))->click();
    QTRY_VERIFY(page->state()->hasReplyFile());
    page->findChild<QPushButton *>(QStringLiteral("forumReplySend"))->click();
    QTRY_COMPARE(page->state()->replies().size(), 1);
    // Replies and attachments load separately, so both must be finished before the previews are
    // counted.
    QTRY_VERIFY(!page->state()->loadingAttachments() && !page->state()->loadingReplies());
    // The count at height 140 goes from 1 to 2 once the reply's picture is in; those at 120 are
    // counted apart.
    QTRY_COMPARE(visiblePreviews(page, 140), 2);
    QTRY_COMPARE(visiblePreviews(page, 120), 2);
    // The override is static and would outlast this test, so it is taken off once the reply is in.
    FilePicker::setOverride(nullptr);
    page->finish();
    // The old page must be gone before the next one opens, or findChild() could return it again
    // for the locked thread.
    QTRY_VERIFY(!shell.findChild<ForumDetailPage *>());

    // 2. The locked thread cannot be answered.
    ZeltoForumThread locked;
    // Only the id is filled in; the lock flag is polled below to give the page time to load the
    // thread.
    locked.id = QStringLiteral("t-1003");
    runDetached(home->state()->_openForumThreadDetail(locked), QStringLiteral("test"));
    QTRY_VERIFY((page = shell.findChild<ForumDetailPage *>()));
    QTRY_VERIFY(page->state()->thread().locked);
    QTRY_COMPARE(page->replyField()->placeholderText(), QStringLiteral("当前帖子不可回复"));
    QVERIFY(!page->replyField()->isEnabled());
    page->finish();
    QTRY_VERIFY(!shell.findChild<ForumDetailPage *>());

    // 3. As an administrator: approve t-1004, which then appears in the list.
    FakePlatform::instance().setState(
        Json{{"tokens", {{"tok-admin", {{"user_id", "u-admin"}, {"user_name", "admin"}, {"is_admin", true}}}}}});
    // The platform learns the administrator's token first, then the client switches to it, and
    // only then is the forum reloaded, so the reload already runs under the new login.
    zl::test::waitFor(AuthStore().save(AuthState{QStringLiteral("tok-admin"), QStringLiteral("admin")}));
    zl::test::waitFor(home->state()->reloadForum());
    QTRY_VERIFY(visibleNamed(home, "forumModerate"));
    visibleNamed(home, "forumModerate")->click();
    QDialog *dialog = nullptr;
    QTRY_VERIFY((dialog = shell.window()->findChild<QDialog *>(QStringLiteral("forumModerationDialog"))));
    // The dialog can open before its entries are there, so the approve button is waited for
    // separately.
    QTRY_VERIFY(dialog->findChild<QPushButton *>(QStringLiteral("forumModerationApprove")));
    dialog->findChild<QPushButton *>(QStringLiteral("forumModerationApprove"))->click();
    // Nothing here closes the dialog: it has to go by itself after the approval.
    QTRY_VERIFY(!shell.window()->findChild<QDialog *>(QStringLiteral("forumModerationDialog")));
    QTRY_VERIFY([&] {
        for (const ZeltoForumThread &t : home->state()->forum()->threads.items)
            if (t.id == QStringLiteral("t-1004"))
                return true;
        return false;
    }());
}

namespace {

// Searches all widgets of the application, because a dialog may be a window of its own. A null
// name accepts any. The order of allWidgets() is not defined, so use it only where a single match
// can be on screen.
template<typename T>
T *shownWidget(const char *name = nullptr)
{
    for (QWidget *w : QApplication::allWidgets())
        if (auto *t = qobject_cast<T *>(w); t && t->isVisible() && (!name || t->objectName() == QLatin1String(name)))
            return t;
    return nullptr;
}

// Typed text, as an input method commits it (the key helpers take ASCII only).
void typeText(QWidget *field, const QString &text)
{
    // The text goes in at the cursor and adds to what is there; it does not replace it.
    // sendEvent() delivers at once and does not take ownership, so the event can live on the
    // stack.
    field->setFocus();
    QInputMethodEvent commit;
    commit.setCommitString(text);
    QApplication::sendEvent(field, &commit);
}

// A QTextTable is a QTextFrame, so tables turn up among the child frames. Only direct children of
// the root frame are looked at, not tables nested deeper.
bool hasTable(QTextDocument *document)
{
    for (QTextFrame *frame : document->rootFrame()->childFrames())
        if (qobject_cast<QTextTable *>(frame))
            return true;
    return false;
}

// Returns a copy that outlives a reload. Nothing is returned while the blog is not loaded or when
// the post is not on the loaded page, so a caller checking for absence should also check that
// loading has ended.
std::optional<ZeltoArticle> postTitled(MyHomePage *home, const QString &title)
{
    if (!home->state()->blog())
        return std::nullopt;
    for (const ZeltoArticle &a : home->state()->blog()->posts.items)
        if (a.title == title)
            return a;
    return std::nullopt;
}

} // namespace

// The blog's writes and the competition page in the whole client over TLS:
// as demo a post with a new topic, an uploaded PNG and a table, read, edited
// in preview and deleted; as admin that topic deleted; the competition page
// opened from its card and its links followed.
void TestHomeE2E::blogWriteEditDeleteTopicAndCompetition()
{
    QTemporaryDir files;
    // The file name matters: the upload is expected to put it into the post as the picture's
    // alternative text.
    const QString picture = files.filePath(QStringLiteral("shot.png"));
    {
        QFile f(picture);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(pngBytes(Qt::darkGreen));
    }
    MainShell shell({.auth = AuthState{QStringLiteral("tok-demo"), QStringLiteral("demo")}});
    shell.resize(1440, 900);
    shell.show();
    QVERIFY(QTest::qWaitForWindowExposed(&shell));
    QTRY_VERIFY(shell.homePage());
    MyHomePage *home = shell.homePage();
    QTRY_VERIFY(home->state()->blog());
    QTRY_VERIFY(visibleNamed(home, "blogCreatePost"));

    // 1. "投稿" with a new topic, a PNG and a table; then the post reads back.
    visibleNamed(home, "blogCreatePost")->click();
    BlogPostDialog *dialog = nullptr;
    QTRY_VERIFY((dialog = shownWidget<BlogPostDialog>()));
    typeText(dialog->findChild<QLineEdit *>(QStringLiteral("blogPostTitle")), QStringLiteral("端到端的文章"));
    typeText(dialog->findChild<QLineEdit *>(QStringLiteral("blogPostExcerpt")), QStringLiteral("从投稿到删除"));
    typeText(dialog->findChild<QLineEdit *>(QStringLiteral("blogPostNewTopicName")), QStringLiteral("端到端"));
    dialog->findChild<QPushButton *>(QStringLiteral("blogPostAddTopic"))->click();
    auto *topics = dialog->findChild<QComboBox *>(QStringLiteral("blogPostTopic"));
    // The new topic must be in the list and selected before submitting, so that the post is filed
    // under it. Only the start is compared, as more text may follow the name.
    QTRY_VERIFY(topics->currentText().startsWith(QStringLiteral("端到端")));
    FilePicker::setOverride([picture] { return picture; });
    dialog->findChild<QPushButton *>(QStringLiteral("blogPostUpload"))->click();
    auto *content = dialog->findChild<QPlainTextEdit *>(QStringLiteral("blogPostContent"));
    // The address after the bracket is given by the upload, so only the part before it can be
    // compared.
    QTRY_VERIFY(content->toPlainText().startsWith(QStringLiteral("![shot.png](")));
    FilePicker::setOverride(nullptr);
    // Moved to the end so the table lands after the picture. The blank line at the start of the
    // inserted text makes the table a block of its own in Markdown.
    content->moveCursor(QTextCursor::End);
    content->insertPlainText(QStringLiteral("\n\n| 项 | 值 |\n|---|---|\n| 端口 | 443 |\n"));
    dialog->findChild<QPushButton *>(QStringLiteral("blogPostSubmit"))->click();
    QTRY_VERIFY_WITH_TIMEOUT(postTitled(home, QStringLiteral("端到端的文章")), 10000);
    // Kept as a copy because its topicId is still needed in step 4, when the post itself has been
    // deleted.
    const ZeltoArticle created = *postTitled(home, QStringLiteral("端到端的文章"));
    runDetached(home->state()->_openArticleDetail(created), QStringLiteral("test"));
    BlogDetailPage *detail = nullptr;
    QTRY_VERIFY((detail = shell.findChild<BlogDetailPage *>()));
    auto *markdown = detail->findChild<MarkdownView *>(QStringLiteral("blogDetailMarkdown"));
    QTRY_VERIFY(markdown->isVisible());
    // A count of 1 shows that the uploaded picture was loaded back, not merely that its link is in
    // the text.
    QTRY_VERIFY_WITH_TIMEOUT(markdown->loadedImageCount() == 1, 10000);
    QVERIFY(hasTable(markdown->document()));

    // 2. Edited in preview and saved: the detail page shows the change.
    QTRY_VERIFY(detail->findChild<QPushButton *>(QStringLiteral("blogDetailEdit"))->isVisible());
    detail->findChild<QPushButton *>(QStringLiteral("blogDetailEdit"))->click();
    BlogEditorPage *editor = nullptr;
    QTRY_VERIFY((editor = shell.findChild<BlogEditorPage *>()));
    auto *editText = editor->findChild<QPlainTextEdit *>(QStringLiteral("blogEditorContent"));
    // Wait for the post's text to arrive: words inserted into the empty field could be overwritten
    // by it.
    QTRY_VERIFY(!editText->toPlainText().isEmpty());
    editText->moveCursor(QTextCursor::End);
    editText->insertPlainText(QStringLiteral("\n\n编辑后的结语"));
    editor->findChild<QPushButton *>(QStringLiteral("blogEditorPreviewTab"))->click();
    QTRY_VERIFY(editor->findChild<QWidget *>(QStringLiteral("blogEditorPreviewBox"))->isVisible());
    // Saved while the preview is showing, so the edit has to survive the change of tab.
    editor->findChild<QPushButton *>(QStringLiteral("blogEditorSave"))->click();
    QTRY_VERIFY_WITH_TIMEOUT(!shell.findChild<BlogEditorPage *>(), 10000);
    // Reads the same view that was found before the edit, so the open detail page has to update in
    // place.
    QTRY_VERIFY_WITH_TIMEOUT(markdown->toPlainText().contains(QStringLiteral("编辑后的结语")), 10000);

    // 3. Deleted: the page closes and the home list reloads without it.
    detail->findChild<QPushButton *>(QStringLiteral("blogDetailDelete"))->click();
    QDialog *confirm = nullptr;
    QTRY_VERIFY((confirm = shownWidget<QDialog>("blogDeleteDialog")));
    confirm->findChild<QPushButton *>(QStringLiteral("blogDeleteConfirm"))->click();
    QTRY_VERIFY_WITH_TIMEOUT(!shell.findChild<BlogDetailPage *>(), 10000);
    // Both conditions are needed, since postTitled() also finds nothing while the blog has no
    // data.
    QTRY_VERIFY_WITH_TIMEOUT(!postTitled(home, QStringLiteral("端到端的文章")) && !home->state()->blogSection().loading,
                             10000);

    // 4. As admin: the new topic deleted under "标签管理".
    FakePlatform::instance().setState(
        Json{{"tokens", {{"tok-admin", {{"user_id", "u-admin"}, {"user_name", "admin"}, {"is_admin", true}}}}}});
    // Unlike the forum step, nothing is reloaded by hand: saving the login alone must bring up the
    // topic button.
    zl::test::waitFor(AuthStore().save(AuthState{QStringLiteral("tok-admin"), QStringLiteral("admin")}));
    QTRY_VERIFY(visibleNamed(home, "blogManageTopics"));
    visibleNamed(home, "blogManageTopics")->click();
    TopicManagePage *manage = nullptr;
    QTRY_VERIFY((manage = shell.findChild<TopicManagePage *>()));
    const QString topicId = created.topicId;
    QVERIFY(!topicId.isEmpty());
    // Finds the delete button of the row that carries this topic's id. Null means the row is gone
    // or hidden, so the same call serves to wait for the row and later for its removal.
    const auto rowDelete = [manage, topicId]() -> QPushButton * {
        for (QWidget *row : manage->findChildren<QWidget *>(QStringLiteral("topicManageRow")))
            if (row->isVisible() && row->property("topicId").toString() == topicId)
                return row->findChild<QPushButton *>(QStringLiteral("topicManageDelete"));
        return nullptr;
    };
    QTRY_VERIFY_WITH_TIMEOUT(rowDelete(), 10000);
    rowDelete()->click();
    QDialog *topicConfirm = nullptr;
    QTRY_VERIFY((topicConfirm = shownWidget<QDialog>("topicDeleteConfirm")));
    topicConfirm->findChild<QPushButton *>(QStringLiteral("topicDeleteConfirmButton"))->click();
    // The row could also be absent while the page is reloading, so the status must be back to list
    // as well.
    QTRY_VERIFY_WITH_TIMEOUT(!rowDelete() && manage->state()->status() == TopicManagePageState::Status::list, 10000);
    manage->finish();
    QTRY_VERIFY(!shell.findChild<TopicManagePage *>());

    // 5. The competition page from its card, its links followed.
    if (!zl::test::webViewsTrustStandIn())
        QSKIP("no certificate store for the stand-in (certutil of libnss3-tools makes it)");
    // Joined without adding a slash, so the base address has to end in one.
    const QString address = FakePlatform::instance().baseUrl(QStringLiteral("web")) + QStringLiteral("competition/special");
    shell.controller()->setCompetitionSpecialUrl(address);
    // The address is given to the controller and must reach the home page's fields before the card
    // is looked for.
    QTRY_COMPARE(home->fields().competitionSpecialUrl, address);
    CompetitionSpecialEntryCard *card = nullptr;
    QTRY_VERIFY((card = shownWidget<CompetitionSpecialEntryCard>()));
    // A click lands where the window shows the card: scrolled into view first.
    home->scrollArea()->ensureWidgetVisible(card);
    // Lets the scroll take effect before the click, which is placed at a point inside the card.
    QTest::qWait(50);
    QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(40, 20));
    CompetitionSpecialWebViewPage *special = nullptr;
    QTRY_VERIFY((special = shell.findChild<CompetitionSpecialWebViewPage *>()));
    // Kept so that the end of the step can show that the links did not replace the view.
    WebSurface *view = special->webView();
    // Twenty seconds, longer than for the later links, because this first load includes starting
    // the web view.
    QTRY_VERIFY_WITH_TIMEOUT(view->title().contains(QStringLiteral("比赛专题 · 首页")), 20000);
    zl::test::clickElement(view, QStringLiteral("second"));
    QTRY_VERIFY_WITH_TIMEOUT(view->title().contains(QStringLiteral("赛程")), 10000);
    zl::test::clickElement(view, QStringLiteral("home"));
    QTRY_VERIFY_WITH_TIMEOUT(view->title().contains(QStringLiteral("首页")), 10000);
    zl::test::clickElement(view, QStringLiteral("mail"));
    // A mailto link must not be followed; the message names the blocked scheme.
    QTRY_COMPARE_WITH_TIMEOUT(special->snackBar()->text(), QStringLiteral("仅支持 http/https，已拦截: mailto"), 10000);
    zl::test::clickElement(view, QStringLiteral("blank"));
    // The last page loaded was "首页", so "赛程" in the title now can only come from this link. With
    // the comparison below, it shows that the link opened in the same view and not in a second
    // one.
    QTRY_VERIFY_WITH_TIMEOUT(view->title().contains(QStringLiteral("赛程")), 15000);
    QCOMPARE(special->webView(), view);
    // The exit button (back with the clicks) closes it; the home page is as it was.
    QVERIFY(special->state()->_exitVisible);
    special->exitButton()->click();
    QTRY_VERIFY(!shell.findChild<CompetitionSpecialWebViewPage *>());
    // The same pointer, so the home page was kept underneath and not built again.
    QCOMPARE(shell.homePage(), home);
}

// The .moc include that follows is required because the Q_OBJECT class is declared in a .cpp file.
ZLDK_TEST_MAIN(TestHomeE2E)
#include "test_home_e2e.moc"
