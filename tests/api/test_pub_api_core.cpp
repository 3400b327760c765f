// The shared rules of the platform API client: token, packed-data mode,
// reading answers, failure kinds. Driven against the stand-in platform.
#include "api_test_helpers.h"
#include "fake_platform.h"
#include "test_support.h"

#include "api/pub/zelto_pub_api.h"
#include "platform/asset_bundle.h"

#include <QTest>
#include <QTimer>

#include <functional>

using namespace zl;
using namespace zl::test;

namespace {

using Op = std::function<QCoro::Task<>(ZeltoPubApi &)>;

std::unique_ptr<ZeltoPubApi> makeApi(std::optional<QString> token, ZeltoPubMode mode = ZeltoPubMode::network)
{
    auto api = std::make_unique<ZeltoPubApi>(mode);
    api->setToken(token);
    return api;
}

// Reduces calls with different result types to one task type, so they can share a data column.
// Results are dropped and exceptions go on to the caller. The closure owns f and the coroutine
// reads it from there, so the Op must outlive the running task.
template <typename F>
Op op(F f)
{
    return [f](ZeltoPubApi &api) -> QCoro::Task<> { co_await f(api); };
}

QList<RecordedRequest> sent()
{
    return FakePlatform::instance().requests();
}

// The rule is taken by value and moved on, so a caller can pass a temporary or a row's fetched
// rule.
void scriptApi(const QString &method, const QString &path, Json rule)
{
    FakePlatform::instance().script(QStringLiteral("api"), method, path, std::move(rule));
}

// Counts the entries under "data" in a packed file. Taking the expected size from the file itself
// keeps the tests valid when the packed content grows or shrinks.
int packedCount(const char *file)
{
    const Json root = json::parse(assets::read(QStringLiteral("assets/api/") + QLatin1String(file)));
    return int(root.at("data").size());
}

} // namespace

// Registers the alias for the data tables. It must stand outside any namespace and before the
// first addColumn<Op>.
Q_DECLARE_METATYPE(Op)

class PubApiCoreTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { FakePlatform::instance(); }
    // Clears recorded requests and scripted rules before each row. Without it the checks for
    // sent().isEmpty() would see requests from earlier tests.
    void init() { FakePlatform::instance().reset(); }

    // The token is trimmed when set, and one that is blank after trimming counts as none. Blank
    // covers more than ASCII here: the rows include U+3000, U+FEFF and U+00A0.
    void tokenHeader_data()
    {
        QTest::addColumn<std::optional<QString>>("token");
        QTest::addColumn<QString>("header");   // empty: no header at all
        QTest::newRow("plain") << std::optional<QString>(QStringLiteral("tok-1")) << QStringLiteral("Bearer tok-1");
        QTest::newRow("blanks around")
                << std::optional<QString>(QStringLiteral(" \t tok-2\u3000\uFEFF")) << QStringLiteral("Bearer tok-2");
        QTest::newRow("blanks only") << std::optional<QString>(QStringLiteral(" \n\u00A0 ")) << QString();
        QTest::newRow("empty") << std::optional<QString>(QString()) << QString();
        QTest::newRow("none") << std::optional<QString>() << QString();
    }
    void tokenHeader()
    {
        QFETCH(std::optional<QString>, token);
        QFETCH(QString, header);
        auto api = makeApi(token);
        // The stored token and the header have to agree: an empty expected header means that
        // token() holds no value, not that it holds an empty string.
        QCOMPARE(api->token().has_value(), !header.isEmpty());

        // A read that sends the token only when present shows the rule directly.
        run(api->listForumThreads(1, 6));
        const auto reqs = sent();
        QCOMPARE(reqs.size(), 1);
        // Checked apart from the value, because an absent header and an empty one both read as an
        // empty string in the comparison below.
        QCOMPARE(reqs[0].hasHeader(QStringLiteral("Authorization")), !header.isEmpty());
        QCOMPARE(reqs[0].header(QStringLiteral("Authorization")), header);
    }

    // One client is used throughout, so this shows that the token is looked up for each request
    // and not fixed when the client is made. The second token also shows that setToken trims.
    void tokenChangesApplyToLaterRequests()
    {
        auto api = makeApi(QStringLiteral("first"));
        run(api->listTopics());
        api->setToken(QStringLiteral("  second "));
        run(api->listTopics());
        // Clearing the token makes the next call fail locally, which is why three calls leave two
        // recorded requests.
        api->setToken(std::nullopt);
        QCOMPARE(stateMessageOf(failureOf(api->listTopics())),
                 QStringLiteral("Missing auth token for authenticated endpoint"));
        const auto reqs = sent();
        QCOMPARE(reqs.size(), 2);
        QCOMPARE(reqs[0].header(QStringLiteral("Authorization")), QStringLiteral("Bearer first"));
        QCOMPARE(reqs[1].header(QStringLiteral("Authorization")), QStringLiteral("Bearer second"));
    }

    // Every operation that needs a sign-in refuses before anything is sent.
    void missingTokenSendsNothing_data()
    {
        QTest::addColumn<Op>("operation");
        QTest::newRow("listTopics") << op([](ZeltoPubApi &a) { return a.listTopics(); });
        QTest::newRow("listQuestions") << op([](ZeltoPubApi &a) { return a.listQuestions(200); });
        QTest::newRow("listBlogPosts") << op([](ZeltoPubApi &a) { return a.listBlogPosts(1, 6); });
        QTest::newRow("getBlogPostById") << op([](ZeltoPubApi &a) { return a.getBlogPostById(QStringLiteral("x")); });
        QTest::newRow("getHero") << op([](ZeltoPubApi &a) { return a.getHero(); });
        QTest::newRow("getAuthInfo") << op([](ZeltoPubApi &a) { return a.getAuthInfo(); });
        QTest::newRow("listMyGroups") << op([](ZeltoPubApi &a) { return a.listMyGroups(); });
        QTest::newRow("submitBlogPost") << op([](ZeltoPubApi &a) {
            return a.submitBlogPost(QStringLiteral("c"), QStringLiteral("e"), QStringLiteral("t"), QStringLiteral("w"));
        });
        QTest::newRow("uploadBlogAsset")
                << op([](ZeltoPubApi &a) { return a.uploadBlogAsset("png", QStringLiteral("a.png")); });
        QTest::newRow("deleteBlogPost") << op([](ZeltoPubApi &a) { return a.deleteBlogPost(QStringLiteral("p")); });
        QTest::newRow("getQuestionDoneIds") << op([](ZeltoPubApi &a) { return a.getQuestionDoneIds(); });
        QTest::newRow("setQuestionDone")
                << op([](ZeltoPubApi &a) { return a.setQuestionDone(QStringLiteral("q"), true); });
        QTest::newRow("createForumReply") << op([](ZeltoPubApi &a) {
            return a.createForumReply(std::nullopt, std::nullopt, QStringLiteral("hi"), QStringLiteral("t-1"));
        });
        QTest::newRow("moderateForumThread") << op([](ZeltoPubApi &a) {
            return a.moderateForumThread(QStringLiteral("approve"), QStringLiteral("t-1"));
        });
    }
    void missingTokenSendsNothing()
    {
        QFETCH(Op, operation);
        // Uses a blank token rather than none, so the rule that blank means absent is tested along
        // the way for every operation in the table.
        auto api = makeApi(QStringLiteral("   "));
        QCOMPARE(stateMessageOf(failureOf(operation(*api))),
                 QStringLiteral("Missing auth token for authenticated endpoint"));
        QVERIFY(sent().isEmpty());
    }

    void forumReadsGoOutWithoutToken()
    {
        auto api = makeApi(std::nullopt);
        const ZeltoForumThreadPage page = run(api->listForumThreads(1, 6));
        QVERIFY(!page.items.isEmpty());
        run(api->listForumPosts(page.items.first().id));
        run(api->listForumAttachments(page.items.first().id));
        run(api->getForumThreadById(page.items.first().id));
        const auto reqs = sent();
        QCOMPARE(reqs.size(), 4);
        for (const RecordedRequest &r : reqs)
            QVERIFY2(!r.hasHeader(QStringLiteral("Authorization")), qPrintable(r.path));
    }

    // The client holds a token here, so a missing header on the second request is a choice of that
    // operation. The list call before it does send the token, which proves that the client has one
    // to send.
    void projectByIdNeverSendsToken()
    {
        auto api = makeApi(QStringLiteral("tok-secret"));
        const ZeltoPubList<ZeltoProjectUpdate> list = run(api->listProjectUpdates(1, 6));
        QVERIFY(!list.items.isEmpty());
        const ZeltoProjectUpdate project = run(api->getProjectById(list.items.first().id));
        QCOMPARE(project.id, list.items.first().id);
        QCOMPARE(project.title, list.items.first().title);
        const auto reqs = sent();
        QCOMPARE(reqs.size(), 2);
        QVERIFY(reqs[0].hasHeader(QStringLiteral("Authorization")));
        QCOMPARE(reqs[1].path, QStringLiteral("/v1/projects/") + project.id);
        QVERIFY(!reqs[1].hasHeader(QStringLiteral("Authorization")));
    }

    // The packed-data mode refuses writes before looking at their arguments.
    void staticRefusalsComeFirst_data()
    {
        QTest::addColumn<Op>("operation");
        QTest::addColumn<QString>("name");
        // Blank and empty arguments are used so that an argument check running too early would
        // answer with its own message and fail the comparison.
        const QString blank = QStringLiteral("  ");
        QTest::newRow("submitBlogPost") << op([=](ZeltoPubApi &a) {
            return a.submitBlogPost(blank, blank, blank, blank);
        }) << QStringLiteral("submitBlogPost");
        QTest::newRow("uploadBlogAsset") << op([](ZeltoPubApi &a) { return a.uploadBlogAsset({}, {}); })
                                         << QStringLiteral("uploadBlogAsset");
        QTest::newRow("createBlogTopic") << op([=](ZeltoPubApi &a) { return a.createBlogTopic(blank, blank); })
                                         << QStringLiteral("createBlogTopic");
        QTest::newRow("deleteBlogTopic") << op([](ZeltoPubApi &a) { return a.deleteBlogTopic(QString()); })
                                         << QStringLiteral("deleteBlogTopic");
        QTest::newRow("deleteBlogPost") << op([=](ZeltoPubApi &a) { return a.deleteBlogPost(blank); })
                                        << QStringLiteral("deleteBlogPost");
        // This one is a read, yet it is refused like the writes: the packed-data mode answers
        // thread lists with an empty page but has no single thread to return.
        QTest::newRow("getForumThreadById") << op([](ZeltoPubApi &a) { return a.getForumThreadById(QString()); })
                                            << QStringLiteral("getForumThreadById");
        QTest::newRow("createForumThread") << op([](ZeltoPubApi &a) {
            return a.createForumThread(std::nullopt, std::nullopt, QString(), {}, QString());
        }) << QStringLiteral("createForumThread");
        QTest::newRow("createForumReply") << op([=](ZeltoPubApi &a) {
            return a.createForumReply(std::nullopt, std::nullopt, QString(), blank);
        }) << QStringLiteral("createForumReply");
        QTest::newRow("uploadForumAttachment") << op([=](ZeltoPubApi &a) {
            return a.uploadForumAttachment({}, {}, blank);
        }) << QStringLiteral("uploadForumAttachment");
        QTest::newRow("moderateForumThread") << op([](ZeltoPubApi &a) {
            return a.moderateForumThread(QString(), QString());
        }) << QStringLiteral("moderateForumThread");
    }
    void staticRefusalsComeFirst()
    {
        QFETCH(Op, operation);
        QFETCH(QString, name);
        // Without a token, a token check placed before the mode check would report a missing
        // token. The order is therefore mode first, then token and arguments.
        auto api = ZeltoPubApi::staticAssets();   // and no token either
        QCOMPARE(stateMessageOf(failureOf(operation(*api))), name + QStringLiteral(" is unavailable in static assets mode"));
        QVERIFY(sent().isEmpty());
    }

    // Operations without packed data give empty results instead of failing, even though this
    // client has no token. Callers can use the same code in both modes for these reads.
    void staticEmptyAnswers()
    {
        auto api = ZeltoPubApi::staticAssets();
        const ZeltoForumThreadPage threads = run(api->listForumThreads(3, 6, QStringLiteral("latest_reply")));
        QVERIFY(threads.items.isEmpty());
        // Page 3 was asked for, but the empty answer is labelled page 1. The requested size of 6
        // is passed through.
        QCOMPARE(threads.page, 1);
        QCOMPARE(threads.pageSize, 6);
        QCOMPARE(threads.total, 0);
        QVERIFY(!threads.hasNext);
        // Empty ids are not checked in this mode: the answer comes first.
        QVERIFY(run(api->listForumPosts(QString())).items.isEmpty());
        QVERIFY(run(api->listForumAttachments(QStringLiteral(" "))).isEmpty());
        QVERIFY(run(api->listMyGroups()).isEmpty());
        QVERIFY(run(api->getQuestionDoneIds()).isEmpty());
        // Marking a question is the exception among the writes: it ends without an error and sends
        // nothing, even with an empty id.
        QVERIFY(!failureOf(api->setQuestionDone(QString(), true)));
        const ZeltoPubAuthInfo info = run(api->getAuthInfo());
        // Nobody is signed in here, and the answer says so through valid being false. In network
        // mode the same call without a token throws.
        QVERIFY(!info.valid);
        QVERIFY(info.userId.isEmpty() && info.userName.isEmpty());
        QVERIFY(!info.isAdmin);
        QVERIFY(sent().isEmpty());
    }

    void staticContentReadsAnswerWholePackedFiles()
    {
        auto api = ZeltoPubApi::staticAssets();
        // Page size, filters and search text are ignored: the whole file answers.
        QCOMPARE(run(api->listQuestions(1)).items.size(), packedCount("questions.json"));
        QCOMPARE(run(api->listResources(9, QStringLiteral("video"), QStringLiteral("nothing-matches")))
                         .items.size(),
                 packedCount("resources.json"));
        QCOMPARE(run(api->listBlogPosts(5, 1, QStringLiteral("no-topic"))).items.size(),
                 packedCount("blog_posts.json"));
        QCOMPARE(run(api->listTopics()).items.size(), packedCount("topics.json"));
        QCOMPARE(run(api->listBlogTopics()).items.size(), packedCount("blog_topics.json"));
        QCOMPARE(run(api->listArticles()).items.size(), packedCount("articles.json"));
        QCOMPARE(run(api->listProjectUpdates(2, 1)).items.size(), packedCount("projects.json"));

        // Single objects are compared with the file's own values, so edits to the packed texts
        // don't break the test.
        const Json hero = json::parse(assets::read(QStringLiteral("assets/api/hero.json"))).at("data");
        QCOMPARE(run(api->getHero()).title, json::string(hero, "title"));
        const Json about = json::parse(assets::read(QStringLiteral("assets/api/about.json"))).at("data");
        QCOMPARE(run(api->getAbout()).mission, json::string(about, "mission"));
        QVERIFY(sent().isEmpty());
    }

    void staticLookupsById()
    {
        auto api = ZeltoPubApi::staticAssets();
        const ZeltoPubList<ZeltoArticle> posts = run(api->listBlogPosts(1, 6));
        QVERIFY(posts.items.size() >= 2);
        // Takes the second post, hence the size check above. A lookup that returned the first
        // entry for any id would pass with the first post but fails here.
        const ZeltoArticle second = posts.items.at(1);
        const ZeltoArticle found = run(api->getBlogPostById(second.id));
        QCOMPARE(found.id, second.id);
        QCOMPARE(found.contentMd, second.contentMd);

        // Ids match exactly: no trimming, letter case counts.
        QCOMPARE(stateMessageOf(failureOf(api->getBlogPostById(second.id + QLatin1Char(' ')))),
                 QStringLiteral("Blog post not found: ") + second.id + QLatin1Char(' '));
        // Needs an id with at least one lower-case letter in it. If toUpper() left the id
        // unchanged, the lookup would find the post and there would be no failure to compare.
        QCOMPARE(stateMessageOf(failureOf(api->getBlogPostById(second.id.toUpper()))),
                 QStringLiteral("Blog post not found: ") + second.id.toUpper());

        const ZeltoPubList<ZeltoProjectUpdate> projects = run(api->listProjectUpdates(1, 6));
        QVERIFY(!projects.items.isEmpty());
        // The last project is used so that the search has to run through the whole list.
        QCOMPARE(run(api->getProjectById(projects.items.last().id)).title, projects.items.last().title);
        QCOMPARE(stateMessageOf(failureOf(api->getProjectById(QStringLiteral("nope")))),
                 QStringLiteral("Project not found: nope"));
        QVERIFY(sent().isEmpty());
    }

    // Wrong JSON types fail the whole read; absent and null keys give defaults.
    void modelKeysAreTypeStrict_data()
    {
        QTest::addColumn<QByteArray>("item");
        QTest::addColumn<bool>("fails");
        QTest::newRow("defaults") << QByteArray(R"({"id":null})") << false;
        QTest::newRow("integer points") << QByteArray(R"({"id":"q","points":3})") << false;
        QTest::newRow("real points") << QByteArray(R"({"id":"q","points":3.0})") << true;
        QTest::newRow("text points") << QByteArray(R"({"points":"3"})") << true;
        QTest::newRow("numeric title") << QByteArray(R"({"title":7})") << true;
        QTest::newRow("tags not a list") << QByteArray(R"({"tags":"a"})") << false;
        QTest::newRow("tag elements in text form") << QByteArray(R"({"tags":[7,null,true]})") << false;
    }
    void modelKeysAreTypeStrict()
    {
        QFETCH(QByteArray, item);
        QFETCH(bool, fails);
        // Builds the body as text so that the row's item goes through the parser as written,
        // keeping the difference between 3 and 3.0.
        const QByteArray body = "{\"data\":[" + item + "],\"meta\":{\"page\":1}}";
        scriptApi(QStringLiteral("GET"), QStringLiteral("/v1/questions"), Json{{"body", json::parse(body)}});
        auto api = makeApi(QStringLiteral("tok"));
        const std::exception_ptr error = failureOf(api->listQuestions(200));
        QCOMPARE(failsWith<JsonTypeError>(error), fails);
        if (fails)
            return;
        // Reads a second time to inspect the result, since failureOf reports just the outcome. The
        // scripted rule has no limit and answers both calls.
        const ZeltoQuestion q = run(api->listQuestions(200)).items.value(0);
        const Json parsed = json::parse(item);
        // For the rows without points, the helper's default for an absent key is the expected
        // value, so the model and json::integer have to agree on it.
        QCOMPARE(q.points, json::integer(parsed, "points"));
        // One side is a QByteArray, so this compares the characters of the row name. Two plain
        // char pointers would compare addresses instead.
        if (QTest::currentDataTag() == QByteArrayLiteral("tag elements in text form"))
            QCOMPARE(q.tags, (QStringList{QStringLiteral("7"), QStringLiteral("null"), QStringLiteral("true")}));
        else
            QVERIFY(q.tags.isEmpty());
    }

    // The returned list meta doesn't offer a cursor or a version, but a wrong type there still
    // fails the read. The strict number rule applies to meta as well: a total of 4.0 is refused,
    // and so is has_next given as text.
    void checkedKeysFailButAreDropped_data()
    {
        QTest::addColumn<QByteArray>("meta");
        QTest::addColumn<bool>("fails");
        QTest::newRow("text cursor") << QByteArray(R"({"next_cursor":"c2","version":"v1"})") << false;
        QTest::newRow("numeric cursor") << QByteArray(R"({"next_cursor":2})") << true;
        QTest::newRow("numeric version") << QByteArray(R"({"version":1})") << true;
        QTest::newRow("real total") << QByteArray(R"({"total":4.0})") << true;
        QTest::newRow("text has_next") << QByteArray(R"({"has_next":"true"})") << true;
    }
    void checkedKeysFailButAreDropped()
    {
        QFETCH(QByteArray, meta);
        QFETCH(bool, fails);
        scriptApi(QStringLiteral("GET"), QStringLiteral("/v1/topics"),
                  Json{{"body", Json{{"data", Json::array()}, {"meta", json::parse(meta)}}}});
        auto api = makeApi(QStringLiteral("tok"));
        QCOMPARE(failsWith<JsonTypeError>(failureOf(api->listTopics())), fails);
    }

    // Lists are lenient: a non-list reads as empty, a non-object element as a default model.
    void listsAreLenient_data()
    {
        QTest::addColumn<Json>("rule");
        QTest::addColumn<int>("items");
        QTest::newRow("data is an object") << Json{{"body", json::parse(R"({"data":{"id":"x"},"meta":[]})")}} << 0;
        // JSON text is parsed by its declared type. Sent as text/plain, a body that would hold one
        // post stays plain text and yields no items.
        QTest::newRow("plain text body") << Json{{"body", "not json"}} << 0;
        QTest::newRow("json text as text/plain")
                << Json{{"body", R"({"data":[{"id":"x"}]})"}, {"content_type", "text/plain"}} << 0;
        QTest::newRow("a list body") << Json{{"body", json::parse(R"([{"id":"x"}])")}} << 0;
        QTest::newRow("empty body") << Json{{"status", 200}} << 0;
        // The number 5 keeps its place as a default model, so the list has two items and "B" is
        // the second one.
        QTest::newRow("number element") << Json{{"body", json::parse(R"({"data":[5,{"id":"b","title":"B"}]})")}} << 2;
    }
    void listsAreLenient()
    {
        QFETCH(Json, rule);
        QFETCH(int, items);
        scriptApi(QStringLiteral("GET"), QStringLiteral("/v1/blog/posts"), rule);
        auto api = makeApi(QStringLiteral("tok"));
        const ZeltoPubList<ZeltoArticle> list = run(api->listBlogPosts(1, 6));
        QCOMPARE(list.items.size(), items);
        // These defaults hold in each row, because none supplies a usable meta. The page size is 0
        // and not the requested 6, so the request's values are not copied into the answer.
        QCOMPARE(list.meta.page, 1);
        QCOMPARE(list.meta.pageSize, 0);
        QCOMPARE(list.meta.total, 0);
        QVERIFY(!list.meta.hasNext);
        if (items == 2) {
            QVERIFY(list.items[0].id.isEmpty() && list.items[0].title.isEmpty());
            QCOMPARE(list.items[0].readTimeMin, 0);
            QCOMPARE(list.items[1].title, QStringLiteral("B"));
        }
    }

    // The body is parsed for application/problem+json as well as for plain JSON, and kept as a
    // text value otherwise. In the "dropped" row -1 stands for no status, since the connection
    // ends without an answer.
    void httpErrorsCarryStatusAndBody_data()
    {
        QTest::addColumn<Json>("rule");
        QTest::addColumn<int>("status");
        QTest::addColumn<Json>("body");
        QTest::newRow("json") << Json{{"status", 503}, {"body", Json{{"error", "maintenance"}}}} << 503
                              << Json{{"error", "maintenance"}};
        QTest::newRow("problem+json")
                << Json{{"status", 422}, {"body", R"({"detail":"bad"})"}, {"content_type", "application/problem+json"}}
                << 422 << Json{{"detail", "bad"}};
        QTest::newRow("text") << Json{{"status", 404}, {"body", "no such page"}} << 404 << Json("no such page");
        QTest::newRow("dropped") << Json{{"drop", true}} << -1 << Json();
    }
    void httpErrorsCarryStatusAndBody()
    {
        QFETCH(Json, rule);
        QFETCH(int, status);
        QFETCH(Json, body);
        scriptApi(QStringLiteral("GET"), QStringLiteral("/v1/home/about"), rule);
        auto api = makeApi(QStringLiteral("tok-in-error"));
        const auto error = httpErrorOf(failureOf(api->getAbout()));
        QVERIFY(error.has_value());
        QCOMPARE(error->status().value_or(-1), status);
        // Kind and body are compared for answered failures only; a dropped connection has no
        // response to take them from.
        if (status > 0) {
            QCOMPARE(error->kind(), HttpErrorKind::Response);
            QCOMPARE(json::dump(error->body()), json::dump(body));
        }
        // The message never carries the token.
        QVERIFY(!error->message().contains(QStringLiteral("tok-in-error")));
        // An answered failure is not tried again. (A dropped connection may be
        // resent by the network stack itself, so it is not counted here.)
        if (status > 0)
            QCOMPARE(sent().size(), 1);
    }

    void disposeAbortsRequestsInFlight()
    {
        // The stalled answer leaves the request open, so the call would not end by itself.
        // Disposing of the client has to end it with an error.
        scriptApi(QStringLiteral("GET"), QStringLiteral("/v1/topics"), Json{{"stall", true}});
        auto api = makeApi(QStringLiteral("tok"));
        // The timer fires while failureOf is waiting for the task below, so it must be started
        // first. Capturing api by reference works because the wait keeps this function, and with
        // it the pointer, alive.
        QTimer::singleShot(50, [&] { api->dispose(); });
        const auto error = httpErrorOf(failureOf(api->listTopics()));
        QVERIFY(error.has_value());
        QVERIFY(!error->status().has_value());
    }

    // Letters, digits and - _ . ~ stay as they are, and the other characters in these rows are
    // escaped byte by byte in UTF-8: 题 becomes the three bytes E9 A2 98. Dots are harmless as part
    // of a longer id such as "a..b.".
    void pathSegmentKeepsOneSegment_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("encoded");
        QTest::newRow("plain") << QStringLiteral("post-1_a.b~c") << QStringLiteral("post-1_a.b~c");
        QTest::newRow("delimiters") << QStringLiteral("a/b?c#d e%") << QStringLiteral("a%2Fb%3Fc%23d%20e%25");
        QTest::newRow("dots inside") << QStringLiteral("a..b.") << QStringLiteral("a..b.");
        QTest::newRow("utf-8") << QStringLiteral("题") << QStringLiteral("%E9%A2%98");
        QTest::newRow("plus and amp") << QStringLiteral("a+b&c") << QStringLiteral("a%2Bb%26c");
    }
    void pathSegmentKeepsOneSegment()
    {
        QFETCH(QString, id);
        QFETCH(QString, encoded);
        // Tests the request builder by itself, with no client or network. The base path has no
        // trailing slash, and segment() puts one in front of the encoded id.
        PubRequest request("GET", QStringLiteral("/v1/x"));
        request.segment(id);
        // failure() is read before take(), because take() is called on a moved request and
        // consumes it. An accepted id leaves no failure behind.
        QCOMPARE(request.failure(), std::nullopt);
        QCOMPARE(std::move(request).take().path, QStringLiteral("/v1/x/") + encoded);
    }
};

// Supplies the program's main without a GUI, which is enough for tests that need just an event
// loop. The .moc include below must follow the class, as Q_OBJECT is used in this .cpp file.
ZLDK_TEST_GUILESS_MAIN(PubApiCoreTest)
#include "test_pub_api_core.moc"
