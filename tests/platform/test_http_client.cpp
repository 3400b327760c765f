/*
 * Drives HttpClient against the FakePlatform server and checks both ends of an exchange: what the
 * platform recorded and what the caller got back. A case scripts rules for a method and path,
 * sends through send() or stream(), and waits for the task, with failureOf() and outcomeOf()
 * turning an ending by exception into a value to compare. The cases share one platform, and many
 * share the client in m_client, so init() clears rules and records before each row. A case that
 * needs its own time-outs, or closes or destroys its client, builds one for itself.
 */
#include "platform/http_client.h"
#include "test_support.h"

#include "platform/errors.h"
#include "platform/http_exchange.h"

#include "fake_platform.h"
#include "wait_for.h"

#include <QCoroAsyncGenerator>
#include <QCoroTask>
#include <QFile>
#include <QSemaphore>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <functional>
#include <optional>

using namespace zl;
using zl::test::FakePlatform;
using zl::test::RecordedRequest;

// Lets the enum be a column type in the test tables. The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(zl::HttpErrorKind)

namespace {

FakePlatform &platform() { return FakePlatform::instance(); }

// Sets the address alone and leaves the time-outs at their defaults; a case that needs a short one
// changes it before building its client.
HttpClientOptions optionsFor(const QString &baseUrl)
{
    HttpClientOptions o;
    o.baseUrl = baseUrl;
    return o;
}

// The method is left at its default, which goes out as GET. Cases that send something else set it,
// together with a body, on the returned request.
HttpRequest get(const QString &path)
{
    HttpRequest r;
    r.path = path;
    return r;
}

// Runs a task to its end; the HTTP failure it ended with, if any.
template<typename T>
std::optional<HttpError> failureOf(QCoro::Task<T> task)
{
    // The task's value is dropped, since callers ask only whether and how it failed. An exception
    // that is not an HttpError passes through and fails the test.
    try {
        zl::test::waitFor(std::move(task));
    } catch (const HttpError &e) {
        return e;
    }
    return std::nullopt;
}

// Takes the stream by value, so it lives in the coroutine's frame until the last chunk is read.
QCoro::Task<QList<QByteArray>> collect(QCoro::AsyncGenerator<QByteArray> stream)
{
    QList<QByteArray> chunks;
    QCORO_FOREACH(const QByteArray &chunk, stream) {
        chunks.append(chunk);
    }
    co_return chunks;
}

// Takes the stream by reference, so it is still open after the first chunk and its owner decides
// when to abandon it. An empty result means the stream ended without a chunk;
// streamChunksInOrder() checks that real chunks are not empty.
QCoro::Task<QByteArray> firstChunk(QCoro::AsyncGenerator<QByteArray> &stream)
{
    auto it = co_await stream.begin();
    co_return it == stream.end() ? QByteArray() : *it;
}

Json obj(const char *text) { return json::parse(QByteArray(text)); }

struct Part {
    QMap<QByteArray, QByteArray> headers;   // lower-case names
    QByteArray content;
};

// Reads a multipart body back into its parts, in order. The boundary must be the last parameter of
// the content type and unquoted, as everything after "boundary=" is taken for it. Without one the
// list is empty.
QList<Part> parseMultipart(const QByteArray &contentType, const QByteArray &body)
{
    const int at = contentType.indexOf("boundary=");
    if (at < 0)
        return {};
    const QByteArray delimiter = "--" + contentType.mid(at + 9);
    QList<Part> parts;
    // With the boundary B, take --B, CRLF, "H: v", CRLF, CRLF, "hi", CRLF, --B--. The part's text
    // starts at 5 and next is 15. The blank line is found 4 bytes in, so the content starts at 8
    // of the part and is "hi". The search goes on at 17, on the closing delimiter.
    int pos = body.indexOf(delimiter);
    while (pos >= 0) {
        pos += delimiter.size();
        // Two dashes right after the delimiter mark the end of the body, not another part.
        if (body.mid(pos, 2) == "--")
            break;
        pos += 2;   // CRLF after the delimiter
        // The line break before a delimiter belongs to the delimiter. Searching for both together
        // keeps it out of the content, while a line break that the content itself ends with stays.
        const int next = body.indexOf("\r\n" + delimiter, pos);
        // A part with no delimiter after it is left out, so a body that was cut off gives fewer
        // parts and the count in the test shows it.
        if (next < 0)
            break;
        const QByteArray raw = body.mid(pos, next - pos);
        const int split = raw.indexOf("\r\n\r\n");
        Part part;
        // Splitting at the line feed leaves a carriage return at the end of each line; trimming
        // the value removes it.
        for (const QByteArray &line : raw.left(split).split('\n')) {
            const int colon = line.indexOf(':');
            if (colon > 0)
                part.headers.insert(line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed());
        }
        part.content = raw.mid(split + 4);
        parts.append(part);
        // Steps over the line break only, so the next round starts exactly on the delimiter.
        pos = next + 2;
    }
    return parts;
}

// Resident memory of this process, or -1 where /proc is not there.
qint64 residentBytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    // The second field counts resident pages, taken here as 4096 bytes each: 1000 pages give
    // 4096000 bytes.
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields.at(1).toLongLong() * 4096 : -1;
}

// Waits until the platform has seen the given number of requests, for at most 500 rounds of 10 ms,
// about five seconds. It then returns what there is, even if too few, so the caller's comparison
// of the size reports it. Cases that cancel or close call it first, to be sure the request is
// really under way.
QList<RecordedRequest> waitForRequests(const QString &host, int count)
{
    QList<RecordedRequest> seen;
    for (int i = 0; i < 500; ++i) {
        seen = platform().requests(host);
        if (seen.size() >= count)
            break;
        // Runs the event loop while waiting; a plain sleep would stop the client's own work on
        // this thread.
        QTest::qWait(10);
    }
    return seen;
}


// A body long enough to be decoded on a worker: `head` padded with spaces,
// which every content type here keeps as they are.
QByteArray longBody(const QByteArray &head)
{
    // The padding alone exceeds the worker's threshold by 1024 bytes, so the length of the head
    // makes no difference.
    return head + QByteArray(detail::HttpExchange::kWorkerDecodeBytes + 1024, ' ');
}

// What a request ended in, as text: the value, or the failure's kind, status
// and body; the same whatever thread decoded it.
QString outcomeOf(QCoro::Task<HttpResponse> task)
{
    try {
        const HttpResponse r = zl::test::waitFor(std::move(task));
        // The raw bytes go in as a hash, which keeps the text of a long answer comparable. Within
        // one run equal bytes give equal hashes.
        return QStringLiteral("ok %1 %2 %3 %4")
            .arg(r.status)
            .arg(r.isJson)
            .arg(QString::fromUtf8(json::dump(r.data)))
            .arg(QString::number(qHash(r.raw)));
    } catch (const HttpError &e) {
        // A failure without a status is written as -1, which no answer can have.
        return QStringLiteral("http %1 %2 %3 %4")
            .arg(int(e.kind()))
            .arg(e.status().value_or(-1))
            .arg(e.message())
            .arg(QString::fromUtf8(json::dump(e.body())));
    } catch (const JsonDecodeError &e) {
        // A decode failure is a type of its own and gets its own prefix, so it cannot be taken for
        // an HTTP failure with the same message.
        return QStringLiteral("json ") + e.message();
    }
}

// A reader that holds its worker until released, to catch an answer while
// it is being decoded.
struct HeldReader {
    // Shared with the reader's closure, because a worker may still be inside the reader when the
    // test has ended and this object is gone.
    std::shared_ptr<QSemaphore> gate = std::make_shared<QSemaphore>();
    // Set on the worker and polled on the test's thread, hence atomic.
    std::shared_ptr<std::atomic<bool>> entered = std::make_shared<std::atomic<bool>>(false);
    std::function<std::any(const Json &)> reader() const
    {
        return [gate = gate, entered = entered](const Json &data) {
            // Set before the wait, so once a test sees it the worker has reached the reader and
            // cannot finish until the gate is released.
            entered->store(true);
            gate->acquire();
            return std::any(json::dump(data));
        };
    }
    // Releases far more permits than a test takes, so a check that fails early does not leave a
    // worker blocked. A permit released too often does no harm, since the gate is not used again.
    ~HeldReader() { gate->release(100); }
};

// Notes the request's end in `order`; with `markTurn`, also the next turn
// of the event loop after it.
QCoro::Task<> noteWhenDone(QCoro::Task<HttpResponse> task, QStringList *order, QString name, bool markTurn = false)
{
    // Cancelling, closing and any other failure are noted alike, as the name with " failed". The
    // name is the coroutine's own copy; the list is only pointed to and must outlive the task.
    try {
        co_await std::move(task);
    } catch (...) {
        name += QStringLiteral(" failed");
    }
    order->append(name);
    // The queued call runs when control is back in the event loop. Its entry therefore comes after
    // whatever is handed out in this turn and before what waits for a later one.
    if (markTurn)
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [order] { order->append(QStringLiteral("next turn")); },
            Qt::QueuedConnection);
}

} // namespace

// The table cases come as a pair, rows in the _data function and the check in the other. The
// client made at the start is used by cases that need neither special time-outs nor an end to the
// client.
class HttpClientTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // The platform has to be up first, since its address goes into the shared client's
        // options.
        platform();
        m_client = std::make_unique<HttpClient>(optionsFor(platform().baseUrl()));
    }
    void init()
    {
        // Clears the rules and the recorded requests, so the catch-all rules below have to be
        // added again after it. They are marked as fallback, and the rules a case adds afterwards
        // take effect in spite of them.
        platform().reset();
        // Paths a case does not script answer 200.
        for (const char *host : {"api", "web"})
            platform().script(host, "*", "/*", {{"body", {{"ok", true}}}, {"fallback", true}});
    }

    void decodesByContentType_data()
    {
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("isJson");
        QTest::addColumn<QByteArray>("expected");   // the decoded value as compact JSON

        // The expected form of an answer read as text: a JSON string, so <p>hi</p> is compared
        // with its quotes around it.
        const auto text = [](const char *t) { return json::dump(Json(t)); };
        // The comparison is on compact text, so b must stay before a, and 2.0 must not turn into
        // 2.
        QTest::newRow("application/json") << QByteArray("application/json; charset=utf-8")
                                          << QByteArray(R"({"b":1,"a":[2.0,"题"]})") << true
                                          << QByteArray(R"({"b":1,"a":[2.0,"题"]})");
        QTest::newRow("text/json") << QByteArray("text/json") << QByteArray("[1,2]") << true << QByteArray("[1,2]");
        QTest::newRow("+json") << QByteArray("application/problem+json") << QByteArray(R"({"e":"x"})") << true
                               << QByteArray(R"({"e":"x"})");
        QTest::newRow("upper-case type") << QByteArray("Application/JSON") << QByteArray("7") << true << QByteArray("7");
        // The content type decides and not the look of the body: this one would parse as JSON and
        // still comes back as text.
        QTest::newRow("plain text") << QByteArray("text/plain") << QByteArray(R"({"looks":"like json"})") << false
                                    << text(R"({"looks":"like json"})");
        QTest::newRow("html") << QByteArray("text/html") << QByteArray("<p>hi</p>") << false << text("<p>hi</p>");
        // A body of no bytes is no decode failure even under a JSON type; it reads as an empty
        // text with isJson false. One blank is already a failure, see
        // undecodableSuccessFails_data().
        QTest::newRow("empty json body") << QByteArray("application/json") << QByteArray() << false << text("");
    }
    void decodesByContentType()
    {
        QFETCH(QByteArray, contentType);
        QFETCH(QByteArray, body);
        QFETCH(bool, isJson);
        QFETCH(QByteArray, expected);
        // The status 201 shows that success is not limited to 200 and that the number reaches the
        // caller.
        platform().script("api", "GET", "/v1/decode",
                          {{"status", 201}, {"body", body.toStdString()}, {"content_type", contentType.toStdString()}});

        const HttpResponse r = zl::test::waitFor(m_client->send(get("/v1/decode")));
        QCOMPARE(r.status, 201);
        QCOMPARE(r.isJson, isJson);
        QCOMPARE(json::dump(r.data), expected);
        // The bytes as received are kept beside the decoded value.
        QCOMPARE(r.raw, body);
    }

    // A successful answer labelled JSON that does not decode fails: read as
    // text it would look like an empty answer.
    void undecodableSuccessFails_data()
    {
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("bad json") << QByteArray("application/json") << QByteArray("[oops");
        QTest::newRow("cut off") << QByteArray("application/json; charset=utf-8") << QByteArray("{\"data\": [{\"id\": \"q");
        QTest::newRow("+json") << QByteArray("application/vnd.x+json") << QByteArray("{,}");
        // One byte that is not valid UTF-8 inside an otherwise complete JSON string.
        QTest::newRow("bad utf-8") << QByteArray("text/json") << QByteArray("\"\xff\"");
        QTest::newRow("blank") << QByteArray("application/json") << QByteArray(" ");
        // The brackets are balanced, so the text is well formed and only its depth of 100000 can
        // make it fail.
        QTest::newRow("nested too deep")
            << QByteArray("application/json") << "{\"data\": " + QByteArray(100000, '[') + QByteArray(100000, ']') + "}";
    }
    void undecodableSuccessFails()
    {
        QFETCH(QByteArray, contentType);
        QFETCH(QByteArray, body);
        // Sent as base64 because the rule is JSON itself and could not carry bytes that are not
        // valid UTF-8.
        platform().script("api", "GET", "/v1/decode",
                          {{"body_b64", body.toBase64().toStdString()}, {"content_type", contentType.toStdString()}});
        // The failure must be a JsonDecodeError. An HttpError would not be caught here and fails
        // the test as well.
        try {
            zl::test::waitFor(m_client->send(get("/v1/decode")));
            QFAIL("an undecodable answer read as a success");
        } catch (const JsonDecodeError &e) {
            QVERIFY(e.message().startsWith(QStringLiteral("FormatException: ")));
        }
    }

    // A long answer is decoded on a worker; it ends exactly as a short one
    // with the same content would: value, text, decode failure, HTTP failure.
    void longAnswersEndAsShortOnes_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QByteArray>("head");
        QTest::newRow("json") << 200 << QByteArray("application/json") << QByteArray(R"({"b":1,"a":[2.0,"题"]})");
        QTest::newRow("text") << 200 << QByteArray("text/plain") << QByteArray(R"({"looks":"like json"})");
        QTest::newRow("bad json") << 200 << QByteArray("application/json") << QByteArray("[oops");
        QTest::newRow("bad utf-8 text") << 200 << QByteArray("text/plain") << QByteArray("\xff\xfe");
        QTest::newRow("404 json") << 404 << QByteArray("application/json") << QByteArray(R"({"error":"not_found"})");
        // An error status comes before the decode failure: the caller gets the HTTP failure with
        // the broken body as text, where the same body under 200 would be a decode failure.
        QTest::newRow("502 bad json") << 502 << QByteArray("application/json") << QByteArray("[oops");
    }
    void longAnswersEndAsShortOnes()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, contentType);
        QFETCH(QByteArray, head);
        const QByteArray body = longBody(head);
        platform().script("api", "GET", "/v1/long",
                          {{"status", status}, {"body_b64", body.toBase64().toStdString()},
                           {"content_type", contentType.toStdString()}});
        const QString got = outcomeOf(m_client->send(get("/v1/long")));

        // The same answer decoded here, as it was before any worker.
        QString expected;
        // The status fills two places, the field and the message. For 404 the text reads "http",
        // the kind, "404 HTTP 404 GET /v1/long" and the body, the same layout as in outcomeOf().
        if (status >= 300) {
            const Json data = detail::decodeBody(contentType, body).first;
            expected = QStringLiteral("http %1 %2 HTTP %2 GET /v1/long %3")
                           .arg(int(HttpErrorKind::Response))
                           .arg(status)
                           .arg(QString::fromUtf8(json::dump(data)));
        } else {
            try {
                // decodeSuccessBody() throws on broken JSON, while decodeBody() above falls back
                // to text. The two branches follow the client's split between success and failure.
                const auto [data, isJson] = detail::decodeSuccessBody(contentType, body);
                expected = QStringLiteral("ok %1 %2 %3 %4")
                               .arg(status)
                               .arg(isJson)
                               .arg(QString::fromUtf8(json::dump(data)))
                               .arg(QString::number(qHash(body)));
            } catch (const JsonDecodeError &e) {
                expected = QStringLiteral("json ") + e.message();
            }
        }
        QCOMPARE(got, expected);
    }

    // The caller's reader runs beside the decode of a long answer, and its
    // failure comes back as it is; a short answer is left to the caller.
    void readerRunsWithLongAnswersOnly_data()
    {
        QTest::addColumn<bool>("isLong");
        QTest::addColumn<bool>("throws");
        QTest::newRow("long") << true << false;
        QTest::newRow("long, reader fails") << true << true;
        QTest::newRow("short") << false << false;
    }
    void readerRunsWithLongAnswersOnly()
    {
        QFETCH(bool, isLong);
        QFETCH(bool, throws);
        const QByteArray head = R"({"items":[1,2,3]})";
        const QByteArray body = isLong ? longBody(head) : head;
        platform().script("api", "GET", "/v1/read",
                          {{"body_b64", body.toBase64().toStdString()}, {"content_type", "application/json"}});
        HttpRequest r = get("/v1/read");
        // Given to the short request as well; there it must simply not be called, which shows in
        // read staying empty.
        r.readOnWorker = [throws](const Json &data) -> std::any {
            if (throws)
                throw JsonTypeError(QStringLiteral("items: not a count"));
            return std::any(int(data.at("items").size()));
        };
        const HttpResponse response = zl::test::waitFor(m_client->send(r));
        QCOMPARE(response.raw, body);
        // A short answer leaves the decoded value in data, and the caller reads it himself.
        if (!isLong) {
            QVERIFY(!response.read.has_value());
            QVERIFY(!response.readError);
            QCOMPARE(json::dump(response.data), QByteArray(R"({"items":[1,2,3]})"));
            return;
        }
        // With a reader the long answer hands out the reader's result in place of the decoded
        // value, so data is null in both long rows. The raw bytes are there all the same.
        QVERIFY(response.data.is_null());
        if (throws) {
            QVERIFY(!response.read.has_value());
            // send() itself does not fail when the reader does. The exception is stored and keeps
            // its own type when it is thrown again.
            QVERIFY_THROWS_EXCEPTION(JsonTypeError, std::rethrow_exception(response.readError));
        } else {
            QVERIFY(!response.readError);
            // The stored value has to be asked for with exactly the type the reader returned, here
            // int.
            QCOMPARE(std::any_cast<int>(response.read), 3);
        }
    }

    // A short answer that arrives while a longer one before it is still being
    // decoded waits for it: a client's answers come in the order they arrived,
    // one a turn.
    void answersKeepTheirOrder()
    {
        platform().script("api", "GET", "/v1/first",
                          {{"body_b64", longBody("[1]").toBase64().toStdString()}, {"content_type", "application/json"}});
        platform().script("api", "GET", "/v1/second", {{"body", {{"ok", true}}}, {"delay_ms", 50}});
        // One client for both requests, since the order is kept within a client.
        HttpClient client(optionsFor(platform().baseUrl()));
        // Declared after the client and so destroyed before it: the worker is let go before the
        // client ends.
        HeldReader held;
        HttpRequest first = get("/v1/first");
        first.readOnWorker = held.reader();
        // The count covers more than this case, so the test compares with the number at its start
        // and not with zero.
        const int openBefore = detail::HttpExchange::exchangesOpen();
        QStringList order;
        auto a = noteWhenDone(client.send(first), &order, QStringLiteral("first"), true);
        // The second request is sent only once the worker is inside the reader, so its answer is
        // bound to arrive while the first is still being decoded.
        QTRY_VERIFY(held.entered->load());
        auto b = noteWhenDone(client.send(get("/v1/second")), &order, QStringLiteral("second"));
        QCOMPARE(waitForRequests("api", 2).size(), 2);
        // The second answer is in; it is not handed out before the first.
        QTRY_COMPARE(detail::HttpExchange::repliesInFlight(), 0);
        // One more round of the event loop gives an answer handed out too early the chance to show
        // up in the list.
        QCoreApplication::processEvents();
        QVERIFY(order.isEmpty());
        // Read but not handed out: both still open to whoever waits for requests to end.
        QCOMPARE(detail::HttpExchange::exchangesOpen(), openBefore + 2);
        held.gate->release();
        // The entry in the middle proves that the second answer did not follow in the same turn as
        // the first.
        QTRY_COMPARE(order, (QStringList{QStringLiteral("first"), QStringLiteral("next turn"), QStringLiteral("second")}));
        QCOMPARE(detail::HttpExchange::exchangesOpen(), openBefore);
    }

    // Answers of two clients that came in together, while the drawing thread
    // was busy, are handed out one a turn: a timer due meanwhile (a frame of
    // an animation) runs between them.
    void answersArrivingTogetherComeOneATurn()
    {
        // Both answers are held back for 150 ms, long enough for the test to see both requests
        // arrive and then block its thread before either answer can be taken in.
        platform().script("api", "GET", "/v1/a", {{"body", {{"ok", true}}}, {"delay_ms", 150}});
        platform().script("api", "GET", "/v1/b", {{"body", {{"ok", true}}}, {"delay_ms", 150}});
        // Two clients, so the order kept within one client cannot be what separates the answers.
        HttpClient one(optionsFor(platform().baseUrl()));
        HttpClient two(optionsFor(platform().baseUrl()));
        QStringList order;
        auto a = noteWhenDone(one.send(get("/v1/a")), &order, QStringLiteral("answer"));
        auto b = noteWhenDone(two.send(get("/v1/b")), &order, QStringLiteral("answer"));
        QCOMPARE(waitForRequests("api", 2).size(), 2);
        QVERIFY(order.isEmpty());
        // Busy while both answers come in.
        QThread::msleep(600);
        QTimer tick;
        tick.setTimerType(Qt::PreciseTimer);
        // The tick is added only while exactly one answer is in the list. If both came in one
        // turn, the list would go from none to two and no tick would appear.
        connect(&tick, &QTimer::timeout, this, [&order] {
            if (order.size() == 1)
                order.append(QStringLiteral("tick"));
        });
        // Due after 1 ms, so it is ready to run as soon as the first answer has been handed out.
        tick.start(1);
        QTRY_COMPARE(order.count(QStringLiteral("answer")), 2);
        QCOMPARE(order, (QStringList{QStringLiteral("answer"), QStringLiteral("tick"), QStringLiteral("answer")}));
    }

    // A request cancelled or closed while its answer is decoded ends with
    // that at once and hands out nothing later; the answers after it go on.
    void endedWhileDecoding_data()
    {
        QTest::addColumn<bool>("close");
        QTest::newRow("cancelled") << false;
        QTest::newRow("client closed") << true;
    }
    void endedWhileDecoding()
    {
        QFETCH(bool, close);
        platform().script("api", "GET", "/v1/first",
                          {{"body_b64", longBody("[1]").toBase64().toStdString()}, {"content_type", "application/json"}});
        HttpClient client(optionsFor(platform().baseUrl()));
        HeldReader held;
        HttpRequest first = get("/v1/first");
        first.readOnWorker = held.reader();
        first.cancel = CancelToken::create();
        QStringList order;
        auto a = noteWhenDone(client.send(first), &order, QStringLiteral("first"));
        // Ends the request only when its answer is certainly on the worker; earlier it would be an
        // ordinary cancellation in flight.
        QTRY_VERIFY(held.entered->load());
        // Declared out here because the task must last beyond the branch that starts it.
        std::optional<QCoro::Task<>> b;
        if (close) {
            client.close();
        } else {
            // A short answer queued behind the long one goes on once it is cancelled.
            b = noteWhenDone(client.send(get("/v1/second")), &order, QStringLiteral("second"));
            QTRY_COMPARE(detail::HttpExchange::repliesInFlight(), 0);
            // The worker is still held at the gate at this point. The cancelled request has to
            // end, and the second to follow, without waiting for it.
            first.cancel->cancel(QStringLiteral("user_interrupt"));
            QTRY_COMPARE(order, (QStringList{QStringLiteral("first failed"), QStringLiteral("second")}));
        }
        QTRY_VERIFY(order.contains(QStringLiteral("first failed")));
        // Now the decode finishes late, and the 50 ms after it give its result time to arrive
        // wrongly.
        held.gate->release();
        QTest::qWait(50);
        QCOMPARE(order.count(QStringLiteral("first failed")), 1);
        // Looks for an entry that is exactly "first", so "first failed" does not count as one.
        QVERIFY(!order.contains(QStringLiteral("first")));
    }

    void pathAndQueryAsSent()
    {
        HttpRequest r = get("/v1/items");
        // The query is a list of pairs and not a map: z stands first and last with different
        // values, and both must arrive in place.
        r.query = {{"z", "1"}, {"a", "x y"}, {"plus", "a+b"}, {"amp", "a&b=c"}, {"cn", "题目"}, {"empty", ""}, {"z", "2"}};
        zl::test::waitFor(m_client->send(r));

        const auto seen = platform().requests();
        QCOMPARE(seen.size(), 1);
        QCOMPARE(seen[0].rawPath, QStringLiteral("/v1/items"));
        const QList<std::pair<QString, QString>> expected{{"z", "1"}, {"a", "x y"}, {"plus", "a+b"}, {"amp", "a&b=c"},
                                                          {"cn", "题目"}, {"empty", ""}, {"z", "2"}};
        QCOMPARE(seen[0].query, expected);
        // The decoded pairs alone would not tell how a blank was written. It must go as %20 and a
        // real plus as %2B, because many servers read a bare plus as a blank.
        QVERIFY2(seen[0].rawQuery.contains("a=x%20y") && seen[0].rawQuery.contains("plus=a%2Bb"),
                 qPrintable(seen[0].rawQuery));
        QVERIFY(!seen[0].rawQuery.contains('+'));

        // A path without a leading slash, or a base without a trailing one, still gets exactly one.
        HttpClient noSlash(optionsFor(platform().baseUrl().chopped(1)));
        zl::test::waitFor(noSlash.send(get("v1/other")));
        QCOMPARE(platform().requests().last().rawPath, QStringLiteral("/v1/other"));
    }

    void fullUrlIgnoresBase()
    {
        // The path holds a complete address, so the client's base is not put before it, and the
        // query inside it goes along.
        zl::test::waitFor(m_client->send(get(platform().baseUrl("web") + "landing?x=1")));
        const auto seen = platform().requests("web");
        QCOMPARE(seen.size(), 1);
        QCOMPARE(seen[0].path, QStringLiteral("/landing"));
        QCOMPARE(seen[0].rawQuery, QStringLiteral("x=1"));
    }

    void jsonBodyKeepsKeyOrder()
    {
        HttpRequest r = get("/v1/echo");
        r.method = "POST";
        r.headers = {{"Authorization", "Bearer tok-1"}};
        r.jsonBody = obj(R"({"zeta":1,"alpha":"中文","list":[1.5,null]})");
        zl::test::waitFor(m_client->send(r));

        const RecordedRequest seen = platform().requests().value(0);
        QCOMPARE(seen.method, QStringLiteral("POST"));
        // The request names no content type; the client adds it for a JSON body.
        QCOMPARE(seen.header("content-type"), QStringLiteral("application/json"));
        QCOMPARE(seen.header("authorization"), QStringLiteral("Bearer tok-1"));
        QCOMPARE(seen.body, QByteArray(R"({"zeta":1,"alpha":"中文","list":[1.5,null]})"));
    }

    void multipartForm_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<bool>("fromDisk");
        QTest::addColumn<QByteArray>("partType");
        QTest::newRow("png bytes") << "shot.png" << false << QByteArray("image/png");
        QTest::newRow("text from disk") << "notes.txt" << true << QByteArray("text/plain");
        QTest::newRow("unknown extension") << "blob.zzqx" << false << QByteArray("application/octet-stream");
        QTest::newRow("no extension") << "README" << false << QByteArray("application/octet-stream");
        QTest::newRow("chinese name") << "截图.jpg" << false << QByteArray("image/jpeg");
    }
    void multipartForm()
    {
        QFETCH(QString, fileName);
        QFETCH(bool, fromDisk);
        QFETCH(QByteArray, partType);
        // The explicit length keeps the bytes after the zero. The content also ends in a line
        // break, which must not be confused with the one before the closing delimiter.
        const QByteArray bytes("\x89PNG\r\n\x00\x01--binary\r\n", 18);

        MultipartBody form;
        // A repeated field name is allowed and gives two parts, in the order of the list.
        form.fields = {{"title", "标题 one"}, {"tags", "a"}, {"tags", "b"}};
        MultipartFile file;
        file.fileName = fileName;
        QTemporaryDir dir;
        if (fromDisk) {
            // The local file has a neutral name; the type and the name in the form come from
            // fileName, so notes.txt gives text/plain for upload.bin.
            file.localPath = dir.filePath("upload.bin");
            QFile f(file.localPath);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(bytes);
        } else {
            file.bytes = bytes;
        }
        form.file = file;
        HttpRequest r = get("/v1/blog/assets");
        r.method = "POST";
        r.multipart = form;
        zl::test::waitFor(m_client->send(r));

        const RecordedRequest seen = platform().requests().value(0);
        const QByteArray contentType = seen.header("content-type").toUtf8();
        QVERIFY2(contentType.startsWith("multipart/form-data; boundary="), contentType.constData());
        const QList<Part> parts = parseMultipart(contentType, seen.body);
        // Three fields and the file, which comes last whatever its source.
        QCOMPARE(parts.size(), 4);
        QCOMPARE(parts[0].headers.value("content-disposition"), QByteArray(R"(form-data; name="title")"));
        QCOMPARE(QString::fromUtf8(parts[0].content), QStringLiteral("标题 one"));
        QCOMPARE(parts[1].headers.value("content-disposition"), QByteArray(R"(form-data; name="tags")"));
        QCOMPARE(parts[1].content, QByteArray("a"));
        QCOMPARE(parts[2].content, QByteArray("b"));
        // The name goes as plain UTF-8 inside the quotes, with no separate encoded parameter.
        QCOMPARE(QString::fromUtf8(parts[3].headers.value("content-disposition")),
                 QStringLiteral(R"(form-data; name="file"; filename="%1")").arg(fileName));
        QCOMPARE(parts[3].headers.value("content-type"), partType);
        QCOMPARE(parts[3].content, bytes);
    }

    void unreadableFileFailsBeforeSending()
    {
        MultipartBody form;
        MultipartFile file;
        file.fileName = "a.txt";
        file.localPath = "/nonexistent/zldk/a.txt";
        form.file = file;
        HttpRequest r = get("/v1/blog/assets");
        r.method = "POST";
        r.multipart = form;
        const auto error = failureOf(m_client->send(r));
        QVERIFY(error);
        // A file that cannot be read counts as a Connection failure without an answer. The empty
        // record below shows that it is noticed before anything is sent.
        QCOMPARE(error->kind(), HttpErrorKind::Connection);
        QVERIFY(platform().requests().isEmpty());
    }

    void errorStatusCarriesAnswer_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("rule");
        QTest::addColumn<QByteArray>("expectedBody");
        QTest::newRow("404 json") << 404 << QByteArray(R"({"body":{"error":"not_found"}})")
                                  << QByteArray(R"({"error":"not_found"})");
        QTest::newRow("500 text") << 500 << QByteArray(R"({"body":"boom"})") << QByteArray(R"("boom")");
        QTest::newRow("400 json") << 400 << QByteArray(R"({"body":{"detail":"bad"}})")
                                  << QByteArray(R"({"detail":"bad"})");
        QTest::newRow("401 json") << 401 << QByteArray(R"({"body":{"error":"unauthorized"}})")
                                  << QByteArray(R"({"error":"unauthorized"})");
        // Outside the success range and without a place to follow to, a 304 ends as a failure. Its
        // missing body reads as an empty text, not as null.
        QTest::newRow("304 empty") << 304 << QByteArray(R"({})") << QByteArray(R"("")");
        // A failure keeps an undecodable answer as its text.
        QTest::newRow("502 bad json") << 502 << QByteArray("{\"body\":\"[oops\",\"content_type\":\"application/json\"}")
                                      << QByteArray("\"[oops\"");
    }
    void errorStatusCarriesAnswer()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, rule);
        QFETCH(QByteArray, expectedBody);
        Json r = json::parse(rule);
        // Puts the status into the parsed rule, so the rows give only the body and what differs.
        r["status"] = status;
        platform().script("api", "GET", "/v1/fail", r);

        HttpRequest request = get("/v1/fail");
        // The query and the header hold values that must not turn up in a log. The message
        // compared below consists of the status, the method and the path and so has neither.
        request.query = {{"token", "secret-q"}};
        request.headers = {{"Authorization", "Bearer secret-h"}};
        const auto error = failureOf(m_client->send(request));
        QVERIFY(error);
        QCOMPARE(error->kind(), HttpErrorKind::Response);
        QCOMPARE(error->status(), std::optional<int>(status));
        QCOMPARE(json::dump(error->body()), expectedBody);
        QCOMPARE(error->message(), QStringLiteral("HTTP %1 GET /v1/fail").arg(status));
    }

    void failuresWithoutAnswer_data()
    {
        QTest::addColumn<QByteArray>("rule");
        QTest::addColumn<HttpErrorKind>("kind");
        // Zero leaves the default time-out in place, for the rows where the connection is dropped
        // and nothing has to run out.
        QTest::addColumn<int>("receiveMs");
        QTest::newRow("dropped") << QByteArray(R"({"drop":true})") << HttpErrorKind::Connection << 0;
        // Here the answer has begun before the connection ends. What arrived is dropped: the
        // failure has neither status nor body, just as if nothing had come.
        QTest::newRow("dropped mid-body") << QByteArray(R"({"chunks":["part"],"drop":true})") << HttpErrorKind::Connection << 0;
        QTest::newRow("stalled before answer") << QByteArray(R"({"stall":true})") << HttpErrorKind::ReceiveTimeout << 300;
        QTest::newRow("stalled mid-body") << QByteArray(R"({"chunks":["part"],"stall":true})") << HttpErrorKind::ReceiveTimeout << 300;
    }
    void failuresWithoutAnswer()
    {
        QFETCH(QByteArray, rule);
        QFETCH(HttpErrorKind, kind);
        QFETCH(int, receiveMs);
        platform().script("api", "GET", "/v1/flaky", json::parse(rule));
        HttpClientOptions o = optionsFor(platform().baseUrl());
        if (receiveMs)
            o.receiveTimeout = std::chrono::milliseconds(receiveMs);
        HttpClient client(o);
        const auto error = failureOf(client.send(get("/v1/flaky")));
        QVERIFY(error);
        QCOMPARE(error->kind(), kind);
        QCOMPARE(error->status(), std::nullopt);
        QVERIFY(error->body().is_null());
    }

    void connectTimeout()
    {
        // Accepts TCP but never answers the TLS handshake.
        QTcpServer silent;
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        // The system picks a free port. The https address makes the client start a handshake that
        // gets no reply.
        HttpClientOptions o = optionsFor(QStringLiteral("https://127.0.0.1:%1/").arg(silent.serverPort()));
        o.connectTimeout = std::chrono::milliseconds(300);
        HttpClient client(o);
        const auto error = failureOf(client.send(get("/v1/x")));
        QVERIFY(error);
        // TCP itself connects, so this kind shows that the connect time-out covers the TLS
        // handshake too.
        QCOMPARE(error->kind(), HttpErrorKind::ConnectTimeout);
    }

    void sendTimeout()
    {
        // The server reads nothing of the body, so the upload stops once the
        // socket buffers are full.
        platform().script("api", "POST", "/v1/upload", {{"stall_request", true}});
        HttpClientOptions o = optionsFor(platform().baseUrl());
        o.sendTimeout = std::chrono::milliseconds(500);
        HttpClient client(o);
        HttpRequest r = get("/v1/upload");
        r.method = "POST";
        MultipartBody form;
        MultipartFile file;
        file.fileName = "big.bin";
        // 64 MiB, far more than the socket buffers on both sides take in, so the upload is certain
        // to stall part way.
        file.bytes = QByteArray(64 * 1024 * 1024, 'x');
        form.file = file;
        r.multipart = form;
        const auto error = failureOf(client.send(r));
        QVERIFY(error);
        QCOMPARE(error->kind(), HttpErrorKind::SendTimeout);
    }

    void cancellation()
    {
        platform().script("api", "GET", "/v1/slow", {{"stall", true}});
        HttpRequest r = get("/v1/slow");
        r.cancel = CancelToken::create();
        // The request starts with this call and not with the wait for the task, which is why the
        // platform can see it in the next line.
        auto task = m_client->send(r);
        QCOMPARE(waitForRequests("api", 1).size(), 1);
        r.cancel->cancel(QStringLiteral("user_interrupt"));
        const auto error = failureOf(std::move(task));
        QVERIFY(error);
        QCOMPARE(error->kind(), HttpErrorKind::Cancelled);
        // The reason given to the token becomes the message of the failure.
        QCOMPARE(error->message(), QStringLiteral("user_interrupt"));
        // The platform notices the broken connection a little later than the caller gets the
        // failure, so this is retried.
        QTRY_VERIFY(platform().requests().value(0).aborted);

        // A token cancelled beforehand sends nothing.
        platform().reset();
        // The request still holds the token cancelled above. A cancelled token stays so and ends
        // each later request that uses it.
        const auto early = failureOf(m_client->send(r));
        QVERIFY(early);
        QCOMPARE(early->kind(), HttpErrorKind::Cancelled);
        QCOMPARE(early->message(), QStringLiteral("user_interrupt"));
        QVERIFY(platform().requests().isEmpty());
    }

    void closeAbortsInFlight()
    {
        platform().script("api", "GET", "/v1/slow*", {{"stall", true}});
        HttpClient client(optionsFor(platform().baseUrl()));
        auto first = client.send(get("/v1/slow/1"));
        auto second = client.send(get("/v1/slow/2"));
        QCOMPARE(waitForRequests("api", 2).size(), 2);
        client.close();
        // Tasks can be moved but not copied, so the loop goes over pointers and moves each task
        // out once.
        for (auto *task : {&first, &second}) {
            const auto error = failureOf(std::move(*task));
            QVERIFY(error);
            QCOMPARE(error->kind(), HttpErrorKind::Connection);
            QCOMPARE(error->message(), QStringLiteral("Connection closed"));
            QCOMPARE(error->status(), std::nullopt);
        }
        // A closed client sends nothing more.
        const auto after = failureOf(client.send(get("/v1/other")));
        QVERIFY(after);
        QCOMPARE(after->kind(), HttpErrorKind::Connection);
        // The record still shows the two requests from before the close.
        QCOMPARE(platform().requests().size(), 2);
    }

    void destroyingTheClientEndsItsRequests()
    {
        platform().script("api", "GET", "/v1/slow", {{"stall", true}});
        // Held by a pointer so the client can be destroyed while its task is still waiting. The
        // task outlives it and must still come to an end.
        auto client = std::make_unique<HttpClient>(optionsFor(platform().baseUrl()));
        auto task = client->send(get("/v1/slow"));
        QCOMPARE(waitForRequests("api", 1).size(), 1);
        client.reset();
        const auto error = failureOf(std::move(task));
        QVERIFY(error);
        QCOMPARE(error->kind(), HttpErrorKind::Connection);
    }

    void streamFailsAfterPartialAnswer_data()
    {
        QTest::addColumn<QByteArray>("rule");
        QTest::addColumn<HttpErrorKind>("kind");
        QTest::newRow("dropped") << QByteArray(R"({"chunks":["a","b"],"chunk_delay_ms":20,"drop":true})")
                                 << HttpErrorKind::Connection;
        QTest::newRow("stalled") << QByteArray(R"({"chunks":["a","b"],"chunk_delay_ms":20,"stall":true})")
                                 << HttpErrorKind::ReceiveTimeout;
    }
    void streamFailsAfterPartialAnswer()
    {
        QFETCH(QByteArray, rule);
        QFETCH(HttpErrorKind, kind);
        platform().script("api", "GET", "/v1/live", json::parse(rule));
        HttpClientOptions o = optionsFor(platform().baseUrl());
        // Well above the 20 ms between chunks, so the time-out can fire only in the stall after
        // the last one.
        o.receiveTimeout = std::chrono::milliseconds(400);
        HttpClient client(o);
        QByteArray received;
        // The closure holds references to locals, and the coroutine reads them through it. Being a
        // named local, it lives until failureOf() has finished the task.
        auto run = [&]() -> QCoro::Task<> {
            QCORO_FOREACH(const QByteArray &chunk, client.stream(get("/v1/live"))) {
                received += chunk;
            }
        };
        const auto error = failureOf(run());
        QVERIFY(error);
        // What arrived before the failure was handed out, in order.
        QCOMPARE(received, QByteArray("ab"));
        // The failure comes after the chunks, thrown out of the loop. A status is not given
        // although an answer had begun.
        QCOMPARE(error->kind(), kind);
        QCOMPARE(error->status(), std::nullopt);
    }

    void streamChunksInOrder_data()
    {
        QTest::addColumn<QByteArray>("rule");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("chunks") << QByteArray(R"({"chunks":["data: 1\n\n","data: 2\n\n","data: 3\n\n"],"chunk_delay_ms":30})")
                                << QByteArray("data: 1\n\ndata: 2\n\ndata: 3\n\n");
        // Each of the three characters takes three bytes, so cuts at 1, 4 and 5 all fall inside a
        // character. The stream hands out bytes and must not decode or repair single chunks.
        QTest::newRow("split utf-8") << QByteArray(R"({"body":"事件流","split_at":[1,4,5],"chunk_delay_ms":30})")
                                     << QByteArray("事件流");
        // The zero byte at the start is why the expected value is given with its length of 4.
        QTest::newRow("binary") << QByteArray(R"({"chunks":[{"b64":"AAEC"},{"b64":"/w=="}]})") << QByteArray("\x00\x01\x02\xff", 4);
        QTest::newRow("empty") << QByteArray(R"({"chunks":[]})") << QByteArray();
    }
    void streamChunksInOrder()
    {
        QFETCH(QByteArray, rule);
        QFETCH(QByteArray, expected);
        platform().script("api", "POST", "/v1/stream", json::parse(rule));
        HttpRequest r = get("/v1/stream");
        r.method = "POST";
        r.jsonBody = obj(R"({"text":"hi"})");
        const QList<QByteArray> chunks = zl::test::waitFor(collect(m_client->stream(r)));
        QByteArray joined;
        for (const QByteArray &c : chunks) {
            // Chunks may be joined or cut differently from how the platform wrote them, so only
            // their sum is compared. An empty one would be no news for a listener and is not
            // handed out.
            QVERIFY(!c.isEmpty());
            joined += c;
        }
        QCOMPARE(joined, expected);
    }

    void streamYieldsBeforeEndAndAbandonAborts()
    {
        platform().script("api", "GET", "/v1/live", {{"chunks", {"first"}}, {"stall", true}});
        {
            // The block ends the stream's life while the answer is still open. Dropping it is the
            // whole way of abandoning a request; nothing is cancelled by hand.
            auto stream = m_client->stream(get("/v1/live"));
            // The server still holds the answer open: the chunk came as it arrived.
            QCOMPARE(zl::test::waitFor(firstChunk(stream)), QByteArray("first"));
        }
        QTRY_VERIFY(platform().requests().value(0).aborted);
    }

    // A listener that stops pulling holds the stream back: while it waits the
    // client takes in no more than a bounded part of a 64 MiB answer (the
    // platform's writes block instead), and the rest arrives whole once it
    // pulls again. A receive time-out shorter than the pause does not fire:
    // the wait is the listener's.
    void pausedStreamHoldsBoundedMemory()
    {
        if (residentBytes() < 0)
            QSKIP("needs /proc/self/statm");
        // 64 KiB repeated 1024 times makes the 64 MiB, so the rule itself stays small.
        constexpr qint64 kPiece = 64 * 1024;
        constexpr qint64 kTotal = 64 * 1024 * 1024;
        platform().script("api", "GET", "/v1/big",
                          {{"chunks", {std::string(kPiece, 'x')}}, {"repeat", kTotal / kPiece}});
        HttpClientOptions o = optionsFor(platform().baseUrl());
        // Long enough that a loaded machine's gaps between pieces do not trip it.
        o.receiveTimeout = std::chrono::milliseconds(3000);
        HttpClient client(o);

        qint64 received = 0;
        qint64 growth = -1;
        qint64 sentWhilePaused = 0;
        auto run = [&]() -> QCoro::Task<> {
            auto stream = client.stream(get("/v1/big"));
            // Only the first chunk leads to the pause; the later ones are counted and the loop
            // goes on at once.
            bool paused = false;
            for (auto it = co_await stream.begin(); it != stream.end(); co_await ++it) {
                received += (*it).size();
                if (paused)
                    continue;
                paused = true;
                // Wait, longer than the receive time-out, until the platform
                // can write no more (or has written it all, as it does when
                // the client takes in everything).
                const qint64 before = residentBytes();
                // No real count is -1, so the first reading cannot pass for a steady one.
                qint64 last = -1;
                // The first 35 rounds of 100 ms always run and make 3.5 s, longer than the
                // time-out of 3 s. After that it ends once five readings in a row are equal, once
                // all is written, or after 100 rounds.
                for (int steady = 0, round = 0; round < 35 || (steady < 5 && round < 100 && last < kTotal); ++round) {
                    // Keeps the event loop going during the pause, so the client could take in
                    // more if it did not hold back. With a sleep the limit would be met for the
                    // wrong reason.
                    QTest::qWait(100);
                    const qint64 sent = platform().requests().value(0).sentBytes;
                    steady = sent == last ? steady + 1 : 0;
                    last = sent;
                }
                growth = residentBytes() - before;
                sentWhilePaused = last;
            }
        };
        const auto error = failureOf(run());
        QVERIFY2(!error, error ? qPrintable(error->message()) : "");
        qInfo("paused with %lld of %lld bytes sent; resident memory grew by %lld bytes", sentWhilePaused, kTotal,
              growth);
        // A quarter of the answer. A client that took in everything while the listener waits would
        // grow by about 64 MiB.
        QVERIFY2(growth < 16 * 1024 * 1024, qPrintable(QString::number(growth)));
        // Nothing was lost through the pause: all 67108864 bytes came.
        QCOMPARE(received, kTotal);
    }

    void streamErrorStatusFailsBeforeFirstChunk()
    {
        platform().script("api", "GET", "/v1/live", {{"status", 503}, {"body", {{"error", "busy"}}}});
        bool gotChunk = false;
        auto run = [&]() -> QCoro::Task<> {
            QCORO_FOREACH(const QByteArray &chunk, m_client->stream(get("/v1/live"))) {
                Q_UNUSED(chunk);
                // Would be set if the body of the error were handed out as a chunk. It belongs to
                // the failure instead, decoded as for send().
                gotChunk = true;
            }
        };
        const auto error = failureOf(run());
        QVERIFY(error);
        QVERIFY(!gotChunk);
        QCOMPARE(error->kind(), HttpErrorKind::Response);
        QCOMPARE(error->status(), std::optional<int>(503));
        QCOMPARE(json::dump(error->body()), QByteArray(R"({"error":"busy"})"));
    }

    void streamEndsOnCancelAndClose_data()
    {
        QTest::addColumn<bool>("byClose");
        QTest::newRow("cancel") << false;
        QTest::newRow("close") << true;
    }
    void streamEndsOnCancelAndClose()
    {
        QFETCH(bool, byClose);
        platform().script("api", "GET", "/v1/live", {{"chunks", {"first"}}, {"stall", true}});
        HttpClient client(optionsFor(platform().baseUrl()));
        HttpRequest r = get("/v1/live");
        r.cancel = CancelToken::create();
        QList<QByteArray> seen;
        auto run = [&]() -> QCoro::Task<> {
            QCORO_FOREACH(const QByteArray &chunk, client.stream(r)) {
                seen.append(chunk);
                // The request is ended from inside the loop that reads it, between two chunks. The
                // stream has to survive that and fail at the next step, not run into the stalled
                // answer.
                if (byClose)
                    client.close();
                else
                    r.cancel->cancel(QStringLiteral("superseded"));
            }
        };
        const auto error = failureOf(run());
        QVERIFY(error);
        // Just the chunk that was already handed out; nothing more follows after the end.
        QCOMPARE(seen, QList<QByteArray>{"first"});
        QCOMPARE(error->kind(), byClose ? HttpErrorKind::Connection : HttpErrorKind::Cancelled);
        QCOMPARE(error->message(), byClose ? QStringLiteral("Connection closed") : QStringLiteral("superseded"));
        QCOMPARE(error->status(), std::nullopt);
    }

    void refusesBadCertificates_data()
    {
        QTest::addColumn<QString>("port");
        // The names select other listeners of the platform, whose certificates do not fit the host
        // or come from an unknown issuer.
        QTest::newRow("name mismatch") << "mismatch";
        QTest::newRow("unknown authority") << "untrusted";
    }
    void refusesBadCertificates()
    {
        QFETCH(QString, port);
        HttpClient client(optionsFor(platform().baseUrl(port)));
        const auto error = failureOf(client.send(get("/v1/x")));
        QVERIFY(error);
        // A kind of its own, so a caller can tell a refused certificate from a connection that
        // failed.
        QCOMPARE(error->kind(), HttpErrorKind::BadCertificate);
        QCOMPARE(error->status(), std::nullopt);
    }

    void redirects_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("target");       // "api" or "web"
        QTest::addColumn<QByteArray>("expectMethod");
        QTest::addColumn<bool>("expectBody");
        QTest::addColumn<bool>("expectAuth");
        QTest::newRow("302 same origin") << QByteArray("GET") << 302 << "api" << QByteArray("GET") << false << true;
        QTest::newRow("302 other origin") << QByteArray("GET") << 302 << "web" << QByteArray("GET") << false << false;
        QTest::newRow("301 other origin") << QByteArray("GET") << 301 << "web" << QByteArray("GET") << false << false;
        // 307 repeats the request as it was, with method and body. The two rows below turn a POST
        // into a GET, and the body goes with its content type.
        QTest::newRow("307 post keeps body") << QByteArray("POST") << 307 << "api" << QByteArray("POST") << true << true;
        QTest::newRow("303 post becomes get") << QByteArray("POST") << 303 << "api" << QByteArray("GET") << false << true;
        QTest::newRow("302 post becomes get") << QByteArray("POST") << 302 << "web" << QByteArray("GET") << false << false;
    }
    void redirects()
    {
        QFETCH(QByteArray, method);
        QFETCH(int, status);
        QFETCH(QString, target);
        QFETCH(QByteArray, expectMethod);
        QFETCH(bool, expectBody);
        QFETCH(bool, expectAuth);
        // Within the same origin the location is a bare path, which must be resolved against the
        // request's address. The other one is a complete address.
        const QString location = target == "api" ? QStringLiteral("/landing") : platform().baseUrl("web") + "landing";
        platform().script("api", "*", "/v1/moved",
                          {{"status", status}, {"headers", {{"Location", json::toStd(location)}}}, {"body", "moved"}});
        // Accepts any method, so a wrong one after the redirect is recorded and compared and does
        // not end in an unmatched request.
        platform().script(target, "*", "/landing", {{"body", {{"landed", true}}}});

        HttpRequest r = get("/v1/moved");
        r.method = method;
        r.headers = {{"Authorization", "Bearer secret-token"}, {"X-Trace", "t1"}};
        if (method == "POST")
            r.jsonBody = obj(R"({"k":"v"})");
        const HttpResponse answer = zl::test::waitFor(m_client->send(r));
        QCOMPARE(answer.status, 200);
        QCOMPARE(json::dump(answer.data), QByteArray(R"({"landed":true})"));

        QCOMPARE(platform().requests("api").value(0).header("authorization"), QStringLiteral("Bearer secret-token"));
        const auto landed = platform().requests(target);
        // Uses the last request because for "api" the list also holds the one that was redirected.
        QCOMPARE(landed.last().path, QStringLiteral("/landing"));
        QCOMPARE(landed.last().method.toUtf8(), expectMethod);
        QCOMPARE(landed.last().hasHeader("authorization"), expectAuth);
        // Authorization is dropped at another origin, while other headers of the caller go along.
        QCOMPARE(landed.last().header("x-trace"), QStringLiteral("t1"));
        QCOMPARE(landed.last().body, expectBody ? QByteArray(R"({"k":"v"})") : QByteArray());
        QCOMPARE(landed.last().hasHeader("content-type"), expectBody);
    }

    // A body repeated by 307/308 goes only where it was sent: a sign-in's
    // password or a chat text never reaches another origin, also not after a
    // hop inside the first one.
    void bodyIsNotResentToAnotherOrigin_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("location");   // "web" for the other origin, else a path on api
        QTest::newRow("307 post") << QByteArray("POST") << 307 << "web";
        QTest::newRow("308 post") << QByteArray("POST") << 308 << "web";
        QTest::newRow("307 put") << QByteArray("PUT") << 307 << "web";
        // The first redirect stays on api and may repeat the body; the second leads away. The
        // check has to be made at each hop and not just at the first.
        QTest::newRow("307 after a same-origin hop") << QByteArray("POST") << 307 << "/v1/hop";
    }
    void bodyIsNotResentToAnotherOrigin()
    {
        QFETCH(QByteArray, method);
        QFETCH(int, status);
        QFETCH(QString, location);
        const QString away = platform().baseUrl("web") + "landing";
        platform().script("api", "*", "/v1/hop", {{"status", status}, {"headers", {{"Location", json::toStd(away)}}}});
        platform().script("api", "*", "/v1/login",
                          {{"status", status},
                           {"headers", {{"Location", json::toStd(location == "web" ? away : location)}}}});

        HttpRequest r = get("/v1/login");
        r.method = method;
        r.jsonBody = obj(R"({"username":"demo","password":"pw-secret"})");
        const auto error = failureOf(m_client->send(r));
        QVERIFY(error);
        // The redirect is refused as a whole. Following it without the body would send a different
        // request from the one the caller made.
        QCOMPARE(error->kind(), HttpErrorKind::Redirect);
        QCOMPARE(error->status(), std::nullopt);
        QVERIFY(!error->message().contains("pw-secret"));
        // One request when login leads away at once, two when it goes through /v1/hop first. The
        // web host gets none in either case.
        QCOMPARE(platform().requests("api").size(), location == "web" ? 1 : 2);
        QVERIFY(platform().requests("web").isEmpty());
    }

    void authorizationStaysDroppedWhenComingBack()
    {
        // api -> web -> api: once the header has left with a redirect it does not return.
        platform().script("api", "GET", "/v1/out", {{"status", 302},
                                                     {"headers", {{"Location", json::toStd(platform().baseUrl("web") + "hop")}}}});
        platform().script("web", "GET", "/hop", {{"status", 302},
                                                  {"headers", {{"Location", json::toStd(platform().baseUrl() + "v1/back")}}}});
        platform().script("api", "GET", "/v1/back", {{"body", "ok"}});
        HttpRequest r = get("/v1/out");
        r.headers = {{"Authorization", "Bearer secret-token"}};
        QCOMPARE(zl::test::waitFor(m_client->send(r)).status, 200);
        const auto api = platform().requests("api");
        QCOMPARE(api.size(), 2);
        QVERIFY(api[0].hasHeader("authorization"));
        // The last hop goes to the very origin the header was meant for and still lacks it: once
        // dropped, it is not put back from the first request.
        QVERIFY(!api[1].hasHeader("authorization"));
        QVERIFY(!platform().requests("web").value(0).hasHeader("authorization"));
    }

    void refusesDowngradeAndLoops_data()
    {
        QTest::addColumn<QString>("location");
        // Nothing needs to answer there. The kind Redirect shows that the address was refused by
        // rule; a failed attempt to connect would have another kind.
        QTest::newRow("https to http") << "http://127.0.0.1:1/plain";
        QTest::newRow("other scheme") << "ftp://127.0.0.1/file";
        // The path leads back to itself, so without a limit on the hops the request would not end.
        QTest::newRow("loop") << "/v1/loop";
    }
    void refusesDowngradeAndLoops()
    {
        QFETCH(QString, location);
        platform().script("api", "GET", "/v1/loop", {{"status", 302}, {"headers", {{"Location", json::toStd(location)}}}});
        const auto error = failureOf(m_client->send(get("/v1/loop")));
        QVERIFY(error);
        QCOMPARE(error->kind(), HttpErrorKind::Redirect);
        QCOMPARE(error->status(), std::nullopt);
    }

    void redactedUrl()
    {
        HttpRequest r = get("/v1/x");
        r.query = {{"q", "a b"}, {"token", "abc"}};
        const QString url = m_client->redactedUrl(r);
        // Compares only up to the token's value, leaving open what is put in its place. The other
        // parameter keeps its value and appears encoded as it would be sent.
        QVERIFY2(url.startsWith(platform().baseUrl() + "v1/x?q=a%20b&token="), qPrintable(url));
        QVERIFY(!url.contains("abc"));
    }

    // Destroys the shared client once the last case is done, which would also end a request left
    // open.
    void cleanupTestCase() { m_client.reset(); }

private:
    std::unique_ptr<HttpClient> m_client;
};

ZLDK_TEST_GUILESS_MAIN(HttpClientTest)
#include "test_http_client.moc"
