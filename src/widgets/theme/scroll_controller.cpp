/*
 * Reads and moves the vertical scroll bar of at most one attached view and reports movement, range
 * changes and view changes through one signal. attach wires the bar and the view's destruction to
 * it, and detach undoes this. At most one animation runs at a time, and jumping, animating anew,
 * detaching or destroying the controller stops it first.
 */
#include "widgets/theme/scroll_controller.h"

#include <QAbstractScrollArea>
#include <QScrollBar>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace zl {

ScrollController::ScrollController(QObject *parent)
    : QObject(parent)
{
}

ScrollController::~ScrollController()
{
    stopAnimation();
}

void ScrollController::attach(QAbstractScrollArea *view)
{
    if (view == m_view)
        return;
    // Replacing a view emits changed twice: once from detach with no view, then once with the new
    // one.
    if (m_view)
        detach(m_view);
    if (!view)
        return;
    m_view = view;
    QScrollBar *bar = view->verticalScrollBar();
    m_valueConnection = connect(bar, &QScrollBar::valueChanged, this, &ScrollController::changed);
    m_rangeConnection = connect(bar, &QScrollBar::rangeChanged, this, &ScrollController::changed);
    m_destroyedConnection = connect(view, &QObject::destroyed, this, [this] {
        stopAnimation();
        disconnect(m_valueConnection);
        disconnect(m_rangeConnection);
        disconnect(m_destroyedConnection);
        // Announced from QWidget's destructor, when the view is a scroll
        // area no longer: what hears the change must not read it.
        m_view = nullptr;
        emit changed();
    });
    emit changed();
}

void ScrollController::detach(QAbstractScrollArea *view)
{
    // A page may detach late, after another view has taken over; the current view then stays
    // attached.
    if (!view || view != m_view)
        return;
    stopAnimation();
    disconnect(m_valueConnection);
    disconnect(m_rangeConnection);
    disconnect(m_destroyedConnection);
    // Cleared before the signal, so listeners already read zeros.
    m_view = nullptr;
    emit changed();
}

double ScrollController::pixels() const
{
    return m_view ? m_view->verticalScrollBar()->value() : 0.0;
}

double ScrollController::minScrollExtent() const
{
    return m_view ? m_view->verticalScrollBar()->minimum() : 0.0;
}

double ScrollController::maxScrollExtent() const
{
    return m_view ? m_view->verticalScrollBar()->maximum() : 0.0;
}

double ScrollController::viewportHeight() const
{
    return m_view ? m_view->viewport()->height() : 0.0;
}

void ScrollController::jumpTo(double pixels)
{
    // A running animation would otherwise overwrite the jump on its next tick.
    stopAnimation();
    if (m_view)
        m_view->verticalScrollBar()->setValue(int(std::lround(pixels)));
}

void ScrollController::animateTo(double pixels, int durationMs, QEasingCurve curve)
{
    stopAnimation();
    if (!m_view)
        return;
    m_animation = new QVariantAnimation(this);
    // Start and end are both doubles because QVariantAnimation needs matching types to
    // interpolate. this-> is needed since the parameter hides the method.
    m_animation->setStartValue(this->pixels());
    m_animation->setEndValue(pixels);
    // QVariantAnimation does not accept a negative duration; zero goes straight to the end value.
    m_animation->setDuration(std::max(0, durationMs));
    m_animation->setEasingCurve(curve);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        if (m_view)
            m_view->verticalScrollBar()->setValue(int(std::lround(value.toDouble())));
    });
    // The animation deletes itself at its end, and the QPointer then turns null on its own.
    m_animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void ScrollController::stopAnimation()
{
    if (QVariantAnimation *animation = m_animation) {
        // Cleared before stop, so code triggered by stopping finds no current animation.
        m_animation = nullptr;
        animation->stop();
    }
}

} // namespace zl
