#pragma once

#include "api/pub/content/zelto_topic.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class QLabel;
class QVariantAnimation;

namespace zl {

class TopicStripState;
class TimeSource;

// One topic card of the strip: drawn whole in paintEvent so the flip can
// turn it about its horizontal centre line.
class TopicFlipCard : public QWidget {
    Q_OBJECT
public:
    static constexpr int kFlipMs = 520;
    static constexpr int kHighlightMs = 160;
    static constexpr int kHeight = 84;

    explicit TopicFlipCard(QWidget *parent = nullptr);

    // A new topic flips in; the same one only redraws.
    void setTopic(const ZeltoTopic &topic, bool selected, bool hovered, bool animate);
    const ZeltoTopic &topic() const { return m_topic; }
    bool highlighted() const { return m_selected || m_hovered; }
    bool flipping() const;
    // 0 once the flip has ended.
    double angle() const { return m_angle; }
    // The card's outline at a highlight of 0 (the plain outline colour) to 1 (primary).
    static QColor outlineColor(double highlight);
    QColor outlineColor() const { return outlineColor(m_highlight); }

    std::function<void(bool)> onHoverChanged;
    std::function<void()> onTap;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    ZeltoTopic m_topic;
    bool m_selected = false;
    bool m_hovered = false;
    double m_highlight = 0.0;   // 0..1, animated
    double m_angle = 0.0;       // radians, 1.5708 down to 0
    double m_opacity = 1.0;
    QVariantAnimation *m_flip;
    QVariantAnimation *m_highlightAnimation;
};

// "博客分类" in the desktop form's left column: up to four rotating topic
// cards and a chip per topic; the pointer anywhere over it pauses the
// rotation. New values keep the rotation unless the ids or the demo flag
// changed.
class TopicSection : public QWidget {
    Q_OBJECT
public:
    TopicSection(TimeSource &timers, std::function<void(const QString &)> onSelectTopic,
                 QWidget *parent = nullptr);

    void setValues(QList<ZeltoTopic> topics, QString selectedTopicId, bool demoMode);

    TopicStripState *state() const { return m_state; }
    int columns() const;
    QList<TopicFlipCard *> cards() const { return m_cards; }

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void redraw(bool animate);
    void rebuildChips();
    void layoutCards();

    TopicStripState *m_state;
    std::function<void(const QString &)> m_onSelectTopic;
    QString m_selectedTopicId;
    QLabel *m_empty = nullptr;
    QWidget *m_cardArea = nullptr;
    QWidget *m_chips = nullptr;
    QList<TopicFlipCard *> m_cards;
    QStringList m_chipKey;
};

} // namespace zl
