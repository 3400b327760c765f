#pragma once

#include "services/core/auth_state.h"
#include "services/profile/profile_account_data.h"
#include "services/startup/home_preload_snapshot.h"
#include "services/startup/question_bank_preload_snapshot.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace zl {

// The start-up root's state and sequence, without widgets: the splash's
// progress and flags, the gate's visibility and notice, the sign-in, the
// account and the two launch snapshots that the shell is built from, and the
// shell generation that a sign-in in the gate raises. Destroying it counts as
// the root going away: nothing changes afterwards and no timer fires.
class AppRootSequence : public QObject {
    Q_OBJECT
public:
    struct Options {
        // The launch preloads get this long together; past it the sequence
        // goes on without snapshots, as if they had failed.
        std::chrono::milliseconds preloadDeadline{20000};
        std::chrono::milliseconds exitDelay{260};
        std::chrono::milliseconds removeDelay{340};
        // Decodes what the splash and the gate draw (the icon on their discs);
        // given by the widget layer, which owns the decoding.
        std::function<void()> warmDrawAssets;
    };

    static constexpr double kInitialProgress = 0.06;
    static inline const QString kExpiredNotice = QStringLiteral("登录状态失效，请重新登录");

    explicit AppRootSequence(QObject *parent = nullptr);
    explicit AppRootSequence(Options options, QObject *parent = nullptr);
    ~AppRootSequence() override;

    // Runs the start-up sequence; only the first call does anything.
    void start();
    bool started() const { return m_started; }

    double splashProgress() const { return m_splashProgress; }
    bool splashReady() const { return m_splashReady; }
    bool splashExiting() const { return m_splashExiting; }
    bool splashRemoved() const { return m_splashRemoved; }
    int shellGeneration() const { return m_shellGeneration; }
    bool gateVisible() const { return m_gateVisible; }
    const std::optional<QString> &gateNotice() const { return m_gateNotice; }
    const std::optional<AuthState> &auth() const { return m_auth; }
    const std::optional<ProfileAccountData> &profile() const { return m_profile; }
    std::shared_ptr<const HomePreloadSnapshot> homePreload() const { return m_homePreload; }
    std::shared_ptr<const QuestionBankPreloadSnapshot> questionBankPreload() const
    {
        return m_questionBankPreload;
    }
    // Every progress value taken, in order (the value at creation not included).
    const QList<double> &progressTrace() const { return m_progressTrace; }

    // Raises the progress: clamped to [0, 1], taken only when greater.
    void setSplashProgress(double value);

    // The gate's two ends. Both never fail and hide the gate in any case.
    QCoro::Task<> handleFirstLaunchAuthSuccess(AuthState auth);
    QCoro::Task<> handleFirstLaunchGateDismissed();
    // Sets "first_launch_auth_intro_done" unless it is set; never fails.
    static QCoro::Task<> markFirstLaunchAuthIntroDone();

signals:
    // The state changed; the root lays out its layers again.
    void changed();
    // The sequence has reached its end (progress 1.0).
    void sequenceFinished();

private:
    static QCoro::Task<> prepareSplash(QPointer<AppRootSequence> self);
    static QCoro::Task<> runPreloads(QPointer<AppRootSequence> self);
    void onExitTimer();
    void onRemoveTimer();

    Options m_options;
    bool m_started = false;
    QTimer m_exitTimer;
    QTimer m_removeTimer;
    bool m_splashRemoved = false;
    bool m_splashExiting = false;
    bool m_splashReady = false;
    double m_splashProgress = kInitialProgress;
    int m_shellGeneration = 0;
    bool m_gateVisible = false;
    std::optional<AuthState> m_auth;
    std::optional<ProfileAccountData> m_profile;
    std::shared_ptr<const HomePreloadSnapshot> m_homePreload;
    std::shared_ptr<const QuestionBankPreloadSnapshot> m_questionBankPreload;
    std::optional<QString> m_gateNotice;
    // Live only while the sequence runs.
    bool m_gateDue = false;
    std::optional<QString> m_notice;
    QList<double> m_progressTrace;
};

} // namespace zl
