/*
 * Lays a translucent veil over a child widget and fades it in and out as loading starts and ends.
 * Each change of loading goes through sync(), which waits through the scheduler before showing, or
 * before hiding a veil shown too briefly. setVisibleState() then flips the state and runs the
 * fade. Waits are not cancelled: their callbacks compare generations and do nothing when outdated.
 */
#include "widgets/common/delayed_loading.h"

#include "widgets/common/delay_scheduler.h"
#include "widgets/common/fade_effect.h"

#include <QPainter>
#include <QPropertyAnimation>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace zl {

namespace {

// The overlay's background: it dims a dark theme and whitens a light one.
class Veil : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        const bool dark = palette().color(QPalette::Window).lightness() < 128;
        QPainter(this).fillRect(rect(), dark ? QColor(0, 0, 0, 110) : QColor(255, 255, 255, 150));
    }
};

} // namespace

// A null child becomes an empty widget. Without a builder, or when it returns null, the veil stays
// bare.
DelayedLoading::DelayedLoading(bool loading, QWidget *child, int delayMs, int minVisibleMs,
                               OverlayBuilder overlayBuilder, QWidget *parent, DelayScheduler *scheduler)
    : QWidget(parent)
    , m_scheduler(scheduler ? scheduler : &DelayScheduler::system())
    , m_loading(loading)
    , m_delayMs(delayMs)
    , m_minVisibleMs(minVisibleMs)
    , m_child(child ? child : new QWidget)
    , m_overlay(new Veil)
    , m_opacity(new FadeEffect(m_overlay))
    , m_fade(new QPropertyAnimation(m_opacity, "opacity", this))
{
    auto *overlayLayout = new QVBoxLayout(m_overlay);
    overlayLayout->setContentsMargins(0, 0, 0, 0);
    if (overlayBuilder) {
        if (QWidget *content = overlayBuilder())
            overlayLayout->addWidget(content);
    }
    m_opacity->setOpacity(0.0);
    m_overlay->setGraphicsEffect(m_opacity);
    // While hidden the overlay lets every pointer event through to the content.
    m_overlay->setAttribute(Qt::WA_TransparentForMouseEvents, true);

    auto *stack = new QStackedLayout(this);
    stack->setStackingMode(QStackedLayout::StackAll);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->addWidget(m_child);
    stack->addWidget(m_overlay);
    stack->setCurrentWidget(m_overlay);
    // Must follow setCurrentWidget(), which puts the overlay on top but also shows it.
    m_overlay->hide();

    m_fade->setDuration(kFadeMs);
    m_fade->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_fade, &QPropertyAnimation::finished, this, [this] {
        // A faded-out overlay is taken off the screen so it costs no painting.
        if (!m_visible)
            m_overlay->hide();
    });

    sync();
}

void DelayedLoading::setLoading(bool loading)
{
    if (loading == m_loading)
        return;
    m_loading = loading;
    sync();
}

double DelayedLoading::overlayOpacity() const
{
    return m_opacity->opacity();
}

void DelayedLoading::sync()
{
    const int generation = ++m_generation;
    if (m_loading) {
        // A delay of 0 still waits for the next turn of the event loop.
        m_scheduler->schedule(m_delayMs, this, [this, generation] {
            if (m_generation != generation || !m_loading || m_visible)
                return;
            // Taken as the fade-in starts, so the minimum time includes the fade.
            m_shownAtMs = m_scheduler->clock().nowMs();
            setVisibleState(true);
        });
        return;
    }
    // Loading ended within the delay: the new generation already voids the pending show.
    if (!m_visible)
        return;
    auto hide = [this, generation] {
        if (m_generation != generation || m_loading)
            return;
        m_shownAtMs.reset();
        setVisibleState(false);
    };
    if (m_shownAtMs) {
        const qint64 shownFor = m_scheduler->clock().nowMs() - *m_shownAtMs;
        if (shownFor < m_minVisibleMs) {
            // Waits only for the rest: with a minimum of 400 ms and 150 ms shown, 250 ms. If
            // loading restarts meanwhile, this hide is void and the overlay stays up with its
            // first start time.
            m_scheduler->schedule(int(m_minVisibleMs - shownFor), this, hide);
            return;
        }
    }
    hide();
}

void DelayedLoading::setVisibleState(bool visible)
{
    if (visible == m_visible)
        return;
    m_visible = visible;
    // Clicks reach the content again as soon as the fade-out begins, not when it ends.
    m_overlay->setAttribute(Qt::WA_TransparentForMouseEvents, !visible);
    if (visible) {
        m_overlay->show();
        m_overlay->raise();
    }
    m_fade->stop();
    // Starting from the current opacity lets a fade reversed halfway, say at 0.4, turn back
    // without a jump.
    m_fade->setStartValue(m_opacity->opacity());
    m_fade->setEndValue(visible ? 1.0 : 0.0);
    m_fade->start();
    emit overlayVisibleChanged(visible);
}

} // namespace zl
