// The social REST client against the stand-in platform over TLS: what each
// operation sends, how list answers are read, and what it refuses to send.
#include "api_test_helpers.h"
#include "fake_platform.h"
#include "test_support.h"

#include "api/social/social_http.h"
#include "platform/errors.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

using namespace zl;
using namespace zl::test;

namespace {

using Op = std::function<QCoro::Task<>(SocialHttp &)>;

// Wraps a client call of whatever result type into a task without a value, so calls that return
// lists, records or nothing can share one test column. The result is dropped, while a failure
// thrown at the co_await passes on to whoever waits for the outer task.
template <typename F>
Op op(F f)
{
    // The coroutine reads f from the closure and takes the client by reference, so both must stay
    // alive until the task ends. requests() and refusals() hold the operation and the client in
    // locals across the wait for that reason.
    return [f](SocialHttp &api) -> QCoro::Task<> {
        auto task = f(api);
        co_await std::move(task);
    };
}

// Reads the platform's record as it stands at the moment of the call, so a test calls it after the
// operation has been waited for.
QList<RecordedRequest> sent()
{
    return FakePlatform::instance().requests();
}

void scriptApi(const QString &method, const QString &path, Json rule)
{
    FakePlatform::instance().script(QStringLiteral("api"), method, path, std::move(rule));
}

// Gives an empty text when the request carried no JSON, which equals the "" of the rows without a
// body. Otherwise the compact dump is compared as text, so the order of the keys counts too.
QString bodyText(const RecordedRequest &r)
{
    return r.json.is_null() ? QString() : QString::fromUtf8(json::dump(r.json));
}

} // namespace

// Each case builds its own client and shares the one platform. The table cases come in pairs: the
// _data function fills the rows and the function of the plain name runs once for each.
class TestSocialHttp : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { FakePlatform::instance(); }
    // Qt Test calls this before each row as well as before each plain case, so sent() counts from
    // zero and no rule is left over from the row before.
    void init() { FakePlatform::instance().reset(); }

    // One request per operation: method, raw path, query in order, JSON body
    // and the bearer header exactly as given.
    void requests_data()
    {
        // The values streamed into a row must follow the order and types of these columns, and
        // QFETCH finds them by the same names. Plain literals become QString on the way in, which
        // is why "GET" needs no conversion.
        QTest::addColumn<Op>("operation");
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("rawPath");
        QTest::addColumn<QStringList>("query");
        QTest::addColumn<QString>("body");
        const QString base = QStringLiteral("/api/social");
        QTest::newRow("friends") << op([](SocialHttp &a) { return a.friends(); }) << "GET" << base + "/friends"
                                 << QStringList{} << "";
        // The call takes no arguments; the box and the status are filled in by the client and must
        // arrive in this order.
        QTest::newRow("friend invites") << op([](SocialHttp &a) { return a.friendInvites(); }) << "GET"
                                        << base + "/friends/invites" << QStringList{"box=inbox", "status=pending"} << "";
        // Both keys are sent even when one is empty, unlike inviteToGroup() below, which leaves a
        // blank one out.
        QTest::newRow("add friend, both keys") << op([](SocialHttp &a) { return a.addFriend("u-bob", ""); }) << "POST"
                                               << base + "/friends/invites" << QStringList{}
                                               << R"({"to_user_id":"u-bob","to_username":""})";
        QTest::newRow("accept friend invite") << op([](SocialHttp &a) { return a.respondFriendInvite("fi-seed-alice", true); })
                                              << "POST" << base + "/friends/invites/fi-seed-alice/respond" << QStringList{}
                                              << R"({"action":"accept"})";
        QTest::newRow("reject friend invite") << op([](SocialHttp &a) { return a.respondFriendInvite("fi-1", false); })
                                              << "POST" << base + "/friends/invites/fi-1/respond" << QStringList{}
                                              << R"({"action":"reject"})";
        QTest::newRow("remove friend") << op([](SocialHttp &a) { return a.removeFriend("u-admin"); }) << "DELETE"
                                       << base + "/friends/u-admin" << QStringList{} << "";
        // The search text is not trimmed, and its plus and ampersand must arrive as part of q. An
        // ampersand sent raw would end q after " a+b" and start another parameter.
        QTest::newRow("search unchanged") << op([](SocialHttp &a) { return a.searchUsers(" a+b&c "); }) << "GET"
                                          << base + "/users/search" << QStringList{"q= a+b&c ", "limit=10"} << "";
        QTest::newRow("dm messages") << op([](SocialHttp &a) { return a.dmMessages("u-admin"); }) << "GET"
                                     << base + "/dm/u-admin/messages" << QStringList{"limit=200"} << "";
        // With no file the message goes as JSON. The content loses its outer blanks, "  hi  "
        // becoming "hi", and the friend's name follows it.
        QTest::newRow("dm trimmed") << op([](SocialHttp &a) { return a.sendDm("u-admin", "admin", "  hi  ", std::nullopt); })
                                    << "POST" << base + "/dm/u-admin/messages" << QStringList{}
                                    << R"({"content":"hi","friend_username":"admin"})";
        QTest::newRow("groups") << op([](SocialHttp &a) { return a.groups(); }) << "GET" << base + "/groups"
                                << QStringList{} << "";
        QTest::newRow("create group, repeats kept")
                << op([](SocialHttp &a) { return a.createGroup("夜读", {"u1", "u2", "u1"}); }) << "POST" << base + "/groups"
                << QStringList{} << R"({"name":"夜读","member_user_ids":["u1","u2","u1"]})";
        QTest::newRow("group invites") << op([](SocialHttp &a) { return a.groupInvites(); }) << "GET"
                                       << base + "/groups/invites" << QStringList{"box=inbox", "status=pending"} << "";
        QTest::newRow("reject group invite") << op([](SocialHttp &a) { return a.respondGroupInvite("gi-seed-crypto", false); })
                                             << "POST" << base + "/groups/invites/gi-seed-crypto/respond" << QStringList{}
                                             << R"({"action":"reject"})";
        // An id of blanks counts as not given, so its key is left out altogether, and the name is
        // trimmed from " bob " to "bob".
        QTest::newRow("invite by name only")
                << op([](SocialHttp &a) { return a.inviteToGroup("grp-web-101", QString("  "), QString(" bob ")); })
                << "POST" << base + "/groups/grp-web-101/invites" << QStringList{} << R"({"to_username":"bob"})";
        QTest::newRow("invite by both")
                << op([](SocialHttp &a) { return a.inviteToGroup("grp-web-101", QString("u-bob"), QString("bob")); })
                << "POST" << base + "/groups/grp-web-101/invites" << QStringList{}
                << R"({"to_user_id":"u-bob","to_username":"bob"})";
        QTest::newRow("group messages") << op([](SocialHttp &a) { return a.groupMessages("grp-web-101"); }) << "GET"
                                        << base + "/groups/grp-web-101/messages" << QStringList{"limit=200"} << "";
        QTest::newRow("group send, no friend name")
                << op([](SocialHttp &a) { return a.sendGroup("grp-web-101", "\t大家好 ", std::nullopt); }) << "POST"
                << base + "/groups/grp-web-101/messages" << QStringList{} << R"({"content":"大家好"})";
        // The id's slash is encoded, so "a/b" stays one path segment. Sent raw it would give
        // /dm/a/b/messages, a path with one segment more. The comparison has to use the raw path,
        // since a decoded one would hide the difference.
        QTest::newRow("slash goes as one segment") << op([](SocialHttp &a) { return a.dmMessages("a/b"); }) << "GET"
                                                   << base + "/dm/a%2Fb/messages" << QStringList{"limit=200"} << "";
    }
    void requests()
    {
        QFETCH(Op, operation);
        QFETCH(QString, method);
        QFETCH(QString, rawPath);
        QFETCH(QStringList, query);
        QFETCH(QString, body);
        // Answers are scripted: only what is sent counts here.
        scriptApi("*", "/api/social/*", {{"status", 200}, {"body", {{"items", Json::array()}}}});
        SocialHttp api(QStringLiteral("tok-social"));
        run(operation(api));
        const QList<RecordedRequest> reqs = sent();
        // Exactly one request: an operation that asked twice or fetched something first would fail
        // here, before the details are compared.
        QCOMPARE(reqs.size(), 1);
        const RecordedRequest &r = reqs.first();
        QCOMPARE(r.method, method);
        QCOMPARE(r.rawPath, rawPath);
        // Compared as a list of "name=value" texts, so order and repeats count.
        QCOMPARE(queryOf(r.query), query);
        QCOMPARE(bodyText(r), body);
        QCOMPARE(r.header("Authorization"), QStringLiteral("Bearer tok-social"));
    }

    void emptyTokenStillSendsTheHeader()
    {
        scriptApi("GET", "/api/social/friends", {{"body", {{"items", Json::array()}}}});
        // The braces matter: with round brackets this line would declare a function instead of a
        // client.
        SocialHttp api(QString{});
        run(api.friends());
        // The blank after "Bearer" stays when the token is empty. value(0) gives an empty record
        // if nothing was sent, so that case fails the comparison and does not read past the list.
        QCOMPARE(sent().value(0).header("Authorization"), QStringLiteral("Bearer "));
    }

    // The lenient reading of list answers.
    void listAnswers_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QStringList>("records");
        const QByteArray json = "application/json";
        // An entry that is not an object is read as an empty one and keeps its place: of
        // [1,{"id":7}] the 1 becomes {} and the second record stays second.
        QTest::newRow("number then object") << QByteArray(R"({"items":[1,{"id":7}]})") << json << QStringList{"{}", R"({"id":7})"};
        QTest::newRow("items missing") << QByteArray(R"({"total":3})") << json << QStringList{};
        QTest::newRow("items null") << QByteArray(R"({"items":null})") << json << QStringList{};
        QTest::newRow("items a number") << QByteArray(R"({"items":5})") << json << QStringList{};
        // Only an array under "items" gives records. An object there, or a bare list at the top as
        // in the next row, reads as no records and is not a failure.
        QTest::newRow("items an object") << QByteArray(R"({"items":{"id":1}})") << json << QStringList{};
        QTest::newRow("bare list") << QByteArray(R"([{"id":1}])") << json << QStringList{};
        QTest::newRow("text body") << QByteArray("<html>维护中</html>") << QByteArray("text/html") << QStringList{};
    }
    void listAnswers()
    {
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, contentType);
        QFETCH(QStringList, records);
        // The body goes in as text with its own content type, so the client receives just these
        // bytes, including answers that are not JSON.
        scriptApi("GET", "/api/social/friends",
                  {{"body", body.toStdString()}, {"content_type", contentType.toStdString()}});
        SocialHttp api(QStringLiteral("tok-social"));
        QStringList got;
        for (const Json &record : run(api.friends()))
            got << QString::fromUtf8(json::dump(record));
        QCOMPARE(got, records);
    }

    void valueToText_data()
    {
        QTest::addColumn<QByteArray>("record");
        QTest::addColumn<QString>("text");
        // The fallback "fb" stands in for a missing key and for null. An empty text is a value of
        // its own and is kept, as the third row shows.
        QTest::newRow("missing") << QByteArray("{}") << "fb";
        QTest::newRow("null") << QByteArray(R"({"v":null})") << "fb";
        QTest::newRow("empty text stays") << QByteArray(R"({"v":""})") << "";
        QTest::newRow("number id") << QByteArray(R"({"v":42})") << "42";
        QTest::newRow("boolean") << QByteArray(R"({"v":true})") << "true";
        // A value that is not text is given in its JSON form: 42 becomes "42", true becomes
        // "true", and an object its compact dump.
        QTest::newRow("object") << QByteArray(R"({"v":{"a":1}})") << R"({"a":1})";
        QTest::newRow("markup stays text") << QByteArray(R"({"v":"<img src=x>"})") << "<img src=x>";
    }
    void valueToText()
    {
        QFETCH(QByteArray, record);
        QFETCH(QString, text);
        QCOMPARE(SocialHttp::text(json::parse(record), "v", QStringLiteral("fb")), text);
    }

    // Refusals before anything is sent.
    void refusals_data()
    {
        QTest::addColumn<Op>("operation");
        // The expected failure as one text: "http:" and the error's body for an HttpError,
        // "state:" and the message for the other kind.
        QTest::addColumn<QString>("failure");
        // Blanks and line breaks are trimmed before the check, so they count as no content. With a
        // file the same text is accepted, as multipartSend() shows.
        QTest::newRow("group blanks, no file") << op([](SocialHttp &a) { return a.sendGroup("g", "  \n ", std::nullopt); })
                                               << "http:content_or_file_required";
        QTest::newRow("dm empty, no file") << op([](SocialHttp &a) { return a.sendDm("u", "n", "", std::nullopt); })
                                           << "http:content_or_file_required";
        // Percent-encoding leaves dots as they are, and URL rules read "." and ".." as steps in
        // the path: groups/../messages would lead to /messages beside the groups. Such ids are
        // therefore refused before a path is built.
        QTest::newRow("dot dot id") << op([](SocialHttp &a) { return a.groupMessages(".."); }) << "state:Invalid id: ..";
        QTest::newRow("dot id") << op([](SocialHttp &a) { return a.removeFriend("."); }) << "state:Invalid id: .";
        QTest::newRow("blank id") << op([](SocialHttp &a) { return a.dmMessages("  "); }) << "state:userId is required";
        QTest::newRow("blank invite id") << op([](SocialHttp &a) { return a.respondGroupInvite("", true); })
                                         << "state:inviteId is required";
    }
    void refusals()
    {
        QFETCH(Op, operation);
        QFETCH(QString, failure);
        SocialHttp api(QStringLiteral("tok-social"));
        const std::exception_ptr error = failureOf(operation(api));
        QString got;
        if (const auto http = httpErrorOf(error)) {
            // Although no connection was tried, the refusal has the kind Connection and no status,
            // so a caller handles it like a send that failed.
            QCOMPARE(http->kind(), HttpErrorKind::Connection);
            QVERIFY(!http->status());
            got = QStringLiteral("http:") + json::textForm(http->body());
            QVERIFY(http->message().contains(QStringLiteral("/messages")));
        } else {
            got = QStringLiteral("state:") + stateMessageOf(error);
        }
        QCOMPARE(got, failure);
        // Holds for both kinds of refusal: the platform has recorded nothing.
        QVERIFY(sent().isEmpty());
    }

    // Multipart sends: byte layout, fields, media type by extension, and
    // the file name read back the same by the stand-in.
    void multipartSend_data()
    {
        // Chooses the call: true sends a direct message, which adds the friend's name as a field,
        // false a group message.
        QTest::addColumn<bool>("direct");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("mime");
        QTest::newRow("dm png, blank text") << true << "   " << "shot.png" << "image/png";
        QTest::newRow("group text file") << false << " 记录 " << "notes.txt" << "text/plain";
        QTest::newRow("unknown extension") << false << "x" << "blob.zzqx" << "application/octet-stream";
        // A quote or a line break in the name would end the quoted value or the header line if it
        // went out raw, so this row needs the escaping below.
        QTest::newRow("quotes and CR LF") << true << "" << "a\"b\r\nc.png" << "image/png";
        QTest::newRow("chinese name") << false << "" << "截图 一.jpg" << "image/jpeg";
    }
    void multipartSend()
    {
        QFETCH(bool, direct);
        QFETCH(QString, text);
        QFETCH(QString, fileName);
        QFETCH(QString, mime);
        QTemporaryDir dir;
        // The name on disk differs from the name given to the part, so the expected media type can
        // come only from the latter: shot.png gives image/png although the file is upload.bin.
        const QString path = dir.filePath(QStringLiteral("upload.bin"));
        // The length is given because the bytes hold a zero, where a plain literal would end. The
        // line breaks and dashes inside resemble parts of a delimiter and must pass unchanged.
        const QByteArray bytes("\x89PNG\r\n\x00\x01--binary\r\n", 18);
        {
            // The inner block closes the file, so its bytes are written out before filePart()
            // opens it.
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(bytes);
        }
        SocialHttp api(QStringLiteral("tok-demo"));
        MultipartFile part = SocialHttp::filePart(path, fileName);
        if (direct)
            run(api.sendDm("u-admin", "admin", text, part));
        else
            run(api.sendGroup("grp-web-101", text, part));
        const RecordedRequest r = sent().value(0);
        const QString type = r.header("Content-Type");
        QVERIFY2(type.startsWith("multipart/form-data; boundary=zldk-boundary-"), qPrintable(type));
        // Skips the nine characters of "boundary=". The boundary is taken from the request itself
        // because the expected body must repeat it.
        const QByteArray boundary = type.mid(type.indexOf("boundary=") + 9).toUtf8();
        QByteArray expected;
        const auto field = [&](const char *name, const QString &value) {
            expected += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" +
                        value.toUtf8() + "\r\n";
        };
        // The content field is there even when the trimmed text is empty: "   " gives a field with
        // no bytes. The order of the field() calls is the order in the body.
        field("content", text.trimmed());
        if (direct)
            field("friend_username", QStringLiteral("admin"));
        // The name stays UTF-8 and three characters are replaced, so a"b, CR, LF, c.png becomes
        // a%22b%0D%0Ac.png. The percent sign itself is not escaped.
        QByteArray escaped = fileName.toUtf8();
        escaped.replace('"', "%22").replace('\r', "%0D").replace('\n', "%0A");
        expected += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"" + escaped +
                    "\"\r\nContent-Type: " + mime.toUtf8() + "\r\n\r\n" + bytes + "\r\n--" + boundary + "--\r\n";
        // The whole body is compared byte for byte, so a missing line break, a changed order or a
        // different closing delimiter shows.
        QCOMPARE(r.body, expected);
        QCOMPARE(r.header("Authorization"), QStringLiteral("Bearer tok-demo"));

        // The stand-in kept the message with the name as it was picked.
        const QList<Json> messages = direct ? run(api.dmMessages("u-admin")) : run(api.groupMessages("grp-web-101"));
        // The message just sent is the last in the list. Its name equals the picked one, so the
        // escaping has been undone on reading.
        QCOMPARE(SocialHttp::text(messages.last(), "attachment_name"), fileName);
        QCOMPARE(SocialHttp::text(messages.last(), "content"), text.trimmed());
    }

    // The file is opened when the part is made: one deleted after the pick
    // fails then; one deleted after the part was made is still sent whole.
    void fileFromPath()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("gone.txt"));
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("still here");
        }
        SocialHttp api(QStringLiteral("tok-demo"));
        MultipartFile part = SocialHttp::filePart(path, QStringLiteral("gone.txt"));
        QVERIFY(QFile::remove(path));
        run(api.sendGroup("grp-web-101", QString(), part));
        QVERIFY(sent().value(0).body.contains("still here"));

        // Stays false when filePart() throws nothing, so a part made from a missing file fails the
        // check below.
        bool refused = false;
        try {
            (void)SocialHttp::filePart(path, QStringLiteral("gone.txt"));
        } catch (const HttpError &e) {
            refused = e.kind() == HttpErrorKind::Connection;
        }
        QVERIFY(refused);
        // Still the one request from before: the failed pick sent nothing.
        QCOMPARE(sent().size(), 1);
    }

    // A refused token reaches the caller with its status.
    void refusedToken()
    {
        // The platform, not the client, refuses this token, so the request does go out and the 401
        // comes from its answer.
        FakePlatform::instance().setState({{"invalid_tokens", Json::array({"tok-bad"})}});
        SocialHttp api(QStringLiteral("tok-bad"));
        const auto error = httpErrorOf(failureOf(api.groups()));
        QVERIFY(error);
        QCOMPARE(error->status().value_or(0), 401);
    }
};

// The test class is declared in this source file, so moc's output for it has to be included here,
// after the class.
ZLDK_TEST_GUILESS_MAIN(TestSocialHttp)
#include "test_social_http.moc"
