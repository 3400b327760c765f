/*
 * Paints one icon over its whole fixed square, looking up the muted colour at paint time when none
 * was set.
 */
#include "pages/profile/profile_icon.h"

#include "widgets/theme/style_helper.h"

#include <QPainter>

namespace zl {

ProfileIcon::ProfileIcon(AppIcons::Kind shape, int size, QColor color, QWidget *parent)
    : QWidget(parent), m_shape(shape), m_color(color)
{
    setFixedSize(size, size);
    // Mouse events pass through to the widget underneath, so the icon does not block clicks there.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void ProfileIcon::setShape(AppIcons::Kind shape)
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
    AppIcons::paint(p, m_shape, QRectF(rect()), m_color.isValid() ? m_color : StyleHelper::muted());
}

} // namespace zl
