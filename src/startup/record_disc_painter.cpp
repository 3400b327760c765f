#include "startup/record_disc_painter.h"

#include "widgets/common/app_icon_cache.h"

#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace zl {

namespace {

// The record and its label drawn once at a size and kept: a frame then only
// places two images, where painting gradients, rings and a clipped label
// anew cost a frame's worth of time at the splash's sizes. Each cache holds
// the last size asked for; the first frame fills it on a worker thread, so
// it is guarded.
struct DiscImages {
    std::mutex lock;
    QImage body;
    QImage label;
    int px = 0;
    bool dark = false;
    qint64 iconKey = 0;
};

DiscImages &discImages()
{
    static DiscImages images;
    return images;
}

void paintBody(QPainter &painter, double diameter, bool dark)
{
    const double r = diameter / 2.0;
    const double holeR = diameter * RecordDiscPainter::kHoleFactor / 2.0;
    QPainterPath hole;
    hole.addEllipse(QPointF(0, 0), holeR, holeR);
    QPainterPath body;
    body.addEllipse(QPointF(0, 0), r, r);
    body = body.subtracted(hole);
    QRadialGradient shade(QPointF(0, 0), r);
    if (dark) {
        shade.setColorAt(0.0, QColor(0x3A, 0x42, 0x55));
        shade.setColorAt(0.55, QColor(0x1B, 0x20, 0x2C));
        shade.setColorAt(1.0, QColor(0x0A, 0x0D, 0x14));
    } else {
        shade.setColorAt(0.0, QColor(0x4A, 0x52, 0x63));
        shade.setColorAt(0.55, QColor(0x25, 0x2A, 0x35));
        shade.setColorAt(1.0, QColor(0x12, 0x15, 0x1C));
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(shade);
    painter.drawPath(body);

    // Grooves: thin light rings, stronger on the outer ones.
    painter.setBrush(Qt::NoBrush);
    for (int i = 0; i < 5; ++i) {
        const double gr = diameter * RecordDiscPainter::grooveFactor(i) / 2.0;
        QColor c = dark ? QColor(0xFF, 0xFF, 0xFF, 30 - 3 * i) : QColor(0xFF, 0xFF, 0xFF, 38 - 4 * i);
        painter.setPen(QPen(c, std::max(1.0, diameter * 0.003)));
        painter.drawEllipse(QPointF(0, 0), gr, gr);
    }
    // The rim catches a little light.
    painter.setPen(QPen(QColor(0xFF, 0xFF, 0xFF, dark ? 26 : 40), std::max(1.0, diameter * 0.004)));
    painter.drawEllipse(QPointF(0, 0), r - diameter * 0.002, r - diameter * 0.002);
}

// The icon clipped to the label less the hole, with the label's thin edge.
void paintLabel(QPainter &painter, double diameter, const QImage &icon)
{
    const double holeR = diameter * RecordDiscPainter::kHoleFactor / 2.0;
    const double labelD = diameter * RecordDiscPainter::kLabelFactor;
    QPainterPath hole;
    hole.addEllipse(QPointF(0, 0), holeR, holeR);
    QPainterPath label;
    label.addEllipse(QPointF(0, 0), labelD / 2.0, labelD / 2.0);
    painter.setClipPath(label.subtracted(hole));
    painter.drawImage(QRectF(-labelD / 2.0, -labelD / 2.0, labelD, labelD), icon,
                      QRectF(0, 0, icon.width(), icon.height()));
    painter.setClipping(false);
    painter.setPen(QPen(QColor(0, 0, 0, 60), std::max(1.0, diameter * 0.002)));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(QPointF(0, 0), labelD / 2.0, labelD / 2.0);
}

// An image of `side` logical pixels at `ratio`, origin at its centre.
template <typename Paint> QImage centredImage(double side, qreal ratio, Paint &&paint)
{
    const int px = std::max(1, int(std::ceil(side * ratio)) + 2);
    QImage image(px, px, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return {};
    image.fill(Qt::transparent);
    image.setDevicePixelRatio(ratio);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.translate(px / ratio / 2.0, px / ratio / 2.0);
    paint(p);
    return image;
}

void drawCentred(QPainter &painter, const QImage &image)
{
    const double side = image.width() / image.devicePixelRatio();
    painter.drawImage(QRectF(-side / 2.0, -side / 2.0, side, side), image);
}

} // namespace

namespace {

struct Kept {
    QImage icon;
    QImage body;
    QImage label;
};

// The icon is read under the same lock: the splash makes the images on a
// worker before its first frame, which paints on another.
Kept keptImages(double diameter, qreal ratio, bool dark)
{
    DiscImages &cache = discImages();
    const std::lock_guard<std::mutex> hold(cache.lock);
    const double labelD = diameter * RecordDiscPainter::kLabelFactor;
    const QImage icon = AppIconCache::roundLabel(int(std::ceil(labelD)), ratio);
    const int px = int(std::ceil(diameter * ratio));
    if (cache.px != px || cache.dark != dark || cache.iconKey != icon.cacheKey()) {
        cache.body = centredImage(diameter, ratio, [&](QPainter &p) { paintBody(p, diameter, dark); });
        cache.label = icon.isNull() ? QImage()
                                    : centredImage(labelD, ratio, [&](QPainter &p) { paintLabel(p, diameter, icon); });
        cache.px = px;
        cache.dark = dark;
        cache.iconKey = icon.cacheKey();
    }
    return {icon, cache.body, cache.label};
}

} // namespace

void RecordDiscPainter::prepare(double diameter, qreal ratio, bool dark)
{
    if (diameter > 0)
        (void)keptImages(diameter, ratio, dark);
}

void RecordDiscPainter::paint(QPainter &painter, QPointF centre, double diameter, double turns, bool dark,
                              const ColorScheme &scheme)
{
    if (diameter <= 0)
        return;
    const double labelD = diameter * kLabelFactor;

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.translate(centre);

    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const Kept kept = keptImages(diameter, ratio, dark);
    const QImage &icon = kept.icon;
    const QImage &body = kept.body;
    const QImage &label = kept.label;

    if (!body.isNull())
        drawCentred(painter, body);
    else
        paintBody(painter, diameter, dark);

    // The label turns with the disc; the rest of the record looks the same at
    // any angle.
    painter.rotate(std::fmod(turns, 1.0) * 360.0);
    if (!label.isNull()) {
        drawCentred(painter, label);
    } else if (!icon.isNull()) {
        paintLabel(painter, diameter, icon);
    } else {
        const double holeR = diameter * kHoleFactor / 2.0;
        QPainterPath hole;
        hole.addEllipse(QPointF(0, 0), holeR, holeR);
        QPainterPath labelPath;
        labelPath.addEllipse(QPointF(0, 0), labelD / 2.0, labelD / 2.0);
        painter.setClipPath(labelPath.subtracted(hole));
        painter.setPen(Qt::NoPen);
        painter.setBrush(scheme.surfaceContainerHighest);
        painter.drawEllipse(QPointF(0, 0), labelD / 2.0, labelD / 2.0);
        paintShield(painter, labelD, scheme);
        painter.setClipping(false);
        painter.setPen(QPen(QColor(0, 0, 0, 60), std::max(1.0, diameter * 0.002)));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(QPointF(0, 0), labelD / 2.0, labelD / 2.0);
    }
    painter.restore();
}

void RecordDiscPainter::paintShield(QPainter &painter, double labelDiameter, const ColorScheme &scheme)
{
    // A shield of about half the label, its top edge straight, its point down;
    // placed a little above the spindle hole's level so the hole does not eat it.
    const double s = labelDiameter * 0.46;
    QPainterPath shield;
    shield.moveTo(0, -s * 0.55);
    shield.lineTo(s * 0.42, -s * 0.38);
    shield.lineTo(s * 0.42, s * 0.02);
    shield.cubicTo(s * 0.42, s * 0.30, s * 0.20, s * 0.48, 0, s * 0.58);
    shield.cubicTo(-s * 0.20, s * 0.48, -s * 0.42, s * 0.30, -s * 0.42, s * 0.02);
    shield.lineTo(-s * 0.42, -s * 0.38);
    shield.closeSubpath();
    painter.setPen(Qt::NoPen);
    painter.setBrush(scheme.primary);
    painter.drawPath(shield);
}

} // namespace zl
