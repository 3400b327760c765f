/*
 * Paints a busy ring whose arc grows, shrinks, turns and pulses while it is on view. One endless
 * animation is the clock: each value change asks for a repaint, and paintEvent works out the whole
 * picture from the animation's position. Showing the widget starts or resumes that clock, and
 * hiding it pauses it.
 */
#include "widgets/common/app_loading_indicator.h"

#include <QEasingCurve>
#include <QPainter>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace zl {

namespace {

// One grow-and-shrink of the indeterminate arc.
constexpr int kArcCycleMs = 1333;

const QEasingCurve &fastOutSlowIn()
{
    // Built once and shared. The spline starts at (0, 0) by itself, so one segment ending at (1,
    // 1) completes it.
    static const QEasingCurve curve = [] {
        QEasingCurve c(QEasingCurve::BezierSpline);
        c.addCubicBezierSegment(QPointF(0.4, 0.0), QPointF(0.2, 1.0), QPointF(1.0, 1.0));
        return c;
    }();
    return curve;
}

} // namespace

AppLoadingIndicator::AppLoadingIndicator(double size, QWidget *parent)
    : QWidget(parent)
    , m_size(size)
    , m_controller(new QVariantAnimation(this))
{
    const int side = static_cast<int>(std::ceil(size));
    setFixedSize(side, side);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_controller->setStartValue(0.0);
    m_controller->setEndValue(1.0);
    m_controller->setDuration(kTurnMs);
    // Loops without end; the first showEvent starts it.
    m_controller->setLoopCount(-1);
    connect(m_controller, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
}

QSize AppLoadingIndicator::sizeHint() const
{
    const int side = static_cast<int>(std::ceil(m_size));
    return {side, side};
}

double AppLoadingIndicator::scaleAt(double t)
{
    // 0.86 at t 0 and 1 and full size at 0.5, so nothing jumps where one turn meets the next.
    return 0.86 + 0.14 * (1.0 - 2.0 * std::abs(t - 0.5));
}

qint64 AppLoadingIndicator::elapsedMs() const
{
    // Counts across turns, because the arc's 1333 ms cycle must not restart with each turn.
    return qint64(std::max(0, m_controller->currentLoop())) * kTurnMs + m_controller->currentLoopTime();
}

// Nobody sees a hidden ring turn; it resumes where it was.
void AppLoadingIndicator::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_controller->state() == QAbstractAnimation::Paused)
        m_controller->resume();
    else if (m_controller->state() == QAbstractAnimation::Stopped)
        m_controller->start();
}

void AppLoadingIndicator::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    if (m_controller->state() == QAbstractAnimation::Running)
        m_controller->pause();
}

void AppLoadingIndicator::paintEvent(QPaintEvent *)
{
    const double t = m_controller->currentValue().toDouble();
    const qint64 ms = elapsedMs();
    const double cycle = double(ms % kArcCycleMs) / kArcCycleMs;
    const qint64 cycles = ms / kArcCycleMs;
    // The head runs ahead in the first half of a cycle, the tail catches up in
    // the second; each cycle starts where the last tail ended.
    const double head = fastOutSlowIn().valueForProgress(std::clamp(cycle / 0.5, 0.0, 1.0));
    const double tail = fastOutSlowIn().valueForProgress(std::clamp((cycle - 0.5) / 0.5, 0.0, 1.0));
    // A cycle ends at 270 + 360 = 630 degrees past its start, the same place as the 270 the next
    // one adds.
    const double startDeg = double((cycles * 270) % 360) + tail * 270.0 + cycle * 360.0;
    // Head and tail meet at both ends of a cycle; the floor of 1 degree keeps a mark visible
    // there.
    const double sweepDeg = std::max((head - tail) * 270.0, 1.0);

    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF centre(width() / 2.0, height() / 2.0);
    p.translate(centre);
    p.rotate(rotationAt(t) * 360.0);
    const double s = scaleAt(t);
    p.scale(s, s);

    // At size 20 the stroke is held at 2 and the radius is 9, so the outer edge falls on 10, half
    // the size.
    const double stroke = std::max(2.0, m_size * 0.09);
    const double r = m_size / 2.0 - stroke / 2.0;
    QPen pen(palette().color(QPalette::Highlight), stroke);
    pen.setCapStyle(Qt::SquareCap);
    p.setPen(pen);
    // Qt counts angles counter-clockwise from three o'clock in 1/16 degree;
    // the arc grows clockwise from twelve o'clock.
    const QRectF box(-r, -r, 2 * r, 2 * r);
    p.drawArc(box, int(std::lround((90.0 - startDeg) * 16.0)), int(std::lround(-sweepDeg * 16.0)));
}

} // namespace zl
