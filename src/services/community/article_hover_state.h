#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class QTimer;

namespace zl {

// A one-shot timer that can be swapped for a hand-driven one in tests.
class HoverTimer {
public:
    virtual ~HoverTimer() = default;
    // Replaces any pending shot.
    virtual void start(int ms, std::function<void()> fire) = 0;
    virtual void cancel() = 0;
    virtual bool pending() const = 0;
};

// The hover preview of the wide article list: which post the preview shows
// and whether a candidate has taken it over. Only the last hover event that
// rests 80 ms takes effect; the list itself changes no data.
class ArticleHoverState : public QObject {
    Q_OBJECT
public:
    static constexpr int kRestMs = 80;

    // Without a timer a QTimer-backed one is used.
    explicit ArticleHoverState(std::unique_ptr<HoverTimer> timer = nullptr, QObject *parent = nullptr);
    ~ArticleHoverState() override;

    const std::optional<QString> &hoveredId() const { return m_hoveredId; }
    bool candidateLocked() const { return m_locked; }
    bool timerPending() const { return m_timer->pending(); }

    // The pointer rests on a list row.
    void enterRow(const QString &id);
    // The pointer rests on a candidate slot; ignored while locked.
    void enterCandidate(const QString &id);
    // The pointer left the preview column: a lock ends, the preview stays.
    void leavePreview();
    // The pointer left list and preview: the preview closes.
    void leaveArea();
    // The section got a new page of posts: a previewed post that is gone
    // closes the preview; the lock stays as it is.
    void setArticleIds(const QStringList &ids);

signals:
    void changed();

private:
    void setHoveredDebounced(const QString &id, bool lockCandidate);

    std::unique_ptr<HoverTimer> m_timer;
    std::optional<QString> m_hoveredId;
    bool m_locked = false;
};

} // namespace zl
