/*
 * Keeps which article is hovered and whether the preview is locked, and emits changed() when
 * either is updated. Rows and candidates share one timer, so a new hover replaces the pending one
 * and only a pointer that rests for kRestMs takes effect.
 */
#include "services/community/article_hover_state.h"

#include <QPointer>
#include <QTimer>

#include <utility>

namespace zl {

namespace {

class QtHoverTimer : public HoverTimer {
public:
    QtHoverTimer() { m_timer.setSingleShot(true); }
    void start(int ms, std::function<void()> fire) override
    {
        // Drops the previous callback; otherwise connections would pile up and one timeout would
        // run the old ones too.
        m_timer.disconnect();
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, std::move(fire));
        m_timer.start(ms);
    }
    void cancel() override
    {
        m_timer.stop();
        m_timer.disconnect();
    }
    bool pending() const override { return m_timer.isActive(); }

private:
    QTimer m_timer;
};

} // namespace

ArticleHoverState::ArticleHoverState(std::unique_ptr<HoverTimer> timer, QObject *parent)
    : QObject(parent), m_timer(timer ? std::move(timer) : std::make_unique<QtHoverTimer>())
{
}

ArticleHoverState::~ArticleHoverState()
{
    m_timer->cancel();
}

void ArticleHoverState::setHoveredDebounced(const QString &id, bool lockCandidate)
{
    // The callback checks this guard, so a timer that fires after the state is destroyed does
    // nothing.
    const QPointer<ArticleHoverState> self(this);
    m_timer->start(kRestMs, [self, id, lockCandidate] {
        if (!self)
            return;
        self->m_hoveredId = id;
        if (lockCandidate)
            self->m_locked = true;
        emit self->changed();
    });
}

void ArticleHoverState::enterRow(const QString &id)
{
    setHoveredDebounced(id, false);
}

void ArticleHoverState::enterCandidate(const QString &id)
{
    // Once locked, passing over other candidates changes nothing until leavePreview or leaveArea
    // unlocks.
    if (m_locked)
        return;
    setHoveredDebounced(id, true);
}

void ArticleHoverState::leavePreview()
{
    // Without a lock the pending hover is left running. With one, the hovered id is kept and only
    // the lock goes.
    if (!m_locked)
        return;
    m_timer->cancel();
    m_locked = false;
    emit changed();
}

void ArticleHoverState::leaveArea()
{
    m_timer->cancel();
    m_hoveredId.reset();
    m_locked = false;
    emit changed();
}

void ArticleHoverState::setArticleIds(const QStringList &ids)
{
    // A hovered article that is still listed survives a new list without a signal.
    if (m_hoveredId && !ids.contains(*m_hoveredId)) {
        m_hoveredId.reset();
        emit changed();
    }
}

} // namespace zl
