#pragma once

#include <QCoroTask>
#include <QFuture>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QSize>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>

namespace zl {

class HttpClient;
class ImageCache;

// The one way pages load pictures named by outside content: https and data
// addresses only, never from loopback or private hosts (platform/
// picture_address), never with the Authorization header, at most kMaxBytes.
// One download per address at a time, shared by every view waiting for it;
// decoded on a worker straight to the size asked for; decoded pictures kept
// in one cache bounded by the memory they take. Destroying the fetcher
// cancels its downloads. Every failure gives a null image, so callers show
// their fallback.
class ImageFetcher : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kMaxBytes = 20 * 1024 * 1024;
    // The box a picture is decoded into when the caller names none.
    static constexpr QSize kDefaultBound{2048, 2048};
    static constexpr qint64 kCacheBytes = 64 * 1024 * 1024;

    explicit ImageFetcher(QObject *parent = nullptr);
    ~ImageFetcher() override;

    // The address when it may be asked for at all: absolute https or data.
    static std::optional<QUrl> acceptedAddress(const QString &address);

    // The picture at `address` decoded to fit `bound` as `mode` says (never
    // enlarged).
    QCoro::Task<QImage> fetch(QString address, QSize bound = kDefaultBound,
                              Qt::AspectRatioMode mode = Qt::KeepAspectRatio);

    // Shared by every fetcher of the process.
    static ImageCache &cache();

private:
    QFuture<QImage> startDecode(const QUrl &url, const QString &key, QSize bound, Qt::AspectRatioMode mode);
    QFuture<QByteArray> sharedDownload(const QUrl &url);
    QCoro::Task<QByteArray> download(QUrl url);

    std::unique_ptr<HttpClient> m_client;
    QHash<QString, QFuture<QByteArray>> m_downloads;   // by address, while in flight
    QHash<QString, QFuture<QImage>> m_decodes;         // by address and size, while in flight
    QSet<QString> m_failed;                            // not asked for again by this fetcher
};

} // namespace zl
