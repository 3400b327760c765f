#include "widgets/common/image_cache.h"

#include <algorithm>

namespace zl {

ImageCache::ImageCache(qint64 maxBytes) : m_images(qsizetype(std::max<qint64>(1, maxBytes / 1024)))
{
}

qint64 ImageCache::costOf(const QImage &image)
{
    return std::max<qint64>(1, (image.sizeInBytes() + 1023) / 1024) * 1024;
}

void ImageCache::insert(const QString &key, const QImage &image)
{
    if (image.isNull()) {
        m_images.remove(key);
        return;
    }
    // QCache drops an entry dearer than the whole bound and returns false.
    m_images.insert(key, new QImage(image), qsizetype(costOf(image) / 1024));
}

QImage ImageCache::find(const QString &key)
{
    const QImage *image = m_images.object(key);
    return image ? *image : QImage();
}

} // namespace zl
