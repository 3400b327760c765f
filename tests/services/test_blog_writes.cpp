/*
 * Checks the writing side of the blog: filling in a new post with images and topics, submitting it
 * through the home state, the rotating topic strip, and the topic management page. The states talk
 * to a scripted fake platform, and a fake navigator plays the dialogs and pages that the home
 * state opens. Tests keep a task in a variable when they need to look at a flag or tap again
 * before it ends. The strip runs on a manual clock, so its timing is exact and costs no waiting.
 */
#include "fake_platform.h"
#include "home_fixture.h"
#include "scoped_data_dir.h"
#include "test_support.h"

#include "platform/json.h"
#include "services/community/blog_post_dialog_state.h"
#include "services/community/my_home_page_state.h"
#include "services/community/topic_manage_page_state.h"
#include "services/community/topic_strip_state.h"
#include "services/core/auth_store.h"
#include "services/core/manual_time_source.h"

#include <QCoroTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <memory>

using namespace zl;
using zl::test::FakeHomeNavigator;
using zl::test::FakePlatform;
using zl::test::quietHome;
using zl::test::RecordedRequest;
using zl::test::ScopedDataDir;
using Field = BlogPostDialogState::Field;

namespace {

// Matches the full path, so deleting one topic is not mistaken for a request to the topic list.
// After a reset of the fake, counting starts from nothing.
QList<RecordedRequest> requestsTo(const QString &method, const QString &path)
{
    QList<RecordedRequest> out;
    for (const RecordedRequest &r : FakePlatform::instance().requests("api")) {
        if (r.method == method && r.path == path)
            out.push_back(r);
    }
    return out;
}

// Without a name the id serves as the name, which is enough for tests that only compare ids.
ZeltoTopic topic(const QString &id, const QString &name = QString())
{
    ZeltoTopic t;
    t.id = id;
    t.name = name.isEmpty() ? id : name;
    return t;
}

// Gives the ids t0, t1 and so on, which the expected windows of the strip are written in.
QList<ZeltoTopic> topics(int n)
{
    QList<ZeltoTopic> out;
    for (int i = 0; i < n; ++i)
        out << topic(QStringLiteral("t%1").arg(i));
    return out;
}

// Joins the visible ids in order, so one string shows both the offset and the wrap: five topics at
// offset 3 give "t3,t4,t0,t1".
QString windowIds(const TopicStripState &strip)
{
    QStringList ids;
    for (const ZeltoTopic &t : strip.window())
        ids << t.id;
    return ids.join(u',');
}

} // namespace

class TestBlogWrites : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void imageInsertion_data();
    void imageInsertion();
    void uploadsFillContentAndCoverOnce();
    void uploadRefusals_data();
    void uploadRefusals();
    void addTopicReplacesSortsAndSelects();
    void submission_data();
    void submission();
    void dialogOpensOnceAndSubmitsAfterClosing();
    void strip_data();
    void strip();
    void stripUpdateRule();
    void stripColumns_data();
    void stripColumns();
    void manageOpensOnlyForAdministrators_data();
    void manageOpensOnlyForAdministrators();
    void manageDeletion();

private:
    QTemporaryDir m_keyDir;
    // Holds the file that the upload test sends. It lasts for the whole run, while the data
    // directory below is new for each test.
    QTemporaryDir m_files;
    std::unique_ptr<ScopedDataDir> m_data;
};

// Sets the key directory before init() saves credentials for the first time.
void TestBlogWrites::initTestCase()
{
    qputenv("ZLDK_KEY_DIR", m_keyDir.path().toLocal8Bit());
    FakePlatform::instance();
}

// Resets the fake and changes to a new data directory before saving, so the credentials belong to
// this test alone.
void TestBlogWrites::init()
{
    FakePlatform::instance().reset();
    m_data = std::make_unique<ScopedDataDir>();
    // The name is padded on purpose: the submission test expects the author to be sent as "demo",
    // without the blanks.
    QCoro::waitFor(AuthStore().save(AuthState{QStringLiteral("tok-demo"), QStringLiteral("  demo  ")}));
}

void TestBlogWrites::cleanup()
{
    m_data.reset();
}

// The rows come in two groups: first how a new line joins the existing content, then how the file
// name and the address are escaped.
void TestBlogWrites::imageInsertion_data()
{
    QTest::addColumn<QString>("content");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("expected");

    QTest::newRow("into empty content") << "" << "f.png" << "u" << "![f.png](u)";
    // Content made of blanks counts as empty, so the image does not get a blank line before it.
    QTest::newRow("into blanks") << " \n\t" << "f.png" << "u" << "![f.png](u)";
    QTest::newRow("trimmed, one blank line") << " a \n" << "f.png" << "u" << "a\n\n![f.png](u)";
    QTest::newRow("after an earlier image") << "![a.png](x)" << "b.png" << "y" << "![a.png](x)\n\n![b.png](y)";
    QTest::newRow("empty url") << "" << "f.png" << "" << "![f.png]()";
    // An address that is already encoded must pass unchanged. Encoding the percent sign again
    // would turn %41 into %2541.
    QTest::newRow("plain address unchanged") << "" << "cat.png" << "https://h/v1/blog/assets/a-1/cat.png?x=1&y=%41"
                                             << "![cat.png](https://h/v1/blog/assets/a-1/cat.png?x=1&y=%41)";
    // With the C++ escapes removed, the name a\b[c]d.png becomes a\\b\[c\]d.png.
    QTest::newRow("alt escapes") << "" << "a\\b[c]d.png" << "u" << "![a\\\\b\\[c\\]d.png](u)";
    // The pair \r\n gives one space, not two, just like a single \n or \r.
    QTest::newRow("alt line breaks") << "" << "a\r\nb\nc\rd.png" << "u" << "![a b c d.png](u)";
    QTest::newRow("address escapes") << "" << "f.png" << "h/a b(c)<d>" << "![f.png](h/a%20b%28c%29%3Cd%3E)";
    // The escaped bracket keeps the name from ending the image text early. The parentheses in the
    // name can then stay as they are.
    QTest::newRow("no second link") << "" << "a](javascript:x)" << "u" << "![a\\](javascript:x)](u)";
    // Here the closing parenthesis is the character that matters. Once it is encoded the address
    // cannot end early, so the square brackets may remain.
    QTest::newRow("url closing early") << "" << "f.png" << "u) [x](javascript:y"
                                       << "![f.png](u%29%20[x]%28javascript:y)";
}

// imageLine() builds the escaped Markdown and withImage() joins it to the content, so a row tests
// both together.
void TestBlogWrites::imageInsertion()
{
    QFETCH(QString, content);
    QFETCH(QString, name);
    QFETCH(QString, url);
    QFETCH(QString, expected);
    QCOMPARE(BlogPostDialogState::withImage(content, BlogPostDialogState::imageLine(name, url)), expected);
}

// Follows several uploads through the dialog's fields. An image line is added for each success,
// but the cover is filled just while it is empty, and a failure leaves both alone.
void TestBlogWrites::uploadsFillContentAndCoverOnce()
{
    FakePlatform &platform = FakePlatform::instance();
    const QString path = m_files.filePath(QStringLiteral("f.png"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // A few bytes that are no real image are enough here, since the fake platform answers from its
    // script.
    file.write("\x89PNG not really");
    file.close();

    QStringList notices;
    BlogPostDialogState state({}, QString());
    state.setNotice([&](const QString &t) { notices << t; });
    state.setField(Field::content, QStringLiteral(" a \n"));
    platform.script("api", "POST", "/v1/blog/assets", Json{{"times", 1}, {"body", {{"data", {{"url", "u"}}}}}});
    QCoro::Task<> first = state.uploadFile(path);
    // Accepts a task that is already finished, because the upload may be over before the flag can
    // be seen.
    QTRY_VERIFY(state.uploading() || first.isReady());
    QCoro::waitFor(std::move(first));
    // The old content is trimmed before the line is added, so " a \n" becomes "a", a blank line
    // and the image.
    QCOMPARE(state.field(Field::content), QStringLiteral("a\n\n![f.png](u)"));
    QCOMPARE(state.field(Field::coverImage), QStringLiteral("u"));
    QVERIFY(!state.uploading());
    const QList<RecordedRequest> sent = requestsTo("POST", "/v1/blog/assets");
    QCOMPARE(sent.size(), 1);
    // The form names the file without its directory, so local paths are not sent along.
    QVERIFY(sent.first().body.contains("filename=\"f.png\""));

    // A second upload adds a line; the cover stays the first one.
    platform.script("api", "POST", "/v1/blog/assets", Json{{"times", 1}, {"body", {{"data", {{"url", "v"}}}}}});
    QCoro::waitFor(state.uploadFile(path));
    QCOMPARE(state.field(Field::content), QStringLiteral("a\n\n![f.png](u)\n\n![f.png](v)"));
    QCOMPARE(state.field(Field::coverImage), QStringLiteral("u"));

    // An empty url: the line with empty parentheses, an empty cover stays empty.
    BlogPostDialogState other({}, QString());
    platform.script("api", "POST", "/v1/blog/assets", Json{{"times", 1}, {"body", {{"data", {{"url", ""}}}}}});
    // The answer has an empty address. The upload still counts as a success and inserts its line.
    QCoro::waitFor(other.uploadFile(path));
    QCOMPARE(other.field(Field::content), QStringLiteral("![f.png]()"));
    QCOMPARE(other.field(Field::coverImage), QString());

    // A cover typed first is never replaced; a failure changes nothing.
    BlogPostDialogState typed({}, QString());
    typed.setNotice([&](const QString &t) { notices << t; });
    typed.setField(Field::coverImage, QStringLiteral("mine"));
    typed.setField(Field::content, QStringLiteral("x"));
    QCoro::waitFor(typed.uploadFile(path));
    QCOMPARE(typed.field(Field::coverImage), QStringLiteral("mine"));
    platform.script("api", "POST", "/v1/blog/assets", Json{{"times", 1}, {"status", 500}, {"body", {{"error", "boom"}}}});
    // Taken after the successful upload above, whose address comes from the fake and is not known
    // here.
    const QString before = typed.field(Field::content);
    QCoro::waitFor(typed.uploadFile(path));
    QCOMPARE(typed.field(Field::content), before);
    QVERIFY(notices.last().startsWith(QStringLiteral("图片上传失败: ")));
    QVERIFY(!typed.uploading());

    // Closed while it runs: no notice, nothing inserted.
    platform.script("api", "POST", "/v1/blog/assets", Json{{"times", 1}, {"delay_ms", 300}, {"status", 500}});
    // Remembered because the earlier failure has already left a notice in the shared list.
    const qsizetype noticesBefore = notices.size();
    QCoro::Task<> late = typed.uploadFile(path);
    QVERIFY(typed.uploading());
    // Closes the dialog while the 500 answer is still 300 ms away. The state itself stays alive,
    // so the silence must come from close() and not from its destruction.
    typed.close();
    QCoro::waitFor(std::move(late));
    QCOMPARE(notices.size(), noticesBefore);
}

// An empty notice marks a file that is accepted, and sent is the number of uploads the platform
// should then see.
void TestBlogWrites::uploadRefusals_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("notice");
    QTest::addColumn<int>("sent");

    QTest::newRow("over 20 MB, before reading") << "large" << "图片上传失败: 文件超过 20 MB" << 0;
    // The limit itself is allowed, so the size check must refuse just what is above it.
    QTest::newRow("exactly 20 MB is read") << "limit" << "" << 1;
    QTest::newRow("fifo") << "fifo" << "图片上传失败: 不是普通文件" << 0;
    QTest::newRow("/dev/zero behind a link") << "devzero" << "图片上传失败: 不是普通文件" << 0;
    QTest::newRow("a directory") << "dir" << "图片上传失败: 不是普通文件" << 0;
    QTest::newRow("vanished") << "vanished" << "图片上传失败: file not found" << 0;
    // An empty file is a regular file within the limit, so neither check refuses it.
    QTest::newRow("0 bytes is still sent") << "empty" << "" << 1;
}

// Prepares one kind of path per row and uploads it. Refused paths must leave the content empty and
// send nothing.
void TestBlogWrites::uploadRefusals()
{
    QFETCH(QString, kind);
    QFETCH(QString, notice);
    QFETCH(int, sent);

    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("p.png"));
    if (kind == u"large" || kind == u"limit") {
        // The file object ends with its block, so the file is closed before the upload opens it.
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // Sparse: a file the size check refuses is never read.
        QVERIFY(f.resize(kind == u"large" ? 25 * 1024 * 1024 : BlogPostDialogState::kMaxImageBytes));
    } else if (kind == u"fifo") {
        // Opening a pipe for reading can block until a writer appears, and there is none. The
        // upload has to refuse it by its type first.
        QVERIFY(::system(qPrintable(QStringLiteral("mkfifo '%1'").arg(path))) == 0);
    } else if (kind == u"devzero") {
        // Following the link leads to a device that delivers bytes without end and reports no
        // useful size, so the size limit alone would not stop it.
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path));
    } else if (kind == u"dir") {
        path = dir.path();
    } else if (kind == u"empty") {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    FakePlatform::instance().script("api", "POST", "/v1/blog/assets",
                                    Json{{"times", 1}, {"body", {{"data", {{"url", "u"}}}}}});
    QStringList notices;
    BlogPostDialogState state({}, QString());
    state.setNotice([&](const QString &t) { notices << t; });
    // Refusals come before any check of the bytes.
    state.setImageCheck([](const QByteArray &) { return true; });
    QCoro::waitFor(state.uploadFile(path));
    // Joining also catches a second notice, which would add a bar to the text. No notice at all
    // gives the empty string of the accepted rows.
    QCOMPARE(notices.join(u'|'), notice);
    QCOMPARE(int(requestsTo("POST", "/v1/blog/assets").size()), sent);
    QCOMPARE(state.field(Field::content), sent ? QStringLiteral("![p.png](u)") : QString());
}

// Goes through a blank name, a success and a failure on the same state, so the last checks also
// show what the earlier steps left behind.
void TestBlogWrites::addTopicReplacesSortsAndSelects()
{
    FakePlatform &platform = FakePlatform::instance();
    QStringList notices;
    // The topic "x" is already known under the name "Old". The platform answers with the same id,
    // which must replace that entry instead of adding a fourth.
    BlogPostDialogState state({topic("b", "Beta"), topic("x", "Old"), topic("z", "Zulu")}, QStringLiteral("b"));
    state.setNotice([&](const QString &t) { notices << t; });
    // A blank name does nothing at all.
    state.setField(Field::newTopicName, QStringLiteral("  "));
    QCoro::waitFor(state.addTopic());
    QVERIFY(requestsTo("POST", "/v1/blog/topics").isEmpty());

    platform.script("api", "POST", "/v1/blog/topics",
                    Json{{"times", 1}, {"delay_ms", 100}, {"body", {{"data", {{"id", "x"}, {"name", "alpha"}}}}}});
    state.setField(Field::newTopicName, QStringLiteral(" alpha "));
    state.setField(Field::newTopicDescription, QStringLiteral(" d "));
    QCoro::Task<> adding = state.addTopic();
    QVERIFY(state.creatingTopic());
    QCoro::waitFor(std::move(adding));
    QVERIFY(!state.creatingTopic());
    QStringList names;
    for (const ZeltoTopic &t : state.topics())
        names << t.id + ':' + t.name;
    // Sorted by name without regard to case: alpha, Beta, Zulu. A plain character comparison would
    // put the lower-case alpha last.
    QCOMPARE(names.join(u','), QStringLiteral("x:alpha,b:Beta,z:Zulu"));
    // The selection moves from "b" to the topic just added.
    QCOMPARE(state.field(Field::topicId), QStringLiteral("x"));
    QCOMPARE(state.field(Field::newTopicName), QString());
    QCOMPARE(state.field(Field::newTopicDescription), QString());
    const Json body = requestsTo("POST", "/v1/blog/topics").first().json;
    QCOMPARE(json::string(body, "name"), QStringLiteral("alpha"));
    QCOMPARE(json::string(body, "description"), QStringLiteral("d"));
    // The dialog sends no id, so the one it selects comes from the platform's answer.
    QVERIFY(!body.contains("id"));

    platform.script("api", "POST", "/v1/blog/topics", Json{{"times", 1}, {"status", 500}, {"body", {{"error", "boom"}}}});
    state.setField(Field::newTopicName, QStringLiteral("n"));
    QCoro::waitFor(state.addTopic());
    QCOMPARE(state.topics().size(), 3);
    QCOMPARE(state.field(Field::topicId), QStringLiteral("x"));
    // One notice over the whole test, so neither the blank name nor the success gave one.
    QCOMPARE(notices.size(), 1);
    QVERIFY(notices.first().startsWith(QStringLiteral("新增标签失败: ")));
}

// Status 0 marks the row in which nothing may be sent. The notice of the 500 row is a prefix,
// since a reason follows it.
void TestBlogWrites::submission_data()
{
    QTest::addColumn<QString>("topicId");
    QTest::addColumn<QString>("content");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("notice");

    QTest::newRow("success") << " t-1 " << "  body  " << 200 << "投稿成功";
    QTest::newRow("blank content left out") << "t-1" << " \n " << 200 << "投稿成功";
    QTest::newRow("no topic sends nothing") << "  " << "x" << 0 << "请选择分类或先新增标签";
    QTest::newRow("401") << "t-1" << "x" << 401 << "投稿失败：权限不足或登录状态异常，请重新登录后重试";
    QTest::newRow("403 as well") << "t-1" << "x" << 403 << "投稿失败：权限不足或登录状态异常，请重新登录后重试";
    QTest::newRow("500") << "t-1" << "x" << 500 << "投稿失败: ";
}

// Sends a draft through the home state and checks the notice, the request body and the reload.
void TestBlogWrites::submission()
{
    QFETCH(QString, topicId);
    QFETCH(QString, content);
    QFETCH(int, status);
    QFETCH(QString, notice);

    FakeHomeNavigator navigator;
    auto home = quietHome(navigator);
    // Starts from page 2, so that the return to page 1 after a success can be told from staying
    // put.
    QCoro::waitFor(home->_changeBlogPage(2));
    int mutations = 0;
    home->setOnPublicContentMutated([&] { ++mutations; });
    FakePlatform &platform = FakePlatform::instance();
    // Drops the requests of the page change above, which would otherwise count as reloads.
    platform.reset();
    if (status != 200 && status != 0)
        platform.script("api", "POST", "/v1/blog/posts", Json{{"status", status}, {"body", {{"error", "no"}}}});
    else
        platform.script("api", "POST", "/v1/blog/posts", Json{{"delay_ms", 200}, {"body", {{"data", {{"id", "p-9"}}}}}});

    // Title, excerpt and cover are blank on purpose: unlike the topic, they must not stop a
    // submission from the dialog.
    BlogPostDraft draft;
    draft.title = QStringLiteral("  ");
    draft.excerpt = QString();
    draft.topicId = topicId;
    draft.content = content;
    draft.coverImage = QStringLiteral(" ");
    draft.link = QStringLiteral(" https://l ");
    // Runs up to its first wait. The delay of the scripted success keeps it there long enough for
    // the flag to be checked.
    QCoro::Task<> submitting = home->submitBlogPost(draft);
    if (status != 0)
        QVERIFY(home->submittingPost());
    QCoro::waitFor(std::move(submitting));
    QVERIFY(!home->submittingPost());

    // "notice:" has 7 characters, so the cut leaves the expected text and drops the reason after
    // it. For the 500 row that is 7 + 6 = 13 characters.
    QCOMPARE(navigator.log.join(u'|').left(notice.size() + 7), QStringLiteral("notice:") + notice);
    QCOMPARE(navigator.log.size(), 1);
    const QList<RecordedRequest> sent = requestsTo("POST", "/v1/blog/posts");
    if (status == 0) {
        QVERIFY(sent.isEmpty());
        return;
    }
    QCOMPARE(sent.size(), 1);
    const Json body = sent.first().json;
    QCOMPARE(json::string(body, "title"), QString());
    QCOMPARE(json::string(body, "excerpt"), QString());
    QCOMPARE(json::string(body, "topic_id"), QStringLiteral("t-1"));
    // The stored name was "  demo  ", so it is trimmed on its way into the request.
    QCOMPARE(json::string(body, "author"), QStringLiteral("demo"));
    QCOMPARE(json::string(body, "link"), QStringLiteral("https://l"));
    QVERIFY(!body.contains("id"));
    QVERIFY(!body.contains("cover_image"));
    // Blank content is left out, but other content keeps its outer blanks: "  body  " is sent as
    // it is.
    if (isBlank(content))
        QVERIFY(!body.contains("content_md"));
    else
        QCOMPARE(json::string(body, "content_md"), content);
    const QList<RecordedRequest> reloads = requestsTo("GET", "/v1/blog/posts");
    if (status == 200) {
        // A success calls the callback, returns to page 1 and reads the list once.
        QCOMPARE(mutations, 1);
        QCOMPARE(home->blogPage(), 1);
        QCOMPARE(reloads.size(), 1);
    } else {
        // After a failure the user stays on page 2 with the list as it was.
        QCOMPARE(mutations, 0);
        QCOMPARE(home->blogPage(), 2);
        QVERIFY(reloads.isEmpty());
    }
}

// Keeps one opening busy for a long time and taps again in two of its phases, the topic load and
// the submission.
void TestBlogWrites::dialogOpensOnceAndSubmitsAfterClosing()
{
    FakeHomeNavigator navigator;
    auto home = quietHome(navigator);
    // Filters by a topic that the platform does not list, to see whether the dialog still gets it
    // as its selection.
    QCoro::waitFor(home->_setBlogTopicId(QStringLiteral("missing")));
    FakePlatform &platform = FakePlatform::instance();
    platform.reset();
    platform.script("api", "GET", "/v1/blog/topics", Json{{"times", 1}, {"delay_ms", 300}});
    platform.script("api", "POST", "/v1/blog/posts", Json{{"delay_ms", 300}, {"body", {{"data", {{"id", "p-9"}}}}}});
    QString preselected;
    // Runs while the fake dialog is open. Returning true stands for submitting it and false for
    // cancelling.
    navigator.fillDialog = [&](BlogPostDialogState *state) {
        preselected = state->field(Field::topicId);
        state->setField(Field::title, QStringLiteral("T"));
        return true;
    };
    // A second tap during the topic load does nothing.
    QCoro::Task<> first = home->_openCreateBlogDialog();
    QCoro::Task<> second = home->_openCreateBlogDialog();
    // Finished at once, so it was turned away while the first opening is still loading topics.
    QVERIFY(second.isReady());
    QTRY_VERIFY(home->submittingPost());
    // Nor during the submission after the dialog closed.
    QCoro::Task<> third = home->_openCreateBlogDialog();
    QVERIFY(third.isReady());
    QCoro::waitFor(std::move(first));
    QCOMPARE(navigator.dialogs, 1);
    // The filter is kept even when the topics do not hold it.
    QCOMPARE(preselected, QStringLiteral("missing"));
    QCOMPARE(json::string(requestsTo("POST", "/v1/blog/posts").first().json, "topic_id"), QStringLiteral("missing"));

    // "取消" sends nothing; the next opening works again.
    platform.reset();
    navigator.fillDialog = [](BlogPostDialogState *) { return false; };
    QCoro::waitFor(home->_openCreateBlogDialog());
    // The count went from 1 to 2, so the guard against a second tap was released after the first
    // round.
    QCOMPARE(navigator.dialogs, 2);
    QVERIFY(requestsTo("POST", "/v1/blog/posts").isEmpty());
}

// The first entry of a row is the window before a tick, and each later entry is one tick further.
void TestBlogWrites::strip_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("demo");
    QTest::addColumn<QStringList>("windows");   // after 0, 1, 2 ... ticks

    // Listed twice so that the loop in strip() runs once and shows that nothing moves without a
    // timer.
    QTest::newRow("one topic, no timer") << 1 << false << QStringList{"t0", "t0"};
    QTest::newRow("two swap every 4 s") << 2 << false << QStringList{"t0,t1", "t1,t0", "t0,t1"};
    QTest::newRow("two in demo mode") << 2 << true << QStringList{"t0,t1", "t1,t0"};
    // The window is capped at four cards. The fifth tick brings the offset back to 0, and the
    // first window returns.
    QTest::newRow("five: four cards, wrapping")
        << 5 << false << QStringList{"t0,t1,t2,t3", "t1,t2,t3,t4", "t2,t3,t4,t0", "t3,t4,t0,t1", "t4,t0,t1,t2", "t0,t1,t2,t3"};
}

// Steps through the windows on the manual clock, then checks the pause under the pointer.
void TestBlogWrites::strip()
{
    QFETCH(int, count);
    QFETCH(bool, demo);
    QFETCH(QStringList, windows);

    ManualTimeSource timers;
    TopicStripState strip(timers);
    strip.setValues(topics(count), demo);
    QCOMPARE(strip.tickerRunning(), count > 1);
    // Demo mode turns faster. The same interval is used below for stepping and for the pause.
    const int interval = demo ? 2600 : 4000;
    QCOMPARE(windowIds(strip), windows.first());
    for (qsizetype i = 1; i < windows.size(); ++i) {
        // One millisecond short of the tick the old window must still stand, and the next
        // millisecond must bring the new one. A timer that runs early or late fails either way.
        timers.advanceMs(interval - 1);
        QCOMPARE(windowIds(strip), windows.at(i - 1));
        timers.advanceMs(1);
        QCOMPARE(windowIds(strip), windows.at(i));
    }
    // The pointer over the strip pauses it; the timer keeps running.
    strip.setHovering(true);
    const QString held = windowIds(strip);
    // Three intervals, an odd number: with two topics an even number of missed ticks would end on
    // the same window and prove nothing.
    timers.advanceMs(interval * 3);
    QCOMPARE(windowIds(strip), held);
    QCOMPARE(timers.activeCount(), count > 1 ? 1 : 0);
    strip.setHovering(false);
    // One interval after the pointer has left, the strip moves again.
    timers.advanceMs(interval);
    if (count > 1)
        QVERIFY(windowIds(strip) != held);
}

// Checks which changes restart the rotation. New names do not, but another order, a switch of demo
// mode or another number of topics does.
void TestBlogWrites::stripUpdateRule()
{
    ManualTimeSource timers;
    auto strip = std::make_unique<TopicStripState>(timers);
    strip->setValues(topics(3), false);
    timers.advanceMs(4000);
    QCOMPARE(strip->offset(), 1);

    // The same ids: the offset stays and the timer is not restarted.
    QList<ZeltoTopic> renamed = topics(3);
    renamed[0].name = QStringLiteral("new name");
    // Stops 3 s into a 4 s interval. If the update below restarted the timer, the next second
    // would not bring the tick expected after it.
    timers.advanceMs(3000);
    strip->setValues(renamed, false);
    QCOMPARE(strip->offset(), 1);
    timers.advanceMs(1000);
    QCOMPARE(strip->offset(), 2);

    // Another order resets to 0 with a fresh timer.
    QList<ZeltoTopic> reordered = topics(3);
    // Gives t2, t1, t0: the same ids, so only their order can cause the reset.
    std::swap(reordered[0], reordered[2]);
    timers.advanceMs(3000);
    strip->setValues(reordered, false);
    QCOMPARE(strip->offset(), 0);
    // The old timer would have fired here, 4 s after its last tick. The offset of 0 shows that it
    // was replaced.
    timers.advanceMs(1000);
    QCOMPARE(strip->offset(), 0);
    // Completes 4 s since the update, which is when the fresh timer is due.
    timers.advanceMs(3000);
    QCOMPARE(strip->offset(), 1);

    // Demo mode switched: reset, and 2.6 s from now on.
    strip->setValues(reordered, true);
    QCOMPARE(strip->offset(), 0);
    timers.advanceMs(2600);
    QCOMPARE(strip->offset(), 1);

    // Down to one topic: no timer; none left after the strip goes.
    strip->setValues(topics(1), true);
    // Counted on the time source, so it shows that the timer is really gone and not merely
    // ignored.
    QCOMPARE(timers.activeCount(), 0);
    strip->setValues(topics(2), true);
    QCOMPARE(timers.activeCount(), 1);
    strip.reset();
    QCOMPARE(timers.activeCount(), 0);
    // A callback left behind would now run against a strip that has been destroyed.
    timers.advanceMs(10000);
}

// Tests each breakpoint at its exact width and one below it: 4 columns from 1220, 3 from 880, 2
// from 560. Below that, and even at width 0, one column remains.
void TestBlogWrites::stripColumns_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("columns");
    QTest::newRow("1220") << 1220 << 4;
    QTest::newRow("1219") << 1219 << 3;
    QTest::newRow("880") << 880 << 3;
    QTest::newRow("879") << 879 << 2;
    QTest::newRow("560") << 560 << 2;
    QTest::newRow("559") << 559 << 1;
    QTest::newRow("0") << 0 << 1;
}

void TestBlogWrites::stripColumns()
{
    QFETCH(int, width);
    QFETCH(int, columns);
    QCOMPARE(TopicStripState::columns(width), columns);
}

// Three rows hold the platform's answer as JSON. The last two hold a marker that the test turns
// into a different setup.
void TestBlogWrites::manageOpensOnlyForAdministrators_data()
{
    QTest::addColumn<QString>("answer");   // the validate answer, "signed out" or "500"
    QTest::addColumn<bool>("opens");

    QTest::newRow("administrator") << R"({"data": {"valid": true, "is_admin": true}})" << true;
    QTest::newRow("not an administrator") << R"({"data": {"valid": true, "is_admin": false}})" << false;
    // An admin flag does not help when the sign-in itself is not valid.
    QTest::newRow("administrator, not valid") << R"({"data": {"valid": false, "is_admin": true}})" << false;
    QTest::newRow("signed out") << "signed out" << false;
    QTest::newRow("check fails") << "500" << false;
}

// The page opens after a check with the platform. A refusal, for whatever reason, gives the same
// notice and leaves the blog content unread.
void TestBlogWrites::manageOpensOnlyForAdministrators()
{
    QFETCH(QString, answer);
    QFETCH(bool, opens);

    FakeHomeNavigator navigator;
    auto home = quietHome(navigator);
    FakePlatform &platform = FakePlatform::instance();
    if (answer == u"signed out")
        QCoro::waitFor(AuthStore().clear());
    else if (answer == u"500")
        platform.script("api", "GET", "/v1/auth/validate", Json{{"status", 500}});
    else
        platform.script("api", "GET", "/v1/auth/validate",
                        Json{{"delay_ms", 200}, {"body", json::parse(answer.toUtf8())}});
    QCoro::Task<> opening = home->_openTopicManagePage();
    // A second tap during the check does nothing (signed out, the refusal
    // comes before anything is sent).
    if (!opening.isReady()) {
        QCoro::Task<> again = home->_openTopicManagePage();
        QVERIFY(again.isReady());
    }
    QCoro::waitFor(std::move(opening));
    QCOMPARE(navigator.managePages, opens ? 1 : 0);
    // A failed check is treated like a missing right, so the page stays closed when the platform
    // cannot answer.
    QCOMPARE(navigator.log, opens ? QStringList() : QStringList{"notice:仅管理员可管理标签"});
    // The close reloads the blog content, deleted or not.
    QCOMPARE(requestsTo("GET", "/v1/blog/posts").size(), opens ? 1 : 0);
    QCOMPARE(requestsTo("GET", "/v1/blog/topics").size(), opens ? 1 : 0);
}

// Loads a list and deletes from it three ways: cancelled, confirmed and failed. Then it checks a
// failed load and a page that goes away during a deletion.
void TestBlogWrites::manageDeletion()
{
    FakePlatform &platform = FakePlatform::instance();
    const Json list{{"data", Json::array({Json{{"id", "b"}, {"name", "beta"}},
                                          Json{{"id", "a"}, {"name", "Alpha"}, {"description", "d"}, {"article_count", 3}},
                                          Json{{"id", "c"}, {"name", "Gamma"}}})}};
    // Scripted without a limit, so the read after the deletion returns the same three topics. That
    // is why the later steps can still find them by position.
    platform.script("api", "GET", "/v1/blog/topics", Json{{"body", list}});
    QStringList notices;
    // One answer is used up per question, in the order of the deletions below: cancel, then two
    // confirmations.
    QList<bool> answers{false, true, true};
    TopicManagePageState state;
    state.setNotice([&](const QString &t) { notices << t; });
    QStringList asked;
    state.setConfirm([&](const QString &title, const QString &text) -> QCoro::Task<bool> {
        asked << title + '|' + text;
        co_return answers.takeFirst();
    });
    QCoro::waitFor(state.load());
    QCOMPARE(state.status(), TopicManagePageState::Status::list);
    QStringList ids;
    for (const ZeltoTopic &t : state.topics())
        ids << t.id;
    // The platform sent b, a, c. The state sorts by name without regard to case: Alpha, beta,
    // Gamma.
    QCOMPARE(ids, (QStringList{"a", "b", "c"}));
    QCOMPARE(TopicManagePageState::subtitle(state.topics().at(0)), QStringLiteral("d · 3 篇"));
    // This topic came without a description or a count, so it shows the placeholder and 0.
    QCOMPARE(TopicManagePageState::subtitle(state.topics().at(1)), QStringLiteral("无描述 · 0 篇"));

    // Cancelled: nothing sent.
    QCoro::waitFor(state.deleteTopic(state.topics().at(1)));
    QCOMPARE(asked.first(), QStringLiteral("删除标签|确认删除标签 \"beta\"？"));
    QVERIFY(requestsTo("DELETE", "/v1/blog/topics/b").isEmpty());

    // Confirmed: marked while it runs, then the list is read again.
    platform.script("api", "DELETE", "/v1/blog/topics/b",
                    Json{{"times", 1}, {"delay_ms", 200}, {"body", {{"data", {{"id", "b"}, {"deleted", true}}}}}});
    // Saved so that the checks below can tell a new read from those already made.
    const qsizetype reads = requestsTo("GET", "/v1/blog/topics").size();
    QCoro::Task<> deleting = state.deleteTopic(state.topics().at(1));
    // The mark is kept by id, so the page can show which row is busy.
    QTRY_VERIFY(state.deleting(QStringLiteral("b")));
    QCoro::waitFor(std::move(deleting));
    QVERIFY(!state.deleting(QStringLiteral("b")));
    QCOMPARE(requestsTo("DELETE", "/v1/blog/topics/b").size(), 1);
    QCOMPARE(requestsTo("GET", "/v1/blog/topics").size(), reads + 1);
    QVERIFY(notices.isEmpty());

    // A failure: the notice, the row back, the list as it was.
    platform.script("api", "DELETE", "/v1/blog/topics/c", Json{{"times", 1}, {"status", 500}, {"body", {{"error", "boom"}}}});
    QCoro::waitFor(state.deleteTopic(state.topics().at(2)));
    QVERIFY(!state.deleting(QStringLiteral("c")));
    QCOMPARE(notices.size(), 1);
    QVERIFY(notices.first().startsWith(QStringLiteral("删除失败: ")));
    // A failed deletion changed nothing on the platform, so the list is not read again.
    QCOMPARE(requestsTo("GET", "/v1/blog/topics").size(), reads + 1);
    QCOMPARE(state.topics().size(), 3);

    // A failed load shows the failure; the page going mid-deletion drops the answer.
    platform.reset();
    platform.script("api", "GET", "/v1/blog/topics", Json{{"status", 500}});
    QCoro::waitFor(state.load());
    QCOMPARE(state.status(), TopicManagePageState::Status::failed);
    auto gone = std::make_unique<TopicManagePageState>();
    gone->setConfirm([](const QString &, const QString &) -> QCoro::Task<bool> { co_return true; });
    gone->setNotice([&](const QString &t) { notices << t; });
    // The delayed answer is a failure, which would give a notice if the page were still there.
    platform.script("api", "DELETE", "/v1/blog/topics/x", Json{{"delay_ms", 200}, {"status", 500}});
    QCoro::Task<> late = gone->deleteTopic(topic("x"));
    QTRY_VERIFY(gone->deleting(QStringLiteral("x")));
    gone.reset();
    // The task is still waited for after its state has gone. It has to end by itself without
    // touching the state.
    QCoro::waitFor(std::move(late));
    // Still the one notice from the failed deletion of "c". Neither the failed load nor the late
    // answer has added another.
    QCOMPARE(notices.size(), 1);
}

// Included below for the same reason as in the other test: the Q_OBJECT class is declared in a
// .cpp file.
ZLDK_TEST_GUILESS_MAIN(TestBlogWrites)
#include "test_blog_writes.moc"
