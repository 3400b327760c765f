#include "widgets/common/app_icon_cache.h"

#include "widgets/common/app_icon_pixels.h"

#include <QPainter>
#include <QPainterPath>

namespace zl {

namespace {

// The icon made at one size, kept until another is asked for.
struct Sized {
    QImage image;
    int side = 0;
    qreal ratio = 0;
};

struct IconState {
    bool tried = false;
    QImage image;
    Sized label;
    Sized square;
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

namespace {

// `kept` if it is at `side` and `ratio`, else the icon made anew by `make`
// at `side` logical pixels, kept in its place; null when there is no icon.
template <typename Make>
QImage sized(Sized &kept, int side, qreal ratio, Make make)
{
    if (side <= 0)
        return {};
    if (!kept.image.isNull() && kept.side == side && kept.ratio == ratio)
        return kept.image;
    const QImage image = AppIconCache::icon();
    if (image.isNull())
        return {};
    QImage made = make(image, qMax(1, qRound(side * ratio)));
    if (made.isNull())
        return {};
    made.setDevicePixelRatio(ratio);
    kept = Sized{made, side, ratio};
    return made;
}

} // namespace

QImage AppIconCache::roundLabel(int side, qreal devicePixelRatio)
{
    return sized(state().label, side, devicePixelRatio, [](const QImage &image, int px) {
        // An image, not a pixmap: the splash's first frame paints the record
        // on a worker thread, and not every platform can make pixmaps there.
        QImage label(px, px, QImage::Format_ARGB32_Premultiplied);
        if (label.isNull())
            return label;
        label.fill(Qt::transparent);
        QPainter p(&label);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        QPainterPath circle;
        circle.addEllipse(QRectF(0, 0, px, px));
        p.setClipPath(circle);
        p.drawImage(QRectF(0, 0, px, px), image);
        p.end();
        return label;
    });
}

QImage AppIconCache::square(int side, qreal devicePixelRatio)
{
    return sized(state().square, side, devicePixelRatio, [](const QImage &image, int px) {
        return image.scaled(px, px, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    });
}

} // namespace zl
