#pragma once

#include <QObject>
#include <QString>
#include <QUrl>

#include <memory>

namespace zl {

class RunningTimer;
class TimeSource;

// The competition page's two visibility flags and their timers: the exit
// button hides after a quiet spell and comes back at the next interaction;
// the demo hint shows once at the start and goes at the first interaction or
// after 3 s. "Still on screen" is this object existing: its timers go with it.
class CompetitionSpecialWebViewPageState : public QObject {
    Q_OBJECT
public:
    static constexpr int kExitHideMs = 2000;
    static constexpr int kDemoExitHideMs = 4000;
    static constexpr int kDemoHintMs = 3000;

    CompetitionSpecialWebViewPageState(QUrl url, bool demoMode, TimeSource &timers, QObject *parent = nullptr);
    ~CompetitionSpecialWebViewPageState() override;

    const QUrl &url() const { return m_url; }
    bool demoMode() const { return m_demoMode; }

    // Once: shows the exit button with its timer and, in demo mode, the hint.
    void start();
    void _resetExitAutoHideTimer();
    // A pointer move, press or drag over the page, or a pop-up about to load.
    void _onUserInteraction();
    // A main-frame address of another scheme was stopped.
    void _onNavigationBlocked(const QString &scheme);

    bool _exitVisible = true;
    bool _demoHintVisible = false;

signals:
    void changed();
    void notice(const QString &text);

private:
    QUrl m_url;
    bool m_demoMode;
    TimeSource &m_timers;
    bool m_started = false;
    std::unique_ptr<RunningTimer> m_exitHideTimer;
    std::unique_ptr<RunningTimer> m_demoHintTimer;
};

} // namespace zl
