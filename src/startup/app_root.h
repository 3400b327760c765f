#pragma once

#include "services/shell/main_shell_controller.h"
#include "services/startup/app_root_sequence.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QVariantAnimation;

namespace zl {

class FirstLaunchAuthGate;
class LaunchSplash;

// The one content of the main window. From its first frame it stacks three
// layers: the main shell (replaced whole when the shell generation rises),
// the launch splash over it while the start-up sequence runs, and the
// first-launch gate over both when it is due.
class AppRoot : public QWidget {
    Q_OBJECT
public:
    using ShellFields = MainShellController::Fields;
    // Builds the shell of one generation; the default builds MainShell.
    using ShellFactory = std::function<QWidget *(int generation, const ShellFields &fields)>;
    // Hands a living shell the current values; the default calls MainShell::setFields.
    using ShellUpdater = std::function<void(QWidget *shell, const ShellFields &fields)>;

    static constexpr int kSplashFadeMs = 320;
    // As deep as the shell's first frame nests its effects.
    static constexpr int kEntranceCopies = 3;
    // The shell is drawn ahead under the splash in bands this tall, one a turn.
    static constexpr int kDrawAheadBand = 120;

    explicit AppRoot(std::function<void(const QString &mode)> onThemeModeChanged, QWidget *parent = nullptr);
    AppRoot(std::function<void(const QString &mode)> onThemeModeChanged, ShellFactory factory, ShellUpdater updater,
            AppRootSequence::Options options = {}, QWidget *parent = nullptr);
    ~AppRoot() override;

    AppRootSequence *sequence() const { return m_sequence; }
    QWidget *shell() const;
    int shownShellGeneration() const { return m_shellKey; }
    // None once removed.
    LaunchSplash *splash() const;
    // None while the gate is not shown.
    FirstLaunchAuthGate *gate() const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    ShellFields shellFields() const;
    void sync();
    void syncShell();
    void syncSplash();
    void warmEntranceCopies();
    void drawShellAhead(int from);
    void syncGate();
    void layoutLayers();
    void startShell();
    void buildShellStep();
    void startTlsInstall();

    std::function<void(const QString &mode)> m_onThemeModeChanged;
    ShellFactory m_factory;
    ShellUpdater m_updater;
    AppRootSequence *m_sequence;
    QPointer<QWidget> m_shell;
    int m_shellKey = -1;
    QPointer<LaunchSplash> m_splash;
    QVariantAnimation *m_splashFade = nullptr;
    QPointer<FirstLaunchAuthGate> m_gate;
    bool m_gateShownOnce = false;
    bool m_firstFramePainted = false;
    bool m_tlsPending = false;
    bool m_holdShellShow = false;
    bool m_drawAheadStarted = false;
};

} // namespace zl
