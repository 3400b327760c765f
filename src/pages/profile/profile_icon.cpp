#include "pages/profile/profile_icon.h"

#include "widgets/theme/style_helper.h"

#include <QPainter>
#include <QPainterPath>

namespace zl {

ProfileIcon::ProfileIcon(Shape shape, int size, QColor color, QWidget *parent)
    : QWidget(parent), m_shape(shape), m_color(color)
{
    setFixedSize(size, size);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void ProfileIcon::setShape(Shape shape)
{
    m_shape = shape;
    update();
}

void ProfileIcon::setColor(const QColor &color)
{
    m_color = color;
    update();
}

void ProfileIcon::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor color = m_color.isValid() ? m_color : StyleHelper::muted();
    const double s = width();
    p.scale(s / 24.0, s / 24.0);
    QPen pen(color, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    switch (m_shape) {
    case Shape::person:
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawEllipse(QPointF(12, 8), 4, 4);
        p.drawPie(QRectF(4, 13, 16, 14), 0, 180 * 16);
        break;
    case Shape::history:
        p.drawEllipse(QPointF(12, 12), 8, 8);
        p.drawLine(QPointF(12, 12), QPointF(12, 7.5));
        p.drawLine(QPointF(12, 12), QPointF(15, 14));
        break;
    case Shape::bookmark: {
        QPainterPath path;
        path.moveTo(7, 4);
        path.lineTo(17, 4);
        path.lineTo(17, 20);
        path.lineTo(12, 16);
        path.lineTo(7, 20);
        path.closeSubpath();
        p.drawPath(path);
        break;
    }
    case Shape::people:
        p.drawEllipse(QPointF(9, 8), 3, 3);
        p.drawArc(QRectF(3, 13, 12, 10), 0, 180 * 16);
        p.drawEllipse(QPointF(16.5, 9), 2.5, 2.5);
        p.drawArc(QRectF(13, 14, 8, 8), 0, 180 * 16);
        break;
    case Shape::groups:
        p.drawEllipse(QPointF(12, 8), 2.8, 2.8);
        p.drawArc(QRectF(7, 13, 10, 9), 0, 180 * 16);
        p.drawEllipse(QPointF(5.5, 10), 2, 2);
        p.drawEllipse(QPointF(18.5, 10), 2, 2);
        break;
    case Shape::settings:
        p.drawEllipse(QPointF(12, 12), 3, 3);
        for (int i = 0; i < 8; ++i) {
            p.save();
            p.translate(12, 12);
            p.rotate(i * 45);
            p.drawLine(QPointF(0, 5.5), QPointF(0, 8.5));
            p.restore();
        }
        break;
    case Shape::help: {
        p.drawEllipse(QPointF(12, 12), 8.5, 8.5);
        QPainterPath q;
        q.moveTo(9.5, 9.5);
        q.cubicTo(9.5, 6.5, 14.5, 6.5, 14.5, 9.5);
        q.cubicTo(14.5, 11.5, 12, 11.5, 12, 13.5);
        p.drawPath(q);
        p.drawPoint(QPointF(12, 16.5));
        break;
    }
    case Shape::chevron:
        p.drawLine(QPointF(10, 7), QPointF(15, 12));
        p.drawLine(QPointF(15, 12), QPointF(10, 17));
        break;
    case Shape::verified:
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawEllipse(QPointF(12, 12), 9.5, 9.5);
        p.setPen(QPen(Qt::white, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawLine(QPointF(7.5, 12.5), QPointF(10.5, 15.5));
        p.drawLine(QPointF(10.5, 15.5), QPointF(16.5, 9));
        break;
    case Shape::shield: {
        QPainterPath path;
        path.moveTo(12, 3);
        path.lineTo(19, 6);
        path.lineTo(19, 11);
        path.cubicTo(19, 16, 15.5, 19.5, 12, 21);
        path.cubicTo(8.5, 19.5, 5, 16, 5, 11);
        path.lineTo(5, 6);
        path.closeSubpath();
        p.drawPath(path);
        break;
    }
    case Shape::checkCircle:
        p.drawEllipse(QPointF(12, 12), 8.5, 8.5);
        p.drawLine(QPointF(8, 12.5), QPointF(11, 15.5));
        p.drawLine(QPointF(11, 15.5), QPointF(16, 9.5));
        break;
    case Shape::article:
        p.drawRoundedRect(QRectF(5, 3.5, 14, 17), 2, 2);
        for (double y : {8.0, 12.0, 16.0})
            p.drawLine(QPointF(8, y), QPointF(16, y));
        break;
    case Shape::graph:
        p.drawLine(QPointF(4, 19), QPointF(9, 12));
        p.drawLine(QPointF(9, 12), QPointF(13, 15));
        p.drawLine(QPointF(13, 15), QPointF(20, 6));
        break;
    case Shape::chat: {
        QPainterPath path;
        path.addRoundedRect(QRectF(3.5, 4.5, 17, 12), 3, 3);
        p.drawPath(path);
        p.drawLine(QPointF(8, 16.5), QPointF(7, 20.5));
        p.drawLine(QPointF(7, 20.5), QPointF(12, 16.5));
        break;
    }
    case Shape::quiz:
        p.drawRoundedRect(QRectF(4, 4, 16, 16), 2, 2);
        p.drawLine(QPointF(8, 9), QPointF(16, 9));
        p.drawLine(QPointF(8, 13), QPointF(16, 13));
        p.drawLine(QPointF(8, 17), QPointF(12, 17));
        break;
    case Shape::remove:
        p.drawLine(QPointF(5, 7), QPointF(19, 7));
        p.drawRect(QRectF(7, 7, 10, 13));
        p.drawLine(QPointF(10, 4), QPointF(14, 4));
        break;
    }
}

} // namespace zl
