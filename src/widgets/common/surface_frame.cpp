#include "widgets/common/surface_frame.h"

#include "widgets/theme/style_helper.h"

#include <QPainter>

namespace zl {

SurfaceFrame::SurfaceFrame(int radius, QWidget *parent)
    : QFrame(parent), m_radius(radius), m_fill(StyleHelper::surface()), m_border(StyleHelper::border())
{
    // A plain 1 px box keeps the contents 1 px in, through every style change.
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setLineWidth(1);
}

void SurfaceFrame::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(m_border, 1));
    p.setBrush(m_fill);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), m_radius - 0.5, m_radius - 0.5);
}

} // namespace zl
