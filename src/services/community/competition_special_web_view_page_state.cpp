#include "services/community/competition_special_web_view_page_state.h"

#include "services/core/time_source.h"

#include <QPointer>

namespace zl {

CompetitionSpecialWebViewPageState::CompetitionSpecialWebViewPageState(QUrl url, bool demoMode, TimeSource &timers,
                                                                       QObject *parent)
    : QObject(parent), m_url(std::move(url)), m_demoMode(demoMode), m_timers(timers)
{
}

// A fired one-shot handle stays until the next start replaces it (a timer
// is never deleted from inside its own tick); the handles stop their timers
// as they go.
CompetitionSpecialWebViewPageState::~CompetitionSpecialWebViewPageState() = default;

void CompetitionSpecialWebViewPageState::start()
{
    if (m_started)
        return;
    m_started = true;
    _resetExitAutoHideTimer();
    if (!m_demoMode)
        return;
    _demoHintVisible = true;
    const QPointer<CompetitionSpecialWebViewPageState> self(this);
    m_demoHintTimer = m_timers.start(kDemoHintMs, false, [self] {
        if (!self)
            return;
        self->_demoHintVisible = false;
        emit self->changed();
    });
    emit changed();
}

void CompetitionSpecialWebViewPageState::_resetExitAutoHideTimer()
{
    m_exitHideTimer.reset();
    if (!_exitVisible) {
        _exitVisible = true;
        emit changed();
    }
    const QPointer<CompetitionSpecialWebViewPageState> self(this);
    m_exitHideTimer = m_timers.start(m_demoMode ? kDemoExitHideMs : kExitHideMs, false, [self] {
        if (!self)
            return;
        self->_exitVisible = false;
        emit self->changed();
    });
}

void CompetitionSpecialWebViewPageState::_onUserInteraction()
{
    if (m_demoMode && _demoHintVisible) {
        // Never shown again: its timer has nothing left to do.
        m_demoHintTimer.reset();
        _demoHintVisible = false;
        emit changed();
    }
    _resetExitAutoHideTimer();
}

void CompetitionSpecialWebViewPageState::_onNavigationBlocked(const QString &scheme)
{
    emit notice(QStringLiteral("仅支持 http/https，已拦截: ") + scheme);
}

} // namespace zl
