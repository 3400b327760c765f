#pragma once

#include "api/pub/content/zelto_topic.h"

#include <QList>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

namespace zl {

class RunningTimer;
class TimeSource;

// The rotation of the home tab's topic strip: which topics the cards show,
// moved on by a periodic timer unless the pointer is over the strip. A new
// list keeps the position when its ids and the demo flag stay the same.
class TopicStripState : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxCards = 4;
    static constexpr int kIntervalMs = 4000;
    static constexpr int kDemoIntervalMs = 2600;

    explicit TopicStripState(TimeSource &timers, QObject *parent = nullptr);
    ~TopicStripState() override;

    // The first call starts the rotation; later ones follow the update rule.
    void setValues(QList<ZeltoTopic> topics, bool demoMode);

    const QList<ZeltoTopic> &topics() const { return m_topics; }
    bool demoMode() const { return m_demoMode; }
    int offset() const { return m_offset; }
    // The topics of the card slots, in slot order.
    QList<ZeltoTopic> window() const;
    bool hovering() const { return m_hovering; }
    void setHovering(bool hovering);
    const std::optional<QString> &hoveredTopicId() const { return m_hoveredTopicId; }
    void setHoveredTopicId(std::optional<QString> id);
    bool tickerRunning() const { return bool(m_ticker); }

    // Cards per row for the width the strip has.
    static int columns(int width);

signals:
    void offsetChanged();
    void changed();

private:
    void resetTicker();
    void tick();

    TimeSource &m_timers;
    std::unique_ptr<RunningTimer> m_ticker;
    QList<ZeltoTopic> m_topics;
    QString m_idKey;
    bool m_demoMode = false;
    bool m_started = false;
    int m_offset = 0;
    bool m_hovering = false;
    std::optional<QString> m_hoveredTopicId;
};

} // namespace zl
