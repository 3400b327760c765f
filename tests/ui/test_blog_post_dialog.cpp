/*
 * Exercises the blog post dialog and the topic widgets around it end to end against a scripted
 * fake server. Before each test the shared FakePlatform is reset, a fresh data directory is set up
 * and a signed-in account is stored, so requests and settings do not carry over. Tests that open a
 * dialog start its coroutine, keep the returned task, act on the widgets while the event loop
 * spins, and then wait for the task to learn how the dialog ended. The state objects are owned by
 * the tests and have to outlive the dialog and the task that use them.
 */
#include "fake_platform.h"
#include "picture_samples.h"
#include "scoped_data_dir.h"
#include "test_support.h"

#include "pages/community/blog/blog_detail_page.h"
#include "pages/community/blog/blog_post_dialog.h"
#include "pages/community/forum/forum_dialogs.h"
#include "pages/community/home/home_page_navigator.h"
#include "pages/community/blog/topic_manage_page.h"
#include "pages/community/home/topic_section.h"
#include "platform/detached_task.h"
#include "widgets/common/file_picker.h"
#include "services/community/blog_post_dialog_state.h"
#include "services/community/forum_moderation_state.h"
#include "services/community/topic_manage_page_state.h"
#include "services/community/topic_strip_state.h"
#include "services/core/auth_store.h"
#include "services/core/manual_time_source.h"
#include "widgets/theme/style_helper.h"
#include "widgets/common/dialog_run.h"
#include "widgets/common/snack_bar.h"

#include <QBuffer>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QApplication>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>

#include <memory>

using namespace zl;
using zl::test::FakePlatform;
using zl::test::ScopedDataDir;
using Field = BlogPostDialogState::Field;

namespace {

// Encodes a 4 by 4 red image in memory, giving the tests a small but fully decodable PNG. The
// buffer writes straight into the byte array it points at.
QByteArray png()
{
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Fills only the id and name; every other member keeps its default value.
ZeltoTopic topic(const QString &id, const QString &name)
{
    ZeltoTopic t;
    t.id = id;
    t.name = name;
    return t;
}

} // namespace

// Qt Test runs the private slots; a slot whose name ends in _data feeds rows to the slot of the
// same name, and init and cleanup run around each row, not just around each function.
class TestBlogPostDialog : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Runs once, ahead of the first init, so the variable is in place before any AuthStore is
        // used.
        qputenv("ZLDK_KEY_DIR", m_keyDir.path().toLocal8Bit());
        FakePlatform::instance();
    }
    void init()
    {
        FakePlatform::instance().reset();
        m_data = std::make_unique<ScopedDataDir>();
        // Waiting here finishes the save before the test body starts, so pages and dialogs find
        // the account already stored.
        QCoro::waitFor(AuthStore().save(AuthState{QStringLiteral("tok-demo"), QStringLiteral("demo")}));
    }
    // Dropping the directory here matters because the assignment in init builds the new object
    // before destroying the old one; without this the old one would be torn down after its
    // successor was set up.
    void cleanup() { m_data.reset(); }

    void onlyPicturesAreSent_data();
    void onlyPicturesAreSent();
    void imageLineRendersOneImageAndNoLink();
    void formFollowsItsWidth();
    void uploadHoldsSubmit();
    void stripFlipsAndLaysOutColumns();
    void managementRowsAndDeletingMark();
    void managementColumnInNarrowSetting_data();
    void managementColumnInNarrowSetting();
    void plainTopicCardHasTheOutlineColour();
    void dialogsClosedByAPressOutside_data();
    void dialogsClosedByAPressOutside();
    void noticeShowsOverTheOpenDialog();
    void uploadPickerOffersPicturesOnly();

private:
    // Lives as long as the test object, so the path exported in initTestCase stays valid for every
    // test.
    QTemporaryDir m_keyDir;
    std::unique_ptr<ScopedDataDir> m_data;
};

// Each row gives the file's bytes, the notice expected from the upload and whether a request
// should reach the server.
void TestBlogPostDialog::onlyPicturesAreSent_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("notice");
    QTest::addColumn<bool>("sent");

    QTest::newRow("a real PNG") << png() << "" << true;
    QTest::newRow("text named .png") << QByteArray("hello, not a picture\n") << "图片上传失败: 不是图片文件" << false;
    // The first eight bytes are right but no image follows, so a check that looked only at the
    // signature would wrongly accept this row.
    QTest::newRow("a PNG signature alone") << QByteArray("\x89PNG\r\n\x1a\n", 8) << "图片上传失败: 不是图片文件" << false;
    // The test writes every row to a file called f.png, so this one shows that the content decides
    // and not the extension.
    QTest::newRow("a WebP") << test::flatPicture(64, 48, "WEBP") << "" << true;
    // Past the reader's allocation limit when decoded whole: taken by its header.
    QTest::newRow("a 48-megapixel JPEG") << test::flatPicture(8000, 6000, "JPEG") << "" << true;
    // The length is passed because the data contains zero bytes, at which a plain C string would
    // stop: 8 for the signature, 4 for the chunk length, 4 for IHDR and 2 of the header make 18.
    QTest::newRow("a PNG cut after its signature and a broken header")
        << QByteArray("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0", 18) << "图片上传失败: 不是图片文件" << false;
}

void TestBlogPostDialog::onlyPicturesAreSent()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, notice);
    QFETCH(bool, sent);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("f.png"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    // Closing flushes the bytes to disk before the upload reads the path.
    file.close();
    QStringList notices;
    BlogPostDialogState state({}, QString());
    state.setNotice([&](const QString &t) { notices << t; });
    state.setImageCheck(&BlogPostDialogState::isPicture);
    QCoro::waitFor(state.uploadFile(path));
    // Joining the notices checks their number as well as the text: a second one would add a bar
    // and fail the comparison.
    QCOMPARE(notices.join(u'|'), notice);
    qsizetype uploads = 0;
    // Counts the upload requests the fake server received; a refused file must be stopped before
    // anything is sent.
    for (const auto &r : FakePlatform::instance().requests("api"))
        uploads += r.path == u"/v1/blog/assets";
    QCOMPARE(uploads, sent ? 1 : 0);
    if (sent) {
        // The stand-in's own answer: its address goes in as the line and the cover.
        QVERIFY(state.field(Field::content).startsWith(QStringLiteral("![f.png](https://")));
        QVERIFY(state.field(Field::coverImage).endsWith(QStringLiteral("/f.png")));
    }
}

void TestBlogPostDialog::imageLineRendersOneImageAndNoLink()
{
    // The name tries to close the alt text early. Pasted in unescaped it would give
    // ![a](javascript:x)](u), whose picture points at javascript:x instead of u.
    const QString line = BlogPostDialogState::imageLine(QStringLiteral("a](javascript:x)"), QStringLiteral("u"));
    QTextDocument doc;
    doc.setMarkdown(line, QTextDocument::MarkdownDialectGitHub);
    int images = 0;
    QStringList links;
    // Walks every fragment of every block. The image and anchor checks are independent because one
    // fragment can be both.
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat f = it.fragment().charFormat();
            if (f.isImageFormat()) {
                ++images;
                QCOMPARE(f.toImageFormat().name(), QStringLiteral("u"));
            }
            if (f.isAnchor())
                links << f.anchorHref();
        }
    }
    // Qt's importer places the picture once per piece of its alt text; every
    // one is the upload itself, and nothing became a link.
    QVERIFY(images >= 1);
    QCOMPARE(links, QStringList());
}

void TestBlogPostDialog::formFollowsItsWidth()
{
    QWidget host;
    host.resize(1200, 900);
    BlogPostDialogState state({topic("t-1", "Web"), topic("t-2", "Pwn")}, QStringLiteral("t-2"));
    BlogPostDialog dialog(&host, &state);
    dialog.show();
    // The layout settles through events, so the width checks are retried instead of read once.
    QTRY_VERIFY(dialog.wideForm());
    auto *combo = dialog.findChild<QComboBox *>(QStringLiteral("blogPostTopic"));
    // The wide form shows the id after the name, which the narrow form drops; the selection itself
    // must survive the switch.
    QCOMPARE(combo->currentText(), QStringLiteral("Pwn (t-2)"));
    dialog.resize(420, 700);
    QTRY_VERIFY(!dialog.wideForm());
    QCOMPARE(combo->currentText(), QStringLiteral("Pwn"));
    QCOMPARE(combo->itemText(0), QStringLiteral("Web"));
    // Choosing an entry selects its id; the combo keeps showing it after a redraw.
    combo->setCurrentIndex(0);
    // QComboBox emits activated only for a user's choice, not for setCurrentIndex, so the signal
    // is raised by hand to reach the dialog's handler.
    emit combo->activated(0);
    QCOMPARE(state.field(Field::topicId), QStringLiteral("t-1"));
    dialog.resize(700, 700);
    QTRY_VERIFY(dialog.wideForm());
    QCOMPARE(combo->currentText(), QStringLiteral("Web (t-1)"));

    // A filter missing from the list: no choice shown, the id kept.
    BlogPostDialogState missing({topic("t-1", "Web")}, QStringLiteral("gone"));
    BlogPostDialog other(&host, &missing);
    QCOMPARE(other.findChild<QComboBox *>(QStringLiteral("blogPostTopic"))->currentIndex(), -1);
    QCOMPARE(missing.field(Field::topicId), QStringLiteral("gone"));
}

void TestBlogPostDialog::uploadHoldsSubmit()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("f.png"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(png());
    file.close();
    // The 400 ms delay keeps the upload pending long enough to observe the disabled buttons before
    // the answer arrives.
    FakePlatform::instance().script("api", "POST", "/v1/blog/assets", Json{{"delay_ms", 400}, {"body", {{"data", {{"url", "u"}}}}}});
    QWidget host;
    auto *state = new BlogPostDialogState({}, QString());
    // Replaces the file chooser with a fixed answer. The override is static, so it stays in force
    // until it is cleared at the end.
    FilePicker::setOverride([path] { return path; });
    // A QCoro task starts running at once and returns at its first suspension, by which point the
    // dialog has to exist, as the lookup below is not retried.
    QCoro::Task<bool> running = BlogPostDialog::run(&host, state);
    auto *dialog = host.findChild<BlogPostDialog *>();
    // Falls back to the top-level windows in case the dialog is not a descendant of the host.
    if (!dialog) {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *d = qobject_cast<BlogPostDialog *>(w))
                dialog = d;
    }
    QVERIFY(dialog);
    auto *upload = dialog->findChild<QPushButton *>(QStringLiteral("blogPostUpload"));
    auto *submit = dialog->findChild<QPushButton *>(QStringLiteral("blogPostSubmit"));
    upload->click();
    // Spinning the event loop lets the click's coroutine run until the state reports the upload.
    QTRY_VERIFY(state->uploading());
    QCOMPARE(upload->text(), QStringLiteral("上传中..."));
    QVERIFY(!upload->isEnabled());
    QVERIFY(!submit->isEnabled());
    QTRY_VERIFY(!state->uploading());
    QVERIFY(submit->isEnabled());
    // The scripted address u lands both in the text, as an image line labelled with the file name,
    // and in the cover field.
    QCOMPARE(dialog->findChild<QPlainTextEdit *>(QStringLiteral("blogPostContent"))->toPlainText(),
             QStringLiteral("![f.png](u)"));
    QCOMPARE(dialog->findChild<QLineEdit *>(QStringLiteral("blogPostCover"))->text(), QStringLiteral("u"));
    submit->click();
    // The task is move-only, so it is handed over; it yields true because the dialog was
    // submitted.
    QVERIFY(QCoro::waitFor(std::move(running)));
    FilePicker::setOverride(nullptr);
    // The test still owns the state, and it may go only now that the task using it has finished.
    delete state;
}

void TestBlogPostDialog::stripFlipsAndLaysOutColumns()
{
    // Rotation follows this hand-driven clock, while the flip animation runs in real time and is
    // waited for below. It is declared before the strip, so it also outlives it.
    ManualTimeSource timers;
    QStringList selected;
    TopicSection strip(timers, [&](const QString &id) { selected << id; });
    QList<ZeltoTopic> topics;
    for (int i = 0; i < 5; ++i)
        topics << topic(QStringLiteral("t%1").arg(i), QStringLiteral("话题 %1").arg(i));
    strip.setValues(topics, QStringLiteral("t1"), false);
    strip.resize(1220, 400);
    strip.show();
    // 1220 is the narrowest width that gives four columns. Three gaps of 8 leave 1196, so each
    // card is 299 wide.
    QCOMPARE(strip.columns(), 4);
    QCOMPARE(strip.cards().size(), 4);
    QCOMPARE(strip.cards().at(0)->width(), (1220 - 3 * 8) / 4);
    QVERIFY(strip.cards().at(1)->highlighted());
    QVERIFY(!strip.cards().at(0)->flipping());
    // One step moves the window along by one topic: the first slot goes from t0 to t1.
    timers.advanceMs(4000);
    // Every slot changed topic: each flips in from a quarter turn.
    QCOMPARE(strip.cards().at(0)->topic().id, QStringLiteral("t1"));
    QVERIFY(strip.cards().at(0)->flipping());
    QVERIFY(strip.cards().at(0)->angle() > 1.0);
    QTRY_VERIFY(!strip.cards().at(0)->flipping());
    QCOMPARE(strip.cards().at(0)->angle(), 0.0);
    // One pixel less drops to three columns, so the fourth card wraps to the second row, one card
    // height plus the gap further down.
    strip.resize(1219, 400);
    QCOMPARE(strip.columns(), 3);
    QCOMPARE(strip.cards().at(3)->y(), TopicFlipCard::kHeight + 8);
    strip.resize(559, 400);
    QCOMPARE(strip.columns(), 1);
    QCOMPARE(strip.cards().at(0)->width(), 559);

    // After the rotation the first card holds t1, so the click must report the topic now shown,
    // not the one the slot began with.
    QTest::mouseClick(strip.cards().at(0), Qt::LeftButton);
    QCOMPARE(selected, QStringList{"t1"});

    // An empty list removes the cards and shows the placeholder instead.
    strip.setValues({}, QString(), false);
    QVERIFY(strip.findChild<QWidget *>(QStringLiteral("topicEmpty"))->isVisible());
    QVERIFY(strip.cards().isEmpty());
}

void TestBlogPostDialog::managementRowsAndDeletingMark()
{
    FakePlatform &platform = FakePlatform::instance();
    platform.script("api", "GET", "/v1/blog/topics",
                    Json{{"body", {{"data", Json::array({Json{{"id", "t-1"}, {"name", "Web"}, {"article_count", 2}}})}}}});
    // The delayed answer leaves time to see the row marked as being deleted.
    platform.script("api", "DELETE", "/v1/blog/topics/t-1",
                    Json{{"delay_ms", 400}, {"body", {{"data", {{"id", "t-1"}, {"deleted", true}}}}}});
    TopicManagePage page(false);
    page.resize(900, 600);
    page.show();
    QTRY_COMPARE(page.state()->status(), TopicManagePageState::Status::list);
    QTRY_VERIFY(page.findChild<QPushButton *>(QStringLiteral("topicManageDelete")));
    // Answers the confirmation with yes, so no dialog opens and the delete request goes out
    // directly.
    page.state()->setConfirm([](const QString &, const QString &) -> QCoro::Task<bool> { co_return true; });
    page.findChild<QPushButton *>(QStringLiteral("topicManageDelete"))->click();
    QTRY_VERIFY(page.state()->deleting(QStringLiteral("t-1")));
    // A widget passed to deleteLater can still be found until this event is handled. Flushing it
    // keeps the lookup below from returning a button already on its way out.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QPushButton *busy = page.findChild<QPushButton *>(QStringLiteral("topicManageDelete"));
    QCOMPARE(busy->text(), QStringLiteral("删除中"));
    QVERIFY(!busy->isEnabled());
    QTRY_VERIFY(!page.state()->deleting(QStringLiteral("t-1")));
}

// The rows sit on either side of the width where the column takes over: a window of 1099 gives a
// row of 1071, while 1100 and anything wider give 1052 until the setting is turned off.
void TestBlogPostDialog::managementColumnInNarrowSetting_data()
{
    QTest::addColumn<bool>("narrow");
    QTest::addColumn<int>("window");
    QTest::addColumn<int>("rowWidth");   // the 1080 column less the list's insets of 14
    QTest::newRow("1099: full width") << true << 1099 << 1099 - 28;
    QTest::newRow("1100: the column") << true << 1100 << 1080 - 28;
    QTest::newRow("1101") << true << 1101 << 1080 - 28;
    QTest::newRow("2500: still 1080") << true << 2500 << 1080 - 28;
    QTest::newRow("setting off") << false << 2500 << 2500 - 28;
}

void TestBlogPostDialog::managementColumnInNarrowSetting()
{
    QFETCH(bool, narrow);
    QFETCH(int, window);
    QFETCH(int, rowWidth);
    FakePlatform::instance().script("api", "GET", "/v1/blog/topics",
                                    Json{{"body", {{"data", Json::array({Json{{"id", "t-1"}, {"name", "Web"}}})}}}});
    TopicManagePage page(narrow);
    page.resize(window, 600);
    page.show();
    QWidget *row = nullptr;
    // The macro re-evaluates the assignment on each try, so row ends up pointing at the widget
    // once the list has loaded.
    QTRY_VERIFY((row = page.findChild<QWidget *>(QStringLiteral("topicManageRow"))));
    QTRY_COMPARE(row->width(), rowWidth);
    // Centred.
    const int left = row->mapTo(&page, QPoint(0, 0)).x();
    // Integer division rounds an odd remainder down: for 1101 the margin is 49 / 2, which is 24.
    QCOMPARE(left, (window - rowWidth) / 2);
}

void TestBlogPostDialog::plainTopicCardHasTheOutlineColour()
{
    const ColorScheme &s = StyleHelper::scheme();
    // The two ends of the blend: 0 is the plain card and 1 the fully highlighted one.
    QCOMPARE(TopicFlipCard::outlineColor(0.0), s.outline);
    QCOMPARE(TopicFlipCard::outlineColor(1.0), s.primary);
    // If the two scheme colours were equal, the first comparison could not tell which of them the
    // card uses.
    QVERIFY(s.outline != s.outlineVariant);
}

void TestBlogPostDialog::dialogsClosedByAPressOutside_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("blog post") << "blogPost";
    QTest::newRow("blog delete confirmation") << "blogDelete";
    QTest::newRow("topic delete confirmation") << "topicDelete";
    QTest::newRow("new thread") << "newThread";
    QTest::newRow("moderation") << "moderation";
}

// A press on the window beside the dialog closes it as "取消" would.
void TestBlogPostDialog::dialogsClosedByAPressOutside()
{
    QFETCH(QString, kind);
    QWidget host;
    host.resize(1000, 800);
    host.show();
    // This and the moderation state are declared outside the coroutine because it reaches them by
    // reference and they must last until it finishes.
    auto state = std::make_unique<BlogPostDialogState>(QList<ZeltoTopic>{topic("web", "Web")}, QStringLiteral("web"));
    ZeltoForumThreadPage pending;
    pending.items = {ZeltoForumThread{}};
    ForumModerationState moderation(pending, {});
    // Whether the dialog ended as a cancel. Named: the coroutine reads its captures.
    const auto open = [&]() -> QCoro::Task<bool> {
        if (kind == "blogPost") {
            QCoro::Task<bool> submitted = BlogPostDialog::run(&host, state.get());
            co_return !co_await std::move(submitted);
        }
        if (kind == "blogDelete") {
            QCoro::Task<std::optional<bool>> asked = BlogDetailPage::askDelete(&host);
            // Comparing the optional with true counts both an empty answer and an explicit false
            // as a cancel.
            co_return co_await std::move(asked) != true;
        }
        if (kind == "topicDelete") {
            QCoro::Task<bool> asked = TopicManagePage::confirm(&host, QStringLiteral("删除标签"), QStringLiteral("x"));
            co_return !co_await std::move(asked);
        }
        if (kind == "newThread") {
            QCoro::Task<std::optional<forum::ThreadDraft>> draft = forumdialogs::createThread(&host, {});
            // A draft is returned only when the form is submitted, so an empty optional means
            // cancel.
            co_return !co_await std::move(draft);
        }
        // This dialog yields no value; reaching the line after the wait is itself the proof that
        // it closed.
        QCoro::Task<> shown = forumdialogs::moderation(&host, &moderation);
        co_await std::move(shown);
        co_return true;
    };
    QCoro::Task<bool> running = open();
    // Becomes null when the dialog is destroyed, which the check after the click relies on.
    QPointer<QDialog> dialog;
    QTRY_VERIFY((dialog = openDialogOver(&host)));
    QWidget *barrier = nullptr;
    QTRY_VERIFY((barrier = host.findChild<QWidget *>(QStringLiteral("dialogOutsideBarrier"))));
    QVERIFY(barrier->isVisible());
    QCOMPARE(barrier->geometry(), host.rect());
    // The click goes straight to the barrier, which fills the host, at a point near its corner.
    QTest::mouseClick(barrier, Qt::LeftButton, {}, QPoint(5, 5));
    QVERIFY(QCoro::waitFor(std::move(running)));
    QTRY_VERIFY(!dialog);
    // The window takes input again.
    QTRY_VERIFY(!host.findChild<QWidget *>(QStringLiteral("dialogOutsideBarrier")));
}

// A notice raised while a dialog is open shows in that dialog, not on the
// page under it.
void TestBlogPostDialog::noticeShowsOverTheOpenDialog()
{
    // The server error makes adding the topic fail, which is what raises the notice.
    FakePlatform::instance().script("api", "POST", "/v1/blog/topics", Json{{"status", 500}, {"body", {{"error", "boom"}}}});
    QWidget host;
    host.resize(1000, 800);
    host.show();
    HomePageNavigator navigator(&host);
    auto *state = new BlogPostDialogState({}, QString());
    // Sends the state's notices through the page's navigator, so the navigator has to choose
    // between the dialog and the page.
    state->setNotice([&navigator](const QString &text) { navigator.showNotice(text); });
    QCoro::Task<bool> running = BlogPostDialog::run(&host, state);
    QDialog *dialog = nullptr;
    QTRY_VERIFY((dialog = openDialogOver(&host)));
    QTest::keyClicks(dialog->findChild<QLineEdit *>(QStringLiteral("blogPostNewTopicName")), QStringLiteral("Tag"));
    dialog->findChild<QPushButton *>(QStringLiteral("blogPostAddTopic"))->click();
    SnackBar *own = nullptr;
    QTRY_VERIFY((own = dialog->findChild<SnackBar *>()) && own->isVisible());
    QVERIFY2(own->text().startsWith(QStringLiteral("新增标签失败: ")), qPrintable(own->text()));
    // The page's own notice stays down (the dialog is a child of the page's window too).
    for (SnackBar *bar : host.findChildren<SnackBar *>(Qt::FindDirectChildrenOnly))
        QVERIFY(!bar->isVisible());
    // Rejecting ends the task with false; the state is deleted only after that.
    dialog->reject();
    QVERIFY(!QCoro::waitFor(std::move(running)));
    // Once it is closed, notices show on the page again.
    QTRY_VERIFY(!openDialogOver(&host));
    navigator.showNotice(QStringLiteral("已加入收藏"));
    // Direct children only, so a snack bar belonging to a dialog inside the host could not satisfy
    // this check.
    QVERIFY(host.findChild<SnackBar *>(QString(), Qt::FindDirectChildrenOnly)->isVisible());
    delete state;
}

void TestBlogPostDialog::uploadPickerOffersPicturesOnly()
{
    QWidget host;
    auto *state = new BlogPostDialogState({}, QString());
    // Answers at once without opening a real chooser.
    FilePicker::setOverride([] { return QString(); });
    // Sets the recorded kind to any first, so that images seen later can only come from the upload
    // button.
    QCoro::waitFor(FilePicker::pickOne(nullptr));
    QCOMPARE(FilePicker::lastKind(), FilePicker::Kind::any);
    QCoro::Task<bool> running = BlogPostDialog::run(&host, state);
    QDialog *dialog = nullptr;
    QTRY_VERIFY((dialog = openDialogOver(&host)));
    dialog->findChild<QPushButton *>(QStringLiteral("blogPostUpload"))->click();
    // The click may reach the picker only after events run, hence the retry.
    QTRY_COMPARE(FilePicker::lastKind(), FilePicker::Kind::images);
    dialog->reject();
    QVERIFY(!QCoro::waitFor(std::move(running)));
    FilePicker::setOverride(nullptr);
    delete state;
}

// The class is declared in this source file, so its generated meta-object code has to be included
// after it for Qt to find the slots.
ZLDK_TEST_MAIN(TestBlogPostDialog)
#include "test_blog_post_dialog.moc"
