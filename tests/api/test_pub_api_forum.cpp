// Forum operations of the platform API client against the stand-in platform.
#include "api_test_helpers.h"
#include "fake_platform.h"
#include "test_support.h"

#include "api/pub/zelto_pub_api.h"

#include <QTest>

#include <functional>

using namespace zl;
using namespace zl::test;

namespace {

using Op = std::function<QCoro::Task<>(ZeltoPubApi &)>;

template <typename F>
Op op(F f)
{
    return [f](ZeltoPubApi &api) -> QCoro::Task<> { co_await f(api); };
}

const QString kAdminToken = QStringLiteral("tok-forum-admin");

std::unique_ptr<ZeltoPubApi> makeApi(std::optional<QString> token = QStringLiteral("tok-forum"))
{
    auto api = std::make_unique<ZeltoPubApi>();
    api->setToken(token);
    return api;
}

QList<RecordedRequest> sent()
{
    return FakePlatform::instance().requests();
}

RecordedRequest lastSent()
{
    const auto reqs = sent();
    return reqs.isEmpty() ? RecordedRequest{} : reqs.last();
}

void scriptApi(const QString &method, const QString &path, Json rule)
{
    FakePlatform::instance().script(QStringLiteral("api"), method, path, std::move(rule));
}

QList<SentPart> partsOf(const RecordedRequest &r)
{
    return multipartParts(r.header(QStringLiteral("Content-Type")), r.body);
}

QStringList fieldsOf(const QList<SentPart> &parts)
{
    QStringList out;
    for (const SentPart &p : parts) {
        if (!p.fileName)
            out.push_back(p.name + QLatin1Char('=') + QString::fromUtf8(p.data));
    }
    return out;
}

} // namespace

Q_DECLARE_METATYPE(Op)

class PubApiForumTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { FakePlatform::instance(); }
    void init()
    {
        FakePlatform::instance().reset();
        FakePlatform::instance().setState(
                {{"tokens", {{json::toStd(kAdminToken), {{"user_id", "u-admin"}, {"user_name", "admin"}, {"is_admin", true}}}}}});
    }

    void listThreadsQuery_data()
    {
        QTest::addColumn<Op>("operation");
        QTest::addColumn<QStringList>("query");
        const auto opt = [](const char *s) { return std::optional<QString>(QString::fromUtf8(s)); };
        QTest::newRow("bare") << op([](ZeltoPubApi &a) { return a.listForumThreads(1, 6); })
                              << QStringList{"page=1", "page_size=6"};
        QTest::newRow("sort trimmed") << op([=](ZeltoPubApi &a) {
            return a.listForumThreads(2, 20, opt("  latest_reply \t"), opt("   "));
        }) << QStringList{"page=2", "page_size=20", "sort=latest_reply"};
        QTest::newRow("status only") << op([=](ZeltoPubApi &a) {
            return a.listForumThreads(1, 40, opt(""), opt(" pending "));
        }) << QStringList{"page=1", "page_size=40", "status=pending"};
    }
    void listThreadsQuery()
    {
        QFETCH(Op, operation);
        QFETCH(QStringList, query);
        auto api = makeApi(kAdminToken);
        run(operation(*api));
        QCOMPARE(lastSent().path, QStringLiteral("/api/forum/threads"));
        QCOMPARE(queryOf(lastSent().query), query);
    }

    // Thread ids are one encoded segment in every forum path; only the read
    // of one thread keeps blanks at the ends.
    void threadIdsAreEncoded_data()
    {
        QTest::addColumn<Op>("operation");
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("rawPath");
        const QString id = QStringLiteral(" a/b c?#% ");
        const QString inner = QStringLiteral("a%2Fb%20c%3F%23%25");
        const QString base = QStringLiteral("/api/forum/threads/");
        QTest::newRow("get") << op([=](ZeltoPubApi &a) { return a.getForumThreadById(id); }) << "GET"
                             << base + "%20" + inner + "%20";
        QTest::newRow("posts") << op([=](ZeltoPubApi &a) { return a.listForumPosts(id); }) << "GET"
                               << base + inner + "/posts";
        QTest::newRow("attachments") << op([=](ZeltoPubApi &a) { return a.listForumAttachments(id); }) << "GET"
                                     << base + inner + "/attachments";
        QTest::newRow("reply") << op([=](ZeltoPubApi &a) {
            return a.createForumReply(std::nullopt, std::nullopt, QStringLiteral("hi"), id);
        }) << "POST" << base + inner + "/posts";
        QTest::newRow("upload") << op([=](ZeltoPubApi &a) {
            return a.uploadForumAttachment("x", QStringLiteral("x.txt"), id);
        }) << "POST" << base + inner + "/attachments";
        QTest::newRow("moderate") << op([=](ZeltoPubApi &a) {
            return a.moderateForumThread(QStringLiteral("approve"), id);
        }) << "POST" << "/api/forum/moderation/%20" + inner + "%20";
    }
    void threadIdsAreEncoded()
    {
        QFETCH(Op, operation);
        QFETCH(QString, method);
        QFETCH(QString, rawPath);
        scriptApi(method, QStringLiteral("/api/forum/*"), Json{{"body", Json::object()}});
        auto api = makeApi();
        run(operation(*api));
        QCOMPARE(sent().size(), 1);
        QCOMPARE(lastSent().method, method);
        QCOMPARE(lastSent().rawPath, rawPath);
    }

    // Argument checks come before the token: none of these needs a sign-in to fail.
    void argumentChecks_data()
    {
        QTest::addColumn<Op>("operation");
        QTest::addColumn<QString>("message");
        const QString blank = QStringLiteral(" \t ");
        const QString required = QStringLiteral("threadId is required");
        const QString content = QStringLiteral("content or attachment is required");
        QTest::newRow("posts") << op([=](ZeltoPubApi &a) { return a.listForumPosts(blank); }) << required;
        QTest::newRow("attachments") << op([=](ZeltoPubApi &a) { return a.listForumAttachments(QString()); })
                                     << required;
        QTest::newRow("reply id before content") << op([=](ZeltoPubApi &a) {
            return a.createForumReply(std::nullopt, std::nullopt, QString(), blank);
        }) << required;
        QTest::newRow("reply without content") << op([=](ZeltoPubApi &a) {
            return a.createForumReply(QByteArray(), QStringLiteral("a.txt"), blank, QStringLiteral("t-1"));
        }) << content;
        QTest::newRow("thread without content") << op([=](ZeltoPubApi &a) {
            return a.createForumThread(QByteArray(), std::nullopt, blank, {}, QStringLiteral("title"));
        }) << content;
        QTest::newRow("thread no bytes at all") << op([](ZeltoPubApi &a) {
            return a.createForumThread(std::nullopt, QStringLiteral("a.bin"), QString(), {}, QString());
        }) << content;
        QTest::newRow("upload") << op([=](ZeltoPubApi &a) {
            return a.uploadForumAttachment("x", QStringLiteral("x.txt"), blank);
        }) << required;
        QTest::newRow("thread, then the token") << op([](ZeltoPubApi &a) {
            return a.createForumThread(std::nullopt, std::nullopt, QStringLiteral("body"), {}, QString());
        }) << "Missing auth token for authenticated endpoint";
        QTest::newRow("upload, then the token") << op([](ZeltoPubApi &a) {
            return a.uploadForumAttachment(QByteArray(), QString(), QStringLiteral("t-1"));
        }) << "Missing auth token for authenticated endpoint";
    }
    void argumentChecks()
    {
        QFETCH(Op, operation);
        QFETCH(QString, message);
        auto api = makeApi(std::nullopt);
        QCOMPARE(stateMessageOf(failureOf(operation(*api))), message);
        QVERIFY(sent().isEmpty());
    }

    void threadJsonBody()
    {
        scriptApi(QStringLiteral("POST"), QStringLiteral("/api/forum/threads"), Json{{"body", Json::object()}});
        auto api = makeApi();
        run(api->createForumThread(std::nullopt, QStringLiteral("ignored.txt"), QStringLiteral("  正文 \n"),
                                   {QStringLiteral("web"), QStringLiteral("  "), QStringLiteral("pwn "), QString()},
                                   QStringLiteral(" 标题 ")));
        const RecordedRequest r = lastSent();
        QVERIFY(r.header(QStringLiteral("Content-Type")).startsWith(QStringLiteral("application/json")));
        QCOMPARE(keysOf(r.json), (QStringList{"category_id", "title", "content_md", "tags"}));
        QCOMPARE(json::dump(r.json), json::dump(Json{{"category_id", 1}, {"title", "标题"}, {"content_md", "正文"},
                                                     {"tags", {"web", "pwn "}}}));
        QCOMPARE(r.header(QStringLiteral("Authorization")), QStringLiteral("Bearer tok-forum"));
    }

    void threadMultipartBody_data()
    {
        QTest::addColumn<std::optional<QString>>("name");
        QTest::addColumn<QString>("sentName");
        QTest::addColumn<QString>("contentType");
        QTest::newRow("no name") << std::optional<QString>() << QStringLiteral("attachment.bin")
                                 << QStringLiteral("application/octet-stream");
        QTest::newRow("trimmed name") << std::optional<QString>(QStringLiteral("  notes.txt ")) << QStringLiteral("notes.txt")
                                      << QStringLiteral("text/plain");
        QTest::newRow("blank name") << std::optional<QString>(QStringLiteral("   ")) << QString()
                                    << QStringLiteral("application/octet-stream");
    }
    void threadMultipartBody()
    {
        QFETCH(std::optional<QString>, name);
        QFETCH(QString, sentName);
        QFETCH(QString, contentType);
        scriptApi(QStringLiteral("POST"), QStringLiteral("/api/forum/threads"), Json{{"body", Json::object()}});
        auto api = makeApi();
        const QByteArray bytes("\x01\x02\r\n\x00", 5);
        run(api->createForumThread(bytes, name, QStringLiteral("  "), {QStringLiteral("a"), QStringLiteral(" b ")},
                                   QStringLiteral("T")));
        const RecordedRequest r = lastSent();
        QVERIFY(r.header(QStringLiteral("Content-Type")).startsWith(QStringLiteral("multipart/form-data")));
        const auto parts = partsOf(r);
        QCOMPARE(fieldsOf(parts), (QStringList{"category_id=1", "title=T", "content_md=", "tags=a", "tags= b "}));
        QCOMPARE(parts.size(), 6);
        QCOMPARE(parts.last().name, QStringLiteral("file"));
        QCOMPARE(parts.last().fileName.value_or(QStringLiteral("<none>")), sentName);
        QCOMPARE(parts.last().contentType, contentType);
        QCOMPARE(parts.last().data, bytes);
    }

    void replyBodies()
    {
        scriptApi(QStringLiteral("POST"), QStringLiteral("/api/forum/*"),
                  Json{{"body", json::parse(R"({"post":{"id":"p-1","floor_no":4,"content_md":"ok"}})")}});
        auto api = makeApi();
        const ZeltoForumPost post = run(api->createForumReply(std::nullopt, std::nullopt, QStringLiteral(" 谢谢 "),
                                                              QStringLiteral(" t-1 ")));
        QCOMPARE(post.id, QStringLiteral("p-1"));
        QCOMPARE(post.floorNo, 4);
        QCOMPARE(json::dump(lastSent().json), json::dump(Json{{"content_md", "谢谢"}}));

        run(api->createForumReply(QByteArray("PK\x03\x04"), QStringLiteral("a.zip"), QString(), QStringLiteral("t-1")));
        const auto parts = partsOf(lastSent());
        QCOMPARE(fieldsOf(parts), QStringList{"content_md="});
        QCOMPARE(parts.last().fileName.value_or(QString()), QStringLiteral("a.zip"));
        QCOMPARE(parts.last().contentType, QStringLiteral("application/zip"));

        run(api->uploadForumAttachment("data", QStringLiteral(" keep blanks.log "), QStringLiteral("t-1")));
        const auto upload = partsOf(lastSent());
        QCOMPARE(upload.size(), 1);
        QCOMPARE(upload[0].name, QStringLiteral("file"));
        QCOMPARE(upload[0].fileName.value_or(QString()), QStringLiteral(" keep blanks.log "));

        run(api->moderateForumThread(QStringLiteral(" reject "), QStringLiteral("t-1")));
        QCOMPARE(json::dump(lastSent().json), json::dump(Json{{"action", " reject "}}));
    }

    void threadPageDefaults_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("items");
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("pageSize");
        QTest::addColumn<int>("total");
        QTest::newRow("counts from items") << QByteArray(R"({"items":[{},{},{}]})") << 3 << 1 << 3 << 3;
        QTest::newRow("given") << QByteArray(R"({"items":[{}],"page":2,"page_size":6,"total":7,"has_next":true})")
                               << 1 << 2 << 6 << 7;
        QTest::newRow("items not a list") << QByteArray(R"({"items":{"id":"x"}})") << 0 << 1 << 0 << 0;
        QTest::newRow("text body") << QByteArray("\"oops\"") << 0 << 1 << 0 << 0;
    }
    void threadPageDefaults()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, items);
        QFETCH(int, page);
        QFETCH(int, pageSize);
        QFETCH(int, total);
        scriptApi(QStringLiteral("GET"), QStringLiteral("/api/forum/threads"), Json{{"body", json::parse(body)}});
        auto api = makeApi();
        const ZeltoForumThreadPage p = run(api->listForumThreads(1, 20));
        QCOMPARE(p.items.size(), items);
        QCOMPARE(p.page, page);
        QCOMPARE(p.pageSize, pageSize);
        QCOMPARE(p.total, total);
    }

    void avatarAlias_data()
    {
        QTest::addColumn<QByteArray>("post");
        QTest::addColumn<QString>("avatar");
        QTest::addColumn<bool>("fails");
        QTest::newRow("own key") << QByteArray(R"({"author_avatar_url":"/a.png","avatar_url":"/b.png"})") << "/a.png" << false;
        QTest::newRow("null falls back") << QByteArray(R"({"author_avatar_url":null,"avatar_url":"/b.png"})") << "/b.png" << false;
        QTest::newRow("absent falls back") << QByteArray(R"({"avatar_url":"/b.png"})") << "/b.png" << false;
        QTest::newRow("empty stays") << QByteArray(R"({"author_avatar_url":"","avatar_url":"/b.png"})") << "" << false;
        QTest::newRow("alias not read") << QByteArray(R"({"author_avatar_url":"/a.png","avatar_url":5})") << "/a.png" << false;
        QTest::newRow("alias checked") << QByteArray(R"({"avatar_url":5})") << "" << true;
        QTest::newRow("like_count real") << QByteArray(R"({"like_count":1.0})") << "" << true;
        QTest::newRow("thread_id number") << QByteArray(R"({"thread_id":1})") << "" << true;
    }
    void avatarAlias()
    {
        QFETCH(QByteArray, post);
        QFETCH(QString, avatar);
        QFETCH(bool, fails);
        const QByteArray body = "{\"items\":[" + post + "],\"total\":1,\"limit\":200,\"offset\":0}";
        scriptApi(QStringLiteral("GET"), QStringLiteral("/api/forum/threads/t/posts"), Json{{"body", json::parse(body)}});
        auto api = makeApi();
        const std::exception_ptr error = failureOf(api->listForumPosts(QStringLiteral("t")));
        QCOMPARE(failsWith<JsonTypeError>(error), fails);
        if (!fails)
            QCOMPARE(run(api->listForumPosts(QStringLiteral("t"))).items.value(0).authorAvatarUrl, avatar);
    }

    void checkedForumKeys_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("thread category") << "/api/forum/threads" << QByteArray(R"({"items":[{"category_id":"1"}]})");
        QTest::newRow("thread updated_at") << "/api/forum/threads" << QByteArray(R"({"items":[{"updated_at":0}]})");
        QTest::newRow("thread reply_count") << "/api/forum/threads" << QByteArray(R"({"items":[{"reply_count":2.0}]})");
        QTest::newRow("post page total") << "/api/forum/threads/t/posts" << QByteArray(R"({"items":[],"offset":"0"})");
        QTest::newRow("attachment id") << "/api/forum/threads/t/attachments" << QByteArray(R"({"items":[{"id":3}]})");
        QTest::newRow("attachment size") << "/api/forum/threads/t/attachments" << QByteArray(R"({"items":[{"size_bytes":"3"}]})");
    }
    void checkedForumKeys()
    {
        QFETCH(QString, path);
        QFETCH(QByteArray, body);
        scriptApi(QStringLiteral("GET"), path, Json{{"body", json::parse(body)}});
        auto api = makeApi();
        std::exception_ptr error;
        if (path.endsWith(QLatin1String("/posts")))
            error = failureOf(api->listForumPosts(QStringLiteral("t")));
        else if (path.endsWith(QLatin1String("/attachments")))
            error = failureOf(api->listForumAttachments(QStringLiteral("t")));
        else
            error = failureOf(api->listForumThreads(1, 6));
        QVERIFY(failsWith<JsonTypeError>(error));
    }

    // A whole conversation against the stand-in platform.
    void forumRoundTrip()
    {
        auto api = makeApi();
        run(api->createForumThread(QByteArray("log line\n"), QStringLiteral("run.log"), QStringLiteral("环境日志见附件"),
                                   {QStringLiteral("环境")}, QStringLiteral("连接超时求助")));
        const ZeltoForumThreadPage page = run(api->listForumThreads(1, 20, QStringLiteral("latest")));
        QVERIFY(page.items.size() >= 2);
        ZeltoForumThread mine;
        for (const ZeltoForumThread &t : page.items) {
            if (t.title == QStringLiteral("连接超时求助"))
                mine = t;
        }
        QVERIFY(!mine.id.isEmpty());
        QCOMPARE(mine.tags, QStringList{QStringLiteral("环境")});
        QCOMPARE(mine.status, QStringLiteral("published"));

        const auto attachments = run(api->listForumAttachments(mine.id));
        QCOMPARE(attachments.size(), 1);
        QCOMPARE(attachments[0].filename, QStringLiteral("run.log"));
        QCOMPARE(attachments[0].sizeBytes, 9);
        QVERIFY(attachments[0].url.startsWith(QStringLiteral("https://")));

        const ZeltoForumPost reply = run(api->createForumReply(std::nullopt, std::nullopt, QStringLiteral("已解决"), mine.id));
        QCOMPARE(reply.contentMd, QStringLiteral("已解决"));
        const ZeltoForumAttachment extra =
                run(api->uploadForumAttachment(QByteArray(3, 'x'), QStringLiteral("shot.png"), mine.id));
        QCOMPARE(extra.mimeType, QStringLiteral("image/png"));
        QCOMPARE(run(api->listForumAttachments(mine.id)).size(), 2);

        const ZeltoForumThread again = run(api->getForumThreadById(mine.id));
        QCOMPARE(again.replyCount, 1);
        const ZeltoForumPostPage posts = run(api->listForumPosts(mine.id));
        QCOMPARE(posts.items.size(), 1);
        QCOMPARE(posts.items[0].id, reply.id);
        QCOMPARE(queryOf(lastSent().query), (QStringList{"limit=200", "offset=0"}));

        // Errors keep the platform's answer.
        const auto missing = httpErrorOf(failureOf(api->getForumThreadById(QStringLiteral("t-none"))));
        QVERIFY(missing.has_value());
        QCOMPARE(missing->status().value_or(0), 404);
        QCOMPARE(json::string(missing->body(), "error"), QStringLiteral("thread_not_found"));
    }

    void moderationRoundTrip()
    {
        auto user = makeApi();
        const auto forbidden = httpErrorOf(failureOf(user->listForumThreads(1, 40, std::nullopt, QStringLiteral("pending"))));
        QVERIFY(forbidden.has_value());
        QCOMPARE(forbidden->status().value_or(0), 403);

        auto admin = makeApi(kAdminToken);
        const ZeltoForumThreadPage pending = run(admin->listForumThreads(1, 40, std::nullopt, QStringLiteral("pending")));
        QVERIFY(!pending.items.isEmpty());
        const QString id = pending.items.first().id;
        QCOMPARE(pending.items.first().status, QStringLiteral("pending"));
        run(admin->moderateForumThread(QStringLiteral("approve"), id));
        QVERIFY(run(admin->listForumThreads(1, 40, std::nullopt, QStringLiteral("pending"))).items.isEmpty());
        bool listed = false;
        for (const ZeltoForumThread &t : run(user->listForumThreads(1, 20)).items)
            listed = listed || t.id == id;
        QVERIFY(listed);

        const auto badAction = httpErrorOf(failureOf(admin->moderateForumThread(QStringLiteral("delete"), id)));
        QVERIFY(badAction.has_value());
        QCOMPARE(badAction->status().value_or(0), 400);
        QCOMPARE(httpErrorOf(failureOf(user->moderateForumThread(QStringLiteral("reject"), id)))->status().value_or(0), 403);
    }
};

ZLDK_TEST_GUILESS_MAIN(PubApiForumTest)
#include "test_pub_api_forum.moc"
