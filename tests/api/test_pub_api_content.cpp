// Content reads, blog writes and question progress of the platform API
// client against the stand-in platform.
#include "api_test_helpers.h"
#include "fake_platform.h"
#include "test_support.h"

#include "api/pub/content/zelto_question_progress_sync_api.h"
#include "api/pub/zelto_pub_api.h"

#include <QTest>

#include <functional>

using namespace zl;
using namespace zl::test;

namespace {

using Op = std::function<QCoro::Task<>(ZeltoPubApi &)>;

// Wraps a callable that returns any kind of client task, so reads and writes with different result
// types fit one table column. The inner result is awaited and dropped, while a failure still
// passes through co_await to the caller. The coroutine reads f through the closure, so the
// std::function has to stay alive until the task has used it; the test bodies manage this by
// keeping it in the local that QFETCH declares.
template <typename F>
Op op(F f)
{
    return [f](ZeltoPubApi &api) -> QCoro::Task<> { co_await f(api); };
}

// The default token lets the usual test skip the sign-in question and gives listRequests a known
// header to compare. Passing std::nullopt builds a client without a token. Tasks work on the
// returned client, so the pointer must be held until they have finished.
std::unique_ptr<ZeltoPubApi> makeApi(std::optional<QString> token = QStringLiteral("tok-content"))
{
    auto api = std::make_unique<ZeltoPubApi>();
    api->setToken(token);
    return api;
}

// Requests recorded since the last reset, in the order they arrived. Tests index this list by
// position and compare its size.
QList<RecordedRequest> sent()
{
    return FakePlatform::instance().requests();
}

// Returns a default RecordedRequest when nothing was sent, so a test that expected a request fails
// on a plain comparison instead of calling last() on an empty list.
RecordedRequest lastSent()
{
    const auto reqs = sent();
    return reqs.isEmpty() ? RecordedRequest{} : reqs.last();
}

void scriptApi(const QString &method, const QString &path, Json rule)
{
    FakePlatform::instance().script(QStringLiteral("api"), method, path, std::move(rule));
}

// The Json literals below take std::string values, so the QString host is converted here. It is
// the value expected under source_site in the write bodies.
std::string webHost()
{
    return json::toStd(FakePlatform::instance().webHost());
}

} // namespace

// Qt Test needs a metatype for Op before addColumn<Op> and QFETCH(Op, ...) can use it. The macro
// specialises a Qt template, so it has to stand at global scope, after the anonymous namespace has
// closed.
Q_DECLARE_METATYPE(Op)

class PubApiContentTest : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs this before the _data functions, and two of those already ask the instance for
    // its web host while they build their tables.
    void initTestCase() { FakePlatform::instance(); }
    // Runs before each test function and again before each data row. The exact request counts
    // depend on it: listRequests expects one recorded request per row, and rules scripted for one
    // row must not answer the next.
    void init() { FakePlatform::instance().reset(); }

    // Path and query of every list read, keys in the order they are added.
    void listRequests_data()
    {
        // The rows show two rules for optional filters. A blank filter leaves its key out of the
        // query, and a filter with some text is sent exactly as written, outer spaces included.
        // Without filters the paging keys stay, and topic lists send no query.
        QTest::addColumn<Op>("operation");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QStringList>("query");
        // Goes through fromUtf8 because some literals hold Chinese text or a wide space, and gives
        // the std::optional that the filter parameters take.
        const auto opt = [](const char *s) { return std::optional<QString>(QString::fromUtf8(s)); };
        QTest::newRow("questions") << op([](ZeltoPubApi &a) { return a.listQuestions(200); })
                                   << "/v1/questions" << QStringList{"page=1", "page_size=200"};
        QTest::newRow("topics") << op([](ZeltoPubApi &a) { return a.listTopics(); }) << "/v1/topics" << QStringList{};
        // Passes just the page number, so page_size=8 in the expected query pins down the default
        // size of listResources.
        QTest::newRow("resources bare") << op([](ZeltoPubApi &a) { return a.listResources(2); })
                                        << "/v1/resources" << QStringList{"page=2", "page_size=8"};
        // A tab and the ideographic space U+3000 both count as blank, so neither type nor q
        // appears.
        QTest::newRow("resources blank filters") << op([=](ZeltoPubApi &a) {
            return a.listResources(1, opt(" \t"), opt("\u3000"));
        }) << "/v1/resources" << QStringList{"page=1", "page_size=8"};
        // Blankness is tested on the trimmed text but the untrimmed text is sent: " video " goes
        // out with both of its spaces.
        QTest::newRow("resources untrimmed") << op([=](ZeltoPubApi &a) {
            return a.listResources(3, opt(" video "), opt(" sql 注入 "));
        }) << "/v1/resources" << QStringList{"page=3", "page_size=8", "type= video ", "q= sql 注入 "};
        QTest::newRow("articles") << op([](ZeltoPubApi &a) { return a.listArticles(); })
                                  << "/v1/articles" << QStringList{"page=1", "page_size=200"};
        // Mixes both cases in one call: the blank topic is dropped while q keeps the two spaces on
        // either side.
        QTest::newRow("blog posts blank topic") << op([=](ZeltoPubApi &a) {
            return a.listBlogPosts(1, 6, opt("   "), opt("  ret2win "));
        }) << "/v1/blog/posts" << QStringList{"page=1", "page_size=6", "q=  ret2win "};
        // The characters +, & and = have a meaning of their own in a query string. If they were
        // sent unescaped, "a+b&c=d" would arrive as a shorter q and an extra key c, so this row
        // checks that it comes back as one value.
        QTest::newRow("blog posts all") << op([=](ZeltoPubApi &a) {
            return a.listBlogPosts(2, 20, opt("writeup"), opt("a+b&c=d"));
        }) << "/v1/blog/posts" << QStringList{"page=2", "page_size=20", "topic_id=writeup", "q=a+b&c=d"};
        QTest::newRow("blog topics") << op([](ZeltoPubApi &a) { return a.listBlogTopics(); })
                                     << "/v1/blog/topics" << QStringList{};
        QTest::newRow("projects") << op([](ZeltoPubApi &a) { return a.listProjectUpdates(1, 6); })
                                  << "/v1/projects" << QStringList{"page=1", "page_size=6"};
    }
    void listRequests()
    {
        QFETCH(Op, operation);
        QFETCH(QString, path);
        QFETCH(QStringList, query);
        auto api = makeApi();
        run(operation(*api));
        const auto reqs = sent();
        // QCOMPARE leaves the function on a mismatch, so reqs[0] below is reached just when there
        // is exactly one request. The count also rules out a second, hidden call.
        QCOMPARE(reqs.size(), 1);
        QCOMPARE(reqs[0].method, QStringLiteral("GET"));
        QCOMPARE(reqs[0].path, path);
        // Compares an ordered list, so the same keys in another order would fail.
        QCOMPARE(queryOf(reqs[0].query), query);
        QCOMPARE(reqs[0].header(QStringLiteral("Authorization")), QStringLiteral("Bearer tok-content"));
    }

    void listsReadTheStandInContent()
    {
        auto api = makeApi();
        const auto posts = run(api->listBlogPosts(1, 2));
        QCOMPARE(posts.items.size(), 2);
        QCOMPARE(posts.meta.page, 1);
        QCOMPARE(posts.meta.pageSize, 2);
        QVERIFY(posts.meta.total > 2);
        QVERIFY(posts.meta.hasNext);
        // Takes the second post, so a lookup that ignored the id and answered with the first one
        // would be noticed.
        const ZeltoArticle one = run(api->getBlogPostById(posts.items[1].id));
        QCOMPARE(one.id, posts.items[1].id);
        QCOMPARE(one.title, posts.items[1].title);
        QVERIFY(!one.contentMd.isEmpty());

        const ZeltoPubAuthInfo info = run(api->getAuthInfo());
        QVERIFY(info.valid);
        QVERIFY(!info.userId.isEmpty());

        const auto error = httpErrorOf(failureOf(api->getBlogPostById(QStringLiteral("no-such-post"))));
        QVERIFY(error.has_value());
        // value_or(0) turns a failure without a status, such as a lost connection, into 0, which
        // can't be mistaken for the expected 404.
        QCOMPARE(error->status().value_or(0), 404);
    }

    // Every id placed into a path stays one segment, however it is written.
    void idsAreOnePathSegment_data()
    {
        QTest::addColumn<Op>("operation");
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("prefix");
        // Holds characters that would break the path if sent as they are: a slash starts a new
        // segment, ? opens the query, # opens the fragment, and % starts an escape. The space has
        // to be escaped as well.
        const QString id = QStringLiteral("a/b?c#d e%");
        QTest::newRow("getBlogPostById") << op([=](ZeltoPubApi &a) { return a.getBlogPostById(id); }) << "GET"
                                         << "/v1/blog/posts/";
        QTest::newRow("getProjectById") << op([=](ZeltoPubApi &a) { return a.getProjectById(id); }) << "GET"
                                        << "/v1/projects/";
        QTest::newRow("deleteBlogTopic") << op([=](ZeltoPubApi &a) { return a.deleteBlogTopic(id); }) << "DELETE"
                                         << "/v1/blog/topics/";
        QTest::newRow("deleteBlogPost") << op([=](ZeltoPubApi &a) { return a.deleteBlogPost(id); }) << "DELETE"
                                        << "/v1/blog/posts/";
    }
    void idsAreOnePathSegment()
    {
        QFETCH(Op, operation);
        QFETCH(QString, method);
        QFETCH(QString, prefix);
        // The star lets one rule catch the request however the id was encoded, so a wrong encoding
        // shows up in the comparisons below and not as an unmatched path. An empty data object is
        // enough, because absent keys give default models.
        scriptApi(method, prefix + QLatin1Char('*'), Json{{"status", 200}, {"body", Json{{"data", Json::object()}}}});
        auto api = makeApi();
        run(operation(*api));
        const RecordedRequest r = lastSent();
        QCOMPARE(r.method, method);
        // The raw path proves the encoding and the decoded path proves that it was applied once.
        // The final % goes out as %25 and decodes to %; a second round of encoding would send
        // %2525 and leave %25 after decoding.
        QCOMPARE(r.rawPath, prefix + QStringLiteral("a%2Fb%3Fc%23d%20e%25"));
        QCOMPARE(r.path, prefix + QStringLiteral("a/b?c#d e%"));
        // An empty raw query confirms that the ? inside the id did not end the path early.
        QVERIFY(r.rawQuery.isEmpty());
    }

    // Dot segments survive any encoding and would reach another endpoint.
    void dotIdsAreRefused()
    {
        auto api = makeApi();
        // URL rules resolve a ".." segment away, so /v1/blog/posts/.. would mean /v1/blog/. The id
        // is therefore rejected before a request is built, and the message repeats it.
        QCOMPARE(stateMessageOf(failureOf(api->getBlogPostById(QStringLiteral("..")))), QStringLiteral("Invalid id: .."));
        // The message shows "." without the spaces around it, so the id is trimmed before the dot
        // check. Checking first would let " . " through as an ordinary id.
        QCOMPARE(stateMessageOf(failureOf(api->deleteBlogTopic(QStringLiteral(" . ")))), QStringLiteral("Invalid id: ."));
        QCOMPARE(stateMessageOf(failureOf(api->getProjectById(QStringLiteral("..")))), QStringLiteral("Invalid id: .."));
        QVERIFY(sent().isEmpty());
        // Dots inside an id are ordinary characters.
        scriptApi(QStringLiteral("GET"), QStringLiteral("/v1/blog/posts/*"), Json{{"body", Json{{"data", Json::object()}}}});
        run(api->getBlogPostById(QStringLiteral("...")));
        QCOMPARE(lastSent().rawPath, QStringLiteral("/v1/blog/posts/..."));
    }

    void blankDeleteIdsAreRefusedBeforeTheToken()
    {
        // With no token set, both checks could fail at once, and the message tells which one ran
        // first. The blank ids report the missing id, and the usable "p-1" gets as far as the
        // token check.
        auto api = makeApi(std::nullopt);
        QCOMPARE(stateMessageOf(failureOf(api->deleteBlogTopic(QStringLiteral(" \t")))),
                 QStringLiteral("topicId is required"));
        QCOMPARE(stateMessageOf(failureOf(api->deleteBlogPost(QString()))), QStringLiteral("postId is required"));
        QCOMPARE(stateMessageOf(failureOf(api->deleteBlogPost(QStringLiteral("p-1")))),
                 QStringLiteral("Missing auth token for authenticated endpoint"));
        QVERIFY(sent().isEmpty());
    }

    void submitBlogPostBody_data()
    {
        QTest::addColumn<Op>("operation");
        QTest::addColumn<Json>("body");
        const auto opt = [](const char *s) { return std::optional<QString>(QString::fromUtf8(s)); };
        // Of the eight texts passed, the author alone is trimmed; the others keep their outer
        // spaces. The body has its own key order, with id first and source_site last, which
        // differs from the order of the arguments.
        QTest::newRow("everything") << op([=](ZeltoPubApi &a) {
            return a.submitBlogPost(QStringLiteral(" # 标题 \n"), QStringLiteral(" ex "), QStringLiteral(" T "),
                                    QStringLiteral(" writeup "), opt(" 林小白 "), opt(" /c.png "), opt(" post-9 "),
                                    opt(" https://x "));
        }) << Json{{"id", "post-9"},        {"title", " T "},         {"excerpt", " ex "},
                   {"topic_id", " writeup "}, {"author", "林小白"},    {"content_md", " # 标题 \n"},
                   {"cover_image", " /c.png "}, {"link", " https://x "}, {"source_site", webHost()}};
        // Blank content, author, cover, id and link leave their keys out, again counting U+3000 as
        // blank. The excerpt and topic are sent as empty strings instead, so the platform sees
        // those two keys whatever the caller gave.
        QTest::newRow("blanks left out") << op([=](ZeltoPubApi &a) {
            return a.submitBlogPost(QStringLiteral(" \n "), QString(), QStringLiteral("T"), QString(), opt("  "),
                                    opt(""), opt(" \u3000"), opt(" "));
        }) << Json{{"title", "T"}, {"excerpt", ""}, {"topic_id", ""}, {"source_site", webHost()}};
        QTest::newRow("none given") << op([](ZeltoPubApi &a) {
            return a.submitBlogPost(QStringLiteral("body"), QStringLiteral("e"), QStringLiteral("T"), QStringLiteral("t"));
        }) << Json{{"title", "T"}, {"excerpt", "e"}, {"topic_id", "t"}, {"content_md", "body"}, {"source_site", webHost()}};
    }
    void submitBlogPostBody()
    {
        QFETCH(Op, operation);
        QFETCH(Json, body);
        scriptApi(QStringLiteral("POST"), QStringLiteral("/v1/blog/posts"), Json{{"body", Json{{"data", Json::object()}}}});
        auto api = makeApi();
        run(operation(*api));
        const RecordedRequest r = lastSent();
        QVERIFY(r.header(QStringLiteral("Content-Type")).startsWith(QStringLiteral("application/json")));
        QCOMPARE(keysOf(r.json), keysOf(body));   // order matters
        // Comparing the dumped text covers values and their JSON types as well as keys, so a
        // number sent in place of a string would fail here.
        QCOMPARE(json::dump(r.json), json::dump(body));
    }

    // The answer yields data.id when it is a string. A success without such an id, or with a body
    // that is not JSON, gives an empty string and no error, so callers can't take an empty id for
    // a failed post. An id of another type raises JsonTypeError.
    void submitBlogPostAnswer_data()
    {
        QTest::addColumn<Json>("rule");
        QTest::addColumn<QString>("id");
        QTest::addColumn<bool>("typeError");
        QTest::newRow("id") << Json{{"body", Json{{"data", Json{{"id", "post-7"}}}}}} << "post-7" << false;
        QTest::newRow("no data") << Json{{"body", Json{{"ok", true}}}} << "" << false;
        QTest::newRow("text body") << Json{{"body", "created"}} << "" << false;
        QTest::newRow("numeric id") << Json{{"body", Json{{"data", Json{{"id", 7}}}}}} << "" << true;
    }
    void submitBlogPostAnswer()
    {
        QFETCH(Json, rule);
        QFETCH(QString, id);
        QFETCH(bool, typeError);
        scriptApi(QStringLiteral("POST"), QStringLiteral("/v1/blog/posts"), rule);
        auto api = makeApi();
        // The task is made once and moved into exactly one of the two consumers, failureOf or run,
        // depending on the row. The early return matters because a moved-from task must not be run
        // again.
        auto task = api->submitBlogPost(QStringLiteral("c"), QString(), QStringLiteral("t"), QString());
        if (typeError) {
            QVERIFY(failsWith<JsonTypeError>(failureOf(std::move(task))));
            return;
        }
        QCOMPARE(run(std::move(task)), id);
    }

    // A post written through the client shows up in the lists, can be
    // updated by its id and goes away when deleted.
    void blogPostRoundTrip()
    {
        auto api = makeApi();
        const QString id = run(api->submitBlogPost(QStringLiteral("# 解题记录\n\n步骤一"), QStringLiteral("摘要"),
                                                   QStringLiteral("WriteUp: 入门"), QStringLiteral("writeup")));
        QVERIFY(!id.isEmpty());
        auto listed = run(api->listBlogPosts(1, 6, QStringLiteral("writeup")));
        QVERIFY(!listed.items.isEmpty());
        // The new post is expected at the head of its topic's list, ahead of posts that were there
        // before.
        QCOMPARE(listed.items.first().id, id);
        QCOMPARE(listed.items.first().title, QStringLiteral("WriteUp: 入门"));

        // Passing the existing id turns the submit into an update, and the same id comes back. The
        // two std::nullopt values fill the author and cover positions that precede the id.
        QCOMPARE(run(api->submitBlogPost(QStringLiteral(" "), QStringLiteral("新摘要"), QStringLiteral("WriteUp: 更新"),
                                         QStringLiteral("writeup"), std::nullopt, std::nullopt, id)),
                 id);
        const ZeltoArticle updated = run(api->getBlogPostById(id));
        QCOMPARE(updated.title, QStringLiteral("WriteUp: 更新"));
        QCOMPARE(updated.contentMd, QStringLiteral("# 解题记录\n\n步骤一"));   // blank content keeps the old one

        run(api->deleteBlogPost(QStringLiteral(" ") + id + QStringLiteral(" ")));   // trimmed first
        QCOMPARE(lastSent().path, QStringLiteral("/v1/blog/posts/") + id);
        QCOMPARE(httpErrorOf(failureOf(api->getBlogPostById(id)))->status().value_or(0), 404);
    }

    // Topics follow other trimming rules than posts: name, description and id are all trimmed
    // here. The description is the first argument and the name the second, while the body puts the
    // name first.
    void createBlogTopicBody_data()
    {
        QTest::addColumn<Op>("operation");
        QTest::addColumn<Json>("body");
        QTest::newRow("all") << op([](ZeltoPubApi &a) {
            return a.createBlogTopic(QStringLiteral(" 题目解题记录公开区（自动归档） "), QStringLiteral(" WriteUp "),
                                     QStringLiteral(" writeup "));
        }) << Json{{"name", "WriteUp"}, {"description", "题目解题记录公开区（自动归档）"}, {"id", "writeup"},
                   {"source_site", webHost()}};
        // A blank name is still sent as an empty string, while a blank description and id drop
        // out. This leaves the refusal of nameless topics to the platform, which
        // blogTopicRoundTrip checks.
        QTest::newRow("blank name kept") << op([](ZeltoPubApi &a) {
            return a.createBlogTopic(QStringLiteral("  "), QStringLiteral(" \t "), QStringLiteral(" "));
        }) << Json{{"name", ""}, {"source_site", webHost()}};
    }
    void createBlogTopicBody()
    {
        QFETCH(Op, operation);
        QFETCH(Json, body);
        scriptApi(QStringLiteral("POST"), QStringLiteral("/v1/blog/topics"), Json{{"body", Json{{"data", Json::object()}}}});
        auto api = makeApi();
        run(operation(*api));
        QCOMPARE(keysOf(lastSent().json), keysOf(body));
        QCOMPARE(json::dump(lastSent().json), json::dump(body));
    }

    void blogTopicRoundTrip()
    {
        auto api = makeApi();
        const ZeltoTopic topic = run(api->createBlogTopic(QStringLiteral("自动归档"), QStringLiteral("WriteUp"),
                                                          QStringLiteral("writeup-test")));
        QCOMPARE(topic.id, QStringLiteral("writeup-test"));
        QCOMPARE(topic.name, QStringLiteral("WriteUp"));
        QCOMPARE(topic.description, QStringLiteral("自动归档"));
        bool listed = false;
        for (const ZeltoTopic &t : run(api->listBlogTopics()).items)
            listed = listed || t.id == topic.id;
        QVERIFY(listed);

        // The platform refuses a topic without a name; the client sends it anyway.
        const auto refused = httpErrorOf(failureOf(api->createBlogTopic(QString(), QStringLiteral(" "))));
        // The 400 comes with a JSON body, and HttpError keeps it, so a caller can read the
        // platform's error code from it as well as the status.
        QVERIFY(refused.has_value());
        QCOMPARE(refused->status().value_or(0), 400);
        QCOMPARE(json::string(refused->body(), "error"), QStringLiteral("name_required"));

        // Deleting by id has to remove the topic from the next list, so the loop below checks
        // every remaining entry.
        run(api->deleteBlogTopic(topic.id));
        for (const ZeltoTopic &t : run(api->listBlogTopics()).items)
            QVERIFY(t.id != topic.id);
    }

    // The stand-in keeps what the platform keeps: pictures only, 10 MB at most.
    void uploadBlogAssetRefusals_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("status");
        // Each row is uploaded under the name p.png, so the answer depends on the bytes alone:
        // plain text gets 415 in spite of its name, and GIF bytes pass in spite of theirs.
        QTest::newRow("text named .png") << QByteArray("just text") << 415;
        QTest::newRow("no bytes") << QByteArray() << 400;
        // The eight PNG signature bytes make the content count as a picture, leaving size as its
        // one fault. Together with 10 * 1024 * 1024 filler bytes the upload is 10485768 bytes
        // long, 8 over the limit.
        QTest::newRow("over 10 MB") << (QByteArray("\x89PNG\r\n\x1a\n") + QByteArray(10 * 1024 * 1024, 'x')) << 413;
        QTest::newRow("gif") << QByteArray("GIF89a...") << 200;
    }
    void uploadBlogAssetRefusals()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, status);
        auto api = makeApi();
        const std::exception_ptr failure = failureOf(api->uploadBlogAsset(bytes, QStringLiteral("p.png")));
        // The accepted row expects no exception at all, so failureOf gives a null pointer and
        // there is no HttpError to inspect.
        if (status == 200) {
            QVERIFY(!failure);
            return;
        }
        const std::optional<HttpError> error = httpErrorOf(failure);
        QVERIFY(error);
        QCOMPARE(error->status().value_or(0), status);
    }

    // The declared type of the file part follows the extension of the name, without regard to
    // case: .PNG gives image/png. A missing or unknown extension falls back to
    // application/octet-stream.
    void uploadBlogAssetForm_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("contentType");
        QTest::newRow("png") << QStringLiteral("shot.PNG") << QStringLiteral("image/png");
        QTest::newRow("jpeg") << QStringLiteral("照片.jpeg") << QStringLiteral("image/jpeg");
        QTest::newRow("unknown extension") << QStringLiteral("x.zzunknown") << QStringLiteral("application/octet-stream");
        QTest::newRow("no extension") << QStringLiteral("blob") << QStringLiteral("application/octet-stream");
    }
    void uploadBlogAssetForm()
    {
        QFETCH(QString, fileName);
        QFETCH(QString, contentType);
        // The length is given because the data holds a zero byte after the eight signature bytes.
        // Without it QByteArray would stop there and keep 8 of the 11 bytes, and the test would no
        // longer show that binary data arrives whole.
        const QByteArray bytes("\x89PNG\r\n\x1a\n\0\x01\xff", 11);
        auto api = makeApi();
        const ZeltoBlogAsset asset = run(api->uploadBlogAsset(bytes, fileName));
        QVERIFY(asset.url.startsWith(QStringLiteral("https://")));

        const RecordedRequest r = lastSent();
        QCOMPARE(r.path, QStringLiteral("/v1/blog/assets"));
        const auto parts = multipartParts(r.header(QStringLiteral("Content-Type")), r.body);
        // source_site comes first as a plain field without a file name, and the file follows. The
        // size is checked before the parts are indexed.
        QCOMPARE(parts.size(), 2);
        QCOMPARE(parts[0].name, QStringLiteral("source_site"));
        QVERIFY(!parts[0].fileName.has_value());
        QCOMPARE(parts[0].data, FakePlatform::instance().webHost().toUtf8());
        QCOMPARE(parts[1].name, QStringLiteral("file"));
        QCOMPARE(parts[1].fileName.value_or(QString()), fileName);
        QCOMPARE(parts[1].contentType, contentType);
        QCOMPARE(parts[1].data, bytes);
    }

    void questionProgressRoundTrip()
    {
        auto api = makeApi();
        // Declared after api, so it is destroyed first and does not outlive the client it was
        // given.
        ZeltoQuestionProgressSyncApi sync(*api);
        QVERIFY(run(sync.fetchDoneIds()).isEmpty());
        run(sync.setDone(QStringLiteral("q-web-01"), true));
        QCOMPARE(keysOf(lastSent().json), (QStringList{"question_id", "done", "source_site"}));
        QCOMPARE(json::dump(lastSent().json),
                 json::dump(Json{{"question_id", "q-web-01"}, {"done", true}, {"source_site", webHost()}}));
        // Mixes the wrapper and the client on purpose: q-web-01 was marked through sync and is
        // cleared through api. Both have to work on the same stored progress for q-pwn-02 to be
        // the one id left.
        run(api->setQuestionDone(QStringLiteral("q-pwn-02"), true));
        run(api->setQuestionDone(QStringLiteral("q-web-01"), false));
        QCOMPARE(run(sync.fetchDoneIds()), (QSet<QString>{QStringLiteral("q-pwn-02")}));

        // Progress is kept per signed-in user.
        FakePlatform::instance().setState(
                {{"tokens", {{"tok-other", {{"user_id", "u-other"}, {"user_name", "other"}}}}}});
        auto other = makeApi(QStringLiteral("tok-other"));
        QVERIFY(run(other->getQuestionDoneIds()).isEmpty());
    }

    void doneIdsAreTextsWithoutEmptiesOrRepeats()
    {
        // Six elements become four ids. The repeated "q1" merges in the set and the empty text is
        // dropped, while 7 and null are taken in their text form. The single space stays, so ids
        // are not trimmed here.
        scriptApi(QStringLiteral("GET"), QStringLiteral("/v1/questions/progress"),
                  Json{{"body", json::parse(R"({"data":{"done_ids":["q1","q1","",7,null," "]}})")}});
        auto api = makeApi();
        QCOMPARE(run(api->getQuestionDoneIds()),
                 (QSet<QString>{QStringLiteral("q1"), QStringLiteral("7"), QStringLiteral("null"), QStringLiteral(" ")}));
    }

    // Type checks also cover keys whose values don't reach the returned model. A wrong container,
    // such as stats given as an object or cta given as text, is tolerated, but a wrongly typed
    // value inside a proper object fails the whole read.
    void aboutAndHeroCheckWhatTheyDrop_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<bool>("fails");
        QTest::newRow("about ok") << "/v1/home/about"
                                  << QByteArray(R"({"mission":"m","values":["a",1],"timeline":[{"year":"2024"},3],"stats":[]})")
                                  << false;
        QTest::newRow("about numeric year") << "/v1/home/about" << QByteArray(R"({"timeline":[{"year":2024}]})") << true;
        QTest::newRow("about stats not a list") << "/v1/home/about" << QByteArray(R"({"stats":{"label":1}})") << false;
        QTest::newRow("about numeric stat") << "/v1/home/about" << QByteArray(R"({"stats":[{"value":9}]})") << true;
        QTest::newRow("hero ok") << "/v1/home/hero"
                                 << QByteArray(R"({"title":"t","highlights":[{"label":"l","value":"v"},"x"],"cta":"go"})")
                                 << false;
        QTest::newRow("hero cta url") << "/v1/home/hero" << QByteArray(R"({"cta":{"url":5}})") << true;
        QTest::newRow("hero updated_at") << "/v1/home/hero" << QByteArray(R"({"updated_at":1})") << true;
        QTest::newRow("hero highlight value") << "/v1/home/hero" << QByteArray(R"({"highlights":[{"value":1}]})") << true;
    }
    void aboutAndHeroCheckWhatTheyDrop()
    {
        QFETCH(QString, path);
        QFETCH(QByteArray, data);
        QFETCH(bool, fails);
        // The rule has no "times" limit, so it answers the first read and the second one made
        // further down for the rows ending in " ok".
        scriptApi(QStringLiteral("GET"), path, Json{{"body", Json{{"data", json::parse(data)}}}});
        auto api = makeApi();
        const bool about = path.endsWith(QLatin1String("about"));
        const std::exception_ptr error = about ? failureOf(api->getAbout()) : failureOf(api->getHero());
        QCOMPARE(failsWith<JsonTypeError>(error), fails);
        // The row name decides what follows. "about stats not a list" also succeeds, but its data
        // has no mission or values to compare, so just the two rows whose names end in " ok" go
        // on.
        if (fails || !QByteArray(QTest::currentDataTag()).endsWith(" ok"))
            return;
        if (about) {
            const ZeltoAbout a = run(api->getAbout());
            QCOMPARE(a.mission, QStringLiteral("m"));
            QCOMPARE(a.values, (QStringList{"a", "1"}));
        } else {
            const ZeltoHero h = run(api->getHero());
            // The text element "x" is not dropped: it becomes a second highlight with empty
            // fields, so positions in the list match those in the answer.
            QCOMPARE(h.highlights.size(), 2);
            QCOMPARE(h.highlights[0].value, QStringLiteral("v"));
            QVERIFY(h.highlights[1].label.isEmpty());
        }
    }

    // Gives the keys distinct values, so two fields read from each other's key would show up. The
    // meta numbers 2, 1 and 9 differ for the same reason.
    void modelsReadTheirKeys()
    {
        const Json resource{{"id", "r1"},   {"title", "T"},        {"type", "video"},      {"summary", "S"},
                            {"url", "https://u"}, {"tags", {"a"}}, {"updated_at", "2024"}};
        scriptApi(QStringLiteral("GET"), QStringLiteral("/v1/resources"),
                  Json{{"body", Json{{"data", Json::array({resource})}}}});
        const Json article{{"id", "a1"},           {"title", "T"},           {"excerpt", "E"},
                           {"content_md", "# M"},  {"author", "au"},         {"topic_id", "tp"},
                           {"cover_image", "/c.png"}, {"published_at", "2024-04-01"}, {"read_time_min", 6},
                           {"link", "https://l"}};
        const Json meta{{"page", 2}, {"page_size", 1}, {"total", 9}, {"has_next", true}};
        scriptApi(QStringLiteral("GET"), QStringLiteral("/v1/articles"),
                  Json{{"body", Json{{"data", Json::array({article})}, {"meta", meta}}}});
        auto api = makeApi();
        // value(0) yields a default model when the list is empty, so a broken read fails on the id
        // comparison and not on an index out of range.
        const ZeltoResource r = run(api->listResources(1)).items.value(0);
        QCOMPARE(r.id, QStringLiteral("r1"));
        QCOMPARE(r.type, QStringLiteral("video"));
        QCOMPARE(r.url, QStringLiteral("https://u"));
        QCOMPARE(r.tags, QStringList{"a"});

        const auto articles = run(api->listArticles());
        const ZeltoArticle a = articles.items.value(0);
        QCOMPARE(a.contentMd, QStringLiteral("# M"));
        QCOMPARE(a.topicId, QStringLiteral("tp"));
        QCOMPARE(a.coverImage, QStringLiteral("/c.png"));
        QCOMPARE(a.publishedAt, QStringLiteral("2024-04-01"));
        QCOMPARE(a.readTimeMin, 6);
        QCOMPARE(a.link, QStringLiteral("https://l"));
        QCOMPARE(articles.meta.page, 2);
        QCOMPARE(articles.meta.total, 9);
        QVERIFY(articles.meta.hasNext);
    }

    void socialGroupsOfTheSignedInUser()
    {
        auto api = makeApi();
        const QList<ZeltoSocialGroup> groups = run(api->listMyGroups());
        QVERIFY(!groups.isEmpty());
        QVERIFY(!groups[0].id.isEmpty() && !groups[0].name.isEmpty() && !groups[0].ownerUsername.isEmpty());
        QCOMPARE(lastSent().path, QStringLiteral("/api/social/groups"));

        // "times" 1 limits this rule to a single answer, so the rule scripted next gets to answer
        // the following call. A numeric owner_user_id fails the read like other wrongly typed
        // keys.
        scriptApi(QStringLiteral("GET"), QStringLiteral("/api/social/groups"),
                  Json{{"body", json::parse(R"({"items":[{"id":"g","owner_user_id":5}]})")}, {"times", 1}});
        QVERIFY(failsWith<JsonTypeError>(failureOf(api->listMyGroups())));
        scriptApi(QStringLiteral("GET"), QStringLiteral("/api/social/groups"),
                  Json{{"body", json::parse(R"({"items":{"id":"g"}})")}});
        // An object in place of the item list reads as no groups, the same leniency the content
        // lists show.
        QVERIFY(run(api->listMyGroups()).isEmpty());
    }
};

// The class has Q_OBJECT inside a .cpp file, so the generated .moc has to be included after the
// class definition for its slots to be found and linked.
ZLDK_TEST_GUILESS_MAIN(PubApiContentTest)
#include "test_pub_api_content.moc"
