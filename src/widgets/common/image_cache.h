#pragma once

#include <QCache>
#include <QImage>
#include <QString>

namespace zl {

// Decoded pictures by key, bounded by the memory their pixels take: the least
// recently used go first once the bound is passed. A picture larger than the
// whole bound is not kept. Drawing thread only.
class ImageCache {
public:
    explicit ImageCache(qint64 maxBytes);

    void insert(const QString &key, const QImage &image);
    // A null image when absent.
    QImage find(const QString &key);
    void clear() { m_images.clear(); }

    qint64 maxBytes() const { return qint64(m_images.maxCost()) * 1024; }
    qint64 totalBytes() const { return qint64(m_images.totalCost()) * 1024; }
    qsizetype count() const { return m_images.count(); }

    static qint64 costOf(const QImage &image);

private:
    QCache<QString, QImage> m_images;   // costs in KiB
};

} // namespace zl
