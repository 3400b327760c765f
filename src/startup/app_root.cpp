#include "startup/app_root.h"

#include "platform/detached_task.h"
#include "platform/http_client.h"
#include "services/startup/first_launch_auth_gate_model.h"
#include "shell/main_shell.h"
#include "widgets/common/app_icon_cache.h"
#include "startup/first_launch_auth_gate.h"
#include "startup/launch_splash.h"
#include "startup/startup_trace.h"
#include "widgets/common/effect_copy.h"

#include <QEasingCurve>
#include <QCoreApplication>
#include <QResizeEvent>
#include <QTimer>
#include <QVariantAnimation>

#include <thread>

namespace zl {

namespace {

AppRoot::ShellFactory mainShellFactory()
{
    return [](int, const AppRoot::ShellFields &fields) -> QWidget * {
        return new MainShell(fields, {}, nullptr, MainShell::Build::InSteps);
    };
}

AppRoot::ShellUpdater mainShellUpdater()
{
    return [](QWidget *shell, const AppRoot::ShellFields &fields) {
        if (auto *main = qobject_cast<MainShell *>(shell))
            main->setFields(fields);
    };
}

} // namespace

AppRoot::AppRoot(std::function<void(const QString &mode)> onThemeModeChanged, QWidget *parent)
    : AppRoot(std::move(onThemeModeChanged), mainShellFactory(), mainShellUpdater(), {}, parent)
{
}

AppRoot::AppRoot(std::function<void(const QString &mode)> onThemeModeChanged, ShellFactory factory,
                 ShellUpdater updater, AppRootSequence::Options options, QWidget *parent)
    : QWidget(parent)
    , m_onThemeModeChanged(std::move(onThemeModeChanged))
    , m_factory(factory ? std::move(factory) : mainShellFactory())
    , m_updater(std::move(updater))
    , m_sequence(nullptr)
{
    if (!options.warmDrawAssets)
        options.warmDrawAssets = [] { AppIconCache::warm(); };
    m_sequence = new AppRootSequence(options, this);
    setObjectName(QStringLiteral("app-root"));

    m_splash = new LaunchSplash(this);
    m_splash->setProgress(m_sequence->splashProgress());
    m_splash->setReady(m_sequence->splashReady());
    m_splashFade = new QVariantAnimation(this);
    m_splashFade->setStartValue(1.0);
    m_splashFade->setEndValue(0.0);
    m_splashFade->setDuration(kSplashFadeMs);
    m_splashFade->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_splashFade, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        if (m_splash)
            m_splash->setLayerOpacity(value.toDouble());
    });
    // The opaque splash is all the first frame shows, so the shell beneath it
    // is built on the next turn of the event loop, and the sequence starts
    // after that: the first frame waits for neither. The shell then starts
    // its own work at once, still covered by the splash.
    connect(m_splash, &LaunchSplash::firstFramePainted, this, [this] {
        StartupTrace::mark(QStringLiteral("splash-first-frame"));
        QTimer::singleShot(0, this, [this] {
            m_firstFramePainted = true;
            startTlsInstall();
            if (!m_tlsPending)
                startShell();
        });
    });
    connect(m_sequence, &AppRootSequence::changed, this, &AppRoot::sync);
    layoutLayers();
}

// The sequence is a child: it goes first, so nothing it started changes anything.
AppRoot::~AppRoot()
{
    delete m_sequence;
    m_sequence = nullptr;
}

// An extra CA file means reading the whole system store, which takes a good
// part of a second; a worker does it while the splash turns, and the first
// client (the shell's) is made once it is done. It starts after the first
// frame, which it would otherwise hold up.
void AppRoot::startTlsInstall()
{
    if (qEnvironmentVariableIsEmpty("ZLDK_EXTRA_CA_FILE"))
        return;
    m_tlsPending = true;
    const QPointer<AppRoot> guard(this);
    // Its own thread: the pool may be busy with the caches' reads by then.
    std::thread([guard] {
        installExtraCaCertificates();
        QMetaObject::invokeMethod(
            qApp,
            [guard] {
                if (!guard)
                    return;
                guard->m_tlsPending = false;
                if (guard->m_firstFramePainted)
                    guard->startShell();
            },
            Qt::QueuedConnection);
    }).detach();
}

// Building the shell, showing it (polish and layout of every page) and
// starting the sequence each take a good share of a frame, so each gets its
// own turn of the event loop; the opaque splash covers the shell meanwhile.
void AppRoot::startShell()
{
    if (!m_shell) {
        m_holdShellShow = true;
        syncShell();
        m_holdShellShow = false;
    }
    buildShellStep();
}

// The shell's remaining build steps, one a turn, then showing it, then the
// sequence. A shell replaced meanwhile was built whole by syncShell().
void AppRoot::buildShellStep()
{
    // A timer rather than a posted call: timers and input due meanwhile are
    // handled between two steps, never after both.
    QTimer::singleShot(1, this, [this] {
        if (auto *main = qobject_cast<MainShell *>(m_shell.data()); main && main->buildNextStep()) {
            buildShellStep();
            return;
        }
        if (m_shell && !m_shell->isVisible())
            m_shell->show();
        warmEntranceCopies();
        QTimer::singleShot(1, this, [this] { m_sequence->start(); });
    });
}

QWidget *AppRoot::shell() const
{
    return m_shell;
}

LaunchSplash *AppRoot::splash() const
{
    return m_splash;
}

FirstLaunchAuthGate *AppRoot::gate() const
{
    return m_gate;
}

AppRoot::ShellFields AppRoot::shellFields() const
{
    ShellFields f;
    f.auth = m_sequence->auth();
    f.profile = m_sequence->profile();
    f.homePreload = m_sequence->homePreload();
    f.questionBankPreload = m_sequence->questionBankPreload();
    f.onThemeModeChanged = m_onThemeModeChanged;
    return f;
}

void AppRoot::sync()
{
    if (!m_sequence)
        return;
    syncShell();
    syncSplash();
    syncGate();
}

void AppRoot::syncShell()
{
    const int generation = m_sequence->shellGeneration();
    if (m_shell && m_shellKey == generation) {
        if (m_updater)
            m_updater(m_shell, shellFields());
        return;
    }
    // A new generation replaces the shell and everything in it.
    if (m_shell) {
        QWidget *old = m_shell;
        m_shell = nullptr;
        old->hide();
        old->deleteLater();
    }
    m_shellKey = generation;
    m_shell = m_factory(generation, shellFields());
    if (!m_shell)
        return;
    m_shell->setParent(this);
    m_shell->setGeometry(rect());
    m_shell->lower();
    if (m_holdShellShow)
        return;
    // Shown at once: built whole.
    if (auto *main = qobject_cast<MainShell *>(m_shell.data()))
        main->finishBuild();
    m_shell->show();
}

void AppRoot::syncSplash()
{
    if (!m_splash)
        return;
    if (m_sequence->splashRemoved()) {
        LaunchSplash *splash = m_splash;
        m_splash = nullptr;
        m_splashFade->stop();
        splash->hide();
        splash->deleteLater();
        StartupTrace::mark(QStringLiteral("shell-shown"));
        // The first turn of the event loop after that is when a key reaches the shell.
        QTimer::singleShot(0, this, [] { StartupTrace::mark(QStringLiteral("shell-input")); });
        return;
    }
    m_splash->setProgress(m_sequence->splashProgress());
    m_splash->setReady(m_sequence->splashReady());
    if (m_sequence->splashReady() && !m_sequence->splashExiting() && !m_drawAheadStarted) {
        m_drawAheadStarted = true;
        drawShellAhead(0);
    }
    if (m_sequence->splashExiting() && !m_splash->exiting()) {
        warmEntranceCopies();
        m_splash->setExiting(true);
        m_splashFade->start();
    }
}

// The shell is first drawn at the splash's exit, its pages' entrances with
// it, each through a whole-window copy; made there, each copy's fresh memory
// would fault page by page on this thread (about 14 ms for a window here).
// Made ahead on a worker instead, once the shell shows and again as the exit
// begins (spares not taken within a second are dropped).
void AppRoot::warmEntranceCopies()
{
    const double dpr = devicePixelRatioF();
    effectcopy::warm((QSizeF(size()) * dpr).toSize(), dpr, kEntranceCopies);
}

// The splash's exit is the shell's first frame: every text of the window
// laid out and its glyphs rasterised, every card's ground and pill drawn,
// beside the splash's own frame (past 50 ms on X). Drawn ahead in the
// splash's last wait, a band a turn, that frame finds them done.
void AppRoot::drawShellAhead(int from)
{
    QTimer::singleShot(1, this, [this, from] {
        if (!m_shell || !m_shell->isVisible() || !m_splash || m_splash->exiting())
            return;
        effectcopy::drawAhead(m_shell, QRect(0, from, m_shell->width(), kDrawAheadBand));
        if (from + kDrawAheadBand < m_shell->height())
            drawShellAhead(from + kDrawAheadBand);
    });
}

void AppRoot::syncGate()
{
    if (m_sequence->gateVisible() && !m_gate && !m_gateShownOnce) {
        m_gateShownOnce = true;
        auto *gate = new FirstLaunchAuthGate(m_sequence->gateNotice(), this);
        QPointer<AppRootSequence> sequence(m_sequence);
        gate->model()->setOnAuthSuccess([sequence](AuthState auth) -> QCoro::Task<> {
            if (sequence)
                co_await sequence->handleFirstLaunchAuthSuccess(std::move(auth));
        });
        gate->model()->setOnDismissed([sequence]() -> QCoro::Task<> {
            if (sequence)
                co_await sequence->handleFirstLaunchGateDismissed();
        });
        if (m_shell)
            gate->setBackdrop(m_shell->grab());
        gate->setGeometry(rect());
        gate->raise();
        gate->show();
        gate->setFocus();
        m_gate = gate;
    } else if (!m_sequence->gateVisible() && m_gate) {
        FirstLaunchAuthGate *gate = m_gate;
        m_gate = nullptr;
        gate->model()->clearSecrets();
        gate->hide();
        gate->deleteLater();
    }
}

void AppRoot::layoutLayers()
{
    if (m_shell)
        m_shell->setGeometry(rect());
    if (m_splash) {
        m_splash->setGeometry(rect());
        m_splash->raise();
    }
    if (m_gate) {
        m_gate->setGeometry(rect());
        m_gate->raise();
    }
}

void AppRoot::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutLayers();
}

} // namespace zl
