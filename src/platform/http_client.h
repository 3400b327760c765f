#pragma once

#include "platform/json.h"

#include <QCoroAsyncGenerator>
#include <QCoroTask>
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <any>
#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QFile;
class QNetworkAccessManager;

namespace zl {

namespace detail {
class HttpExchange;
struct HttpAnswerOrder;
}

enum class HttpErrorKind {
    ConnectTimeout,
    SendTimeout,
    ReceiveTimeout,
    BadCertificate,
    Connection,   // no answer: refused, reset, closed client, DNS ...
    Cancelled,    // cancelled through a CancelToken
    Redirect,     // a redirect refused here: unsupported scheme, https to http, too many,
                  // a body to another origin
    Response,     // an answer arrived with a status outside 200..299
};

// A failure of the HTTP client. `status` and `body` are set when an answer
// arrived; the body is decoded as the answer's content type says (JSON for
// json types, else a JSON string holding the text).
class HttpError : public std::exception {
public:
    HttpError(HttpErrorKind kind, QString message, std::optional<int> status = std::nullopt,
              Json body = nullptr);

    HttpErrorKind kind() const { return m_kind; }
    std::optional<int> status() const { return m_status; }
    const Json &body() const { return m_body; }
    // Human-readable, never holding a token or an Authorization value.
    QString message() const { return m_message; }
    const char *what() const noexcept override { return m_what.c_str(); }

private:
    HttpErrorKind m_kind;
    QString m_message;
    std::optional<int> m_status;
    Json m_body;
    std::string m_what;
};

// Status of an HTTP error held in an exception_ptr; none for other failures.
std::optional<int> httpStatusOf(const std::exception_ptr &error);
bool isHttpError(const std::exception_ptr &error);

// A cancel handle: cancelling aborts every request that carries it with
// HttpErrorKind::Cancelled and the given reason.
class CancelToken : public QObject {
    Q_OBJECT
public:
    static std::shared_ptr<CancelToken> create();
    void cancel(const QString &reason = QStringLiteral("cancelled"));
    bool isCancelled() const { return m_cancelled; }
    QString reason() const { return m_reason; }

signals:
    void cancelled(const QString &reason);

private:
    bool m_cancelled = false;
    QString m_reason;
};

struct MultipartField {
    QString name;
    QString value;
};

struct MultipartFile {
    QString field = QStringLiteral("file");
    QString fileName;
    QByteArray bytes;        // used when neither openFile nor localPath is set
    QString localPath;       // opened when the request is built, then streamed
    QString contentType;     // empty: looked up from the file name's extension
    // A file opened by the caller, streamed from this handle (its size is the
    // handle's): the file read is the one that was opened, whatever happens to
    // the path afterwards.
    std::shared_ptr<QFile> openFile;
};

// The media type of a file part named `fileName`, from its extension only;
// "application/octet-stream" when the extension is unknown.
QByteArray contentTypeForFileName(const QString &fileName);

struct MultipartBody {
    QList<MultipartField> fields;   // a list value is the same name repeated
    std::optional<MultipartFile> file;
};

struct HttpRequest {
    QByteArray method = "GET";
    QString path;                                   // absolute path on the base URL, or a full URL
    QList<std::pair<QString, QString>> query;       // insertion order kept; values percent-encoded
    QList<std::pair<QByteArray, QByteArray>> headers;
    std::optional<Json> jsonBody;                   // sent as application/json
    std::optional<MultipartBody> multipart;         // sent as multipart/form-data
    std::shared_ptr<CancelToken> cancel;
    // Each set value overrides the client's time-out of that phase for this request only.
    std::optional<std::chrono::milliseconds> connectTimeout;
    std::optional<std::chrono::milliseconds> sendTimeout;
    std::optional<std::chrono::milliseconds> receiveTimeout;
    // Asked before each redirect is followed, with its target; a false answer
    // ends the request with HttpErrorKind::Redirect.
    std::function<QCoro::Task<bool>(QUrl)> redirectGate;
    // Reads the decoded body of a 2xx answer into the caller's value. It runs
    // on the decoding worker when the body is long enough to be decoded there,
    // and must then be safe on any thread; a shorter body is left to the caller.
    std::function<std::any(const Json &)> readOnWorker;
};

struct HttpResponse {
    int status = 0;
    QByteArray contentType;
    QByteArray raw;
    Json data;            // decoded JSON for json content types, else a JSON string of the text
    bool isJson = false;
    QList<std::pair<QByteArray, QByteArray>> headers;
    // Set when HttpRequest::readOnWorker ran: its value or its failure; `data`
    // is then left null, the reader having had it.
    std::any read;
    std::exception_ptr readError;
};

struct HttpClientOptions {
    QString baseUrl;                                    // "https://host[:port]/"
    std::optional<std::chrono::milliseconds> connectTimeout;
    std::optional<std::chrono::milliseconds> sendTimeout;
    std::optional<std::chrono::milliseconds> receiveTimeout;   // between bytes of the answer
};

// The one HTTP layer of the system, over QNetworkAccessManager.
// - Statuses 200..299 succeed; any other fails with HttpErrorKind::Response
//   carrying status and decoded body. Redirects are followed, but the
//   Authorization header is dropped when a redirect leaves the origin, and a
//   request whose body would be sent again to another origin fails instead.
// - Certificate errors are never ignored (ZLDK_EXTRA_CA_FILE adds a trusted CA).
// - close() aborts every request in flight (HttpErrorKind::Connection).
// - A 2xx answer of a json content type whose body is not empty and does not
//   decode fails with JsonDecodeError: read as text it would pass for empty.
class HttpClient : public QObject {
    Q_OBJECT
public:
    explicit HttpClient(HttpClientOptions options, QObject *parent = nullptr);
    ~HttpClient() override;

    const HttpClientOptions &options() const { return m_options; }

    QCoro::Task<HttpResponse> send(HttpRequest request);

    // The answer's body as a byte stream. A status outside 200..299 fails
    // before the first chunk, with the decoded body. The body is read only
    // as fast as the chunks are taken. Abandoning the generator aborts the
    // request.
    QCoro::AsyncGenerator<QByteArray> stream(HttpRequest request);

    void close();
    bool isClosed() const { return m_closed; }

    // Full URL of a request as sent (query encoded), for logs: token values redacted.
    QString redactedUrl(const HttpRequest &request) const;

private:
    HttpClientOptions m_options;
    QNetworkAccessManager *m_nam = nullptr;
    bool m_closed = false;
    QList<QPointer<detail::HttpExchange>> m_inFlight;
    std::shared_ptr<detail::HttpAnswerOrder> m_answerOrder;
};

// Adds the CA in ZLDK_EXTRA_CA_FILE to the default TLS configuration once.
void installExtraCaCertificates();

} // namespace zl
