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

void SurfaceFrame::restyle()
{
    m_fill = StyleHelper::surface();
    m_border = StyleHelper::border();
    m_ground = QImage();
    update();
}

void SurfaceFrame::paintEvent(QPaintEvent *)
{
    // The rounded outline is filled span by span; a fade draws the card
    // every frame, so it is drawn once per size and copied after.
    const double dpr = devicePixelRatioF();
    const QSize pixels = (QSizeF(size()) * dpr).toSize();
    if (pixels.isEmpty())
        return;
    if (m_ground.size() != pixels || m_ground.devicePixelRatio() != dpr) {
        m_ground = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        m_ground.setDevicePixelRatio(dpr);
        m_ground.fill(Qt::transparent);
        QPainter p(&m_ground);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(m_border, 1));
        p.setBrush(m_fill);
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), m_radius - 0.5, m_radius - 0.5);
    }
    QPainter(this).drawImage(QPointF(0, 0), m_ground);
}

} // namespace zl
