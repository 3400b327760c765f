#pragma once

#include <QCoroTask>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>

namespace zl {

class HttpClient;

// The one way pages load images named by platform content: http, https and
// data addresses only, never with the Authorization header, at most 8 MiB
// and a bounded decoded size. Answers are cached per address for the
// fetcher's life; destroying it cancels what is in flight. Every failure
// gives a null image, so callers show their fallback.
class ImageFetcher : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kMaxBytes = 8 * 1024 * 1024;
    static constexpr int kMaxSide = 8192;
    static constexpr qint64 kMaxPixels = 32LL * 1024 * 1024;

    explicit ImageFetcher(QObject *parent = nullptr);
    ~ImageFetcher() override;

    // The address when it may be fetched: absolute http, https or data.
    static std::optional<QUrl> acceptedAddress(const QString &address);
    // Decodes within the limits; a null image otherwise.
    static QImage decode(const QByteArray &bytes);

    QCoro::Task<QImage> fetch(QString address);

private:
    QCoro::Task<QByteArray> download(QUrl url);

    std::unique_ptr<HttpClient> m_client;
    QHash<QString, QImage> m_cache;
};

} // namespace zl
