#include "widgets/common/app_entrance.h"

#include "platform/heap_trim.h"
#include "widgets/common/delay_scheduler.h"
#include "widgets/common/entrance_effect.h"

#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <utility>

namespace zl {

namespace {

// Entrances under way in the process. A page's sections arriving together
// are built and drawn amid one another, which leaves freed heap kept by the
// process until given back once the last entrance is over.
int g_running = 0;
bool g_releaseQueued = false;

void noteEntranceBegun()
{
    ++g_running;
}

void noteEntranceOver()
{
    if (--g_running > 0 || g_releaseQueued)
        return;
    g_releaseQueued = true;
    // On the next turn: entrances ending on the same frame free theirs first.
    QTimer::singleShot(0, [] {
        g_releaseQueued = false;
        if (g_running == 0)
            releaseFreedHeap();
    });
}

} // namespace

AppEntrance::AppEntrance(QWidget *child, int delayMs, QWidget *parent)
    : AppEntrance(child, Options{.delayMs = delayMs}, parent)
{
}

AppEntrance::AppEntrance(QWidget *child, const Options &options, QWidget *parent, DelayScheduler *scheduler)
    : QWidget(parent)
    , m_options(options)
    , m_scheduler(scheduler ? scheduler : &DelayScheduler::system())
    , m_child(child ? child : new QWidget)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_child);

    // On this wrapper rather than the child, so the slide may paint past the
    // wrapper's edge into the page.
    m_effect = new EntranceEffect(this, m_options.offset, m_options.scale);
    setGraphicsEffect(m_effect);

    if (m_options.delayMs > 0) {
        // The scheduler drops the wait when this view is destroyed first.
        m_scheduler->schedule(m_options.delayMs, this, [this] { start(); });
    } else {
        m_waitingForFrame = true;
    }
}

double AppEntrance::progress() const
{
    if (m_finished)
        return 1.0;
    return m_effect ? m_effect->progress() : 0.0;
}

void AppEntrance::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_waitingForFrame) {
        m_waitingForFrame = false;
        m_scheduler->schedule(0, this, [this] { start(); });
    }
}

void AppEntrance::start()
{
    if (m_visible)
        return;
    m_visible = true;
    m_animation = new QVariantAnimation(this);
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    m_animation->setDuration(m_options.durationMs);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        if (m_effect)
            m_effect->setProgress(m_options.curve.valueForProgress(value.toDouble()));
    });
    connect(m_animation, &QVariantAnimation::finished, this, [this] { finish(); });
    m_running = true;
    noteEntranceBegun();
    m_animation->start(QAbstractAnimation::DeleteWhenStopped);
}

AppEntrance::~AppEntrance()
{
    if (m_running)
        noteEntranceOver();
}

void AppEntrance::finish()
{
    m_finished = true;
    m_animation = nullptr;
    // Drawing through the effect costs an off-screen copy; once arrived the
    // child is painted directly again.
    setGraphicsEffect(nullptr);
    m_effect = nullptr;
    if (std::exchange(m_running, false))
        noteEntranceOver();
}

} // namespace zl
