#pragma once

#include <QColor>
#include <QImage>
#include <QRectF>

class QPainter;

class QWidget;

namespace zl {

// A card's ground: its fill inside a 1 px border with rounded corners, as a
// style sheet of "background; border: 1px solid; border-radius" draws it.
// Drawn once per size and look and copied on each paint: the anti-aliased
// outline is filled span by span, and a fade draws every card each frame.
class RoundedGround {
public:
    RoundedGround(double radius, const QColor &fill, const QColor &border);

    // Drop the drawn copy when the look changes.
    void setLook(double radius, const QColor &fill, const QColor &border);
    void setColors(const QColor &fill, const QColor &border) { setLook(m_radius, fill, border); }
    // Over the whole of `widget`, from inside its paint event.
    void paint(QWidget *widget);
    // The same through a painter already open on `widget`.
    void paint(QPainter &painter, const QWidget *widget);

    // The box itself, its border's outer edge on `box`.
    static void drawBox(QPainter &painter, const QRectF &box, double radius, const QColor &fill, const QColor &border);

private:
    double m_radius;
    QColor m_fill;
    QColor m_border;
    QImage m_drawn;
};

} // namespace zl
