#pragma once

#include "platform/http_client.h"

#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <any>
#include <coroutine>
#include <deque>
#include <optional>

class QHttpMultiPart;
class QNetworkAccessManager;

namespace zl::detail {

class HttpExchange;

// The answers of one client are handed out in the order they arrived, also
// when a long one is still being decoded on a worker: a shorter answer after
// it waits for it.
struct HttpAnswerOrder {
    std::deque<QPointer<HttpExchange>> waiting;
};

// One request of HttpClient from the first hop to its end, across redirects:
// issues the replies, runs the time-out timers, follows redirects (dropping
// Authorization when the origin changes) and collects the answer, either whole
// (Buffer) or as chunks for a byte stream (Stream). A coroutine waits on it
// with `co_await exchange.changed()`; it is resumed whenever there is news.
class HttpExchange : public QObject {
    Q_OBJECT
public:
    enum class Mode { Buffer, Stream };

    struct Prepared {
        QByteArray method;
        QUrl url;
        QList<std::pair<QByteArray, QByteArray>> headers;
        QByteArray body;
        QByteArray contentType;     // set for JSON and multipart bodies
        bool hasBody = false;
        // A multipart body, streamed part by part (a file part from its open file).
        std::shared_ptr<QHttpMultiPart> multipart;
        std::function<QCoro::Task<bool>(QUrl)> redirectGate;
        std::function<std::any(const Json &)> readOnWorker;
    };

    HttpExchange(QNetworkAccessManager *nam, const HttpClientOptions &options, Prepared prepared,
                 std::shared_ptr<CancelToken> cancel, Mode mode, std::shared_ptr<HttpAnswerOrder> order = {});
    ~HttpExchange() override;

    void start();

    // Replies issued and not yet ended, over every client of the process.
    static int repliesInFlight();
    // Exchanges started and not yet ended (handed out, failed or abandoned),
    // over every client of the process: an answer read may still wait for
    // its decoding or its turn to be handed out.
    static int exchangesOpen();

    // Ends the exchange with a failure; aborts the reply in flight. Chunks not
    // yet taken are dropped when `dropQueued` (cancel, close, time-outs).
    void fail(HttpErrorKind kind, const QString &message, bool dropQueued = true);
    // Stops silently: nobody waits any more (abandoned stream, destroyed task).
    void abandon();

    // In Stream mode the reply buffers at most this much that the listener has
    // not taken; the socket stops reading until it does.
    static constexpr qint64 kStreamReadBufferBytes = 256 * 1024;
    // A whole answer at least this long is decoded on a worker; a shorter one
    // costs less than the trip there and back.
    static constexpr qsizetype kWorkerDecodeBytes = 32 * 1024;

    bool hasNews() const { return m_error || m_finished || hasChunk(); }
    bool isFinished() const { return m_finished; }
    std::exception_ptr error() const { return m_error; }
    bool hasChunk() const;
    QByteArray takeChunk();
    const HttpResponse &response() const { return m_response; }
    // The answer, moved out: for the one coroutine that waits on it.
    HttpResponse takeResponse() { return std::move(m_response); }

    struct Awaiter {
        HttpExchange *exchange;
        bool await_ready() const noexcept { return exchange->hasNews(); }
        void await_suspend(std::coroutine_handle<> h) noexcept { exchange->m_waiter = h; }
        void await_resume() const noexcept {}
    };
    Awaiter changed() { return Awaiter{this}; }

signals:
    void ended();

private:
    void issue();
    void detachReply();
    void onConnected();
    void onUploadProgress(qint64 sent, qint64 total);
    void onMetaData();
    void onReadyRead();
    void onFinished();
    void startReceiveTimer();
    bool followRedirect(int status);
    void askRedirectGate();

    // What a whole answer turns into: the response, or the failure it ends with.
    struct Outcome {
        HttpResponse response;
        std::exception_ptr error;
    };
    static Outcome decodeAnswer(int status, HttpResponse answer, const QString &target,
                                const std::function<std::any(const Json &)> &read);
    void settle(Outcome outcome);
    void handOut(Outcome outcome);
    // Hands out the answers at the head of the order that are decoded.
    static void handOutReady(const std::shared_ptr<HttpAnswerOrder> &order);
    static void scheduleHandOut(const std::shared_ptr<HttpAnswerOrder> &order);
    // Whether an answer of any client was handed out in this turn of the
    // event loop; the next waits for the next turn.
    static bool handedThisTurn();
    static void markHandedOut();
    void enterOrder();
    void leaveOrder();
    void notify();
    QString describeTarget() const;

    QPointer<QNetworkAccessManager> m_nam;
    HttpClientOptions m_options;
    Prepared m_req;
    QString m_originalOrigin;
    bool m_dropAuthorization = false;
    int m_redirects = 0;
    std::shared_ptr<CancelToken> m_cancel;
    Mode m_mode;

    QPointer<QNetworkReply> m_reply;
    bool m_replyCounted = false;   // counted in repliesInFlight()
    bool m_openCounted = false;    // counted in exchangesOpen()
    void countClosed();
    bool m_connected = false;
    bool m_redirecting = false;
    bool m_streaming = false;      // Stream mode, 2xx headers seen: data goes to m_chunks
    QByteArray m_raw;
    QStringList m_sslErrors;

    QTimer m_connectTimer;
    QTimer m_sendTimer;
    QTimer m_receiveTimer;

    std::deque<QByteArray> m_chunks;
    HttpResponse m_response;
    std::exception_ptr m_error;
    bool m_finished = false;
    bool m_done = false;            // error, finish or abandon happened
    std::shared_ptr<HttpAnswerOrder> m_order;
    bool m_queued = false;          // in m_order->waiting
    std::optional<Outcome> m_outcome;   // decoded, waiting for its turn
    std::coroutine_handle<> m_waiter;
};

// Decodes an answer body: JSON for json content types (text when it does not
// parse), else a JSON string of the UTF-8 text.
std::pair<Json, bool> decodeBody(const QByteArray &contentType, const QByteArray &raw);
// The same for a 2xx answer, except that a non-empty body of a json content
// type that does not parse throws JsonDecodeError.
std::pair<Json, bool> decodeSuccessBody(const QByteArray &contentType, const QByteArray &raw);

} // namespace zl::detail
