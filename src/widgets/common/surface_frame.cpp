#include "widgets/common/surface_frame.h"

#include "widgets/theme/style_helper.h"

namespace zl {

SurfaceFrame::SurfaceFrame(int radius, QWidget *parent)
    : QFrame(parent), m_ground(radius, StyleHelper::surface(), StyleHelper::border())
{
    // A plain 1 px box keeps the contents 1 px in, through every style change.
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setLineWidth(1);
}

void SurfaceFrame::restyle()
{
    setColors(StyleHelper::surface(), StyleHelper::border());
}

void SurfaceFrame::setColors(const QColor &fill, const QColor &border)
{
    m_ground.setColors(fill, border);
    update();
}

void SurfaceFrame::paintEvent(QPaintEvent *)
{
    m_ground.paint(this);
}

} // namespace zl
