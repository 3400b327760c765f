#pragma once

#include "platform/http_client.h"

#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <coroutine>
#include <deque>

class QHttpMultiPart;
class QNetworkAccessManager;

namespace zl::detail {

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
    };

    HttpExchange(QNetworkAccessManager *nam, const HttpClientOptions &options, Prepared prepared,
                 std::shared_ptr<CancelToken> cancel, Mode mode);
    ~HttpExchange() override;

    void start();

    // Replies issued and not yet ended, over every client of the process.
    static int repliesInFlight();

    // Ends the exchange with a failure; aborts the reply in flight. Chunks not
    // yet taken are dropped when `dropQueued` (cancel, close, time-outs).
    void fail(HttpErrorKind kind, const QString &message, bool dropQueued = true);
    // Stops silently: nobody waits any more (abandoned stream, destroyed task).
    void abandon();

    // In Stream mode the reply buffers at most this much that the listener has
    // not taken; the socket stops reading until it does.
    static constexpr qint64 kStreamReadBufferBytes = 256 * 1024;

    bool hasNews() const { return m_error || m_finished || hasChunk(); }
    bool isFinished() const { return m_finished; }
    std::exception_ptr error() const { return m_error; }
    bool hasChunk() const;
    QByteArray takeChunk();
    const HttpResponse &response() const { return m_response; }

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
    void endWith(std::exception_ptr error);   // an answer that arrived but fails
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
    std::coroutine_handle<> m_waiter;
};

// Decodes an answer body: JSON for json content types (text when it does not
// parse), else a JSON string of the UTF-8 text.
std::pair<Json, bool> decodeBody(const QByteArray &contentType, const QByteArray &raw);
// The same for a 2xx answer, except that a non-empty body of a json content
// type that does not parse throws JsonDecodeError.
std::pair<Json, bool> decodeSuccessBody(const QByteArray &contentType, const QByteArray &raw);

} // namespace zl::detail
