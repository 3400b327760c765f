#include "platform/http_exchange.h"

#include "platform/detached_task.h"
#include "platform/errors.h"
#include "platform/worker_future.h"

#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QSslError>
#include <QThread>
#include <QThreadPool>

#include <tuple>
#include <utility>

namespace zl::detail {

namespace {

int g_repliesInFlight = 0;
int g_exchangesOpen = 0;

constexpr int kMaxRedirects = 20;

QString originOf(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    const int port = url.port(scheme == QLatin1String("https") ? 443 : scheme == QLatin1String("http") ? 80 : -1);
    return scheme + QStringLiteral("://") + url.host().toLower() + QLatin1Char(':') + QString::number(port);
}

bool isConnectionLevel(QNetworkReply::NetworkError e)
{
    // 1..99 are connection errors, 101..199 proxy errors; content, protocol and
    // server errors come with an HTTP answer that the caller should see.
    return (e > QNetworkReply::NoError && e < QNetworkReply::ContentAccessDenied);
}

QString mediaType(const QByteArray &contentType)
{
    return QString::fromLatin1(contentType.split(';').first()).trimmed().toLower();
}

// Its own threads: an answer waits for nothing but the answers before it.
QThreadPool *decodePool()
{
    static SizedPool pool(2);
    return &pool;
}

bool isJsonContentType(const QByteArray &contentType)
{
    const QString type = mediaType(contentType);
    return type == QLatin1String("application/json") || type == QLatin1String("text/json")
            || type.endsWith(QLatin1String("+json"));
}

} // namespace

std::pair<Json, bool> decodeBody(const QByteArray &contentType, const QByteArray &raw)
{
    if (isJsonContentType(contentType)) {
        if (auto parsed = json::tryParse(raw))
            return {std::move(*parsed), true};
    }
    // Invalid UTF-8 is replaced so that the value can always be written out again.
    return {Json(QString::fromUtf8(raw).toStdString()), false};
}

std::pair<Json, bool> decodeSuccessBody(const QByteArray &contentType, const QByteArray &raw)
{
    // Read as text, a broken answer would look like an empty one (no items,
    // no session, not alive): the failure has to reach the caller instead.
    if (isJsonContentType(contentType) && !raw.isEmpty())
        return {json::parse(raw), true};
    return decodeBody(contentType, raw);
}

HttpExchange::HttpExchange(QNetworkAccessManager *nam, const HttpClientOptions &options, Prepared prepared,
                           std::shared_ptr<CancelToken> cancel, Mode mode, std::shared_ptr<HttpAnswerOrder> order)
    : m_nam(nam), m_options(options), m_req(std::move(prepared)), m_cancel(std::move(cancel)), m_mode(mode),
      m_order(std::move(order))
{
    m_originalOrigin = originOf(m_req.url);
    for (QTimer *t : {&m_connectTimer, &m_sendTimer, &m_receiveTimer})
        t->setSingleShot(true);
    connect(&m_connectTimer, &QTimer::timeout, this, [this] {
        fail(HttpErrorKind::ConnectTimeout,
             QStringLiteral("Connect timeout after %1 ms: %2").arg(m_options.connectTimeout->count()).arg(describeTarget()));
    });
    connect(&m_sendTimer, &QTimer::timeout, this, [this] {
        fail(HttpErrorKind::SendTimeout,
             QStringLiteral("Send timeout after %1 ms: %2").arg(m_options.sendTimeout->count()).arg(describeTarget()));
    });
    connect(&m_receiveTimer, &QTimer::timeout, this, [this] {
        fail(HttpErrorKind::ReceiveTimeout,
             QStringLiteral("Receive timeout after %1 ms: %2").arg(m_options.receiveTimeout->count()).arg(describeTarget()));
    });
    if (m_cancel) {
        connect(m_cancel.get(), &CancelToken::cancelled, this,
                [this](const QString &reason) { fail(HttpErrorKind::Cancelled, reason); });
    }
}

int HttpExchange::repliesInFlight()
{
    return g_repliesInFlight;
}

int HttpExchange::exchangesOpen()
{
    return g_exchangesOpen;
}

void HttpExchange::countClosed()
{
    if (std::exchange(m_openCounted, false))
        --g_exchangesOpen;
}

HttpExchange::~HttpExchange()
{
    detachReply();
    leaveOrder();
    countClosed();
}

QString HttpExchange::describeTarget() const
{
    // The path only: queries may carry secrets.
    return QString::fromLatin1(m_req.method) + QLatin1Char(' ') + m_req.url.path();
}

void HttpExchange::start()
{
    if (!std::exchange(m_openCounted, true))
        ++g_exchangesOpen;
    if (m_cancel && m_cancel->isCancelled()) {
        fail(HttpErrorKind::Cancelled, m_cancel->reason());
        return;
    }
    issue();
}

void HttpExchange::issue()
{
    if (m_done)
        return;
    if (!m_nam) {
        fail(HttpErrorKind::Connection, QStringLiteral("Connection closed"));
        return;
    }
    QNetworkRequest request(m_req.url);
    // Redirects are followed here, not by Qt, so that headers can be dropped
    // when the target leaves the origin.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    bool hasContentType = false;
    for (const auto &[name, value] : m_req.headers) {
        if (m_dropAuthorization && name.compare("authorization", Qt::CaseInsensitive) == 0)
            continue;
        if (name.compare("content-type", Qt::CaseInsensitive) == 0) {
            if (!m_req.hasBody)
                continue;
            hasContentType = true;
        }
        if (!m_req.hasBody && name.compare("content-length", Qt::CaseInsensitive) == 0)
            continue;
        request.setRawHeader(name, value);
    }
    if (m_req.hasBody && !hasContentType && !m_req.contentType.isEmpty())
        request.setRawHeader("Content-Type", m_req.contentType);

    m_connected = false;
    m_redirecting = false;
    m_streaming = false;
    m_raw.clear();
    m_sslErrors.clear();

    QNetworkReply *reply = nullptr;
    const QByteArray &method = m_req.method;
    if (!m_req.hasBody && method == "GET")
        reply = m_nam->get(request);
    else if (!m_req.hasBody && method == "HEAD")
        reply = m_nam->head(request);
    else if (!m_req.hasBody && method == "DELETE")
        reply = m_nam->deleteResource(request);
    else if (m_req.multipart && method == "POST")
        reply = m_nam->post(request, m_req.multipart.get());
    else if (m_req.multipart && method == "PUT")
        reply = m_nam->put(request, m_req.multipart.get());
    else if (m_req.multipart)
        reply = m_nam->sendCustomRequest(request, method, m_req.multipart.get());
    else if (method == "POST")
        reply = m_nam->post(request, m_req.body);
    else if (method == "PUT")
        reply = m_nam->put(request, m_req.body);
    else
        reply = m_nam->sendCustomRequest(request, method, m_req.body);
    m_reply = reply;
    if (!std::exchange(m_replyCounted, true))
        ++g_repliesInFlight;
    if (m_mode == Mode::Stream)
        reply->setReadBufferSize(kStreamReadBufferBytes);

    connect(reply, &QNetworkReply::encrypted, this, &HttpExchange::onConnected);
    connect(reply, &QNetworkReply::requestSent, this, &HttpExchange::onConnected);
    connect(reply, &QNetworkReply::uploadProgress, this, &HttpExchange::onUploadProgress);
    connect(reply, &QNetworkReply::metaDataChanged, this, &HttpExchange::onMetaData);
    connect(reply, &QNetworkReply::readyRead, this, &HttpExchange::onReadyRead);
    connect(reply, &QNetworkReply::finished, this, &HttpExchange::onFinished);
    connect(reply, &QNetworkReply::sslErrors, this, [this](const QList<QSslError> &errors) {
        // Never ignored: the handshake fails and the reply ends with an error.
        for (const QSslError &e : errors)
            m_sslErrors << e.errorString();
    });

    if (m_options.connectTimeout)
        m_connectTimer.start(*m_options.connectTimeout);
}

void HttpExchange::onConnected()
{
    if (m_connected || m_done)
        return;
    m_connected = true;
    m_connectTimer.stop();
    if (m_req.hasBody && m_options.sendTimeout)
        m_sendTimer.start(*m_options.sendTimeout);
    else if (!m_req.hasBody)
        startReceiveTimer();
}

void HttpExchange::onUploadProgress(qint64 sent, qint64 total)
{
    if (m_done)
        return;
    if (sent > 0 || total > 0)
        onConnected();
    if (!m_req.hasBody)
        return;
    if (total <= 0 || sent >= total) {
        m_sendTimer.stop();
        startReceiveTimer();
    } else if (m_options.sendTimeout) {
        m_sendTimer.start(*m_options.sendTimeout);
    }
}

void HttpExchange::startReceiveTimer()
{
    if (m_options.receiveTimeout && !m_done)
        m_receiveTimer.start(*m_options.receiveTimeout);
}

void HttpExchange::onMetaData()
{
    if (m_done || !m_reply)
        return;
    onConnected();
    m_sendTimer.stop();
    startReceiveTimer();
    const QVariant statusAttr = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!statusAttr.isValid())
        return;
    const int status = statusAttr.toInt();
    m_redirecting = m_reply->hasRawHeader("Location")
            && (status == 301 || status == 302 || status == 303 || status == 307 || status == 308);
    if (m_mode == Mode::Stream && !m_redirecting && status >= 200 && status <= 299 && !m_streaming) {
        m_streaming = true;
        m_response.status = status;
        m_response.contentType = m_reply->rawHeader("Content-Type");
        m_response.headers = m_reply->rawHeaderPairs();
    }
}

void HttpExchange::onReadyRead()
{
    if (m_done || !m_reply)
        return;
    onConnected();
    m_sendTimer.stop();
    startReceiveTimer();
    if (m_streaming) {
        // Bytes are taken only while the stream waits for them (takeChunk);
        // until then they stay in the reply's bounded buffer and the socket
        // stops reading, so a paused listener holds a bounded amount.
        if (m_waiter)
            notify();
        else
            m_receiveTimer.stop();   // the wait is the listener's, not the server's
    } else {
        m_raw += m_reply->readAll();
    }
}

bool HttpExchange::followRedirect(int status)
{
    const QByteArray location = m_reply->rawHeader("Location");
    const QUrl target = m_req.url.resolved(QUrl::fromEncoded(location));
    const QString scheme = target.scheme().toLower();
    if (!target.isValid() || (scheme != QLatin1String("https") && scheme != QLatin1String("http"))) {
        fail(HttpErrorKind::Redirect, QStringLiteral("Redirect to an unsupported address: %1").arg(describeTarget()));
        return false;
    }
    if (m_req.url.scheme().toLower() == QLatin1String("https") && scheme == QLatin1String("http")) {
        fail(HttpErrorKind::Redirect, QStringLiteral("Redirect from https to http refused: %1").arg(describeTarget()));
        return false;
    }
    if (++m_redirects > kMaxRedirects) {
        fail(HttpErrorKind::Redirect, QStringLiteral("Too many redirects: %1").arg(describeTarget()));
        return false;
    }
    // 303 turns every method but HEAD into GET; 301/302 turn POST into GET, as
    // browsers do. 307/308 repeat the request as it was.
    if ((status == 303 && m_req.method != "HEAD") || ((status == 301 || status == 302) && m_req.method == "POST")) {
        m_req.method = "GET";
        m_req.body.clear();
        m_req.multipart.reset();
        m_req.hasBody = false;
    } else if (m_req.multipart) {
        // A streamed body has been read once and cannot be sent again.
        fail(HttpErrorKind::Redirect, QStringLiteral("Redirect of a streamed upload refused: %1").arg(describeTarget()));
        return false;
    }
    if (originOf(target) != m_originalOrigin) {
        // What was written for one server (a password, a message, a skill
        // token) is not handed to another one because the first said so.
        if (m_req.hasBody) {
            fail(HttpErrorKind::Redirect,
                 QStringLiteral("Redirect of a request body to another origin refused: %1").arg(describeTarget()));
            return false;
        }
        m_dropAuthorization = true;   // and it stays dropped, even if a later hop comes back
    }
    m_req.url = target;
    detachReply();
    if (m_req.redirectGate)
        askRedirectGate();
    else
        issue();
    return true;
}

void HttpExchange::askRedirectGate()
{
    const auto ask = [](QPointer<HttpExchange> self, std::function<QCoro::Task<bool>(QUrl)> gate,
                        QUrl target) -> QCoro::Task<> {
        bool allowed = false;
        try {
            QCoro::Task<bool> asking = gate(target);
            allowed = co_await std::move(asking);
        } catch (...) {
            allowed = false;
        }
        if (!self || self->m_done)
            co_return;
        if (allowed)
            self->issue();
        else
            self->fail(HttpErrorKind::Redirect,
                       QStringLiteral("Redirect to a refused address: %1").arg(self->describeTarget()));
    };
    runDetached(ask(QPointer<HttpExchange>(this), m_req.redirectGate, m_req.url),
                QStringLiteral("HttpExchange.redirectGate"));
}

void HttpExchange::onFinished()
{
    if (m_done || !m_reply)
        return;
    m_connectTimer.stop();
    m_sendTimer.stop();
    m_receiveTimer.stop();

    QNetworkReply *reply = m_reply;
    const QNetworkReply::NetworkError error = reply->error();
    const QVariant statusAttr = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (m_streaming) {
        // What the listener has not taken yet outlives the reply.
        QByteArray rest = reply->readAll();
        if (!rest.isEmpty())
            m_chunks.push_back(std::move(rest));
    }

    if (error == QNetworkReply::SslHandshakeFailedError || !m_sslErrors.isEmpty()) {
        const QString text = m_sslErrors.isEmpty() ? reply->errorString() : m_sslErrors.join(QStringLiteral("; "));
        fail(HttpErrorKind::BadCertificate, text);
        return;
    }
    if (isConnectionLevel(error) || !statusAttr.isValid()) {
        // Chunks that arrived before the connection broke are still handed out.
        fail(HttpErrorKind::Connection,
             error == QNetworkReply::NoError ? QStringLiteral("No answer: %1").arg(describeTarget()) : reply->errorString(),
             false);
        return;
    }

    const int status = statusAttr.toInt();
    if (m_redirecting) {
        followRedirect(status);
        return;
    }
    if (m_streaming) {
        detachReply();
        m_done = true;
        m_finished = true;
        countClosed();
        notify();
        emit ended();
        return;
    }
    m_raw += reply->readAll();
    HttpResponse answer;
    answer.status = status;
    answer.contentType = reply->rawHeader("Content-Type");
    answer.raw = m_raw;
    answer.headers = reply->rawHeaderPairs();
    detachReply();
    if (m_raw.size() < kWorkerDecodeBytes) {
        // The caller reads a short answer itself.
        settle(decodeAnswer(status, std::move(answer), describeTarget(), {}));
        return;
    }
    enterOrder();
    // The worker posts what it decoded to the application object, which
    // outlives every exchange, and the exchange's guard is read on the drawing
    // thread only. (A future continuation with the exchange as its context
    // reads that guard on the worker, racing the exchange's deletion.)
    // Gone with the exchange: a cancelled or abandoned answer hands out nothing.
    QPointer<HttpExchange> self(this);
    decodePool()->start([self, status, answer = std::move(answer), target = describeTarget(),
                         read = m_req.readOnWorker]() mutable {
        auto decoded = std::make_shared<Outcome>(decodeAnswer(status, std::move(answer), target, read));
        QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [self, decoded] {
                    if (!self)
                        return;
                    if (!self->m_done)
                        self->m_outcome = std::move(*decoded);
                    handOutReady(self->m_order);
                },
                Qt::QueuedConnection);
    });
}

HttpExchange::Outcome HttpExchange::decodeAnswer(int status, HttpResponse answer, const QString &target,
                                                 const std::function<std::any(const Json &)> &read)
{
    Outcome out;
    try {
        if (status < 200 || status > 299) {
            auto [data, isJson] = decodeBody(answer.contentType, answer.raw);
            const QString message = QStringLiteral("HTTP %1 %2").arg(status).arg(target);
            out.error = std::make_exception_ptr(HttpError(HttpErrorKind::Response, message, status, std::move(data)));
            return out;
        }
        std::tie(answer.data, answer.isJson) = decodeSuccessBody(answer.contentType, answer.raw);
    } catch (...) {
        out.error = std::current_exception();
        return out;
    }
    if (read) {
        try {
            answer.read = read(answer.data);
        } catch (...) {
            answer.readError = std::current_exception();
        }
        // Freed here rather than on the drawing thread: the reader has it all.
        answer.data = Json();
    }
    out.response = std::move(answer);
    return out;
}

void HttpExchange::settle(Outcome outcome)
{
    if (m_order && (!m_order->waiting.empty() || handedThisTurn())) {
        const bool first = m_order->waiting.empty();
        m_outcome = std::move(outcome);
        enterOrder();
        // Nothing ahead of it will hand it out: the next turn does.
        if (first)
            scheduleHandOut(m_order);
        return;
    }
    handOut(std::move(outcome));
}

namespace {
bool g_handedThisTurn = false;   // the application thread's

bool onApplicationThread()
{
    const QCoreApplication *app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}
} // namespace

bool HttpExchange::handedThisTurn()
{
    return onApplicationThread() && g_handedThisTurn;
}

// Answers that arrive in one turn (the network layer delivers finished
// replies together, whichever client asked) are applied one a turn, as those
// that waited in one client's order are: each answer's caller builds what it
// shows in the turn it gets it.
void HttpExchange::markHandedOut()
{
    if (!onApplicationThread() || g_handedThisTurn)
        return;
    g_handedThisTurn = true;
    // Cleared by a timer too: a posted call could run within this very turn
    // (a nested sendPostedEvents takes in what was posted after it began).
    QTimer::singleShot(1, QCoreApplication::instance(), [] { g_handedThisTurn = false; });
}

void HttpExchange::handOut(Outcome outcome)
{
    markHandedOut();
    m_done = true;
    if (outcome.error) {
        m_error = std::move(outcome.error);
    } else {
        m_response = std::move(outcome.response);
        m_finished = true;
    }
    countClosed();
    notify();
    emit ended();
}

void HttpExchange::enterOrder()
{
    if (!m_order || m_queued)
        return;
    m_queued = true;
    m_order->waiting.push_back(QPointer<HttpExchange>(this));
}

void HttpExchange::leaveOrder()
{
    if (!m_queued)
        return;
    m_queued = false;
    // Its entry is skipped; the answers behind it go on in a later turn, not
    // inside the cancel or the destructor that ended this one.
    scheduleHandOut(m_order);
}

void HttpExchange::handOutReady(const std::shared_ptr<HttpAnswerOrder> &order)
{
    if (!order)
        return;
    if (handedThisTurn()) {
        scheduleHandOut(order);
        return;
    }
    // Each answer leaves the queue before it is handed out, so a caller that
    // runs an event loop of its own meanwhile sees the ones after it go on.
    while (!order->waiting.empty()) {
        const QPointer<HttpExchange> head = order->waiting.front();
        if (head && head->m_queued && !head->m_done && !head->m_outcome)
            return;
        order->waiting.pop_front();
        if (!head || !head->m_queued || head->m_done)
            continue;
        head->m_queued = false;
        Outcome outcome = std::move(*head->m_outcome);
        head->m_outcome.reset();
        head->handOut(std::move(outcome));
        // One answer a turn: answers that waited together would otherwise
        // all be applied in the turn the first one is.
        if (!order->waiting.empty()) {
            scheduleHandOut(order);
            return;
        }
    }
}

// A timer rather than a posted call: while posted calls keep coming, this
// toolkit holds its timers back (the animations' frames among them), so
// answers handed out by posted calls one after another would run as one
// long turn.
void HttpExchange::scheduleHandOut(const std::shared_ptr<HttpAnswerOrder> &order)
{
    if (QCoreApplication *app = QCoreApplication::instance())
        QTimer::singleShot(1, app, [order] { handOutReady(order); });
}

void HttpExchange::fail(HttpErrorKind kind, const QString &message, bool dropQueued)
{
    if (m_done)
        return;
    m_done = true;
    m_connectTimer.stop();
    m_sendTimer.stop();
    m_receiveTimer.stop();
    detachReply();
    if (dropQueued)
        m_chunks.clear();
    m_outcome.reset();
    leaveOrder();
    m_error = std::make_exception_ptr(HttpError(kind, message));
    countClosed();
    notify();
    emit ended();
}

void HttpExchange::abandon()
{
    m_waiter = {};
    if (m_done)
        return;
    m_done = true;
    m_connectTimer.stop();
    m_sendTimer.stop();
    m_receiveTimer.stop();
    detachReply();
    m_chunks.clear();
    m_outcome.reset();
    leaveOrder();
    countClosed();
    emit ended();
}

bool HttpExchange::hasChunk() const
{
    return !m_chunks.empty() || (m_streaming && m_reply && m_reply->bytesAvailable() > 0);
}

QByteArray HttpExchange::takeChunk()
{
    if (m_chunks.empty()) {
        QByteArray data = m_reply->readAll();
        // Room in the buffer again: from now on a silent server is the server's fault.
        startReceiveTimer();
        return data;
    }
    QByteArray c = std::move(m_chunks.front());
    m_chunks.pop_front();
    return c;
}

void HttpExchange::detachReply()
{
    if (m_replyCounted) {
        m_replyCounted = false;
        --g_repliesInFlight;
    }
    if (!m_reply)
        return;
    QNetworkReply *reply = m_reply;
    m_reply = nullptr;
    disconnect(reply, nullptr, this, nullptr);
    if (reply->isRunning())
        reply->abort();
    reply->deleteLater();
}

void HttpExchange::notify()
{
    if (!m_waiter)
        return;
    auto waiter = std::exchange(m_waiter, {});
    waiter.resume();
}

} // namespace zl::detail
