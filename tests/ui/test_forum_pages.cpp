#include "fake_platform.h"
#include "scoped_data_dir.h"
#include "test_support.h"
#include "wait_for.h"

#include "pages/community/forum/forum_detail_page.h"
#include "pages/community/forum/forum_more_page.h"
#include "pages/community/forum/forum_views.h"
#include "pages/community/home/home_page.h"
#include "platform/detached_task.h"
#include "platform/json.h"
#include "services/community/forum_detail_page_state.h"
#include "services/community/forum_more_page_state.h"
#include "services/community/my_home_page_state.h"
#include "services/core/auth_store.h"
#include "widgets/common/elided_label.h"
#include "widgets/common/markdown_view.h"
#include "widgets/common/file_picker.h"
#include "widgets/common/plain_text.h"

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QTextBlock>
#include <QToolButton>

#include <algorithm>
#include <memory>

using namespace zl;
using zl::test::FakePlatform;
using zl::test::ScopedDataDir;

namespace {

// Makes a thread without asking the platform. The title carries markup so that a label which
// rendered it would be noticed, and the tags are numbered from tag0 so that a test can search for
// one.
ZeltoForumThread threadOf(const QString &id, qsizetype tags = 0)
{
    ZeltoForumThread t;
    t.id = id;
    t.title = QStringLiteral("<b>标题</b> ") + id;
    t.authorName = QStringLiteral("作者");
    t.status = QStringLiteral("published");
    for (qsizetype i = 0; i < tags; ++i)
        t.tags << QStringLiteral("tag%1").arg(i);
    return t;
}

template <typename T>
T *topLevel()
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (auto *found = qobject_cast<T *>(w); found && w->isVisible())
            return found;
    }
    return nullptr;
}

// Looks only at visible dialogs, so one that was closed but not yet deleted counts as gone. Tests
// poll this both for a dialog to open and, with the result negated, for it to close.
QDialog *dialogNamed(const QString &name)
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (auto *d = qobject_cast<QDialog *>(w); d && d->objectName() == name && d->isVisible())
            return d;
    }
    return nullptr;
}

QStringList buttonTexts(QWidget *root)
{
    QStringList out;
    for (const QPushButton *b : root->findChildren<QPushButton *>())
        out << b->text();
    return out;
}

// The card must hold a subtitle label; the result of the lookup is used without a null check.
int subtitleLines(QWidget *card)
{
    return card->findChild<ElidedLabel *>(QStringLiteral("forumThreadSubtitle"))->maxLines();
}

// Returns a page that is already shown but still loading. The caller owns it and calls settle()
// before looking at its contents. The height is the same for all callers; only the width and the
// narrow flag vary.
std::unique_ptr<ForumDetailPage> showDetail(ZeltoForumThread t, int width, bool narrow = false)
{
    ForumThreadRequest request;
    request.thread = std::move(t);
    request.allowLocalFallback = false;
    request.narrowDesktopContent = narrow;
    auto page = std::make_unique<ForumDetailPage>(std::move(request));
    page->resize(width, 900);
    page->show();
    return page;
}

// The built replies of a page, top to bottom, by the text each shows.
QStringList builtReplyTexts(ForumDetailPage *page)
{
    // Positions are compared in this widget's coordinates, because y() alone is relative to a
    // direct parent and replies need not share one.
    QWidget *body = page->scrollArea()->widget();
    QList<QWidget *> replies;
    for (QWidget *w : page->findChildren<QWidget *>(QStringLiteral("forumReply")))
        if (w->isVisible())
            replies << w;
    // findChildren() follows the object tree, not the screen, so the order has to come from the
    // positions.
    std::sort(replies.begin(), replies.end(),
              [body](QWidget *a, QWidget *b) { return a->mapTo(body, QPoint()).y() < b->mapTo(body, QPoint()).y(); });
    QStringList out;
    for (QWidget *w : replies) {
        // A reply without a body view still adds an empty string, so the list keeps one entry for
        // each visible reply.
        auto *view = w->findChild<MarkdownView *>(QStringLiteral("forumBody"));
        out << (view ? view->markdownText() : QString());
    }
    return out;
}

// Waits in the order the page works: first the three loads, then the building of the list from
// what they brought. Asking for the list first could be answered by the contents from before a
// reload.
void settle(ForumDetailPage *page)
{
    QTRY_VERIFY(!page->state()->loadingReplies() && !page->state()->loadingAttachments()
                && !page->state()->refreshingThread());
    // The posts and cards out of view come in later turns.
    QTRY_VERIFY(page->listComplete());
    // A short further run of the event loop lets events posted by the last step be handled before
    // a test measures.
    QTest::qWait(50);
}

} // namespace

class TestForumPages : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void sectionCardsPlaceholdersAndButtons_data();
    void sectionCardsPlaceholdersAndButtons();
    void listPageBarAndCards();
    void createDialogWithAttachment();
    void moderationDialogApprovesAndReopensEmpty();
    void threadPageShowsPostsAttachmentsAndPreviews();
    void uploadedFileRedrawsOnlyWhatShowsIt();
    void repliesReloadKeepsTheOpeningPostAndFiles();
    void openingPostReadsAtLineHeight160();
    void replyBarFollowsThread();
    void compactAndNarrowLayout();
    void longThreadBuildsInTurnsAndScrollsToItsLastReply();

private:
    // Both directories last as long as the test object, not one test. Files written by one test
    // are still there for the next, so each test uses its own file name.
    QTemporaryDir m_keyDir;
    QTemporaryDir m_files;
    // Made anew in init() and dropped in cleanup(), so no test sees the data of another.
    std::unique_ptr<ScopedDataDir> m_data;
};

void TestForumPages::initTestCase()
{
    // Set once, before init() saves the first sign-in through AuthStore.
    qputenv("ZLDK_KEY_DIR", m_keyDir.path().toLocal8Bit());
    FakePlatform::instance();
}

void TestForumPages::init()
{
    FakePlatform::instance().reset();
    m_data = std::make_unique<ScopedDataDir>();
    // The sign-in is saved after the data directory is in place, and waited for, so that a page
    // made by the test starts as the demo user.
    QCoro::waitFor(AuthStore().save(AuthState{QStringLiteral("tok-demo"), QStringLiteral("demo")}));
}

// Runs after a failed test too, where an early return may have left a dialog open. The picker
// override is static and would otherwise carry over into the next test.
void TestForumPages::cleanup()
{
    FilePicker::setOverride(nullptr);
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (qobject_cast<QDialog *>(w) || qobject_cast<RoutePage *>(w))
            w->close();
    }
    // Dropped here rather than by the assignment in init(), which would construct the new
    // directory object before destroying the old one.
    m_data.reset();
}

// The page size is 6, so 4 threads leave 6 - 4 = 2 placeholders and 6 threads leave none. With 8
// threads the difference is negative and must count as none as well.
void TestForumPages::sectionCardsPlaceholdersAndButtons_data()
{
    QTest::addColumn<int>("threads");
    QTest::addColumn<int>("page");
    QTest::addColumn<bool>("hasNext");
    QTest::addColumn<bool>("admin");
    QTest::addColumn<int>("placeholders");
    QTest::newRow("four threads, page 1") << 4 << 1 << true << false << 2;
    QTest::newRow("six threads, page 2, last") << 6 << 2 << false << true << 0;
    QTest::newRow("eight threads") << 8 << 3 << true << true << 0;
}

// Builds the section straight from a set of values, with no page and no requests, so each widget
// can be traced to one of the fields below.
void TestForumPages::sectionCardsPlaceholdersAndButtons()
{
    QFETCH(int, threads);
    QFETCH(int, page);
    QFETCH(bool, hasNext);
    QFETCH(bool, admin);
    QFETCH(int, placeholders);
    forumviews::SectionValues values;
    // Every thread gets five tags; without them the later check that no tag is shown would prove
    // nothing.
    for (int i = 0; i < threads; ++i)
        values.threads.items << threadOf(QStringLiteral("t-%1").arg(i), 5);
    // One pinned thread, so exactly one pin icon is expected among all the cards.
    values.threads.items.first().pinned = true;
    values.threads.page = page;
    values.threads.pageSize = 6;
    values.threads.total = 100;
    values.threads.hasNext = hasNext;
    values.isAdmin = admin;
    // Given in every row, admin or not, so the presence of the button depends on isAdmin alone.
    values.onModerate = [] {};
    if (page >= 2)
        values.onPreviousPage = [] {};
    // Also given when there is no next page, so a disabled button must come from hasNext. The
    // previous handler, in contrast, is given only from page 2 on.
    values.onNextPage = [] {};
    // The section is returned without a parent, so the test has to own it.
    std::unique_ptr<QWidget> section(forumviews::forumSection(values));
    QCOMPARE(section->findChildren<QWidget *>(QStringLiteral("forumThreadCard")).size(), threads);
    QCOMPARE(section->findChildren<QWidget *>(QStringLiteral("homePlaceholder")).size(), placeholders);
    QCOMPARE(bool(section->findChild<QPushButton *>(QStringLiteral("forumModerate"))), admin);
    QCOMPARE(section->findChild<QPushButton *>(QStringLiteral("pagerPrevious"))->isEnabled(), page >= 2);
    QCOMPARE(section->findChild<QPushButton *>(QStringLiteral("pagerNext"))->isEnabled(), hasNext);
    QCOMPARE(section->findChildren<QLabel *>(QStringLiteral("forumPinIcon")).size(), 1);
    // No tags in the section's cards; titles are drawn as they are.
    const auto cards = section->findChildren<QWidget *>(QStringLiteral("forumThreadCard"));
    // The section allows the subtitle one line; the cards of the list page allow two.
    QCOMPARE(subtitleLines(cards.first()), 1);
    QVERIFY(!cards.first()->findChild<ElidedLabel *>(QStringLiteral("forumThreadSubtitle"))->text().contains("tag0"));
    // The label must hold the markup literally, tags included.
    QCOMPARE(cards.first()->findChild<ElidedLabel *>(QStringLiteral("forumThreadTitle"))->text(),
             QStringLiteral("<b>标题</b> t-0"));
    QVERIFY(buttonTexts(section.get()).contains(forumviews::kExpandIcon + QStringLiteral("  查看更多")));

    // The same values once more with only this flag changed, built into a second section while the
    // first stays as it was.
    values.publishing = true;
    std::unique_ptr<QWidget> busy(forumviews::forumSection(values));
    QPushButton *create = busy->findChild<QPushButton *>(QStringLiteral("forumCreate"));
    // Only the end of the text is compared, which leaves room for an icon in front.
    QVERIFY(create->text().endsWith(QStringLiteral("发布中...")));
    QVERIFY(!create->isEnabled());
}

// Runs the list page once for a plain user and once for an admin. Each page is a local of the loop
// body, so the first is destroyed before the second is made.
void TestForumPages::listPageBarAndCards()
{
    for (bool admin : {false, true}) {
        ForumMoreRequest request;
        request.allowLocalFallback = false;
        request.isAdmin = admin;
        // The handler is a coroutine that ends at once; its presence matters here, not what it
        // does.
        if (admin)
            request.onModerate = []() -> QCoro::Task<> { co_return; };
        ForumMorePage page(request);
        page.resize(1000, 800);
        page.show();
        // The cards come from the loaded content, so nothing is counted before there is some.
        QTRY_VERIFY(page.state()->content().data);
        QCOMPARE(bool(page.findChild<QToolButton *>(QStringLiteral("forumMoreModerate"))), admin);
        QVERIFY(page.findChild<QToolButton *>(QStringLiteral("forumMoreCreate")));
        QTRY_COMPARE(page.findChildren<QWidget *>(QStringLiteral("forumThreadCard")).size(), 3);
        const auto cards = page.findChildren<QWidget *>(QStringLiteral("forumThreadCard"));
        QCOMPARE(subtitleLines(cards.first()), 2);
        // The total at the end of the pager text has to agree with the three cards counted above.
        QVERIFY(page.findChild<QLabel *>(QStringLiteral("pagerText"))->text().endsWith(QStringLiteral("· 共 3 帖")));
    }
    // An empty page reads "暂无帖子".
    FakePlatform::instance().script("api", "GET", "/api/forum/threads",
                                    Json{{"body", {{"items", Json::array()}, {"total", 0}}}});
    // The empty answer is scripted before this page exists, so that its load is the one to receive
    // it.
    ForumMorePage empty(ForumMoreRequest{});
    empty.show();
    QTRY_VERIFY(empty.findChild<QLabel *>(QStringLiteral("forumMoreEmpty")));
}

void TestForumPages::createDialogWithAttachment()
{
    const QString path = m_files.filePath("shot.png");
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("fake-png-bytes");
    }
    // Replaces the system's file dialog, which a test could not operate. The path is captured by
    // value because the override outlives this statement.
    FilePicker::setOverride([path] { return path; });
    MyHomePage::Fields fields;
    fields.allowLocalFallback = false;
    MyHomePage home(fields);
    home.resize(1440, 900);
    home.show();
    QTRY_VERIFY(home.state()->forum());
    // Started without waiting, since the coroutine is still busy while its dialog is open and the
    // test itself has to fill in and close that dialog.
    runDetached(home.state()->_openCreateForumDialog(), QStringLiteral("test"));
    QDialog *dialog = nullptr;
    // The assignment inside the macro is repeated on each poll, so dialog holds the found dialog
    // once the check passes. The extra parentheses mark it as intended.
    QTRY_VERIFY((dialog = dialogNamed(QStringLiteral("forumCreateDialog"))));
    QCOMPARE(dialog->width(), 640);
    dialog->findChild<QLineEdit *>(QStringLiteral("forumCreateTitle"))->setText(QStringLiteral("带附件"));
    dialog->findChild<QLineEdit *>(QStringLiteral("forumCreateTags"))->setText(QStringLiteral("a, b"));
    dialog->findChild<QPushButton *>(QStringLiteral("forumCreateAttach"))->click();
    // The pick is handled asynchronously after the click, so the name is waited for.
    QTRY_COMPARE(dialog->findChild<ElidedLabel *>(QStringLiteral("forumCreateFileName"))->text(),
                 QStringLiteral("shot.png"));
    QVERIFY(dialog->findChild<QToolButton *>(QStringLiteral("forumCreateRemove"))->isVisible());
    dialog->findChild<QPushButton *>(QStringLiteral("forumCreatePublish"))->click();
    QTRY_VERIFY(!dialogNamed(QStringLiteral("forumCreateDialog")));
    // The publication starts once the dialog has ended.
    const auto sent = [] {
        // Looks for the contents and not just the file name, which shows that the file itself was
        // sent with the post.
        for (const auto &r : FakePlatform::instance().requests("api"))
            if (r.method == u"POST" && r.path == u"/api/forum/threads" && r.body.contains("fake-png-bytes"))
                return true;
        return false;
    };
    // The message gathers the snack bar texts and the publishing flag, so a timeout tells whether
    // the page reported an error or was still busy. Snack bars are recognised by their class name,
    // namespace included.
    QTRY_VERIFY2(sent(), qPrintable([&] {
        QStringList notes;
        for (QLabel *l : home.findChildren<QLabel *>())
            if (l->metaObject()->className() == QByteArray("zl::SnackBar"))
                notes << l->text();
        return notes.join('|') + QStringLiteral(" publishing=%1").arg(home.state()->publishing());
    }()));
    // The page is a local and the publication works on its state, so the test waits for it to end
    // before the page is destroyed.
    QTRY_VERIFY(!home.state()->publishing());
}

// An admin approves the one waiting thread, then opens the dialog a second time to see that
// nothing is left in it.
void TestForumPages::moderationDialogApprovesAndReopensEmpty()
{
    // The platform has to know the admin token before the page makes its first request with it.
    // The save that follows replaces the demo sign-in from init().
    FakePlatform::instance().setState(
        Json{{"tokens", {{"tok-admin", {{"user_id", "u-admin"}, {"user_name", "admin"}, {"is_admin", true}}}}}});
    QCoro::waitFor(AuthStore().save(AuthState{QStringLiteral("tok-admin"), QStringLiteral("admin")}));
    MyHomePage::Fields fields;
    fields.allowLocalFallback = false;
    MyHomePage home(fields);
    home.resize(1440, 900);
    home.show();
    // forum() is null until the first load is done, so it is tested before its field is read.
    QTRY_VERIFY(home.state()->forum() && home.state()->forum()->isAdmin);
    QTRY_VERIFY(home.findChild<QPushButton *>(QStringLiteral("forumModerate")));
    home.findChild<QPushButton *>(QStringLiteral("forumModerate"))->click();
    QDialog *dialog = nullptr;
    QTRY_VERIFY((dialog = dialogNamed(QStringLiteral("forumModerationDialog"))));
    // A single row, so the approve button found next can only belong to the thread expected in the
    // list afterwards.
    QCOMPARE(dialog->findChildren<QWidget *>(QStringLiteral("forumModerationRow")).size(), 1);
    dialog->findChild<QPushButton *>(QStringLiteral("forumModerationApprove"))->click();
    // Approving also closes the dialog; the test presses no close button here.
    QTRY_VERIFY(!dialogNamed(QStringLiteral("forumModerationDialog")));
    // The section reloads and lists the approved thread.
    QTRY_VERIFY([&] {
        // The list is read anew on each poll, because the reload replaces it some time after the
        // dialog has gone.
        for (const ZeltoForumThread &t : home.state()->forum()->threads.items)
            if (t.id == u"t-1004")
                return true;
        return false;
    }());
    // The button is looked up again, as the reload may have built the section anew and left the
    // earlier pointer dead.
    QTRY_VERIFY(home.findChild<QPushButton *>(QStringLiteral("forumModerate")));
    home.findChild<QPushButton *>(QStringLiteral("forumModerate"))->click();
    QTRY_VERIFY((dialog = dialogNamed(QStringLiteral("forumModerationDialog"))));
    QVERIFY(dialog->findChild<QLabel *>(QStringLiteral("forumModerationEmpty")));
    dialog->findChild<QPushButton *>(QStringLiteral("forumModerationClose"))->click();
    QTRY_VERIFY(!dialogNamed(QStringLiteral("forumModerationDialog")));
}

// Checks a complete thread: its counts, where each file is shown, the previews and the avatars.
// The four files are two of the thread and two of one reply.
void TestForumPages::threadPageShowsPostsAttachmentsAndPreviews()
{
    ZeltoForumThread t = threadOf(QStringLiteral("t-1001"));
    auto page = showDetail(t, 1400);
    settle(page.get());
    QCOMPARE(page->findChildren<QWidget *>(QStringLiteral("forumReply")).size(), 3);
    QCOMPARE(page->findChild<QLabel *>(QStringLiteral("forumAttachmentHeader"))->text(), QStringLiteral("附件 (4)"));
    QCOMPARE(page->findChild<QLabel *>(QStringLiteral("forumReplyHeader"))->text(), QStringLiteral("回复 (3)"));
    QCOMPARE(page->findChildren<QWidget *>(QStringLiteral("forumAttachmentCard")).size(), 4);
    // Under the opening post the two thread-level files, under p-2001 its two.
    QWidget *opening = page->findChild<QWidget *>(QStringLiteral("forumOpeningPost"));
    // Searched below the opening post only, so the files of the reply are not counted.
    QCOMPARE(opening->findChildren<QWidget *>(QStringLiteral("forumBoundAttachment")).size(), 2);
    // Previews for the two PNGs, in the list (120) and under their posts (140), once loaded.
    QTRY_COMPARE([&] {
        // A preview can exist before its picture has arrived, so only visible ones count. Two
        // pictures, each shown in two places, make 4.
        int shown = 0;
        for (QWidget *w : page->findChildren<QWidget *>(QStringLiteral("forumPreview")))
            shown += w->isVisible() ? 1 : 0;
        return shown;
    }(), 4);
    // Avatars: every author but the unknown one ends with an image.
    QTRY_VERIFY(page->state()->avatarCache().contains(QStringLiteral("u-demo")));
    QVERIFY(page->findChild<QWidget *>(QStringLiteral("forumReplyRefresh")));
    // A circle is drawn once and kept: the image shows once it comes (the
    // stand-in's is orange at its centre), and what is kept is what a
    // circle drawn anew shows.
    const QList<QWidget *> avatars = page->findChildren<QWidget *>(QStringLiteral("forumAvatar"));
    // The limits leave room for small colour differences while still telling the orange image from
    // other fills. One match is enough, since an unknown author has no image.
    QTRY_VERIFY(std::any_of(avatars.begin(), avatars.end(), [](QWidget *avatar) {
        const QColor centre = avatar->grab().toImage().pixelColor(avatar->width() / 2, avatar->height() / 2);
        return centre.red() > 0xC0 && centre.blue() < 0x80;
    }));
    for (QWidget *avatar : avatars) {
        const QImage kept = avatar->grab().toImage();
        // A font change makes the circle draw itself again. The event is delivered directly, so
        // the second grab already shows the new drawing, and it must match the kept one pixel for
        // pixel.
        QEvent changed(QEvent::FontChange);
        QCoreApplication::sendEvent(avatar, &changed);
        QCOMPARE(avatar->grab().toImage(), kept);
    }
}

// A new thread-level file: the section lists it and the opening post shows
// it; the replies, whose files did not change, stay the widgets they were.
void TestForumPages::uploadedFileRedrawsOnlyWhatShowsIt()
{
    const QString path = m_files.filePath("notes.txt");
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("notes");
    }
    FilePicker::setOverride([path] { return path; });
    auto page = showDetail(threadOf(QStringLiteral("t-1001")), 1400);
    settle(page.get());
    const QList<QWidget *> replies = page->findChildren<QWidget *>(QStringLiteral("forumReply"));
    QCOMPARE(replies.size(), 3);
    // Plain pointers would dangle if a reply were deleted; these turn null, which the check after
    // the upload can see.
    QList<QPointer<QWidget>> kept(replies.cbegin(), replies.cend());
    // The names of the files under the replies before the upload, to be compared with those after
    // it.
    QStringList bound;
    for (QWidget *reply : replies)
        for (auto *name : reply->findChildren<ElidedLabel *>(QStringLiteral("forumBoundFileName")))
            bound << name->text();

    // Runs the event loop until the upload has ended. The settle() after it covers the redraw that
    // follows.
    QCoro::waitFor(page->state()->_uploadAttachment());
    settle(page.get());
    QCOMPARE(page->findChild<QLabel *>(QStringLiteral("forumAttachmentHeader"))->text(), QStringLiteral("附件 (5)"));
    QCOMPARE(page->findChildren<QWidget *>(QStringLiteral("forumAttachmentCard")).size(), 5);
    QStringList names;
    for (auto *name : page->findChildren<ElidedLabel *>(QStringLiteral("forumAttachmentName")))
        names << name->text();
    QVERIFY(names.contains(QStringLiteral("notes.txt")));
    QWidget *opening = page->findChild<QWidget *>(QStringLiteral("forumOpeningPost"));
    QVERIFY(opening && opening->isVisible());
    // One more than the two it had, because the new file belongs to the thread and not to a reply.
    QCOMPARE(opening->findChildren<QWidget *>(QStringLiteral("forumBoundAttachment")).size(), 3);
    // An old opening post left beside the new one would show up here as a second.
    QVERIFY(page->findChildren<QWidget *>(QStringLiteral("forumOpeningPost")).size() == 1);
    QStringList boundAfter;
    for (const QPointer<QWidget> &reply : kept) {
        // Alive is not enough: a replaced widget may be hidden and still wait for its deletion.
        QVERIFY(reply && reply->isVisible());
        for (auto *name : reply->findChildren<ElidedLabel *>(QStringLiteral("forumBoundFileName")))
            boundAfter << name->text();
    }
    // The replies are visited in the same order both times, so the lists also show that no file
    // moved to another reply.
    QCOMPARE(boundAfter, bound);
    QCOMPARE(page->findChildren<QWidget *>(QStringLiteral("forumReply")).size(), 3);
}

// Replies read again: the opening post and the attachment section stay the
// widgets they were; the thread read again makes its post anew, and only it.
void TestForumPages::repliesReloadKeepsTheOpeningPostAndFiles()
{
    auto page = showDetail(threadOf(QStringLiteral("t-1001")), 1400);
    settle(page.get());
    // These are compared by address below. If the widget were deleted the QPointer would be null,
    // so a new widget at the same address could not pass for the old one.
    const QPointer<QWidget> opening = page->findChild<QWidget *>(QStringLiteral("forumOpeningPost"));
    const QPointer<QWidget> section = page->findChild<QWidget *>(QStringLiteral("forumAttachmentSection"));
    QVERIFY(opening && section);
    const QList<QWidget *> before = page->findChildren<QWidget *>(QStringLiteral("forumReply"));
    QCOMPARE(before.size(), 3);
    // The counterpart to the two above: this widget has to disappear, which proves that the
    // replies really were built again.
    const QPointer<QWidget> oldReply = before.first();

    QCoro::waitFor(page->state()->_loadReplies());
    settle(page.get());
    QCOMPARE(page->findChild<QWidget *>(QStringLiteral("forumOpeningPost")), opening.data());
    QCOMPARE(page->findChild<QWidget *>(QStringLiteral("forumAttachmentSection")), section.data());
    QVERIFY(opening->isVisible() && section->isVisible());
    QCOMPARE(opening->findChildren<QWidget *>(QStringLiteral("forumBoundAttachment")).size(), 2);
    QCOMPARE(page->findChildren<QWidget *>(QStringLiteral("forumAttachmentCard")).size(), 4);
    QCOMPARE(page->findChild<QLabel *>(QStringLiteral("forumReplyHeader"))->text(), QStringLiteral("回复 (3)"));
    // Waited for, since the deletion of a replaced widget may come in a later turn of the event
    // loop.
    QTRY_VERIFY(!oldReply);
    // Counts visible replies only, so that an old one on its way out is not taken for a current
    // one.
    int shown = 0;
    for (QWidget *reply : page->findChildren<QWidget *>(QStringLiteral("forumReply")))
        shown += reply->isVisible() ? 1 : 0;
    QCOMPARE(shown, 3);
    // Above the replies, in the order the list shows them.
    QVERIFY(opening->y() < section->y());

    // The thread read again: the opening post shows what the platform now
    // says; the replies and the files stay the widgets they were. Only its
    // counts changed (the stand-in counts each read as a view): the post
    // stays too, its pill set anew. A new title makes the post anew.
    const QList<QWidget *> replies = page->findChildren<QWidget *>(QStringLiteral("forumReply"));
    const QList<QPointer<QWidget>> keptReplies(replies.cbegin(), replies.cend());
    // Finds the label by the end of its text. Without a match it returns an empty string, which
    // then fails the comparison.
    const auto views = [](QWidget *post) {
        for (QLabel *label : post->findChildren<QLabel *>())
            if (label->text().endsWith(QStringLiteral(" 浏览")))
                return label->text();
        return QString();
    };
    const auto heading = [](QWidget *post) {
        return post->findChild<QLabel *>(QStringLiteral("forumThreadHeading"))->text();
    };
    // Copies the whole forum branch, changes one key of one thread and hands the branch back, so
    // the other threads keep their values.
    const auto changeThread = [](const char *key, const Json &value) {
        Json forum = FakePlatform::instance().state()["forum"];
        for (Json &thread : forum["threads"])
            if (thread["id"] == "t-1001")
                thread[key] = value;
        FakePlatform::instance().setState(Json{{"forum", forum}});
    };
    // Used as a base because loading the page has itself been counted. Each refresh adds one: if
    // this is 5, the tag change is followed by 6 and the title change by 7.
    const qint64 seen = page->state()->thread().viewCount;
    QCOMPARE(views(opening), QString::number(seen) + QStringLiteral(" 浏览"));
    // A tag set in place is plain text, as the pill made with the post.
    const QString marked = QStringLiteral("<b>粗</b>");
    // The tag holds markup, so a pill that was updated without its text format would show bold
    // text instead of the tags as written.
    changeThread("tags", Json::array({marked.toStdString(), "Web"}));
    QCoro::waitFor(page->state()->_refreshThread());
    settle(page.get());
    // Both the tags and the view count have changed by now, and it still has to be the same
    // widget.
    QCOMPARE(page->findChild<QWidget *>(QStringLiteral("forumOpeningPost")), opening.data());
    QCOMPARE(views(opening), QString::number(seen + 1) + QStringLiteral(" 浏览"));
    QLabel *tag = nullptr;
    // The loop keeps the matching pill and leaves the pointer null when there is none, which the
    // next check catches.
    for (QLabel *label : opening->findChildren<QLabel *>(QStringLiteral("homeMetaPill")))
        tag = label->text() == marked ? label : tag;
    QVERIFY(tag);
    QCOMPARE(tag->textFormat(), Qt::PlainText);
    // Kept from before the rename, so that the check below can show that the heading really
    // changed.
    const QString title = heading(opening);

    changeThread("title", "改过的标题");
    QCoro::waitFor(page->state()->_refreshThread());
    settle(page.get());
    // The old post has to be gone for good. From here on only the newly found one may be used.
    QTRY_VERIFY(!opening);
    QWidget *again = page->findChild<QWidget *>(QStringLiteral("forumOpeningPost"));
    QVERIFY(again && again->isVisible());
    QCOMPARE(page->findChildren<QWidget *>(QStringLiteral("forumOpeningPost")).size(), 1);
    QVERIFY(title != QStringLiteral("改过的标题"));
    QCOMPARE(heading(again), QStringLiteral("改过的标题"));
    QCOMPARE(views(again), QString::number(seen + 2) + QStringLiteral(" 浏览"));
    // The rebuilt post has to show its two files again, although no attachment was reloaded.
    QCOMPARE(again->findChildren<QWidget *>(QStringLiteral("forumBoundAttachment")).size(), 2);
    QCOMPARE(page->findChild<QWidget *>(QStringLiteral("forumAttachmentSection")), section.data());
    for (const QPointer<QWidget> &reply : keptReplies)
        QVERIFY(reply && reply->isVisible());
    QCOMPARE(page->findChildren<QWidget *>(QStringLiteral("forumReply")).size(), 3);
    QVERIFY(again->y() < section->y());
    // y() is relative to the parent, so the order checked above means something only if both share
    // one.
    QCOMPARE(again->parentWidget(), section->parentWidget());
}

// Paragraphs of the opening post at 1.6; the replies keep the default.
void TestForumPages::openingPostReadsAtLineHeight160()
{
    auto page = showDetail(threadOf(QStringLiteral("t-1001")), 1400);
    settle(page.get());
    // Collects the line heights of a post's paragraphs in percent, so 160 stands for 1.6. Headings
    // and empty blocks are left out, and a block with no proportional height counts as 100.
    const auto paragraphHeights = [](QWidget *entry) {
        QList<qreal> out;
        auto *view = entry->findChild<MarkdownView *>(QStringLiteral("forumBody"));
        if (!view)
            return out;
        for (QTextBlock b = view->document()->begin(); b.isValid(); b = b.next())
            if (!b.text().isEmpty() && b.blockFormat().headingLevel() == 0)
                out << (b.blockFormat().lineHeightType() == QTextBlockFormat::ProportionalHeight
                            ? b.blockFormat().lineHeight()
                            : 100.0);
        return out;
    };
    // An empty list would let the loop below pass without checking anything, so the text is waited
    // for first.
    QTRY_VERIFY(!paragraphHeights(page->findChild<QWidget *>(QStringLiteral("forumOpeningPost"))).isEmpty());
    for (qreal h : paragraphHeights(page->findChild<QWidget *>(QStringLiteral("forumOpeningPost"))))
        QCOMPARE(h, 160.0);
    const QList<QWidget *> replies = page->findChildren<QWidget *>(QStringLiteral("forumReply"));
    QVERIFY(!replies.isEmpty());
    for (QWidget *reply : replies)
        for (qreal h : paragraphHeights(reply))
            QCOMPARE(h, 100.0);
}

// Compares a locked thread with an open one, then sends a reply with a file through the open one.
void TestForumPages::replyBarFollowsThread()
{
    ZeltoForumThread locked = threadOf(QStringLiteral("t-1003"));
    locked.locked = true;
    auto page = showDetail(locked, 1200);
    settle(page.get());
    // Three controls of the reply bar are off, while the upload button of the attachment section
    // stays on: the lock concerns replies, not files.
    QCOMPARE(page->replyField()->placeholderText(), QStringLiteral("当前帖子不可回复"));
    QVERIFY(!page->replyField()->isEnabled());
    QVERIFY(!page->findChild<QPushButton *>(QStringLiteral("forumReplySend"))->isEnabled());
    QVERIFY(!page->findChild<QPushButton *>(QStringLiteral("forumReplyAttach"))->isEnabled());
    QVERIFY(page->findChild<QPushButton *>(QStringLiteral("forumUpload"))->isEnabled());

    const QString path = m_files.filePath("reply.png");
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("png");
    }
    FilePicker::setOverride([path] { return path; });
    // The locked page is still alive, so every lookup from here on goes through this page.
    auto open = showDetail(threadOf(QStringLiteral("t-1002")), 1200);
    settle(open.get());
    QCOMPARE(open->replyField()->placeholderText(), QStringLiteral("写下你的回复..."));
    open->findChild<QPushButton *>(QStringLiteral("forumReplyAttach"))->click();
    QTRY_VERIFY(open->findChild<QWidget *>(QStringLiteral("forumReplyFooter"))->isVisible());
    // The expected text goes through the same helper as other plain tooltips, so the test does not
    // depend on how that helper encodes a file name.
    QCOMPARE(open->findChild<QLabel *>(QStringLiteral("forumReplyFile"))->toolTip(),
             PlainText::toolTip(QStringLiteral("已选附件: reply.png")));
    QTest::keyClicks(open->replyField(), QStringLiteral("second png"));
    // Return sends the reply instead of adding a line, although the field takes more than one
    // line.
    QTest::keyClick(open->replyField(), Qt::Key_Return);
    QTRY_VERIFY(open->replyField()->toPlainText().isEmpty());
    // The footer shows the chosen file, so its going away means that the file is no longer
    // selected for the next reply.
    QTRY_VERIFY(!open->findChild<QWidget *>(QStringLiteral("forumReplyFooter"))->isVisible());
    // Clearing the field is not proof of success; the reply also has to appear in the list.
    QTRY_COMPARE(open->findChildren<QWidget *>(QStringLiteral("forumReply")).size(), 2);
}

// Two layouts of the same thread: one caused by a small width, the other by the flag on a wide
// page.
void TestForumPages::compactAndNarrowLayout()
{
    auto compact = showDetail(threadOf(QStringLiteral("t-1002")), 700);
    settle(compact.get());
    QVERIFY(compact->compact());
    QCOMPARE(compact->findChild<QWidget *>(QStringLiteral("forumAuthorRail"))->width(), 88);
    QCOMPARE(compact->findChild<QWidget *>(QStringLiteral("forumAvatar"))->width(), 58);
    // The page is as wide as in the other tests, so the side inset comes from the flag and not
    // from a lack of room.
    auto narrow = showDetail(threadOf(QStringLiteral("t-1002")), 1400, true);
    settle(narrow.get());
    QCOMPARE(narrow->sideInset(), 160);
    QCOMPARE(narrow->findChild<QWidget *>(QStringLiteral("forumAuthorRail"))->width(), 120);
}

// 60 replies: the first ones show at once, the rest come in later turns; a
// scroll to the end lands on the real last reply, and every reply ends up
// built once, in order, with its own file.
void TestForumPages::longThreadBuildsInTurnsAndScrollsToItsLastReply()
{
    ZeltoForumThread t = threadOf(QStringLiteral("thread-missing"));
    auto page = showDetail(t, 1400);
    // The page's own loads must be finished before showContent(), or a late answer could replace
    // the contents set by the test.
    settle(page.get());
    t.contentMd = QStringLiteral("开篇");
    QList<ZeltoForumPost> replies;
    QStringList texts;
    for (int i = 0; i < 60; ++i) {
        ZeltoForumPost p;
        p.id = QStringLiteral("p-%1").arg(i);
        // The opening post is floor 1, so replies start at 2 and the last of the 60 is floor 61.
        p.floorNo = i + 2;
        // The sentence is repeated 12, 32, 52, 72 or 92 times in turn, so the heights differ and
        // one guess cannot fit all replies. The floor number makes every text unique, which lets a
        // reply be recognised by its text.
        p.contentMd = QStringLiteral("第 %1 楼\n\n").arg(i + 2) + QStringLiteral("一段回复的正文。").repeated(12 + i % 5 * 20);
        replies << p;
        texts << p.contentMd;
    }
    QList<ZeltoForumAttachment> files;
    // Only the first and the last reply get a file, so a file drawn under the wrong reply would be
    // noticed at either end.
    for (const QString &post : {QStringLiteral("p-0"), QStringLiteral("p-59")}) {
        ZeltoForumAttachment a;
        a.postId = post;
        a.filename = post + QStringLiteral(".txt");
        a.mimeType = QStringLiteral("text/plain");
        a.url = QStringLiteral("/api/forum/files/") + post;
        files << a;
    }
    page->state()->showContent(t, replies, files);

    // Before any turn of the event loop: the first replies, in order, not all.
    const QStringList first = builtReplyTexts(page.get());
    QVERIFY(!first.isEmpty());
    QVERIFY(first.size() < texts.size());
    // Compares with the same number of expected texts from the start, so a gap or a wrong order
    // fails however many were built.
    QCOMPARE(first, texts.mid(0, first.size()));
    QVERIFY(!page->listComplete());

    // One jump to the end: the view stays there while the slots above and
    // around settle, and ends on the last reply.
    QScrollArea *scroll = page->scrollArea();
    QScrollBar *bar = scroll->verticalScrollBar();
    // Set only once. The maximum can still change as replies are built, and it is then the page's
    // task to keep the view at the end.
    bar->setValue(bar->maximum());
    QWidget *last = nullptr;
    QTRY_VERIFY([&] {
        const QStringList shown = builtReplyTexts(page.get());
        // Both must hold in the same poll: the lowest built reply is the true last one, and the
        // bar stands at its current end.
        if (shown.isEmpty() || shown.last() != texts.last() || bar->value() != bar->maximum())
            return false;
        for (QWidget *w : page->findChildren<QWidget *>(QStringLiteral("forumReply"))) {
            // Remembers the widget for the geometry checks below. The text is unique, so no other
            // reply can match.
            auto *view = w->findChild<MarkdownView *>(QStringLiteral("forumBody"));
            if (w->isVisible() && view && view->markdownText() == texts.last())
                last = w;
        }
        return last != nullptr;
    }());
    QTRY_VERIFY(page->listComplete());
    // Checked again after the whole list is built, because replies built later above the view can
    // still move the end.
    QCOMPARE(bar->value(), bar->maximum());
    // The bottom edge in viewport coordinates has to lie in the lower half. In a viewport 600 high
    // that is above 300 and at most 600, so the reply is neither cut off nor followed by a large
    // empty space.
    const int lastBottom = last->mapTo(scroll->viewport(), QPoint(0, last->height())).y();
    QVERIFY(lastBottom <= scroll->viewport()->height());
    QVERIFY(lastBottom > scroll->viewport()->height() / 2);

    // Equality of the whole lists rules out a missing, a doubled and a misplaced reply at once.
    QCOMPARE(builtReplyTexts(page.get()), texts);
    QCOMPARE(page->findChild<QLabel *>(QStringLiteral("forumReplyHeader"))->text(), QStringLiteral("回复 (60)"));
    QCOMPARE(last->findChild<ElidedLabel *>(QStringLiteral("forumBoundFileName"))->text(), QStringLiteral("p-59.txt"));
    QCOMPARE(page->findChildren<QWidget *>(QStringLiteral("forumBoundAttachment")).size(), 2);
    QVERIFY(page->findChildren<QWidget *>(QStringLiteral("forumPendingPost")).isEmpty()
            || std::none_of(page->findChildren<QWidget *>(QStringLiteral("forumPendingPost")).cbegin(),
                            page->findChildren<QWidget *>(QStringLiteral("forumPendingPost")).cend(),
                            [](QWidget *w) { return w->isVisible(); }));
}

ZLDK_TEST_MAIN(TestForumPages)
#include "test_forum_pages.moc"
