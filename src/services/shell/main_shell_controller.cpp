/*
 * Keeps the main shell's state and tells the shell about changes through signals. Start-up picks
 * an interim tab, then reads the configuration in a detached coroutine, copies it into the mirrors
 * and rebuilds the search service. Page callbacks turn hits, history entries and favourites into a
 * tab plus a pending id or seed, with serials that mark each new request. Setters change a mirror,
 * emit changed() and ask for a save; saves and the first-launch reset take turns through
 * m_saveRunning. Detached work holds a QPointer where it needs the controller, because the
 * controller may be gone when it resumes.
 */
#include "services/shell/main_shell_controller.h"

#include "api/pub/zelto_pub_api.h"
#include "platform/detached_task.h"
#include "platform/text.h"
#include "services/core/app_config_store.h"
#include "services/core/auth_store.h"
#include "services/core/error_log_service.h"
#include "services/core/history_store.h"
#include "services/core/sign_in_scope.h"
#include "services/search/global_search_service.h"
#include "services/startup/bootstrap_preload_store.h"

#include <QCoroSignal>
#include <QTimer>

#include <chrono>
#include <utility>

namespace zl {

namespace {

constexpr std::chrono::seconds kSearchIndexTtl{45};

// The texts are taken by value so that they live in the coroutine's frame; the caller does not
// wait and its own strings may be gone before the record is written.
QCoro::Task<> recordVisit(HistoryKind kind, QString title, QString subtitle, QString targetId)
{
    // Tasks are built in statements of their own: GCC 12 copies the
    // temporaries of a co_await expression into the frame bitwise, which
    // would leave shared texts counted once too few.
    const HistoryStore store;
    QCoro::Task<> pending = store.record(kind, std::move(title), std::move(subtitle), std::move(targetId));
    co_await std::move(pending);
}

} // namespace

// The clear count is read here, so a clear that happens between construction and the first consume
// call already voids the snapshots. The service is built with the mirrors' default values, since
// no configuration has been read yet, and no warm-up is asked for before start().
MainShellController::MainShellController(Fields fields, SearchServiceFactory searchServiceFactory, QObject *parent)
    : QObject(parent)
    , m_fields(std::move(fields))
    , m_searchServiceFactory(std::move(searchServiceFactory))
    , m_preloadClearCount(BootstrapPreloadStore::instance().clearCount())
{
    // Until the configuration is read: chat when signed in, home when known
    // to be signed out, chat while nothing is known.
    if (m_fields.auth)
        m_selectedIndex = m_fields.auth->isLoggedIn() ? kChatTab : kHomeTab;
    m_searchService = buildSearchService();
    // Whoever changes the sign-in (gate, profile, sign-out, an expired token),
    // the index of the previous user goes at once.
    connect(&SignInScope::instance(), &SignInScope::changed, this, [this] {
        if (m_searchService)
            m_searchService->invalidate();
    });
}

// The service is disposed while it still exists; the unique_ptr destroys it afterwards. Coroutines
// holding a QPointer to this controller find it null once the object is gone and stop at their
// next check.
MainShellController::~MainShellController()
{
    if (m_searchService)
        m_searchService->dispose();
}

void MainShellController::start()
{
    if (m_started)
        return;
    m_started = true;
    // The first index is built with the default fall-back flag; the loaded
    // configuration replaces the service.
    warmupSearch(false);
    runDetached(loadConfig(QPointer<MainShellController>(this)), QStringLiteral("MainShell.loadConfig"));
}

// The pointers are compared before the assignment overwrites the old ones. Handing in the same
// snapshots again keeps the old clear count, so a snapshot voided by a clear does not become valid
// again. The consumed flags are not reset: a snapshot set after its consume call is not handed
// out.
void MainShellController::setFields(Fields fields)
{
    // A new snapshot counts from now; the one held keeps its own count.
    const bool newSnapshots = fields.homePreload != m_fields.homePreload
            || fields.questionBankPreload != m_fields.questionBankPreload;
    m_fields = std::move(fields);
    if (newSnapshots)
        m_preloadClearCount = BootstrapPreloadStore::instance().clearCount();
    if (m_fields.auth)
        noteSignIn(*m_fields.auth);
}

// The first sign-in seen is only remembered, as there is nothing to compare it with. A later,
// different one drops the index and forces a new build; an equal one changes nothing.
void MainShellController::noteSignIn(const AuthState &auth)
{
    const bool changedUser = m_knownSignIn && *m_knownSignIn != auth;
    m_knownSignIn = auth;
    // An index read with another sign-in may hold that user's groups.
    if (changedUser && m_searchService) {
        m_searchService->invalidate();
        warmupSearch(true);
    }
}

int MainShellController::resolveLaunchIndex(const AuthState &auth, const QString &defaultLaunchPage)
{
    if (defaultLaunchPage == QLatin1String("home"))
        return kHomeTab;
    if (defaultLaunchPage == QLatin1String("question_bank"))
        return kQuestionBankTab;
    if (defaultLaunchPage == QLatin1String("chat"))
        return kChatTab;
    if (defaultLaunchPage == QLatin1String("profile"))
        return kProfileTab;
    // The initial mirror value "auto" ends here, as does a name in another spelling such as
    // "Home".
    return auth.isLoggedIn() ? kChatTab : kHomeTab;
}

QString MainShellController::normalizeThemeMode(const QString &value)
{
    if (value == QLatin1String("light"))
        return QStringLiteral("light");
    if (value == QLatin1String("dark"))
        return QStringLiteral("dark");
    return QStringLiteral("system");
}

// Static, with a QPointer instead of `this`, because the controller can be destroyed during either
// load. The pointer is therefore tested again after each wait before a member is touched.
QCoro::Task<> MainShellController::loadConfig(QPointer<MainShellController> self)
{
    const AppConfigStore configStore;
    const AppConfig config = co_await configStore.load();
    if (!self)
        co_return;
    // Read after the configuration has arrived, so a sign-in passed to setFields() during that
    // wait is used and the stored one is loaded only when none is known.
    std::optional<AuthState> auth = self->m_fields.auth;
    if (!auth) {
        const AuthStore authStore;
        auth = co_await authStore.load();
    }
    if (!self)
        co_return;
    self->applyConfig(config, *auth);
}

// All mirrors are set before changed() goes out, so a slot reading several getters sees one
// consistent configuration. The theme callback, the history entry and the new search service
// follow, and configLoadFinished() comes last, when the replaced service is already in place.
void MainShellController::applyConfig(const AppConfig &config, const AuthState &auth)
{
    const QString theme = normalizeThemeMode(config.themeMode);
    m_forceMobileHome = config.forceMobileHome;
    m_forceMobileQuestionBank = config.forceMobileQuestionBank;
    m_disableLoadFailureUseLocal = config.disableLoadFailureUseLocal;
    m_enableErrorLogEntry = config.enableErrorLogEntry;
    m_narrowDesktopContent = config.narrowDesktopContent;
    m_autoPublishPublicWriteup = config.autoPublishPublicWriteup;
    m_competitionSpecialUrl = config.competitionSpecialUrl;
    m_globalDemoMode = config.globalDemoMode;
    m_desktopTestFrameMode = config.desktopTestFrameMode;
    m_defaultLaunchPage = config.defaultLaunchPage;
    m_themeMode = theme;
    m_selectedIndex = resolveLaunchIndex(auth, config.defaultLaunchPage);
    // setFields() may have noted a sign-in while the load ran; that one is kept, so the next
    // change is compared with it.
    if (!m_knownSignIn)
        m_knownSignIn = auth;
    m_configLoaded = true;
    emit changed();

    if (m_fields.onThemeModeChanged)
        m_fields.onThemeModeChanged(theme);
    if (m_selectedIndex == kQuestionBankTab || m_selectedIndex == kChatTab)
        recordTabHistory(m_selectedIndex);
    refreshSearchService();
    emit configLoadFinished();
}

// The flag is set before the clear count is checked, so a call that finds the snapshot voided
// still uses up the hand-over. Example: the count was 2 when the snapshot came and is 3 now; this
// call and all later ones return null.
std::shared_ptr<const HomePreloadSnapshot> MainShellController::consumeHomePreload()
{
    if (m_homePreloadConsumed)
        return nullptr;
    m_homePreloadConsumed = true;
    if (BootstrapPreloadStore::instance().clearCount() != m_preloadClearCount)
        return nullptr;
    return m_fields.homePreload;
}

// Has its own consumed flag, so the two snapshots can be taken in either order, but shares the
// clear count with the home snapshot: one clear voids both.
std::shared_ptr<const QuestionBankPreloadSnapshot> MainShellController::consumeQuestionBankPreload()
{
    if (m_questionBankPreloadConsumed)
        return nullptr;
    m_questionBankPreloadConsumed = true;
    if (BootstrapPreloadStore::instance().clearCount() != m_preloadClearCount)
        return nullptr;
    return m_fields.questionBankPreload;
}

// The early return also skips the history, so selecting the current tab again leaves no second
// entry.
void MainShellController::switchTab(int index, bool recordHistory)
{
    if (index == m_selectedIndex)
        return;
    m_selectedIndex = index;
    emit changed();
    if (recordHistory)
        recordTabHistory(index);
}

void MainShellController::recordTabHistory(int index)
{
    if (index == kChatTab) {
        runDetached(recordVisit(HistoryKind::chat, QStringLiteral("对话界面"), QStringLiteral("聊天工作区"),
                                QStringLiteral("chat")),
                    QStringLiteral("MainShell.recordTabHistory"));
    } else if (index == kQuestionBankTab) {
        runDetached(recordVisit(HistoryKind::questionBank, QStringLiteral("题库界面"), QStringLiteral("题库与练习"),
                                QStringLiteral("question_bank")),
                    QStringLiteral("MainShell.recordTabHistory"));
    }
}

// Both pending ids are cleared first, so at most one is set afterwards and a page, topic or
// profile hit leaves no older open request behind. The serial rises even when the same article is
// chosen twice; the id alone would look unchanged.
void MainShellController::onSearchSelect(const SearchHit &hit)
{
    const bool opensSettings = hit.id == QLatin1String("page-settings");
    m_selectedIndex = hit.tab;
    m_pendingArticleId.clear();
    m_pendingProjectId.clear();
    switch (hit.kind) {
    case SearchKind::question:
        // A question hit without an id only switches the tab; the previous seed and serial stay as
        // they are.
        if (hit.questionId) {
            m_questionSearchSeed = *hit.questionId;
            ++m_questionSearchSerial;
        }
        break;
    case SearchKind::article:
        m_pendingArticleId = hit.id;
        ++m_homeSearchSerial;
        break;
    case SearchKind::project:
        m_pendingProjectId = hit.id;
        ++m_homeSearchSerial;
        break;
    case SearchKind::page:
    case SearchKind::topic:
    case SearchKind::profile:
        break;
    }
    emit changed();
    if (hit.tab == kQuestionBankTab || hit.tab == kChatTab)
        recordTabHistory(hit.tab);
    if (opensSettings) {
        // After the frame that shows the hit's tab.
        QTimer::singleShot(0, this, &MainShellController::openSettings);
    }
}

// Opening an entry records no new history: the tab kinds pass false to switchTab() and the other
// kinds do not record at all. Blog and project entries set one pending id and clear the other, so
// the home tab gets a single target.
void MainShellController::openHistoryEntry(const HistoryEntry &entry)
{
    switch (entry.kind) {
    case HistoryKind::blog:
        m_selectedIndex = kHomeTab;
        m_pendingArticleId = entry.targetId;
        m_pendingProjectId.clear();
        ++m_homeSearchSerial;
        emit changed();
        break;
    case HistoryKind::project:
        m_selectedIndex = kHomeTab;
        m_pendingArticleId.clear();
        m_pendingProjectId = entry.targetId;
        ++m_homeSearchSerial;
        emit changed();
        break;
    case HistoryKind::chat:
        switchTab(kChatTab, false);
        break;
    case HistoryKind::questionBank:
        switchTab(kQuestionBankTab, false);
        break;
    case HistoryKind::question:
        m_selectedIndex = kQuestionBankTab;
        m_questionSearchSeed = entry.targetId;
        ++m_questionSearchSerial;
        emit changed();
        break;
    }
}

// An id of white space only is ignored entirely, without switching the tab.
void MainShellController::openFavoriteArticle(const QString &articleId)
{
    const QString id = trimText(articleId);
    if (id.isEmpty())
        return;
    m_selectedIndex = kHomeTab;
    m_pendingArticleId = id;
    m_pendingProjectId.clear();
    ++m_homeSearchSerial;
    emit changed();
}

// Compares serials, not texts, so asking for the same question twice hands its seed out twice.
// Requests made before a take collapse into the newest: with serial 2 and taken 0, the second seed
// is returned and taken becomes 2. Before the first request both are 0 and the answer is empty.
QString MainShellController::takeQuestionSearchSeed()
{
    if (m_questionSearchSerialTaken == m_questionSearchSerial)
        return QString();
    m_questionSearchSerialTaken = m_questionSearchSerial;
    return m_questionSearchSeed;
}

// Returns without a signal when nothing is pending, so a repeated call causes no further redraw.
// The serial stays, since finishing a request is not a new one.
void MainShellController::consumeHomeSearchOpen()
{
    if (m_pendingArticleId.isEmpty() && m_pendingProjectId.isEmpty())
        return;
    m_pendingArticleId.clear();
    m_pendingProjectId.clear();
    emit changed();
}

// The index is dropped before the forced warm-up, so the old content is not what the new build
// starts from.
void MainShellController::onPublicContentMutated()
{
    if (!m_searchService)
        return;
    m_searchService->invalidate();
    warmupSearch(true);
}

void MainShellController::openSettings()
{
    emit settingsRequested();
}

void MainShellController::showRightPanelDetail()
{
    emit rightPanelRequested();
}

QList<ErrorLogEntry> MainShellController::errorLogEntries()
{
    return ErrorLogService::instance().entries();
}

void MainShellController::clearErrorLog()
{
    ErrorLogService::instance().clear();
    // The entries are not mirrored here, so the shell has to be told to read them again.
    emit changed();
}

QCoro::Task<QList<SearchHit>> MainShellController::search(QString query, int limit)
{
    // A service replaced while the search runs stays alive only through its
    // own state, so the search goes to the one current at the call.
    if (!m_searchService)
        co_return QList<SearchHit>{};
    // No member is touched after this statement; a replacement of m_searchService during the wait
    // does not redirect this search.
    QCoro::Task<QList<SearchHit>> pending = m_searchService->search(std::move(query), limit);
    co_return co_await std::move(pending);
}

// Reads the fall-back mirror at the moment of the call, so a caller must set the mirror first. A
// factory may return null; the methods using m_searchService test for that.
std::unique_ptr<GlobalSearchService> MainShellController::buildSearchService() const
{
    if (m_searchServiceFactory)
        return m_searchServiceFactory(m_disableLoadFailureUseLocal);
    return std::make_unique<GlobalSearchService>(std::make_unique<ZeltoPubApi>(), m_disableLoadFailureUseLocal,
                                                 kSearchIndexTtl);
}

// The old service is disposed before the assignment destroys it. The new one starts its own index
// through an unforced warm-up.
void MainShellController::refreshSearchService()
{
    if (m_searchService)
        m_searchService->dispose();
    m_searchService = buildSearchService();
    warmupSearch(false);
}

// Callers pass true after invalidate(), and false from start() and after building a service.
void MainShellController::warmupSearch(bool force)
{
    if (!m_searchService)
        return;
    // Nobody waits for the index; a failed build goes to the error log.
    runDetached(m_searchService->warmup(force), QStringLiteral("MainShell.searchWarmup"));
}

// Like the other setters it does not compare with the old value, so setting the same value again
// still signals and saves.
void MainShellController::setForceMobileHome(bool value)
{
    m_forceMobileHome = value;
    emit changed();
    saveConfigLater();
}

void MainShellController::setForceMobileQuestionBank(bool value)
{
    m_forceMobileQuestionBank = value;
    emit changed();
    saveConfigLater();
}

void MainShellController::setDisableLoadFailureUseLocal(bool value)
{
    m_disableLoadFailureUseLocal = value;
    emit changed();
    // Must follow the mirror's assignment, because buildSearchService() reads the flag from there.
    refreshSearchService();
    saveConfigLater();
}

void MainShellController::setEnableErrorLogEntry(bool value)
{
    m_enableErrorLogEntry = value;
    emit changed();
    saveConfigLater();
}

void MainShellController::setNarrowDesktopContent(bool value)
{
    m_narrowDesktopContent = value;
    emit changed();
    saveConfigLater();
}

// The value is normalised once, so the mirror, the callback and the saved file agree: "Dark"
// becomes "system" in all three.
void MainShellController::setThemeMode(const QString &value)
{
    const QString theme = normalizeThemeMode(value);
    m_themeMode = theme;
    emit changed();
    if (m_fields.onThemeModeChanged)
        m_fields.onThemeModeChanged(theme);
    saveConfigLater();
}

// Unlike the theme mode, the text is mirrored and saved exactly as given.
void MainShellController::setDesktopTestFrameMode(const QString &value)
{
    m_desktopTestFrameMode = value;
    emit changed();
    saveConfigLater();
}

void MainShellController::setDefaultLaunchPage(const QString &value)
{
    // Read at the next start only.
    m_defaultLaunchPage = value;
    emit changed();
    saveConfigLater();
}

void MainShellController::setAutoPublishPublicWriteup(bool value)
{
    m_autoPublishPublicWriteup = value;
    emit changed();
    saveConfigLater();
}

void MainShellController::setCompetitionSpecialUrl(const QString &value)
{
    m_competitionSpecialUrl = value;
    emit changed();
    saveConfigLater();
}

void MainShellController::setGlobalDemoMode(bool value)
{
    m_globalDemoMode = value;
    emit changed();
    saveConfigLater();
}

// The designated initialisers must follow the order in which AppConfig declares its fields. Saving
// writes this whole object, so a setting left out here would be stored with its default value; a
// new setting needs a line here and one in applyConfig().
AppConfig MainShellController::mirroredConfig(bool firstLaunchAuthIntroDone) const
{
    return AppConfig{
        .forceMobileQuestionBank = m_forceMobileQuestionBank,
        .forceMobileHome = m_forceMobileHome,
        .disableLoadFailureUseLocal = m_disableLoadFailureUseLocal,
        .enableErrorLogEntry = m_enableErrorLogEntry,
        .narrowDesktopContent = m_narrowDesktopContent,
        .desktopTestFrameMode = m_desktopTestFrameMode,
        .defaultLaunchPage = m_defaultLaunchPage,
        .themeMode = m_themeMode,
        .firstLaunchAuthIntroDone = firstLaunchAuthIntroDone,
        .autoPublishPublicWriteup = m_autoPublishPublicWriteup,
        .competitionSpecialUrl = m_competitionSpecialUrl,
        .globalDemoMode = m_globalDemoMode,
    };
}

void MainShellController::saveConfigLater()
{
    // One save at a time, the last one from the mirrors as they are when it
    // starts, so the file always ends with the newest settings.
    m_saveAgain = true;
    if (m_saveRunning)
        return;
    m_saveRunning = true;
    runDetached(runSaves(QPointer<MainShellController>(this)), QStringLiteral("MainShell.saveConfig"));
}

QCoro::Task<> MainShellController::runSaves(QPointer<MainShellController> self)
{
    while (self && self->m_saveAgain) {
        // Cleared before the save, not after it: a change made while the save waits sets the flag
        // again and gets its own round.
        self->m_saveAgain = false;
        QCoro::Task<> pending = saveConfig(self);
        co_await std::move(pending);
    }
    if (self)
        self->finishConfigWrite();
}

// Ends a turn of either runSaves() or resetFirstLaunchState(). Changes made during a reset only
// set m_saveAgain, because m_saveRunning is taken, so their save has to be started here.
// configWritesIdle() is emitted only when no save is waiting.
void MainShellController::finishConfigWrite()
{
    m_saveRunning = false;
    if (m_saveAgain) {
        m_saveRunning = true;
        runDetached(runSaves(QPointer<MainShellController>(this)), QStringLiteral("MainShell.saveConfig"));
        return;
    }
    emit configWritesIdle();
}

QCoro::Task<> MainShellController::saveConfig(QPointer<MainShellController> self)
{
    // An exception must not reach runSaves(): it would skip finishConfigWrite(), leave
    // m_saveRunning set and block every later save and reset.
    try {
        // The first-launch flag belongs to the start-up root; a settings
        // change carries the stored value over unchanged.
        const AppConfigStore store;
        const AppConfig stored = co_await store.load();
        if (!self)
            co_return;
        // The mirrors as they are now, after the read.
        QCoro::Task<> pending = store.save(self->mirroredConfig(stored.firstLaunchAuthIntroDone));
        co_await std::move(pending);
    } catch (...) {
        // Saving is silent; the mirrors keep the new values.
    }
}

QCoro::Task<bool> MainShellController::resetFirstLaunchState()
{
    QPointer<MainShellController> self(this);
    // A loop, not a single wait: with two resets waiting, the first to resume takes m_saveRunning
    // and the second has to wait for the next idle signal.
    while (self && self->m_saveRunning)
        co_await qCoro(self.data(), &MainShellController::configWritesIdle);
    if (!self)
        co_return false;
    // Takes the same turn as a save, so settings changed during the reset are written afterwards
    // and carry over the flag as the reset left it.
    self->m_saveRunning = true;
    QCoro::Task<bool> pending = clearFirstLaunchFlag();
    const bool ok = co_await std::move(pending);
    // The turn is given back whether or not the reset worked; the result is returned even if the
    // controller has gone meanwhile.
    if (self)
        self->finishConfigWrite();
    co_return ok;
}

QCoro::Task<bool> MainShellController::clearFirstLaunchFlag()
{
    try {
        const AppConfigStore store;
        const AppConfig stored = co_await store.load();
        // An already cleared flag counts as success and the file is not written again.
        if (!stored.firstLaunchAuthIntroDone)
            co_return true;
        QCoro::Task<> pending = store.save(stored.copyWith(false));
        co_await std::move(pending);
        co_return true;
    } catch (...) {
        // Failures of the load and of the save both end here, so the caller gets false instead of
        // an exception and can still finish its turn.
        co_return false;
    }
}

} // namespace zl
