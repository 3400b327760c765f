/*
 * Draws the handle and fades it by one opacity value that setShown() steers and paintEvent()
 * reads. The animation writes that value and asks for a repaint at each step. Pointer input is
 * switched at once, ahead of the fade.
 */
#include "shell/menu_handle.h"

#include "widgets/common/app_icons.h"
#include "widgets/theme/style_helper.h"

#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

namespace zl {

MenuHandle::MenuHandle(QWidget *parent)
    : QAbstractButton(parent)
    , m_fade(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("desktop-menu-handle"));
    setFixedSize(kWidth, kHeight);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    setToolTip(QStringLiteral("菜单"));
    m_fade->setDuration(kFadeMs);
    connect(m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_opacity = value.toDouble();
        update();
    });
}

void MenuHandle::setShown(bool shown)
{
    if (m_shown == shown)
        return;
    m_shown = shown;
    setAttribute(Qt::WA_TransparentForMouseEvents, !shown);
    m_fade->stop();
    // Starting from the current opacity lets a change of mind halfway, say at 0.4, go on from
    // there without a jump.
    m_fade->setStartValue(m_opacity);
    m_fade->setEndValue(shown ? 1.0 : 0.0);
    if (isVisible()) {
        m_fade->start();
    } else {
        m_opacity = shown ? 1.0 : 0.0;
        update();
    }
}

void MenuHandle::paintEvent(QPaintEvent *)
{
    if (m_opacity <= 0.0)
        return;
    QPainter painter(this);
    painter.setOpacity(m_opacity);
    painter.setRenderHint(QPainter::Antialiasing);
    const ColorScheme &scheme = StyleHelper::scheme();
    QPainterPath path;
    // The right side reaches 8 pixels past the widget, so the outline there is clipped and the tab
    // seems to grow out of the edge.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, 8, -0.5);
    path.addRoundedRect(r, 10, 10);
    painter.setPen(QPen(scheme.outlineVariant, 1));
    painter.setBrush(scheme.surfaceContainerHigh);
    painter.drawPath(path);
    AppIcons::paint(painter, AppIcons::Kind::chevronLeft, QRectF(3, kHeight / 2.0 - 8, 16, 16), scheme.onSurface);
}

} // namespace zl
