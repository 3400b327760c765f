/*
 * Paints a checkable button as a track with a thumb, taking the colours and the thumb's size and
 * side from the checked state at paint time, while QAbstractButton handles clicks and toggling.
 */
#include "widgets/common/switch_button.h"

#include "widgets/theme/style_helper.h"

#include <QPainter>

namespace zl {

SwitchButton::SwitchButton(QWidget *parent) : QAbstractButton(parent)
{
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(sizeHint());
}

void SwitchButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const ColorScheme &scheme = StyleHelper::scheme();
    const QRectF track = QRectF(rect()).adjusted(1, 1, -1, -1);
    painter.setPen(isChecked() ? Qt::NoPen : QPen(scheme.outline, 1.5));
    painter.setBrush(isChecked() ? scheme.primary : scheme.surfaceContainerHighest);
    painter.drawRoundedRect(track, track.height() / 2, track.height() / 2);
    // At 46 by 26 the track is 44 by 24: checked, the thumb is 16 wide at x 25; unchecked, it is
    // 12 wide at x 7.
    const double d = isChecked() ? track.height() - 8 : track.height() - 12;
    const double x = isChecked() ? track.right() - 4 - d : track.left() + 6;
    painter.setPen(Qt::NoPen);
    painter.setBrush(isChecked() ? scheme.onPrimary : scheme.outline);
    painter.drawEllipse(QRectF(x, track.center().y() - d / 2, d, d));
    if (hasFocus()) {
        painter.setPen(QPen(scheme.primary, 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 13, 13);
    }
}

} // namespace zl
