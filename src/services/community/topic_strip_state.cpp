/*
 * Shows a window of topics that moves one step through the list on each timer tick. setValues()
 * either swaps in the new data or, when the ids or the demo flag changed, returns to the first
 * topic and restarts the timer. tick() advances m_offset and window() reads from it, both wrapping
 * at the list's size.
 */
#include "services/community/topic_strip_state.h"

#include "services/core/time_source.h"

#include <QPointer>
#include <QStringList>

#include <algorithm>

namespace zl {

namespace {

// The order counts: ids 7 and 9 give "7|9", so the same topics rearranged restart the rotation.
QString idKey(const QList<ZeltoTopic> &topics)
{
    QStringList ids;
    ids.reserve(topics.size());
    for (const ZeltoTopic &t : topics)
        ids << t.id;
    return ids.join(u'|');
}

} // namespace

TopicStripState::TopicStripState(TimeSource &timers, QObject *parent) : QObject(parent), m_timers(timers) {}

// Defined here because the header only forward-declares RunningTimer, and deleting it through
// unique_ptr needs the full type.
TopicStripState::~TopicStripState() = default;

void TopicStripState::setValues(QList<ZeltoTopic> topics, bool demoMode)
{
    const QString key = idKey(topics);
    const bool same = m_started && key == m_idKey && demoMode == m_demoMode;
    m_topics = std::move(topics);
    if (same) {
        // Names or counts may have changed: only a redraw.
        emit changed();
        return;
    }
    m_started = true;
    m_idKey = key;
    m_demoMode = demoMode;
    m_offset = 0;
    resetTicker();
    emit offsetChanged();
    emit changed();
}

QList<ZeltoTopic> TopicStripState::window() const
{
    const int n = int(m_topics.size());
    const int k = std::min(kMaxCards, n);
    QList<ZeltoTopic> out;
    out.reserve(k);
    // With 5 topics and offset 3 the slots take indexes 3, 4, 0 and 1. As k never exceeds n, no
    // entry repeats, and an empty list never reaches the modulo.
    for (int i = 0; i < k; ++i)
        out << m_topics.at((m_offset + i) % n);
    return out;
}

void TopicStripState::setHovering(bool hovering)
{
    if (hovering == m_hovering)
        return;
    m_hovering = hovering;
    emit changed();
}

void TopicStripState::setHoveredTopicId(std::optional<QString> id)
{
    if (id == m_hoveredTopicId)
        return;
    m_hoveredTopicId = std::move(id);
    emit changed();
}

int TopicStripState::columns(int width)
{
    if (width >= 1220)
        return 4;
    if (width >= 880)
        return 3;
    if (width >= 560)
        return 2;
    return 1;
}

void TopicStripState::resetTicker()
{
    // A list of one or none stays without a timer, so tickerRunning() is then false.
    m_ticker.reset();
    if (m_topics.size() <= 1)
        return;
    const QPointer<TopicStripState> self(this);
    m_ticker = m_timers.start(m_demoMode ? kDemoIntervalMs : kIntervalMs, true, [self] {
        if (self)
            self->tick();
    });
}

void TopicStripState::tick()
{
    // A paused or empty strip skips the tick; the timer keeps running.
    if (m_topics.isEmpty() || m_hovering)
        return;
    m_offset = (m_offset + 1) % int(m_topics.size());
    emit offsetChanged();
    emit changed();
}

} // namespace zl
