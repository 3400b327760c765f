/*
 * Turns a picture address into a decoded image through two layers of shared futures. A fetch looks
 * in the process-wide cache, then in this fetcher's failures, and otherwise waits on a decode,
 * which in turn waits on a download unless the address carries its own data. Requests for the same
 * address at different sizes share one download but decode separately. Each layer hands out the
 * future of a promise that a detached coroutine fulfils, and a continuation on that future clears
 * the in-flight entry.
 */
#include "widgets/common/image_fetcher.h"

#include "platform/detached_task.h"
#include "platform/http_client.h"
#include "platform/picture_address.h"
#include "platform/picture_decoder.h"
#include "platform/worker_future.h"
#include "widgets/common/image_cache.h"

#include <QCoroFuture>
#include <QPointer>
#include <QPromise>
#include <QThreadPool>

#include <chrono>

namespace zl {

using namespace std::chrono_literals;

namespace {

// Two decodes at a time at most: a decode may briefly need a large buffer.
QThreadPool *decodePool()
{
    static SizedPool pool(2);
    return &pool;
}

bool isData(const QUrl &url)
{
    return url.scheme().compare(QLatin1String("data"), Qt::CaseInsensitive) == 0;
}

// data:[<type>][;base64],<payload>
QByteArray dataBytes(const QUrl &url)
{
    const QByteArray encoded = url.toEncoded();
    const qsizetype comma = encoded.indexOf(',');
    // Base64 spends four characters on three bytes, so the text may be longer than the picture.
    // This check bounds the work before decoding; the exact limit is applied to the decoded bytes
    // below.
    if (comma < 0 || encoded.size() - comma > ImageFetcher::kMaxBytes * 2)
        return {};
    const QByteArray head = encoded.left(comma);
    const QByteArray payload = QByteArray::fromPercentEncoding(encoded.mid(comma + 1));
    QByteArray bytes = head.endsWith(";base64") ? QByteArray::fromBase64(payload) : payload;
    return bytes.size() > ImageFetcher::kMaxBytes ? QByteArray() : bytes;
}

template <typename T>
void fulfil(const std::shared_ptr<QPromise<T>> &promise, T value)
{
    // The result goes in before finishing, since finishing is what wakes those waiting on the
    // future.
    promise->addResult(std::move(value));
    promise->finish();
}

QCoro::Task<> produceImage(std::shared_ptr<QPromise<QImage>> promise,
                           QFuture<QByteArray> downloading, QUrl dataUrl, QSize bound, Qt::AspectRatioMode mode)
{
    QByteArray bytes;
    // An empty data address means the bytes come from the download; otherwise that future is not
    // touched.
    if (dataUrl.isEmpty())
        bytes = co_await downloading;
    QImage image;
    if (!bytes.isEmpty() || !dataUrl.isEmpty()) {
        // Captures copies, as it runs on another thread; a data address is also unpacked there,
        // which keeps base64 work off the caller's thread.
        const auto work = [bytes, dataUrl, bound, mode]() {
            return PictureDecoder::decode(dataUrl.isEmpty() ? bytes : dataBytes(dataUrl), bound, mode);
        };
        QFuture<QImage> decoding = runOnWorker(decodePool(), work);
        // Lets go of this frame's reference to the compressed bytes while the decode is waited
        // for.
        bytes = QByteArray();
        image = co_await decoding;
    }
    fulfil(promise, std::move(image));
}

QCoro::Task<> produceBytes(std::shared_ptr<QPromise<QByteArray>> promise, QCoro::Task<QByteArray> downloading)
{
    QByteArray bytes;
    try {
        bytes = co_await std::move(downloading);
    } catch (...) {
        // A failure becomes empty bytes so that the promise still finishes and its waiters go on.
        bytes = QByteArray();
    }
    fulfil(promise, std::move(bytes));
}

} // namespace

ImageFetcher::ImageFetcher(QObject *parent)
    : QObject(parent)
    , m_client(std::make_unique<HttpClient>(HttpClientOptions{
          .baseUrl = QString(), .connectTimeout = 10s, .sendTimeout = 10s, .receiveTimeout = 15s}))
{
}

ImageFetcher::~ImageFetcher()
{
    m_client->close();
}

ImageCache &ImageFetcher::cache()
{
    static ImageCache shared(kCacheBytes);
    return shared;
}

std::optional<QUrl> ImageFetcher::acceptedAddress(const QString &address)
{
    return PictureAddress::parse(address);
}

QCoro::Task<QByteArray> ImageFetcher::download(QUrl url)
{
    // Nothing of `this` is touched after the first suspension: destroying the
    // fetcher closes the client, which ends the stream with a failure.
    HttpRequest request;
    request.path = url.toString(QUrl::FullyEncoded);
    request.redirectGate = [](QUrl target) { return PictureAddress::allowed(std::move(target)); };
    // Taken before suspending, but usable only while the fetcher that owns it lives; hence the
    // check of self right before the stream is opened.
    HttpClient *client = m_client.get();
    QPointer<ImageFetcher> self(this);
    QCoro::Task<bool> checking = PictureAddress::allowed(url);
    const bool allowed = co_await std::move(checking);
    if (!allowed || !self)
        co_return QByteArray();
    QByteArray bytes;
    QCoro::AsyncGenerator<QByteArray> chunks = client->stream(std::move(request));
    auto it = co_await chunks.begin();
    while (it != chunks.end()) {
        bytes += *it;
        // Too large: stop reading; the request ends with the generator.
        if (bytes.size() > kMaxBytes)
            co_return QByteArray();
        co_await ++it;
    }
    co_return bytes;
}

QFuture<QByteArray> ImageFetcher::sharedDownload(const QUrl &url)
{
    const QString address = url.toString(QUrl::FullyEncoded);
    if (const auto running = m_downloads.constFind(address); running != m_downloads.cend())
        return *running;
    auto promise = std::make_shared<QPromise<QByteArray>>();
    QFuture<QByteArray> future = promise->future();
    promise->start();
    // Entered before the work starts, so that later callers join it and a download that ends at
    // once still finds its entry to remove.
    m_downloads.insert(address, future);
    QPointer<ImageFetcher> self(this);
    future.then(this, [self, address](const QByteArray &) {
        if (self)
            self->m_downloads.remove(address);
    });
    runDetached(produceBytes(promise, download(url)), QStringLiteral("ImageFetcher.download"));
    return future;
}

QFuture<QImage> ImageFetcher::startDecode(const QUrl &url, const QString &key, QSize bound, Qt::AspectRatioMode mode)
{
    auto promise = std::make_shared<QPromise<QImage>>();
    QFuture<QImage> future = promise->future();
    promise->start();
    m_decodes.insert(key, future);
    QPointer<ImageFetcher> self(this);
    // Files the outcome once for all waiters: a null image bars the key for this fetcher, a good
    // one goes to the shared cache.
    future.then(this, [self, key](const QImage &image) {
        if (!self)
            return;
        self->m_decodes.remove(key);
        if (image.isNull())
            self->m_failed.insert(key);
        else
            cache().insert(key, image);
    });
    const bool data = isData(url);
    // A data address leaves this future empty, and the producer skips it.
    QFuture<QByteArray> downloading = data ? QFuture<QByteArray>() : sharedDownload(url);
    runDetached(produceImage(promise, downloading, data ? url : QUrl(), bound, mode),
                QStringLiteral("ImageFetcher.decode"));
    return future;
}

QCoro::Task<QImage> ImageFetcher::fetch(QString address, QSize bound, Qt::AspectRatioMode mode)
{
    const std::optional<QUrl> url = acceptedAddress(address);
    if (!url)
        co_return QImage();
    // Size and mode are part of the key because the cached image is already scaled; the default
    // request ends in "#2048x2048/1".
    const QString key = url->toString(QUrl::FullyEncoded)
        + QStringLiteral("#%1x%2/%3").arg(bound.width()).arg(bound.height()).arg(int(mode));
    if (const QImage cached = cache().find(key); !cached.isNull())
        co_return cached;
    if (m_failed.contains(key))
        co_return QImage();
    QFuture<QImage> waiting = m_decodes.value(key);
    if (!waiting.isValid())
        waiting = startDecode(*url, key, bound, mode);
    co_return co_await waiting;
}

} // namespace zl
