/*
 * Paints a rounded, bordered box from a picture kept between paints. Both paint overloads end in
 * the same check of pixel size and device ratio, and setLook covers the remaining inputs by
 * dropping the picture. Only when the check fails is sharedpictures asked for a picture, with
 * drawBox doing the drawing.
 */
#include "widgets/common/rounded_ground.h"

#include "widgets/common/shared_pictures.h"

#include <QPainter>
#include <QWidget>

namespace zl {

RoundedGround::RoundedGround(double radius, const QColor &fill, const QColor &border)
    : m_radius(radius), m_fill(fill), m_border(border)
{
}

void RoundedGround::setLook(double radius, const QColor &fill, const QColor &border)
{
    // An unchanged look keeps the picture, so setting the same colours again costs no redraw.
    if (radius == m_radius && fill == m_fill && border == m_border)
        return;
    m_radius = radius;
    m_fill = fill;
    m_border = border;
    // A null image has size 0 by 0, which never equals the non-empty size paint() compares with,
    // so the next paint fetches a new one.
    m_drawn = QImage();
}

void RoundedGround::paint(QWidget *widget)
{
    QPainter painter(widget);
    paint(painter, widget);
}

void RoundedGround::paint(QPainter &painter, const QWidget *widget)
{
    const double dpr = widget->devicePixelRatioF();
    const QSize pixels = (QSizeF(widget->size()) * dpr).toSize();
    if (pixels.isEmpty())
        return;
    if (m_drawn.size() != pixels || m_drawn.devicePixelRatio() != dpr) {
        const QString key = QStringLiteral("ground|%1x%2@%3|%4|%5|%6")
                                    .arg(widget->width())
                                    .arg(widget->height())
                                    .arg(dpr)
                                    .arg(m_radius)
                                    .arg(m_fill.rgba())
                                    .arg(m_border.rgba());
        // Size and box are in the widget's own units; the ratio is passed separately.
        m_drawn = sharedpictures::drawn(key, widget->size(), dpr, [&](QPainter &p) {
            drawBox(p, widget->rect(), m_radius, m_fill, m_border);
        });
    }
    painter.drawImage(QPointF(0, 0), m_drawn);
}

void RoundedGround::drawBox(QPainter &painter, const QRectF &box, double radius, const QColor &fill,
                            const QColor &border)
{
    // Restored at the end, so a caller's painter keeps its own pen, brush and hints.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // For a box 100 wide with radius 10 the path runs from 0.5 to 99.5 with radius 9.5, and half
    // the pen's width brings the outer edge back to 0, 100 and 10.
    painter.setPen(QPen(border, 1));
    painter.setBrush(fill);
    // The 1 px pen is centred half a pixel inside the edge.
    painter.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), radius - 0.5, radius - 0.5);
    painter.restore();
}

} // namespace zl
