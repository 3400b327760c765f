#include "widgets/common/image_fetcher.h"

#include "platform/http_client.h"
#include "platform/text.h"

#include <QBuffer>
#include <QImageReader>
#include <QPointer>

#include <chrono>

namespace zl {

using namespace std::chrono_literals;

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

std::optional<QUrl> ImageFetcher::acceptedAddress(const QString &address)
{
    const QString text = trimText(address);
    if (text.isEmpty())
        return std::nullopt;
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.isRelative())
        return std::nullopt;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("data"))
        return url;
    if ((scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty())
        return url;
    return std::nullopt;
}

QImage ImageFetcher::decode(const QByteArray &bytes)
{
    if (bytes.isEmpty() || bytes.size() > kMaxBytes)
        return {};
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // The declared size is checked before any pixel is decoded.
    const QSize size = reader.size();
    if (!size.isValid() || size.width() > kMaxSide || size.height() > kMaxSide
        || qint64(size.width()) * size.height() > kMaxPixels)
        return {};
    return reader.read();
}

QCoro::Task<QByteArray> ImageFetcher::download(QUrl url)
{
    if (url.scheme().compare(QLatin1String("data"), Qt::CaseInsensitive) == 0) {
        // data:[<type>][;base64],<payload>
        const QByteArray encoded = url.toEncoded();
        const qsizetype comma = encoded.indexOf(',');
        if (comma < 0 || encoded.size() - comma > kMaxBytes * 2)
            co_return QByteArray();
        const QByteArray head = encoded.left(comma);
        const QByteArray payload = QByteArray::fromPercentEncoding(encoded.mid(comma + 1));
        co_return head.endsWith(";base64") ? QByteArray::fromBase64(payload) : payload;
    }
    HttpRequest request;
    request.path = url.toString(QUrl::FullyEncoded);
    QByteArray bytes;
    QCoro::AsyncGenerator<QByteArray> chunks = m_client->stream(std::move(request));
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

QCoro::Task<QImage> ImageFetcher::fetch(QString address)
{
    const std::optional<QUrl> url = acceptedAddress(address);
    if (!url)
        co_return QImage();
    const QString key = url->toString(QUrl::FullyEncoded);
    if (const auto cached = m_cache.constFind(key); cached != m_cache.cend())
        co_return *cached;
    QPointer<ImageFetcher> self(this);
    QByteArray bytes;
    try {
        QCoro::Task<QByteArray> pending = download(*url);
        bytes = co_await std::move(pending);
    } catch (...) {
        co_return QImage();
    }
    if (!self)
        co_return QImage();
    const QImage image = decode(bytes);
    m_cache.insert(key, image);
    co_return image;
}

} // namespace zl
