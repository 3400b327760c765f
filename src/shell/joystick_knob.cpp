/*
 * Turns mouse events on the knob into taps, double taps and vertical drags, and draws the knob and
 * the edge thumb at an adjustable opacity. A press stays undecided until it moves far enough to be
 * a drag or is released, which starts m_tapTimer; tapped() follows when that timer runs out
 * undisturbed. The thumb has no second gesture to tell apart, so it reports its tap on release.
 */
#include "shell/joystick_knob.h"

#include "widgets/common/app_icons.h"
#include "widgets/theme/style_helper.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyleHints>
#include <QTimer>

#include <cmath>

namespace zl {

JoystickKnob::JoystickKnob(QWidget *parent)
    : QWidget(parent)
    , m_tapTimer(new QTimer(this))
{
    setObjectName(QStringLiteral("joystick-knob"));
    setFixedSize(kWidth, kHeight);
    setCursor(Qt::SizeVerCursor);
    setToolTip(QStringLiteral("拖动滚动页面"));
    m_tapTimer->setSingleShot(true);
    m_tapTimer->setInterval(QApplication::styleHints()->mouseDoubleClickInterval());
    connect(m_tapTimer, &QTimer::timeout, this, &JoystickKnob::tapped);
}

void JoystickKnob::setOpacity(double opacity)
{
    m_opacity = opacity;
    update();
}

void JoystickKnob::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_pressed = true;
    m_dragging = false;
    // The release of a double tap may never come: the panel goes away under it.
    m_secondTap = false;
    // Global, because the knob may move under the pointer during a drag, which would falsify
    // positions relative to the widget.
    m_pressY = event->globalPosition().y();
}

void JoystickKnob::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_pressed)
        return;
    const double y = event->globalPosition().y();
    // Vertical distance alone counts, so a sideways pull starts no drag. With a start distance of
    // 10, a press at 300 becomes one at 290 or 310. The signal carries the press position and
    // dragMoved() follows in the same event, so the first 10 pixels are not lost.
    if (!m_dragging && std::abs(y - m_pressY) >= QApplication::styleHints()->startDragDistance()) {
        m_dragging = true;
        m_tapTimer->stop();
        emit dragStarted(m_pressY);
    }
    if (m_dragging)
        emit dragMoved(y);
}

void JoystickKnob::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_pressed)
        return;
    m_pressed = false;
    if (m_dragging) {
        m_dragging = false;
        emit dragEnded();
        return;
    }
    // This release ends a double tap; starting the timer here would send a single tap after it.
    if (m_secondTap) {
        m_secondTap = false;
        return;
    }
    m_tapTimer->start();
}

void JoystickKnob::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // The second press of a double click arrives here instead of in mousePressEvent(), so the
    // pending tap is cancelled and the press state set here too. A drag can therefore also start
    // from the second press.
    m_tapTimer->stop();
    m_pressed = true;
    m_dragging = false;
    m_pressY = event->globalPosition().y();
    m_secondTap = true;
    emit doubleTapped();
}

void JoystickKnob::paintEvent(QPaintEvent *)
{
    if (m_opacity <= 0)
        return;
    QPainter p(this);
    p.setOpacity(m_opacity);
    p.setRenderHint(QPainter::Antialiasing);
    const ColorScheme &scheme = StyleHelper::scheme();
    QColor fill = scheme.surfaceContainerHigh;
    fill.setAlphaF(0.82);
    QColor border = scheme.outlineVariant;
    border.setAlphaF(0.8);
    p.setPen(QPen(border, 1));
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    AppIcons::paint(p, AppIcons::Kind::gamepad, QRectF(width() / 2.0 - 13, height() / 2.0 - 13, 26, 26),
                    scheme.onSurfaceVariant);
}

EdgeThumb::EdgeThumb(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("edge-thumb"));
    setCursor(Qt::PointingHandCursor);
    setToolTip(QStringLiteral("显示摇杆"));
}

void EdgeThumb::setOpacity(double opacity)
{
    m_opacity = opacity;
    update();
}

void EdgeThumb::mouseReleaseEvent(QMouseEvent *event)
{
    // A release outside the thumb cancels the tap.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit tapped();
}

void EdgeThumb::paintEvent(QPaintEvent *)
{
    if (m_opacity <= 0)
        return;
    QPainter p(this);
    p.setOpacity(m_opacity);
    p.setRenderHint(QPainter::Antialiasing);
    // Rounded on its left side only: the right runs off the edge.
    const double r = 6;
    QPainterPath path;
    // With a width of 12 the rectangle is 18 wide, so its right corners begin at x = 12, where the
    // clip ends.
    path.addRoundedRect(QRectF(0, 0, width() + r, height()), r, r);
    p.setClipRect(rect());
    p.setPen(Qt::NoPen);
    p.setBrush(StyleHelper::scheme().primary);
    p.drawPath(path);
}

} // namespace zl
