#include "widgets/common/app_icon_cache.h"

#include "widgets/common/app_icon_pixels.h"

#include <QPainter>
#include <QPainterPath>

namespace zl {

namespace {

struct IconState {
    bool tried = false;
    QImage image;
    QImage label;
    int labelSide = 0;
    qreal labelRatio = 0;
    QImage square;
    int squareSide = 0;
    qreal squareRatio = 0;
};

IconState &state()
{
    static IconState s;
    return s;
}

} // namespace

bool AppIconCache::warm()
{
    IconState &s = state();
    if (!s.image.isNull())
        return true;
    s.tried = true;
    // Decoded at build time: no image reader (and none of its plug-ins) on
    // the way to the first frame. The image reads the compiled-in words in
    // place; anything that would change it works on a copy.
    s.image = QImage(reinterpret_cast<const uchar *>(kAppIconPixels), kAppIconPixelsWidth, kAppIconPixelsHeight,
                     QImage::Format_ARGB32_Premultiplied);
    return !s.image.isNull();
}

QImage AppIconCache::icon()
{
    IconState &s = state();
    if (s.image.isNull() && !s.tried)
        warm();
    return s.image;
}

QImage AppIconCache::roundLabel(int side, qreal devicePixelRatio)
{
    IconState &s = state();
    if (side <= 0)
        return {};
    if (!s.label.isNull() && s.labelSide == side && s.labelRatio == devicePixelRatio)
        return s.label;
    const QImage image = icon();
    if (image.isNull())
        return {};
    const int px = qMax(1, qRound(side * devicePixelRatio));
    // An image, not a pixmap: the splash's first frame paints the record on a
    // worker thread, and not every platform can make pixmaps there.
    QImage label(px, px, QImage::Format_ARGB32_Premultiplied);
    if (label.isNull())
        return {};
    label.fill(Qt::transparent);
    {
        QPainter p(&label);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        QPainterPath circle;
        circle.addEllipse(QRectF(0, 0, px, px));
        p.setClipPath(circle);
        p.drawImage(QRectF(0, 0, px, px), image);
    }
    label.setDevicePixelRatio(devicePixelRatio);
    s.label = label;
    s.labelSide = side;
    s.labelRatio = devicePixelRatio;
    return label;
}

QImage AppIconCache::square(int side, qreal devicePixelRatio)
{
    IconState &s = state();
    if (side <= 0)
        return {};
    if (!s.square.isNull() && s.squareSide == side && s.squareRatio == devicePixelRatio)
        return s.square;
    const QImage image = icon();
    if (image.isNull())
        return {};
    const int px = qMax(1, qRound(side * devicePixelRatio));
    QImage scaled = image.scaled(px, px, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    scaled.setDevicePixelRatio(devicePixelRatio);
    s.square = scaled;
    s.squareSide = side;
    s.squareRatio = devicePixelRatio;
    return scaled;
}

} // namespace zl
