#include "startup/record_disc_painter.h"

#include "startup/app_icon_cache.h"

#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cmath>

namespace zl {

void RecordDiscPainter::paint(QPainter &painter, QPointF centre, double diameter, double turns, bool dark,
                              const ColorScheme &scheme)
{
    if (diameter <= 0)
        return;
    const double r = diameter / 2.0;
    const double holeR = diameter * kHoleFactor / 2.0;
    const double labelD = diameter * kLabelFactor;

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.translate(centre);

    // The hole is cut out of every layer, so what lies beneath shows through.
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
        const double gr = diameter * grooveFactor(i) / 2.0;
        QColor c = dark ? QColor(0xFF, 0xFF, 0xFF, 30 - 3 * i) : QColor(0xFF, 0xFF, 0xFF, 38 - 4 * i);
        painter.setPen(QPen(c, std::max(1.0, diameter * 0.003)));
        painter.drawEllipse(QPointF(0, 0), gr, gr);
    }
    // The rim catches a little light.
    painter.setPen(QPen(QColor(0xFF, 0xFF, 0xFF, dark ? 26 : 40), std::max(1.0, diameter * 0.004)));
    painter.drawEllipse(QPointF(0, 0), r - diameter * 0.002, r - diameter * 0.002);

    // The label turns with the disc; the rest of the record looks the same at
    // any angle.
    painter.rotate(std::fmod(turns, 1.0) * 360.0);
    QPainterPath label;
    label.addEllipse(QPointF(0, 0), labelD / 2.0, labelD / 2.0);
    painter.setClipPath(label.subtracted(hole));
    const int side = int(std::ceil(labelD));
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QImage icon = AppIconCache::roundLabel(side, ratio);
    if (!icon.isNull()) {
        painter.drawImage(QRectF(-labelD / 2.0, -labelD / 2.0, labelD, labelD), icon,
                          QRectF(0, 0, icon.width(), icon.height()));
    } else {
        painter.setPen(Qt::NoPen);
        painter.setBrush(scheme.surfaceContainerHighest);
        painter.drawEllipse(QPointF(0, 0), labelD / 2.0, labelD / 2.0);
        paintShield(painter, labelD, scheme);
    }
    painter.setClipping(false);
    painter.setPen(QPen(QColor(0, 0, 0, 60), std::max(1.0, diameter * 0.002)));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(QPointF(0, 0), labelD / 2.0, labelD / 2.0);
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
