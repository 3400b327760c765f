/*
 * Draws a fixed-size icon button whose selected state is set once at construction and only changes
 * the icon's colour; hover or keyboard focus adds a rounded background.
 */
#include "shell/nav_icon.h"

#include "widgets/theme/style_helper.h"

#include <QPainter>

namespace zl {

NavIcon::NavIcon(AppIcons::Kind icon, bool selected, QWidget *parent)
    : QAbstractButton(parent)
    , m_icon(icon)
    , m_selected(selected)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setFixedSize(sizeHint());
}

void NavIcon::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (underMouse() || hasFocus()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(StyleHelper::scheme().surfaceContainerHighest);
        painter.drawRoundedRect(rect().adjusted(2, 2, -2, -2), 10, 10);
    }
    const QColor color = m_selected ? StyleHelper::text() : StyleHelper::muted();
    // Insets of 11 on each side leave a 22 pixel icon in the 44 pixel button.
    AppIcons::paint(painter, m_icon, QRectF(rect()).adjusted(11, 11, -11, -11), color);
}

} // namespace zl
