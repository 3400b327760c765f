#include "platform/http_client.h"

#include "platform/errors.h"
#include "platform/http_exchange.h"

#include <QFile>
#include <QFileInfo>
#include <QHttpMultiPart>
#include <QMimeDatabase>
#include <QNetworkAccessManager>
#include <QRandomGenerator>
#include <QSet>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QUrl>

#include <mutex>

namespace zl {

using detail::HttpExchange;

namespace {

bool isFullUrl(const QString &path)
{
    return path.startsWith(QLatin1String("https://"), Qt::CaseInsensitive)
            || path.startsWith(QLatin1String("http://"), Qt::CaseInsensitive);
}

QUrl buildUrl(const QString &baseUrl, const HttpRequest &request)
{
    QString target;
    if (isFullUrl(request.path)) {
        target = request.path;
    } else {
        QString base = baseUrl;
        while (base.endsWith(QLatin1Char('/')))
            base.chop(1);
        QString path = request.path;
        while (path.startsWith(QLatin1Char('/')))
            path.remove(0, 1);
        target = base + QLatin1Char('/') + path;
    }
    QUrl url(target);
    if (request.query.isEmpty())
        return url;
    // Every value is encoded, '+' and '&' too, so the server reads back exactly
    // what was given; QUrl's own query handling would leave '+' as it is.
    QByteArray query;
    for (const auto &[key, value] : request.query) {
        if (!query.isEmpty())
            query += '&';
        query += QUrl::toPercentEncoding(key) + '=' + QUrl::toPercentEncoding(value);
    }
    const QString existing = url.query(QUrl::FullyEncoded);
    url.setQuery(existing.isEmpty() ? QString::fromLatin1(query) : existing + QLatin1Char('&') + QString::fromLatin1(query),
                 QUrl::StrictMode);
    return url;
}

// A form-data parameter value in quotes, escaped as browsers do.
QByteArray quoted(const QString &value)
{
    QByteArray out = value.toUtf8();
    out.replace('"', "%22");
    out.replace('\r', "%0D");
    out.replace('\n', "%0A");
    return '"' + out + '"';
}

// The multipart body, streamed by Qt part by part. The layout is the one
// browsers send: "--boundary", the part's headers, a blank line, the data,
// CRLF; the last boundary ends in "--".
std::pair<std::shared_ptr<QHttpMultiPart>, QByteArray> buildMultipart(const MultipartBody &form)
{
    QByteArray boundary = "zldk-boundary-";
    for (int i = 0; i < 4; ++i)
        boundary += QByteArray::number(QRandomGenerator::global()->generate64(), 16);

    // Opened before anything else, so an unreadable file fails before sending.
    std::shared_ptr<QFile> file;
    if (form.file && form.file->openFile) {
        file = form.file->openFile;
        if (!file->isOpen() || !file->isReadable())
            throw HttpError(HttpErrorKind::Connection,
                            QStringLiteral("Cannot read %1: not open").arg(QFileInfo(file->fileName()).fileName()));
    } else if (form.file && !form.file->localPath.isEmpty()) {
        file = std::make_shared<QFile>(form.file->localPath);
        if (!file->open(QIODevice::ReadOnly))
            throw HttpError(HttpErrorKind::Connection,
                            QStringLiteral("Cannot read %1: %2").arg(QFileInfo(form.file->localPath).fileName(), file->errorString()));
    }

    auto *multipart = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    multipart->setBoundary(boundary);
    for (const MultipartField &field : form.fields) {
        QHttpPart part;
        part.setRawHeader("Content-Disposition", "form-data; name=" + quoted(field.name));
        part.setBody(field.value.toUtf8());
        multipart->append(part);
    }
    if (form.file) {
        const MultipartFile &f = *form.file;
        const QByteArray type = f.contentType.isEmpty() ? contentTypeForFileName(f.fileName) : f.contentType.toUtf8();
        QHttpPart part;
        part.setRawHeader("Content-Disposition", "form-data; name=" + quoted(f.field) + "; filename=" + quoted(f.fileName));
        part.setRawHeader("Content-Type", type);
        if (file) {
            // Read from where the handle stands now: the start, for a fresh open.
            file->seek(0);
            part.setBodyDevice(file.get());
        } else {
            part.setBody(f.bytes);
        }
        multipart->append(part);
    }
    // The file handle lives as long as the body that reads from it.
    if (file)
        QObject::connect(multipart, &QObject::destroyed, multipart, [file] {});
    std::shared_ptr<QHttpMultiPart> body(multipart, [](QHttpMultiPart *p) { p->deleteLater(); });
    // Set here, unquoted, so Qt does not put in one of its own.
    return {body, "multipart/form-data; boundary=" + boundary};
}

HttpExchange::Prepared prepare(const HttpClientOptions &options, const HttpRequest &request)
{
    HttpExchange::Prepared p;
    p.method = request.method.toUpper();
    p.url = buildUrl(options.baseUrl, request);
    p.headers = request.headers;
    p.redirectGate = request.redirectGate;
    p.readOnWorker = request.readOnWorker;
    if (request.jsonBody) {
        p.body = json::dump(*request.jsonBody);
        p.contentType = "application/json";
        p.hasBody = true;
    } else if (request.multipart) {
        std::tie(p.multipart, p.contentType) = buildMultipart(*request.multipart);
        p.hasBody = true;
    }
    return p;
}

// The exchange lives as long as its waiting coroutine holds it; letting go
// (a finished, destroyed or abandoned task or stream) stops its request.
struct ExchangeRelease {
    void operator()(HttpExchange *exchange) const
    {
        exchange->abandon();
        exchange->deleteLater();
    }
};

} // namespace

QByteArray contentTypeForFileName(const QString &fileName)
{
    const int dot = fileName.lastIndexOf(QLatin1Char('.'));
    if (dot < 0 || dot == fileName.size() - 1)
        return QByteArrayLiteral("application/octet-stream");
    static const QMimeDatabase db;
    // Only the extension counts, not the content or the whole name.
    const QList<QMimeType> types = db.mimeTypesForFileName(QStringLiteral("f") + fileName.mid(dot));
    if (types.isEmpty() || types.first().isDefault())
        return QByteArrayLiteral("application/octet-stream");
    return types.first().name().toUtf8();
}

HttpClient::HttpClient(HttpClientOptions options, QObject *parent)
    : QObject(parent), m_options(std::move(options)), m_nam(new QNetworkAccessManager(this)),
      m_answerOrder(std::make_shared<detail::HttpAnswerOrder>())
{
    installExtraCaCertificates();
    m_nam->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

HttpClient::~HttpClient()
{
    close();
}

void HttpClient::close()
{
    m_closed = true;
    const auto live = std::exchange(m_inFlight, {});
    for (const QPointer<HttpExchange> &exchange : live) {
        if (exchange)
            exchange->fail(HttpErrorKind::Connection, QStringLiteral("Connection closed"));
    }
}

QString HttpClient::redactedUrl(const HttpRequest &request) const
{
    return redactSecrets(buildUrl(m_options.baseUrl, request).toString(QUrl::FullyEncoded | QUrl::RemoveUserInfo));
}

namespace {

std::shared_ptr<HttpExchange> openExchange(HttpClient *client, QNetworkAccessManager *nam, bool closed,
                                           QList<QPointer<HttpExchange>> &inFlight,
                                           const std::shared_ptr<detail::HttpAnswerOrder> &order,
                                           const HttpRequest &request, HttpExchange::Mode mode)
{
    if (closed)
        throw HttpError(HttpErrorKind::Connection, QStringLiteral("Connection closed"));
    if (request.cancel && request.cancel->isCancelled())
        throw HttpError(HttpErrorKind::Cancelled, request.cancel->reason());
    HttpClientOptions options = client->options();
    if (request.connectTimeout)
        options.connectTimeout = request.connectTimeout;
    if (request.sendTimeout)
        options.sendTimeout = request.sendTimeout;
    if (request.receiveTimeout)
        options.receiveTimeout = request.receiveTimeout;
    std::shared_ptr<HttpExchange> exchange(
            new HttpExchange(nam, options, prepare(options, request), request.cancel, mode, order), ExchangeRelease{});
    QPointer<HttpExchange> handle(exchange.get());
    inFlight.append(handle);
    QObject::connect(exchange.get(), &HttpExchange::ended, client, [&inFlight, handle] { inFlight.removeAll(handle); });
    exchange->start();
    return exchange;
}

} // namespace

QCoro::Task<HttpResponse> HttpClient::send(HttpRequest request)
{
    const auto exchange = openExchange(this, m_nam, m_closed, m_inFlight, m_answerOrder, request,
                                       HttpExchange::Mode::Buffer);
    // From here on only the exchange is used: the client may be gone when we resume.
    for (;;) {
        if (auto error = exchange->error())
            std::rethrow_exception(error);
        if (exchange->isFinished())
            co_return exchange->takeResponse();
        co_await exchange->changed();
    }
}

QCoro::AsyncGenerator<QByteArray> HttpClient::stream(HttpRequest request)
{
    const auto exchange = openExchange(this, m_nam, m_closed, m_inFlight, m_answerOrder, request,
                                       HttpExchange::Mode::Stream);
    for (;;) {
        if (exchange->hasChunk()) {
            QByteArray chunk = exchange->takeChunk();
            co_yield chunk;
            continue;
        }
        if (auto error = exchange->error())
            std::rethrow_exception(error);
        if (exchange->isFinished())
            co_return;
        co_await exchange->changed();
    }
}

void installExtraCaCertificates()
{
    // The start-up installs it on a worker thread while the window paints.
    static std::mutex lock;
    const std::lock_guard<std::mutex> hold(lock);
    static QSet<QString> installed;
    const QString path = qEnvironmentVariable("ZLDK_EXTRA_CA_FILE");
    if (path.isEmpty() || installed.contains(path))
        return;
    installed.insert(path);
    const QList<QSslCertificate> extra = QSslCertificate::fromPath(path, QSsl::Pem);
    if (extra.isEmpty()) {
        qWarning("ZLDK_EXTRA_CA_FILE holds no PEM certificate: %s", qPrintable(path));
        return;
    }
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    QList<QSslCertificate> cas = config.caCertificates();
    // Setting a CA list turns off the lazy use of the system store, so the
    // system's roots are put in explicitly and stay trusted.
    if (cas.isEmpty())
        cas = QSslConfiguration::systemCaCertificates();
    cas += extra;
    config.setCaCertificates(cas);
    QSslConfiguration::setDefaultConfiguration(config);
}

} // namespace zl
