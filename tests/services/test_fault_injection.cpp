#include "api_test_helpers.h"
#include "fake_platform.h"
#include "scoped_data_dir.h"
#include "test_support.h"
#include "wait_for.h"

#include "api/chat/chat_http_service.h"
#include "api/pub/forum/forum_avatar_lookup.h"
#include "api/pub/zelto_pub_api.h"
#include "api/social/social_http.h"
#include "platform/clock.h"
#include "platform/errors.h"
#include "platform/http_client.h"
#include "platform/json.h"
#include "platform/json_file.h"
#include "services/core/app_config_store.h"
#include "services/core/auth_store.h"
#include "services/core/blog_favorite_store.h"
#include "services/core/history_store.h"
#include "services/core/profile_check_in_store.h"
#include "services/core/pub_api_executor.h"
#include "services/core/two_host_auth_client.h"
#include "services/profile/profile_page_state.h"
#include "services/question_bank/question_progress_service.h"
#include "services/workspace/pty_link.h"

#include <QCoroAsyncGenerator>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>

using namespace zl;
using zl::test::FakePlatform;

namespace {

const QString kToken = QStringLiteral("tok-fault");
const QString kPassword = QStringLiteral("fault-pass-123");
const QString kRuntime = QStringLiteral("/api/question-runtime");
// Long enough for every bounded case; a case still running then has hung.
constexpr int kHangLimitMs = 30000;
// Long enough that a dropped connection on a loaded sanitizer run is seen as
// dropped before the read gives up; short enough for the stall rows.
constexpr int kReceiveTimeoutMs = 2000;
// How long a stalled call of the platform API client (which has no time-outs
// of its own) is left waiting before its owner gives up on it.
constexpr int kGiveUpMs = 300;

QString kindName(HttpErrorKind kind)
{
    switch (kind) {
    case HttpErrorKind::ConnectTimeout: return QStringLiteral("connect-timeout");
    case HttpErrorKind::SendTimeout: return QStringLiteral("send-timeout");
    case HttpErrorKind::ReceiveTimeout: return QStringLiteral("receive-timeout");
    case HttpErrorKind::BadCertificate: return QStringLiteral("bad-certificate");
    case HttpErrorKind::Connection: return QStringLiteral("connection");
    case HttpErrorKind::Cancelled: return QStringLiteral("cancelled");
    case HttpErrorKind::Redirect: return QStringLiteral("redirect");
    case HttpErrorKind::Response: return QStringLiteral("response");
    }
    return QStringLiteral("?");
}

// A failure as the table names it: "http:<kind>[:<status>]", "plain:<text>",
// "state:<text>", "type-error", "decode-error", or "other:<what>".
QString failureName(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const HttpError &e) {
        return QStringLiteral("http:") + kindName(e.kind()) +
               (e.status() ? QStringLiteral(":") + QString::number(*e.status()) : QString());
    } catch (const PlainError &e) {
        return QStringLiteral("plain:") + e.message();
    } catch (const StateError &e) {
        return QStringLiteral("state:") + e.message();
    } catch (const JsonTypeError &) {
        return QStringLiteral("type-error");
    } catch (const JsonDecodeError &) {
        return QStringLiteral("decode-error");
    } catch (const std::exception &e) {
        return QStringLiteral("other:") + QString::fromUtf8(e.what());
    }
}

// What one operation did: a summary of what it gave, then its failure if any.
struct Outcome {
    QStringList values;
    std::exception_ptr error;

    QString text() const
    {
        QString out = QStringLiteral("[") + values.join(u',') + QStringLiteral("]");
        if (error)
            out += QStringLiteral(" then ") + failureName(error);
        return out;
    }
};

QCoro::Task<std::optional<QString>> chatToken()
{
    co_return kToken;
}

// The clients one case works with, and how its owner gives up on it.
struct Probe {
    std::unique_ptr<ZeltoPubApi> api;
    std::unique_ptr<ChatHttpService> chatService;
    std::shared_ptr<CancelToken> cancel;
    std::unique_ptr<SocialHttp> socialClient;

    ZeltoPubApi &signedIn()
    {
        api = std::make_unique<ZeltoPubApi>(ZeltoPubMode::network);
        api->setToken(kToken);
        return *api;
    }
    // The chat backend client with a receive time-out a stalled read trips
    // quickly; the two chat requests keep their own long ones.
    ChatHttpService &chat()
    {
        using namespace std::chrono_literals;
        chatService = std::make_unique<ChatHttpService>(&chatToken, ChatClientTimeouts{15s, std::chrono::milliseconds(kReceiveTimeoutMs)});
        return *chatService;
    }
    // The social client with a receive time-out a stalled answer trips quickly.
    SocialHttp &social()
    {
        using namespace std::chrono_literals;
        socialClient = std::make_unique<SocialHttp>(kToken, std::nullopt, 300ms);
        return *socialClient;
    }
    // A page that goes: cancels its streamed request, disposes its client.
    void giveUp()
    {
        if (cancel)
            cancel->cancel(QStringLiteral("page closed"));
        else if (api)
            api->dispose();
    }
};

template <typename T>
QCoro::Task<Outcome> drainStream(QCoro::AsyncGenerator<T> gen, std::function<QString(const T &)> describe)
{
    Outcome out;
    try {
        auto it = co_await gen.begin();
        while (it != gen.end()) {
            out.values << describe(*it);
            co_await ++it;
        }
    } catch (...) {
        out.error = std::current_exception();
    }
    co_return out;
}

template <typename T>
QCoro::Task<Outcome> settleValue(QCoro::Task<T> task, std::function<QString(const T &)> describe)
{
    Outcome out;
    try {
        const T value = co_await std::move(task);
        out.values << describe(value);
    } catch (...) {
        out.error = std::current_exception();
    }
    co_return out;
}

QStringList idsOf(const QList<ZeltoQuestion> &questions)
{
    QStringList ids;
    for (const ZeltoQuestion &q : questions)
        ids << q.id;
    return ids;
}

// The packed question list, for telling a fall-back answer from a live one.
QStringList packedQuestionIds()
{
    auto packed = ZeltoPubApi::staticAssets();
    return idsOf(test::run(packed->listQuestions(200)).items);
}

QString questionsSummary(const ZeltoPubList<ZeltoQuestion> &list)
{
    static const QStringList packed = packedQuestionIds();
    if (list.items.isEmpty())
        return QStringLiteral("empty");
    return idsOf(list.items) == packed ? QStringLiteral("packed") : QString::number(list.items.size()) + " items";
}

struct Operation {
    QString host;
    QString method;
    QString path;
    std::function<QCoro::Task<Outcome>(Probe &)> run;
};

// One availability block and one assistant block, each cut at every byte in
// the split cases (the assistant's holds characters of three bytes).
const QByteArray kAvailabilityBlock =
    "event: availability\r\ndata: {\"refreshed_at\":\"t-1\",\"summary\":{\"total\":1,\"running\":1},"
    "\"items\":[{\"question_id\":\"web-01\",\"status\":\"running\"}]}\r\n\r\n";
const QByteArray kChatBlock = "event: text_delta\ndata: {\"text\":\"\xe4\xbd\xa0\xe5\xa5\xbd\"}\n\n";

QMap<QString, Operation> operations()
{
    QMap<QString, Operation> ops;
    const auto questions = [](bool fallback) {
        return [fallback](Probe &) -> QCoro::Task<Outcome> {
            const auto read = [](ZeltoPubApi &api) { return api.listQuestions(200); };
            return settleValue<ZeltoPubList<ZeltoQuestion>>(
                PubApiExecutor::runWithOptionalLocalFallback(read, fallback), questionsSummary);
        };
    };
    ops["content/executor"] = {"api", "GET", "/v1/questions", questions(false)};
    ops["content/executor+fallback"] = {"api", "GET", "/v1/questions", questions(true)};
    ops["content/client"] = {"api", "GET", "/v1/questions", [](Probe &p) {
        return settleValue<ZeltoPubList<ZeltoQuestion>>(p.signedIn().listQuestions(200), questionsSummary);
    }};
    ops["runtime/open"] = {"api", "POST", kRuntime + "/private/session/open", [](Probe &p) {
        return settleValue<ZeltoQuestionRuntimeSessionOpen>(
            p.signedIn().openPrivateQuestionRuntimeSession(QStringLiteral("web-01")),
            [](const ZeltoQuestionRuntimeSessionOpen &s) {
                return s.sessionId.isEmpty() ? QStringLiteral("empty") : QStringLiteral("session");
            });
    }};
    ops["runtime/heartbeat"] = {"api", "POST", kRuntime + "/session/heartbeat", [](Probe &p) {
        return settleValue<ZeltoQuestionRuntimeHeartbeat>(
            p.signedIn().heartbeatQuestionRuntimeSession(QStringLiteral("rs-1")),
            [](const ZeltoQuestionRuntimeHeartbeat &h) {
                return h.alive || h.ttl || !h.expiresAt.isEmpty() ? QStringLiteral("alive") : QStringLiteral("empty");
            });
    }};
    ops["streams/availability"] = {"api", "GET", kRuntime + "/stream", [](Probe &p) {
        return drainStream<ZeltoQuestionRuntimeAvailability>(
            p.signedIn().streamQuestionRuntimeAvailability(),
            [](const ZeltoQuestionRuntimeAvailability &a) { return a.refreshedAt; });
    }};
    ops["streams/chat"] = {"api", "POST", kRuntime + "/workspace/chat/stream", [](Probe &p) {
        p.cancel = CancelToken::create();
        return drainStream<Json>(
            p.signedIn().streamQuestionWorkspaceChat(p.cancel, std::nullopt, QStringLiteral("扫描端口"),
                                                     QStringLiteral("rs-1"), QStringLiteral("skill-1")),
            [](const Json &e) {
                return json::textForm(json::member(e, "event")) + QLatin1Char(':') +
                       json::textForm(json::member(e, "text"));
            });
    }};
    ops["forum/list"] = {"api", "GET", "/api/forum/threads", [](Probe &p) {
        return settleValue<ZeltoForumThreadPage>(p.signedIn().listForumThreads(1, 20), [](const ZeltoForumThreadPage &t) {
            return t.items.isEmpty() ? QStringLiteral("empty") : QString::number(t.items.size()) + " threads";
        });
    }};
    ops["forum/thread"] = {"api", "GET", "/api/forum/threads/t-1001", [](Probe &p) {
        return settleValue<ZeltoForumThread>(p.signedIn().getForumThreadById(QStringLiteral("t-1001")),
                                             [](const ZeltoForumThread &t) {
                                                 return t.id.isEmpty() ? QStringLiteral("empty") : t.id;
                                             });
    }};
    const auto sessionCount = [](const Json &page) {
        if (json::member(page, "endpoint_missing").is_boolean())
            return QStringLiteral("missing");
        const Json &sessions = json::member(page, "sessions");
        return sessions.is_array() && !sessions.empty() ? QString::number(sessions.size()) + " sessions"
                                                        : QStringLiteral("empty");
    };
    ops["chat/sessions"] = {"second", "GET", "/api/sessions", [sessionCount](Probe &p) {
        return settleValue<Json>(p.chat().getSessions(0), sessionCount);
    }};
    ops["chat/models"] = {"second", "GET", "/api/models", [](Probe &p) {
        return settleValue<Json>(p.chat().getModels(), [](const Json &m) {
            return m.empty() ? QStringLiteral("empty") : QStringLiteral("models");
        });
    }};
    ops["chat/post"] = {"second", "POST", "/api/chat", [](Probe &p) {
        p.cancel = CancelToken::create();
        return settleValue<Json>(p.chat().postChat({{"text", "你好"}, {"session_id", "s-1"}}, p.cancel),
                                 [](const Json &r) {
                                     return json::member(r, "reply").is_null() ? QStringLiteral("empty")
                                                                               : QStringLiteral("reply");
                                 });
    }};
    ops["chat/stream"] = {"second", "POST", "/api/chat/stream", [](Probe &p) {
        p.cancel = CancelToken::create();
        return drainStream<Json>(p.chat().streamChat({{"text", "你好"}, {"session_id", "s-1"}}, p.cancel),
                                 [](const Json &e) {
                                     return json::textForm(json::member(e, "event")) + QLatin1Char(':') +
                                            json::textForm(json::member(e, "text"));
                                 });
    }};
    // The avatar look-up never fails: every fault of the second host moves on
    // to the web host, which knows no avatar of this user; a stall ends at the
    // look-up's own 4 s.
    ops["forum/avatar"] = {"second", "GET", "/api/profile/u-alice", [](Probe &) -> QCoro::Task<Outcome> {
        auto lookup = std::make_shared<ForumAvatarLookup>();
        QCoro::Task<QString> fetching = lookup->fetch(QStringLiteral("u-alice"));
        const std::function<QString(const QString &)> describe = [](const QString &avatar) {
            return avatar.isEmpty() ? QStringLiteral("none") : QUrl(avatar).path();
        };
        QCoro::Task<Outcome> settled = settleValue<QString>(std::move(fetching), describe);
        co_return co_await std::move(settled);
    }};
    // Blog writes and the topic list: an upload whose answer has no address
    // reads as one without it (the dialog refuses it), a list that is no
    // object as empty.
    ops["blog/upload"] = {"api", "POST", "/v1/blog/assets", [](Probe &p) {
        return settleValue<ZeltoBlogAsset>(p.signedIn().uploadBlogAsset(QByteArray("\x89PNG\r\n\x1a\n", 8),
                                                                        QStringLiteral("a.png")),
                                           [](const ZeltoBlogAsset &a) {
                                               return a.url.isEmpty() ? QStringLiteral("no url") : QUrl(a.url).path();
                                           });
    }};
    ops["blog/topics"] = {"api", "GET", "/v1/blog/topics", [](Probe &p) {
        return settleValue<ZeltoPubList<ZeltoTopic>>(p.signedIn().listBlogTopics(), [](const ZeltoPubList<ZeltoTopic> &l) {
            return l.items.isEmpty() ? QStringLiteral("empty") : QString::number(l.items.size()) + " topics";
        });
    }};
    ops["blog/topic-create"] = {"api", "POST", "/v1/blog/topics", [](Probe &p) {
        return settleValue<ZeltoTopic>(p.signedIn().createBlogTopic(QStringLiteral("说明"), QStringLiteral("新标签")),
                                       [](const ZeltoTopic &t) { return t.id.isEmpty() ? QStringLiteral("no id") : t.id; });
    }};
    ops["blog/topic-delete"] = {"api", "DELETE", "/v1/blog/topics/t-old", [](Probe &p) -> QCoro::Task<Outcome> {
        Outcome out;
        try {
            QCoro::Task<> deleting = p.signedIn().deleteBlogTopic(QStringLiteral("t-old"));
            co_await std::move(deleting);
            out.values << QStringLiteral("deleted");
        } catch (...) {
            out.error = std::current_exception();
        }
        co_return out;
    }};
    ops["social/list"] = {"api", "GET", "/api/social/groups/grp-web-101/messages", [](Probe &p) {
        return settleValue<QList<Json>>(p.social().groupMessages(QStringLiteral("grp-web-101")),
                                        [](const QList<Json> &records) {
                                            return QString::number(records.size()) + QStringLiteral(" records");
                                        });
    }};
    ops["social/send"] = {"api", "POST", "/api/social/groups/grp-web-101/messages", [](Probe &p) -> QCoro::Task<Outcome> {
        Outcome out;
        try {
            QCoro::Task<> sending = p.social().sendGroup(QStringLiteral("grp-web-101"), QStringLiteral("你好"), std::nullopt);
            co_await std::move(sending);
            out.values << QStringLiteral("sent");
        } catch (...) {
            out.error = std::current_exception();
        }
        co_return out;
    }};
    return ops;
}

Json scriptFor(const QString &fault, const QString &op)
{
    const bool chat = op == u"streams/chat" || op == u"chat/stream";
    const QByteArray block = chat ? kChatBlock : kAvailabilityBlock;
    if (fault == u"drop")
        return {{"drop", true}};
    if (fault == u"stall")
        return {{"stall", true}};
    if (fault == u"500")
        return {{"status", 500}, {"body", {{"error", "server_error"}}}};
    if (fault == u"502")
        return {{"status", 502}, {"body", "<html><body>502 Bad Gateway</body></html>"}, {"content_type", "text/html"}};
    if (fault == u"404")
        return {{"status", 404}, {"body", {{"error", "not_found"}}}};
    if (fault == u"text")
        return {{"status", 200}, {"body", "<html><body>维护中</body></html>"}, {"content_type", "text/html; charset=utf-8"}};
    if (fault == u"bad-json")
        return {{"status", 200}, {"body", "{\"data\": [oops"}, {"content_type", "application/json"}};
    if (fault == u"deep") {
        // A few hundred kilobytes of brackets: refused as bad JSON, never a stack overflow.
        const std::string nested = std::string(100000, '[') + std::string(100000, ']');
        if (op.startsWith(u"streams/") || op == u"chat/stream")
            return {{"chunks", Json::array({"event: text_delta\ndata: {\"text\": " + nested + "}\n\n"})},
                    {"content_type", "text/event-stream"}};
        return {{"status", 200}, {"body", "{\"data\": " + nested + "}"}, {"content_type", "application/json"}};
    }
    if (fault == u"truncated") {
        if (op.startsWith(u"streams/") || op == u"chat/stream")
            return {{"chunks", Json::array({block.toStdString(), block.left(block.size() / 2).toStdString()})},
                    {"content_type", "text/event-stream"}, {"drop", true}};
        return {{"chunks", Json::array({"{\"data\": [{\"id\": \"q-cut\", \"title\": \"半"})},
                {"content_type", "application/json"}, {"drop", true}};
    }
    if (fault == u"split" && op == u"forum/avatar") {
        const std::string body = "{\"user\": {\"avatar\": \"/static/avatars/\u6797.png\"}}";
        Json cuts = Json::array();
        for (size_t i = 1; i < body.size(); ++i)
            cuts.push_back(i);
        return {{"chunks", Json::array({body})}, {"split_at", cuts}, {"chunk_delay_ms", 1},
                {"content_type", "application/json"}};
    }
    if (fault == u"split" && op.startsWith(u"blog/")) {
        // A whole answer cut at every byte reads as the answer.
        const std::string body = op == u"blog/upload" ? "{\"data\": {\"url\": \"/static/blog/\u56fe.png\"}}"
                               : op == u"blog/topics" ? "{\"data\": [{\"id\": \"t-1\", \"name\": \"\u6807\"}]}"
                                                      : "{\"data\": {\"id\": \"t-new\"}}";
        Json cuts = Json::array();
        for (size_t i = 1; i < body.size(); ++i)
            cuts.push_back(i);
        return {{"chunks", Json::array({body})}, {"split_at", cuts}, {"chunk_delay_ms", 1},
                {"content_type", "application/json"}};
    }
    if (fault == u"split") {
        Json cuts = Json::array();
        for (qsizetype i = 1; i < block.size(); ++i)
            cuts.push_back(i);
        return {{"chunks", Json::array({block.toStdString()})}, {"split_at", cuts}, {"chunk_delay_ms", 1},
                {"content_type", "text/event-stream"}};
    }
    qFatal("unknown fault %s", qPrintable(fault));
}

// What every local store holds before a case, and must still hold after it.
struct LocalFiles {
    static void seed()
    {
        test::run(AppConfigStore().save(AppConfig{.themeMode = QStringLiteral("dark")}));
        test::run(AuthStore().save(AuthState{.token = kToken, .username = QStringLiteral("fault-user")}));
        test::run(HistoryStore().record(HistoryKind::question, QStringLiteral("题目"), QString(), QStringLiteral("web-01")));
        ZeltoArticle article;
        article.id = QStringLiteral("a-1");
        test::run(BlogFavoriteStore().toggle(article));
        test::run(ProfileCheckInStore().checkInToday());
    }

    // Every file parses strictly and reads back as it was seeded.
    static QStringList problems(const QString &dir)
    {
        QStringList out;
        for (const char *name : {"config.json", "auth.json", "history.json", "blog_favorites.json", "checkin.json"}) {
            try {
                if (!files::readJsonStrict(dir + QLatin1Char('/') + QLatin1String(name)))
                    out << QStringLiteral("%1 is missing").arg(QLatin1String(name));
            } catch (const std::exception &e) {
                out << QStringLiteral("%1: %2").arg(QLatin1String(name), describeError(e));
            }
        }
        if (test::run(AppConfigStore().load()).themeMode != u"dark")
            out << QStringLiteral("config changed");
        if (test::run(AuthStore().load()).token != kToken)
            out << QStringLiteral("sign-in changed");
        if (test::run(HistoryStore().load()).size() != 1)
            out << QStringLiteral("history changed");
        if (test::run(BlogFavoriteStore().loadIds()) != QStringList{"a-1"})
            out << QStringLiteral("favourites changed");
        if (test::run(ProfileCheckInStore().load()).totalDays() != 1)
            out << QStringLiteral("check-ins changed");
        return out;
    }
};

} // namespace

// Faults of the platform, scripted on the stand-in, against each family of
// operations: every case ends within a bound with the failure kind (or the
// lenient value) the operation promises, and leaves every local file whole.
class FaultInjectionTest : public QObject {
    Q_OBJECT

    std::unique_ptr<test::ScopedDataDir> m_data;

private slots:
    void initTestCase() { FakePlatform::instance(); }

    void init()
    {
        FakePlatform::instance().reset();
        m_data = std::make_unique<test::ScopedDataDir>();
        LocalFiles::seed();
    }

    void cleanup()
    {
        const QStringList problems = LocalFiles::problems(m_data->path());
        m_data.reset();
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));
    }

    void platformFault_data()
    {
        QTest::addColumn<QString>("op");
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("expected");
        const auto row = [](const char *op, const char *fault, const char *expected) {
            QTest::addRow("%s %s", op, fault) << QString::fromLatin1(op) << QString::fromLatin1(fault)
                                              << QString::fromUtf8(expected);
        };
        // Reads of public content: with the fall-back every failure but a 404
        // is answered from the packed data; a text answer reads leniently as
        // empty, but an answer labelled JSON that does not decode fails.
        for (const char *op : {"content/executor", "content/executor+fallback"}) {
            const bool fb = QByteArray(op).endsWith("fallback");
            row(op, "drop", fb ? "[packed]" : "[] then http:connection");
            row(op, "500", fb ? "[packed]" : "[] then http:response:500");
            row(op, "502", fb ? "[packed]" : "[] then http:response:502");
            row(op, "404", "[] then http:response:404");
            row(op, "text", "[empty]");
            row(op, "bad-json", fb ? "[packed]" : "[] then decode-error");
            row(op, "deep", fb ? "[packed]" : "[] then decode-error");
            row(op, "truncated", fb ? "[packed]" : "[] then http:connection");
        }
        // The platform API client sets no time-outs: a stalled call ends when
        // its owner gives up on it (disposes the client, cancels the stream).
        for (const char *op : {"content/client", "runtime/open", "runtime/heartbeat", "forum/list", "forum/thread",
                               "streams/availability"})
            row(op, "stall", "[] then http:connection");
        row("streams/chat", "stall", "[] then http:cancelled");
        for (const char *op : {"runtime/open", "runtime/heartbeat", "forum/list", "forum/thread"}) {
            row(op, "drop", "[] then http:connection");
            row(op, "500", "[] then http:response:500");
            row(op, "502", "[] then http:response:502");
            row(op, "404", "[] then http:response:404");
            row(op, "text", "[empty]");
            row(op, "bad-json", "[] then decode-error");
            row(op, "deep", "[] then decode-error");
            row(op, "truncated", "[] then http:connection");
        }
        for (const char *op : {"streams/availability", "streams/chat"}) {
            row(op, "drop", "[] then http:connection");
            row(op, "500", "[] then http:response:500");
            row(op, "502", "[] then http:response:502");
            row(op, "404", "[] then http:response:404");
        }
        // A body that holds no event block gives no value; a cut stream gives
        // the values of its whole blocks, then fails; one block cut at every
        // byte reads as the block.
        row("streams/availability", "text", "[]");
        row("streams/availability", "truncated", "[t-1] then http:connection");
        row("streams/availability", "split", "[t-1]");
        row("streams/chat", "text", "[]");
        row("streams/chat", "deep", "[text_delta:null]");
        row("streams/chat", "truncated", "[text_delta:你好] then http:connection");
        row("streams/chat", "split", "[text_delta:你好]");
        // The chat backend: its reads time out on their own; a chat request
        // waits until its owner interrupts it. A not-found answer walks on
        // through the other paths, none of which the stand-in serves: the
        // list then reads as missing, a chat fails with the last 404.
        for (const char *op : {"chat/sessions", "chat/models", "chat/post", "chat/stream"}) {
            row(op, "drop", "[] then http:connection");
            row(op, "500", "[] then http:response:500");
            row(op, "502", "[] then http:response:502");
        }
        row("chat/sessions", "stall", "[] then http:receive-timeout");
        row("chat/models", "stall", "[] then http:receive-timeout");
        row("chat/post", "stall", "[] then http:cancelled");
        row("chat/stream", "stall", "[] then http:cancelled");
        row("chat/sessions", "404", "[missing]");
        row("chat/models", "404", "[] then http:response:404");
        row("chat/post", "404", "[] then http:response:404");
        row("chat/stream", "404", "[] then http:response:404");
        for (const char *op : {"chat/sessions", "chat/models", "chat/post"}) {
            row(op, "text", "[empty]");
            row(op, "bad-json", "[] then decode-error");
            row(op, "deep", "[] then decode-error");
            row(op, "truncated", "[] then http:connection");
        }
        row("chat/stream", "text", "[]");
        // Data that does not decode reads as raw text, not as a failure.
        row("chat/stream", "deep", "[text_delta:null]");
        row("chat/stream", "truncated", "[text_delta:你好] then http:connection");
        row("chat/stream", "split", "[text_delta:你好]");
        for (const char *fault : {"drop", "stall", "500", "502", "404", "text", "bad-json", "deep", "truncated"})
            row("forum/avatar", fault, "[none]");
        // The social client: its own time-outs end a stall; a list answer
        // that is no object reads as empty; a write ignores the answer's body.
        for (const char *op : {"social/list", "social/send"}) {
            row(op, "drop", "[] then http:connection");
            row(op, "stall", "[] then http:receive-timeout");
            row(op, "500", "[] then http:response:500");
            row(op, "502", "[] then http:response:502");
            row(op, "truncated", "[] then http:connection");
        }
        row("social/list", "text", "[0 records]");
        row("social/list", "bad-json", "[] then decode-error");
        row("social/list", "deep", "[] then decode-error");
        row("social/send", "text", "[sent]");
        row("social/send", "bad-json", "[sent]");
        row("forum/avatar", "split", "[/static/avatars/林.png]");
        for (const char *op : {"blog/upload", "blog/topics", "blog/topic-create", "blog/topic-delete"}) {
            row(op, "drop", "[] then http:connection");
            row(op, "stall", "[] then http:connection");
            row(op, "500", "[] then http:response:500");
            row(op, "502", "[] then http:response:502");
            row(op, "truncated", "[] then http:connection");
        }
        for (const char *op : {"blog/upload", "blog/topics", "blog/topic-create"}) {
            row(op, "bad-json", "[] then decode-error");
            row(op, "deep", "[] then decode-error");
        }
        row("blog/upload", "text", "[no url]");
        row("blog/topics", "text", "[empty]");
        row("blog/topic-create", "text", "[no id]");
        row("blog/topic-delete", "text", "[deleted]");
        // A deletion's answer labelled JSON that does not decode fails like any other.
        row("blog/topic-delete", "bad-json", "[] then decode-error");
        row("blog/upload", "split", "[/static/blog/图.png]");
        row("blog/topics", "split", "[1 topics]");
        row("blog/topic-create", "split", "[t-new]");
    }
    void platformFault()
    {
        QFETCH(QString, op);
        QFETCH(QString, fault);
        QFETCH(QString, expected);
        const Operation operation = operations().value(op);
        QVERIFY2(operation.run, qPrintable(op));
        FakePlatform::instance().script(operation.host, operation.method, operation.path, scriptFor(fault, op));

        Probe probe;
        QElapsedTimer clock;
        clock.start();
        // The owner gives up once the stalled request has reached the platform
        // and has waited a while.
        QTimer giveUp;
        if (fault == u"stall") {
            QObject::connect(&giveUp, &QTimer::timeout, [&] {
                if (clock.elapsed() >= kGiveUpMs && !FakePlatform::instance().requests(operation.host).isEmpty()) {
                    giveUp.stop();
                    probe.giveUp();
                }
            });
            giveUp.start(50);
        }
        Outcome outcome;
        try {
            outcome = test::waitFor(operation.run(probe), kHangLimitMs);
        } catch (const std::runtime_error &e) {
            QFAIL(qPrintable(QStringLiteral("hung: ") + QString::fromUtf8(e.what())));
        }
        qInfo("%s %s: %s in %lld ms", qPrintable(op), qPrintable(fault), qPrintable(outcome.text()),
              qint64(clock.elapsed()));
        QCOMPARE(outcome.text(), expected);
        // The request reached the platform (a dropped one may have been sent again).
        QVERIFY(!FakePlatform::instance().requests(operation.host).isEmpty());
        // Whatever failed, its text names no secret.
        if (outcome.error)
            QVERIFY(!describeError(outcome.error).contains(kToken));
    }

    // Sign-in over the two hosts, with its own time-outs (shortened here):
    // each failure that may move on tries the next path and host, the last
    // failure is raised, and the stored sign-in stays as it was.
    void signInFault_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<int>("tries");   // requests over both hosts; at least this many for a drop
        QTest::newRow("drop") << "drop" << "http:connection" << 4;
        QTest::newRow("stall past the receive time-out") << "stall" << "http:receive-timeout" << 4;
        QTest::newRow("500 stops at once") << "500" << "http:response:500" << 1;
        QTest::newRow("502 moves on") << "502" << "http:response:502" << 4;
        QTest::newRow("404 moves on") << "404" << "http:response:404" << 4;
        QTest::newRow("text answer") << "text" << QStringLiteral("plain:登录成功但未返回 token") << 1;
        // The sign-in service reads a 2xx by its status; its body is an empty object.
        QTest::newRow("bad JSON answer") << "bad-json" << QStringLiteral("plain:登录成功但未返回 token") << 1;
        QTest::newRow("truncated answer") << "truncated" << "http:connection" << 4;
    }
    void signInFault()
    {
        QFETCH(QString, fault);
        QFETCH(QString, expected);
        QFETCH(int, tries);
        FakePlatform::instance().script(QStringLiteral("*"), QStringLiteral("POST"), QStringLiteral("/api/*"),
                                        scriptFor(fault, QStringLiteral("auth/login")));
        HttpClientOptions options = AuthApi::optionsFor(AuthApi::Use::gate);
        options.connectTimeout = std::chrono::milliseconds(10000);
        options.sendTimeout = std::chrono::milliseconds(10000);
        options.receiveTimeout = std::chrono::milliseconds(kReceiveTimeoutMs);
        TwoHostAuthClient client(options);

        QElapsedTimer clock;
        clock.start();
        std::exception_ptr error;
        try {
            error = test::waitFor(test::detail::settle(client._login(kPassword, QStringLiteral("neo"))), kHangLimitMs)
                        .error;
        } catch (const std::runtime_error &e) {
            QFAIL(qPrintable(QStringLiteral("hung: ") + QString::fromUtf8(e.what())));
        }
        QVERIFY2(error, "signed in against a failing platform");
        qInfo("sign-in %s: %s in %lld ms", qPrintable(fault), qPrintable(failureName(error)), qint64(clock.elapsed()));
        QCOMPARE(failureName(error), expected);
        const qsizetype sent = FakePlatform::instance().requests(QStringLiteral("api")).size() +
                               FakePlatform::instance().requests(QStringLiteral("second")).size();
        if (fault == u"drop" || fault == u"truncated")
            QVERIFY2(sent >= tries, qPrintable(QString::number(sent)));
        else
            QCOMPARE(sent, qsizetype(tries));
        QVERIFY(!describeError(error).contains(kPassword));
    }

    // The profile page's sign-in and account fetch over the same faults: the
    // sign-in ends with its error line and stores nothing; the account fetch
    // ends without an account and without the syncing mark. Neither hangs.
    void profileFault_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("line");   // prefix of the sign-in's error line
        QTest::addColumn<int>("tries");
        QTest::newRow("drop") << "drop" << "登录失败(0): " << 4;
        QTest::newRow("stall") << "stall" << "登录失败(0): " << 4;
        QTest::newRow("500") << "500" << "登录失败(500): server_error" << 1;
        QTest::newRow("502") << "502" << "登录失败(502): " << 4;
        QTest::newRow("text answer") << "text" << "登录失败: Exception: 登录成功但未返回 token" << 1;
        QTest::newRow("bad JSON answer") << "bad-json" << "登录失败: Exception: 登录成功但未返回 token" << 1;
        QTest::newRow("truncated") << "truncated" << "登录失败(0): " << 4;
    }
    void profileFault()
    {
        QFETCH(QString, fault);
        QFETCH(QString, line);
        QFETCH(int, tries);
        FakePlatform::instance().script(QStringLiteral("*"), QStringLiteral("*"), QStringLiteral("/api/*"),
                                        scriptFor(fault, QStringLiteral("auth/login")));
        HttpClientOptions options = AuthApi::optionsFor(AuthApi::Use::profile);
        options.connectTimeout = std::chrono::milliseconds(10000);
        options.receiveTimeout = std::chrono::milliseconds(kReceiveTimeoutMs);
        const AuthState storedBefore = test::waitFor(AuthStore().load());
        ProfilePageState state(std::nullopt, std::nullopt, ProfilePageState::Options{&Clock::system(), options});
        state.setUsernameInput(QStringLiteral("neo"));
        state.setPasswordInput(kPassword);
        try {
            test::waitFor(state._login(), kHangLimitMs);
        } catch (const std::runtime_error &e) {
            QFAIL(qPrintable(QStringLiteral("hung: ") + QString::fromUtf8(e.what())));
        }
        const QString shown = state.error().value_or(QString());
        QVERIFY2(shown.startsWith(line), qPrintable(shown));
        QVERIFY(!shown.contains(kPassword));
        QCOMPARE(test::waitFor(AuthStore().load()), storedBefore);
        const qsizetype sent = FakePlatform::instance().requests(QStringLiteral("api")).size() +
                               FakePlatform::instance().requests(QStringLiteral("second")).size();
        if (fault == u"drop" || fault == u"truncated")
            QVERIFY2(sent >= tries, qPrintable(QString::number(sent)));
        else
            QCOMPARE(sent, qsizetype(tries));

        // The account fetch under the same fault.
        const AuthState signedIn{kToken, QStringLiteral("neo")};
        ProfilePageState account(signedIn, std::nullopt, ProfilePageState::Options{&Clock::system(), options});
        try {
            test::waitFor(account._loadAccountInfo(signedIn), kHangLimitMs);
        } catch (const std::runtime_error &e) {
            QFAIL(qPrintable(QStringLiteral("hung: ") + QString::fromUtf8(e.what())));
        }
        QVERIFY(!account.syncing());
        // A 2xx that is no JSON object reads as an account with the stored name only.
        if (fault == u"text" || fault == u"bad-json")
            QCOMPARE(account.profile(), std::optional(ProfileAccountData{"neo", "neo", "", "", ""}));
        else
            QVERIFY(!account.profile());
    }

    // The shell link over its WebSocket: a refused, dropped or cut connection
    // ends the link with its own lines; a frame that is not JSON is shell
    // output as it came; a link stalled in its handshake ends when its page
    // closes it.
    void shellLinkFault_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QStringList>("lines");   // socket error details cut off
        QTest::addColumn<QStringList>("shell");
        const QString connecting = QStringLiteral("[pty] connecting...");
        const QString connected = QStringLiteral("[pty] connected");
        const QString socketError = QStringLiteral("\r\n[pty] socket error");
        const QString disconnected = QStringLiteral("\r\n[pty] disconnected");
        for (const char *fault : {"drop", "500", "502", "404"})
            QTest::newRow(fault) << fault << QStringList{connecting, socketError, disconnected} << QStringList{};
        QTest::newRow("stall") << "stall" << QStringList{connecting} << QStringList{};
        QTest::newRow("text frames") << "text" << QStringList{connecting, connected, disconnected}
                                     << QStringList{"<html>维护中</html>", "{\"type\": \"output\""};
        QTest::newRow("cut after output") << "truncated" << QStringList{connecting, connected, socketError, disconnected}
                                          << QStringList{"partial "};
    }
    void shellLinkFault()
    {
        QFETCH(QString, fault);
        QFETCH(QStringList, lines);
        QFETCH(QStringList, shell);
        const QString path = kRuntime + QStringLiteral("/session/pty");
        if (fault == u"text") {
            FakePlatform::instance().setState({{"pty_frames", {"{\"type\": \"ready\"}", "<html>维护中</html>",
                                                               "{\"type\": \"output\""}}});
        } else if (fault == u"truncated") {
            FakePlatform::instance().setState(
                {{"pty_frames", {"{\"type\": \"ready\"}", "{\"type\": \"output\", \"data\": \"partial \"}"}},
                 {"pty_frames_end", "drop"}});
        } else {
            FakePlatform::instance().script(QStringLiteral("api"), QStringLiteral("GET"), path,
                                            scriptFor(fault, QStringLiteral("pty")));
        }
        ManualClock clock;
        QStringList gotLines;
        QStringList gotShell;
        PtyLink::Hooks hooks;
        hooks.writeLine = [&gotLines](const QString &text) { gotLines << text; };
        hooks.writeShellOutput = [&gotShell](const QString &data) { gotShell << data; };
        PtyLink link(clock, nullptr, hooks);
        QElapsedTimer elapsed;
        elapsed.start();
        link.connectIfReady(QStringLiteral("rs-fault"), kToken);
        if (fault == u"stall") {
            QTest::qWait(kGiveUpMs);
            QVERIFY(link.hasChannel() && !link.connected());
            link.close();
        }
        QTRY_VERIFY_WITH_TIMEOUT(!link.hasChannel(), kHangLimitMs);
        QTest::qWait(100);   // nothing more arrives after the end
        for (QString &line : gotLines) {
            if (line.startsWith(QStringLiteral("\r\n[pty] socket error")))
                line = QStringLiteral("\r\n[pty] socket error");
        }
        qInfo("shell link %s: %s in %lld ms", qPrintable(fault), qPrintable(gotLines.join(u'|').replace(u'\r', u' ')),
              qint64(elapsed.elapsed()));
        QCOMPARE(gotLines, lines);
        QCOMPARE(gotShell, shell);
        QVERIFY(!link.connected());
        QVERIFY(!gotLines.join(u'\n').contains(kToken));
    }
};

ZLDK_TEST_GUILESS_MAIN(FaultInjectionTest)
#include "test_fault_injection.moc"
