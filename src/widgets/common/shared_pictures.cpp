#include "widgets/common/shared_pictures.h"

#include "services/core/sign_in_scope.h"

#include <QCache>
#include <QPainter>

#include <algorithm>

namespace zl::sharedpictures {

namespace {

// In kilobytes: a few screens' worth of cards and tags.
constexpr qsizetype kMostKilobytes = 24 * 1024;

QCache<QString, QImage> &pictures()
{
    // A pill shows a text: what one sign-in's pages showed is not kept for the next.
    static QCache<QString, QImage> cache(kMostKilobytes);
    static const bool watching = SignInScope::clearOnChange(cache);
    Q_UNUSED(watching);
    return cache;
}

} // namespace

QImage find(const QString &key)
{
    const QImage *picture = pictures().object(key);
    return picture ? *picture : QImage();
}

void keep(const QString &key, const QImage &picture)
{
    if (picture.isNull())
        return;
    pictures().insert(key, new QImage(picture), std::max<qsizetype>(1, picture.sizeInBytes() / 1024));
}

QImage drawn(const QString &key, QSize size, double dpr, const std::function<void(QPainter &)> &draw)
{
    QImage picture = find(key);
    if (!picture.isNull())
        return picture;
    picture = QImage((QSizeF(size) * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
    picture.setDevicePixelRatio(dpr);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    draw(painter);
    painter.end();
    keep(key, picture);
    return picture;
}

} // namespace zl::sharedpictures
