#include "services/startup/app_root_sequence.h"

#include "platform/detached_task.h"
#include "platform/text.h"
#include "services/core/app_config_store.h"
#include "services/core/auth_store.h"
#include "services/core/two_host_auth_client.h"
#include "services/startup/bootstrap_preload_store.h"

#include <algorithm>
#include <cmath>
#include <coroutine>

namespace zl {

namespace {

// The two launch preloads, started together and awaited together, with an
// overall deadline: a stalled read must not keep the splash up for good.
struct PreloadJoin {
    std::shared_ptr<const HomePreloadSnapshot> home;
    std::shared_ptr<const QuestionBankPreloadSnapshot> questionBank;
    int pending = 2;
    bool failed = false;
    bool timedOut = false;
    std::coroutine_handle<> waiter;
    std::unique_ptr<QTimer> deadline;

    bool settled() const { return pending == 0 || timedOut; }

    void wake()
    {
        if (!waiter)
            return;
        auto handle = waiter;
        waiter = {};
        if (deadline)
            deadline->stop();
        handle.resume();
    }

    void finishOne()
    {
        --pending;
        if (pending == 0)
            wake();
    }
};

// Holds a plain pointer on purpose: QCoro hands a co_awaited temporary on by
// reference and GCC 12 then destroys it twice, which would release a
// shared_ptr member twice. The waiting coroutine keeps the join alive.
struct PreloadSettled {
    PreloadJoin *join;
    bool await_ready() const noexcept { return join->settled(); }
    void await_suspend(std::coroutine_handle<> handle) noexcept { join->waiter = handle; }
    void await_resume() const noexcept {}
};

QCoro::Task<> runHomePreload(std::shared_ptr<PreloadJoin> join)
{
    try {
        auto snapshot = co_await BootstrapPreloadStore::instance().preloadHome();
        join->home = std::move(snapshot);
    } catch (...) {
        join->failed = true;
    }
    join->finishOne();
}

QCoro::Task<> runQuestionBankPreload(std::shared_ptr<PreloadJoin> join)
{
    try {
        auto snapshot = co_await BootstrapPreloadStore::instance().preloadQuestionBank();
        join->questionBank = std::move(snapshot);
    } catch (...) {
        join->failed = true;
    }
    join->finishOne();
}

} // namespace

AppRootSequence::AppRootSequence(QObject *parent)
    : AppRootSequence(Options{}, parent)
{
}

AppRootSequence::AppRootSequence(Options options, QObject *parent)
    : QObject(parent)
    , m_options(options)
{
    m_exitTimer.setSingleShot(true);
    m_removeTimer.setSingleShot(true);
    connect(&m_exitTimer, &QTimer::timeout, this, &AppRootSequence::onExitTimer);
    connect(&m_removeTimer, &QTimer::timeout, this, &AppRootSequence::onRemoveTimer);
}

// The timers are members: they stop with the object.
AppRootSequence::~AppRootSequence() = default;

void AppRootSequence::start()
{
    if (m_started)
        return;
    m_started = true;
    runDetached(prepareSplash(QPointer<AppRootSequence>(this)), QStringLiteral("AppRoot.prepareSplash"));
}

void AppRootSequence::setSplashProgress(double value)
{
    if (std::isnan(value))
        return;
    value = std::clamp(value, 0.0, 1.0);
    if (value <= m_splashProgress)
        return;
    m_splashProgress = value;
    m_progressTrace.append(value);
    emit changed();
}

QCoro::Task<> AppRootSequence::prepareSplash(QPointer<AppRootSequence> self)
{
    if (!self)
        co_return;
    self->m_gateDue = false;
    self->m_notice.reset();
    self->setSplashProgress(0.12);

    // Whatever fails here ends the block; what was set so far stays.
    try {
        self->setSplashProgress(0.22);
        const AppConfig config = co_await AppConfigStore().load();
        if (!self)
            co_return;
        const AuthState auth = co_await AuthStore().load();
        if (!self)
            co_return;
        // Handed to the shell by the next progress step.
        self->m_auth = auth;
        self->m_gateDue = trimText(auth.token.value_or(QString())).isEmpty() && !config.firstLaunchAuthIntroDone;
        self->setSplashProgress(0.38);

        if (!auth.isLoggedIn()) {
            self->setSplashProgress(0.70);
        } else {
            const BootstrapAuthProbeResult probe = co_await TwoHostAuthClient::_probeBootstrapAuth(auth);
            if (!self)
                co_return;
            if (probe == BootstrapAuthProbeResult::expired) {
                co_await AuthStore().clear();
                if (!self)
                    co_return;
                self->m_auth = AuthState{};
                self->m_profile.reset();
                self->m_gateDue = true;
                self->m_notice = kExpiredNotice;
                self->setSplashProgress(0.66);
            } else {
                self->setSplashProgress(0.56);
                std::optional<ProfileAccountData> profile = co_await TwoHostAuthClient::_fetchAccountProfile(auth);
                if (!self)
                    co_return;
                self->m_profile = std::move(profile);
                self->setSplashProgress(0.72);
            }
        }
    } catch (...) {
    }
    if (!self)
        co_return;

    self->setSplashProgress(0.78);
    co_await runPreloads(self);
    if (!self)
        co_return;

    self->setSplashProgress(0.86);
    try {
        // The splash and the gate draw the icon on their discs.
        if (self->m_options.warmDrawAssets)
            self->m_options.warmDrawAssets();
    } catch (...) {
    }
    if (!self)
        co_return;

    self->m_gateNotice = self->m_notice;
    self->m_splashReady = true;
    if (self->m_splashProgress < 1.0)
        self->m_progressTrace.append(1.0);
    self->m_splashProgress = 1.0;
    emit self->changed();
    self->m_exitTimer.start(self->m_options.exitDelay);
    emit self->sequenceFinished();
}

QCoro::Task<> AppRootSequence::runPreloads(QPointer<AppRootSequence> self)
{
    auto join = std::make_shared<PreloadJoin>();
    join->deadline = std::make_unique<QTimer>();
    join->deadline->setSingleShot(true);
    // The timer belongs to the join, so the wait ends even if the root has gone.
    QObject::connect(join->deadline.get(), &QTimer::timeout, join->deadline.get(), [weak = std::weak_ptr(join)] {
        if (auto j = weak.lock()) {
            j->timedOut = true;
            j->wake();
        }
    });
    join->deadline->start(self->m_options.preloadDeadline);
    // Both start before either is awaited, so they run at the same time.
    runDetached(runHomePreload(join), QStringLiteral("AppRoot.preloadHome"));
    runDetached(runQuestionBankPreload(join), QStringLiteral("AppRoot.preloadQuestionBank"));
    co_await PreloadSettled{join.get()};
    join->deadline->stop();
    if (!self)
        co_return;
    // Past the deadline or with a failure neither snapshot is taken.
    if (join->timedOut && join->pending > 0)
        co_return;
    if (join->failed)
        co_return;
    self->m_homePreload = join->home;
    self->m_questionBankPreload = join->questionBank;
}

void AppRootSequence::onExitTimer()
{
    m_splashExiting = true;
    // The gate opens over the fading splash, at most once per run.
    if (m_gateDue)
        m_gateVisible = true;
    emit changed();
    m_removeTimer.start(m_options.removeDelay);
}

void AppRootSequence::onRemoveTimer()
{
    m_splashRemoved = true;
    emit changed();
}

QCoro::Task<> AppRootSequence::markFirstLaunchAuthIntroDone()
{
    try {
        const AppConfigStore store;
        const AppConfig config = co_await store.load();
        if (config.firstLaunchAuthIntroDone)
            co_return;
        const AppConfig updated = config.copyWith(true);
        co_await store.save(updated);
    } catch (...) {
    }
}

QCoro::Task<> AppRootSequence::handleFirstLaunchAuthSuccess(AuthState auth)
{
    QPointer<AppRootSequence> self(this);
    std::optional<ProfileAccountData> fetched;
    try {
        fetched = co_await TwoHostAuthClient::_fetchAccountProfile(auth);
    } catch (...) {
        fetched.reset();
    }
    co_await markFirstLaunchAuthIntroDone();
    if (!self)
        co_return;
    self->m_auth = auth;
    if (fetched)
        self->m_profile = std::move(fetched);
    self->m_gateVisible = false;
    self->m_gateNotice.reset();
    BootstrapPreloadStore::instance().clear();
    // The start-up snapshots stay and go to the new shell as well.
    ++self->m_shellGeneration;
    emit self->changed();
}

QCoro::Task<> AppRootSequence::handleFirstLaunchGateDismissed()
{
    QPointer<AppRootSequence> self(this);
    co_await markFirstLaunchAuthIntroDone();
    if (!self)
        co_return;
    self->m_gateVisible = false;
    self->m_gateNotice.reset();
    emit self->changed();
}

} // namespace zl
