// Time-outs set on one request replace the client's for that request only,
// phase by phase, for whole answers and byte streams alike.
#include "platform/http_client.h"
#include "test_support.h"

#include "fake_platform.h"
#include "wait_for.h"

#include <QCoroAsyncGenerator>
#include <QElapsedTimer>
#include <QTest>

#include <chrono>
#include <optional>

using namespace zl;
using namespace std::chrono_literals;
using zl::test::FakePlatform;

namespace {

FakePlatform &platform() { return FakePlatform::instance(); }

// Waits for the task and turns a thrown HttpError into a value that can be checked. An empty
// result means the task ended without an exception. An exception of another type is not caught
// here.
std::optional<HttpError> failureOf(QCoro::Task<HttpResponse> task)
{
    try {
        zl::test::waitFor(std::move(task), 20000);
    } catch (const HttpError &e) {
        return e;
    }
    return std::nullopt;
}

// Reads the stream to its end and drops the chunks, so that a streamed request has the same task
// type as send() and fits failureOf(). A failure leaves the loop as an exception and ends this
// task. The client is held by reference and has to outlive the task.
QCoro::Task<HttpResponse> drain(HttpClient &client, HttpRequest request)
{
    QCoro::AsyncGenerator<QByteArray> stream = client.stream(std::move(request));
    QCORO_FOREACH(const QByteArray &chunk, stream) {
        Q_UNUSED(chunk);
    }
    co_return HttpResponse{};
}

} // namespace

class HttpRequestTimeoutsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { platform(); }
    void init() { platform().reset(); }

    void receiveTimeout_data()
    {
        QTest::addColumn<bool>("streamed");
        QTest::addColumn<int>("clientMs");
        QTest::addColumn<int>("requestMs");   // 0: not set on the request (its connect time-out is)
        QTest::addColumn<int>("expectedMs");
        QTest::newRow("request's value, whole answer") << false << 30000 << 300 << 300;
        QTest::newRow("request's value, byte stream") << true << 30000 << 300 << 300;
        // The request sets a connect time-out of 20 s and no receive time-out, so the client's 300
        // ms must still apply.
        QTest::newRow("another phase set: the client's holds") << false << 300 << 0 << 300;
    }
    void receiveTimeout()
    {
        QFETCH(bool, streamed);
        QFETCH(int, clientMs);
        QFETCH(int, requestMs);
        QFETCH(int, expectedMs);
        // The 5000 ms delay lies between the two limits: 300 ms runs out first, while 30000 ms
        // would let the answer arrive and leave no error to check.
        platform().script(QStringLiteral("api"), QStringLiteral("GET"), QStringLiteral("/slow"),
                          Json{{"delay_ms", 5000}, {"body", "late"}});
        HttpClientOptions options;
        options.baseUrl = platform().baseUrl();
        options.receiveTimeout = std::chrono::milliseconds(clientMs);
        HttpClient client(options);
        HttpRequest request;
        request.path = QStringLiteral("/slow");
        if (requestMs)
            request.receiveTimeout = std::chrono::milliseconds(requestMs);
        else
            request.connectTimeout = 20s;
        QElapsedTimer clock;
        clock.start();
        const auto error = streamed ? failureOf(drain(client, request)) : failureOf(client.send(request));
        QVERIFY(error);
        QCOMPARE(error->kind(), HttpErrorKind::ReceiveTimeout);
        // The message tells which limit was applied: "30000 ms" does not contain "300 ms".
        QVERIFY2(error->message().contains(QStringLiteral("%1 ms").arg(expectedMs)), qPrintable(error->message()));
        // Giving up before the scripted delay has passed shows that the wait itself was cut short.
        QVERIFY(clock.elapsed() < 5000);
        // The client's own value is left as it was.
        QCOMPARE(client.options().receiveTimeout, std::optional<std::chrono::milliseconds>(clientMs));
    }
};

ZLDK_TEST_GUILESS_MAIN(HttpRequestTimeoutsTest)
#include "test_http_request_timeouts.moc"
