/*
 * Runs one solving workspace from opening to teardown: it opens or reuses a runtime session, keeps
 * it alive with heartbeats, follows the question's availability stream and holds what the page
 * draws. Callers create the object, call initState() once and end with dispose(). Results of
 * asynchronous steps pass through _updateBackgroundAwareState(), which changes fields, asks for a
 * redraw and saves a snapshot into a cache shared by the process. A later workspace with the same
 * user and key restores that snapshot, and one already open pulls it by a timer. Generations and
 * session ids tell answers of the current session from those of an earlier one.
 */
#include "services/workspace/question_solving_workspace_state.h"

#include "platform/web_address.h"

#include "platform/detached_task.h"
#include "platform/text.h"
#include "platform/web_address.h"
#include "services/core/auth_store.h"
#include "services/core/pub_api_executor.h"
#include "services/core/sign_in_scope.h"

namespace zl {

namespace {

// Per signed-in user, then per workspace: a snapshot holds the user's
// session id and workspace skill token, so it is never handed to another
// user, and every change of sign-in drops them all.
struct SnapshotCache {
    // The inner key comes from workspaceCacheKey(). The counter below numbers saves across all
    // users and keys, so the versions under one key rise but may have gaps.
    QHash<QString, QHash<QString, WorkspaceAiBackgroundSnapshot>> byUser;
    int versionCounter = 0;
};

// Built on first use and never deleted, so the sign-in handler's pointer to it stays valid until
// the process ends.
SnapshotCache &snapshotCache()
{
    static SnapshotCache *cache = [] {
        auto *made = new SnapshotCache;
        // Clears the entries but leaves versionCounter alone. An open workspace compares new
        // versions with the last one it saw, and a counter starting again from zero would make
        // later saves look old to it.
        QObject::connect(&SignInScope::instance(), &SignInScope::changed, &SignInScope::instance(),
                         [made] { made->byUser.clear(); });
        return made;
    }();
    return *cache;
}

QString detailAddress(const ZeltoQuestionRuntimeSessionOpen &open)
{
    // Shows the first port alone: with ports 80 and 8080 the text ends in ":80". Without ports the
    // bare IP is shown, and a blank IP gives the placeholder text.
    const QString ip = trimText(open.targetIp);
    if (ip.isEmpty())
        return QStringLiteral("未提供虚拟网络IP");
    if (open.targetPorts.isEmpty())
        return ip;
    return ip + QLatin1Char(':') + QString::number(open.targetPorts.first());
}

// "HTTP <status>" of a failed open (0 without an answer), else "unknown_error".
QString openFailureDetail(const std::exception_ptr &error)
{
    if (isHttpError(error))
        return QStringLiteral("HTTP ") + QString::number(httpStatusOf(error).value_or(0));
    return QStringLiteral("unknown_error");
}

} // namespace

std::shared_ptr<QuestionSolvingWorkspaceState>
QuestionSolvingWorkspaceState::create(ZeltoQuestion question, ZeltoQuestionRuntimeItem runtimeItem, Options options)
{
    // The constructor is private, which std::make_shared could not call. Shared ownership from the
    // start matters because the coroutines below call shared_from_this() or weak_from_this().
    return std::shared_ptr<QuestionSolvingWorkspaceState>(
        new QuestionSolvingWorkspaceState(std::move(question), std::move(runtimeItem), std::move(options)));
}

std::shared_ptr<QuestionSolvingWorkspaceState>
QuestionSolvingWorkspaceState::create(ZeltoQuestion question, ZeltoQuestionRuntimeItem runtimeItem)
{
    return create(std::move(question), std::move(runtimeItem), Options());
}

// The user key is read once, here. Answers arriving after a change of sign-in are therefore still
// saved under the user who opened the workspace, not under the new one. The timers are settled in
// the initializer list because the link and the flag scanner built in the body need them.
QuestionSolvingWorkspaceState::QuestionSolvingWorkspaceState(ZeltoQuestion question,
                                                             ZeltoQuestionRuntimeItem runtimeItem, Options options)
    : m_question(std::move(question)), m_runtimeItem(std::move(runtimeItem)),
      m_timers(options.timers ? options.timers : &TimeSource::system()),
      m_userKey(SignInScope::instance().userKey())
{
    // Gives the page a runtime to draw until the availability stream delivers a newer item.
    _liveRuntime = m_runtimeItem;
    PtyLink::Hooks hooks;
    hooks.writeLine = [this](const QString &text) { _terminalWriteLine(text); };
    hooks.writeShellOutput = [this](const QString &data) { writeShellOutput(data); };
    m_pty = std::make_unique<PtyLink>(m_timers->clock(), std::move(options.ptyChannelFactory), std::move(hooks));
    m_flags = std::make_unique<WorkspaceFlagScanner>(*m_timers, m_question.flagFormat, [this] { refresh(); });
    connect(m_pty.get(), &PtyLink::connectedChanged, this, [this] { refresh(); });
}

QuestionSolvingWorkspaceState::~QuestionSolvingWorkspaceState()
{
    // Covers an object destroyed without dispose(), whose stream would otherwise have nobody to
    // end it.
    if (_availabilitySubscription)
        _availabilitySubscription->dispose();
}

// ---- lifecycle ----

void QuestionSolvingWorkspaceState::initState()
{
    // One object lives through one mounting: after dispose() it cannot be started again, and a
    // second call while mounted would replace the terminal and its timers.
    if (m_mounted || m_disposed)
        return;
    m_mounted = true;

    _shellTerminal = std::make_unique<TerminalModel>(24, 80, kTerminalScrollbackLines);
    _shellTerminal->setOutputCallback([this](const QString &data) { _onShellTerminalOutput(data); });
    _bootShellTerminal();

    _liveRuntime = m_runtimeItem;
    // Has to come before the check of session id and token below, since the restored fields decide
    // between reusing a session and opening one.
    _restoreWorkspaceAiSnapshot();
    _startBackgroundSyncTimer();
    runDetached(_subscribeRuntimeAvailability(), QStringLiteral("workspace availability"));

    // Both are needed. A snapshot saved during or after a failed open has an id but no token; it
    // leads to a new open, which then treats the old id as the session to close.
    if (!trimText(_sessionId).isEmpty() && !trimText(_workspaceSkillToken).isEmpty()) {
        // A session reused from the cache: no open request.
        _sessionOpening = false;
        _sessionOpenFailed = false;
        _startHeartbeat();
        _connectPtyIfReady();
        // Stamps the reused state with a new time, so its two hours of life start again.
        _saveWorkspaceAiSnapshot();
    } else {
        runDetached(_openSession(), QStringLiteral("workspace session open"));
    }
}

void QuestionSolvingWorkspaceState::dispose()
{
    // Covers a call before initState() as well as a second one.
    if (!m_mounted)
        return;
    // Leaves the last state for the next workspace with the same user and key.
    _saveWorkspaceAiSnapshot();
    // Set before the cancellations below, so that whatever they trigger already finds the page
    // gone and refresh() stays silent.
    m_mounted = false;
    m_disposed = true;
    if (_aiCancelToken)
        _aiCancelToken->cancel(QStringLiteral("dispose"));
    // Late beats still report into the cache; only new ones stop.
    _heartbeatTimer.reset();
    _snapshotSyncTimer.reset();
    m_flags->cancel();
    m_execStallTimer.reset();
    if (_availabilitySubscription)
        _availabilitySubscription->dispose();
    _closePty();
}

void QuestionSolvingWorkspaceState::refresh()
{
    if (m_mounted)
        emit changed();
}

void QuestionSolvingWorkspaceState::_updateBackgroundAwareState(const std::function<void()> &change)
{
    // The order matters: the redraw and the snapshot must both see the changed fields. The save
    // does not depend on m_mounted, which is how a late answer reaches a workspace opened
    // afterwards.
    change();
    refresh();
    _saveWorkspaceAiSnapshot();
}

// ---- session ----

QCoro::Task<> QuestionSolvingWorkspaceState::_openSession()
{
    // Keeps the object alive across the co_await even if the page lets go of it meanwhile.
    auto self = shared_from_this();
    // Taken now because a successful open overwrites _sessionId; it is needed afterwards to close
    // the replaced session.
    const QString previousId = trimText(_sessionId);
    // The token is cleared before the request goes out, and the save that follows records this. A
    // workspace restoring that snapshot then opens its own session instead of reusing one about to
    // be replaced.
    _updateBackgroundAwareState([this] {
        _sessionOpening = true;
        _sessionOpenFailed = false;
        _sessionStatus = QStringLiteral("连接中...");
        _topology.clear();
        _targetIp.clear();
        _targetNetwork.clear();
        _accessHint.clear();
        _workspaceSkillToken.clear();
        _workspaceChatSessionId.clear();
    });

    // Copied so that the request's lambda does not depend on this object.
    const QString questionId = m_question.id;
    std::optional<ZeltoQuestionRuntimeSessionOpen> opened;
    std::exception_ptr failure;
    try {
        // The task is built in statements of its own: GCC 12 copies a
        // temporary of a co_await expression into the frame without its copy
        // constructor, which breaks the shared texts a lambda holds.
        PubApiTask<ZeltoQuestionRuntimeSessionOpen> open = [questionId](ZeltoPubApi &api) {
            return api.openPrivateQuestionRuntimeSession(questionId);
        };
        QCoro::Task<ZeltoQuestionRuntimeSessionOpen> pending =
            PubApiExecutor::runWithOptionalLocalFallback(open, false);
        opened = co_await std::move(pending);
    } catch (...) {
        failure = std::current_exception();
    }

    if (!opened) {
        // Without a session nothing may report it as running: the heartbeat
        // of an earlier session stops here.
        stopHeartbeat();
        const QString detail = openFailureDetail(failure);
        // _sessionId keeps its old value here. A later successful open finds it as previousId and
        // closes that session.
        _updateBackgroundAwareState([this, detail] {
            _sessionOpenFailed = true;
            _sessionOpening = false;
            _sessionStatus = QStringLiteral("连接失败");
            _workspaceSkillToken.clear();
            _sessionDetail = detail;
        });
        co_return;
    }

    const ZeltoQuestionRuntimeSessionOpen open = *opened;
    // Capturing the local by reference works because the change runs before the call returns.
    _updateBackgroundAwareState([this, &open] {
        _sessionId = open.sessionId;
        _sessionStatus = QStringLiteral("已连接");
        _topology = open.topology;
        _targetIp = open.targetIp;
        _targetNetwork = open.targetNetwork;
        _accessHint = open.accessHint;
        _workspaceSkillToken = open.workspaceSkillToken;
        // Clearing the two flags below lets the new session's address load on the next entry into
        // browser mode, though a field that already holds an address is still left alone.
        _runtimeBrowserAutoUrl = _buildRuntimeBrowserAutoUrl(open);
        _browserUrlEditedByUser = false;
        _browserAutoLoaded = false;
        _sessionDetail = QStringLiteral("会话: ") + open.sessionId + QStringLiteral(" · 到期: ") + open.expiresAt
            + QStringLiteral(" · 靶机虚拟IP: ") + detailAddress(open);
        _sessionOpening = false;
    });

    const QString newId = trimText(open.sessionId);
    // The open may answer with the session already in use, and closing that would end the current
    // one. With "s1" before, an answer "s1" closes nothing, while "s2" closes "s1". The close is
    // detached so that the heartbeat and the link do not wait for it.
    if (!previousId.isEmpty() && previousId != newId)
        runDetached(_closeSessionSilently(previousId), QStringLiteral("workspace session close"));

    // With the page gone the result has been saved, but no timer or link may start.
    if (!m_mounted)
        co_return;
    _startHeartbeat();
    // A link still attached to another session's shell would keep typing
    // into a session that is no longer the workspace's.
    if (m_pty->hasChannel() && m_pty->channelSessionId() != _sessionId)
        _closePty();
    _connectPtyIfReady();
}

// The id is taken by value because a detached coroutine can outlive the caller's string.
QCoro::Task<> QuestionSolvingWorkspaceState::_closeSessionSilently(QString sessionId)
{
    const QString id = trimText(sessionId);
    if (id.isEmpty())
        co_return;
    try {
        PubApiTask<bool> close = [id](ZeltoPubApi &api) { return api.closeQuestionRuntimeSession(id); };
        QCoro::Task<bool> pending = PubApiExecutor::runWithOptionalLocalFallback(close, false);
        co_await std::move(pending);
    } catch (...) {
        // An older session that will not close expires on its own.
    }
}

QString QuestionSolvingWorkspaceState::_buildRuntimeBrowserAutoUrl(const ZeltoQuestionRuntimeSessionOpen &open)
{
    const QString host = trimText(open.publicHost);
    if (host.isEmpty())
        return {};
    // The first public port is used: 31080 and 31081 give an address ending in ":31080". Without
    // ports the default of http applies, and a blank host gives an empty string.
    QString url = QStringLiteral("http://") + host;
    if (!open.publicPorts.isEmpty())
        url += QLatin1Char(':') + QString::number(open.publicPorts.first());
    return url;
}

// ---- heartbeat ----

void QuestionSolvingWorkspaceState::_startHeartbeat()
{
    // Comes before the empty-id check, so that a workspace without a session is left with no timer
    // from an earlier one.
    stopHeartbeat();
    if (_sessionId.isEmpty())
        return;
    // Fixed when the timer starts, so each beat carries the generation of the heartbeat that sent
    // it.
    const int generation = m_heartbeatGeneration;
    _heartbeatTimer = m_timers->start(kHeartbeatIntervalMs, true, [this, generation] {
        runDetached(heartbeatOnce(generation), QStringLiteral("workspace heartbeat"));
    });
}

// Raising the generation also drops answers still on their way. dispose() resets the timer
// directly instead, which leaves the generation alone and lets a last answer reach the cache.
void QuestionSolvingWorkspaceState::stopHeartbeat()
{
    _heartbeatTimer.reset();
    ++m_heartbeatGeneration;
}

QCoro::Task<> QuestionSolvingWorkspaceState::heartbeatOnce(int generation)
{
    auto self = shared_from_this();
    // Copied before the wait, since _sessionId may name another session by the time the answer
    // comes.
    const QString sessionId = _sessionId;
    std::optional<ZeltoQuestionRuntimeHeartbeat> beat;
    try {
        PubApiTask<ZeltoQuestionRuntimeHeartbeat> heartbeat = [sessionId](ZeltoPubApi &api) {
            return api.heartbeatQuestionRuntimeSession(sessionId);
        };
        QCoro::Task<ZeltoQuestionRuntimeHeartbeat> pending =
            PubApiExecutor::runWithOptionalLocalFallback(heartbeat, false);
        beat = co_await std::move(pending);
    } catch (...) {
    }
    // Checked before success or failure is looked at, so an outdated error cannot overwrite the
    // status either. A beat sent in generation 3 is ignored once a reopened session has moved the
    // count to 4.
    if (generation != m_heartbeatGeneration)
        co_return;
    if (!beat) {
        // The timer keeps running after a failed beat, so the next one that succeeds replaces this
        // status.
        _updateBackgroundAwareState([this] { _sessionStatus = QStringLiteral("心跳异常"); });
        co_return;
    }
    const ZeltoQuestionRuntimeHeartbeat answer = *beat;
    // An answer that is not alive changes the texts alone; the heartbeat goes on and the link is
    // not closed here.
    _updateBackgroundAwareState([this, &answer] {
        _sessionStatus = answer.alive ? QStringLiteral("运行中") : QStringLiteral("已断开");
        _sessionDetail = QStringLiteral("TTL ") + QString::number(answer.ttl) + QStringLiteral("s · 到期: ")
            + answer.expiresAt;
    });
}

// ---- availability ----

QCoro::Task<> QuestionSolvingWorkspaceState::_subscribeRuntimeAvailability()
{
    // Taken before the first wait. A strong reference held by this coroutine would keep the
    // workspace alive for as long as the stream stays open.
    std::weak_ptr<QuestionSolvingWorkspaceState> weak = weak_from_this();
    const AuthState auth = co_await AuthStore().load();
    auto self = weak.lock();
    if (!self)
        co_return;

    auto api = std::make_shared<ZeltoPubApi>(ZeltoPubMode::network);
    api->setToken(auth.token);
    const QString token = auth.token ? trimText(*auth.token) : QString();
    _authToken = token.isEmpty() ? std::nullopt : std::optional<QString>(token);
    // If the page went while the sign-in was loading, no stream is opened.
    if (!m_mounted)
        co_return;
    // Token and session arrive in either order, so both this coroutine and _openSession() try to
    // connect once their part is there.
    _connectPtyIfReady();

    // Stored before the stream begins, so that dispose() can end it from its first moment.
    _availabilitySubscription = api;
    // From here on the members may be reached only through the weak pointer. The local api keeps
    // the client alive without the workspace.
    self.reset();
    try {
        auto stream = api->streamQuestionRuntimeAvailability();
        for (auto it = co_await stream.begin(); it != stream.end(); co_await ++it) {
            // Locked anew for each event and released before the next wait, so an idle stream does
            // not hold the object.
            auto state = weak.lock();
            if (!state || !state->m_mounted)
                break;
            for (const ZeltoQuestionRuntimeItem &item : (*it).items) {
                if (item.questionId == state->m_question.id) {
                    state->_liveRuntime = item;
                    state->refresh();
                    break;
                }
            }
        }
    } catch (...) {
        // Errors of the stream are ignored; a stream that ended is not reopened.
    }
}

// ---- cache ----

QString QuestionSolvingWorkspaceState::workspaceCacheQuestionPrefix(const QString &questionId)
{
    // For example " A:b% " becomes "a:b%" and then the prefix "a%3ab%25::".
    const QString id = trimText(questionId).toLower();
    if (id.isEmpty())
        return QString();
    // A ":" of the id is written as "%3a" (and "%" as "%25"), so that the
    // first "::" of a key always ends its question part: "a" never finds
    // the entries of "a::b" or "a:".
    QString part;
    part.reserve(id.size());
    for (const QChar c : id) {
        if (c == u'%')
            part += QStringLiteral("%25");
        else if (c == u':')
            part += QStringLiteral("%3a");
        else
            part += c;
    }
    return part + QStringLiteral("::");
}

QString QuestionSolvingWorkspaceState::workspaceCacheKey(const QString &questionId,
                                                         const ZeltoQuestionRuntimeItem &runtimeItem)
{
    return workspaceCacheQuestionPrefix(questionId) + runtimeItem.resourceKind + QLatin1Char(':')
        + runtimeItem.resourceId + QStringLiteral("::workspace_ai");
}

QString QuestionSolvingWorkspaceState::_workspaceCacheKey() const
{
    return workspaceCacheKey(m_question.id, m_runtimeItem);
}

const QHash<QString, WorkspaceAiBackgroundSnapshot> &QuestionSolvingWorkspaceState::_workspaceAiSnapshots()
{
    // Looks under the user signed in now, not under the one a workspace was opened for. The lookup
    // creates an empty entry when there is none, so there is something to refer to; a change of
    // sign-in destroys it, so do not keep the reference.
    return snapshotCache().byUser[SignInScope::instance().userKey()];
}

void QuestionSolvingWorkspaceState::resetWorkspaceAiSnapshotsForTesting()
{
    // Assigns into the existing object, so the sign-in handler's pointer still fits.
    snapshotCache() = SnapshotCache();
}

void QuestionSolvingWorkspaceState::_saveWorkspaceAiSnapshot()
{
    SnapshotCache &cache = snapshotCache();
    const int version = ++cache.versionCounter;
    // The fields copied here and in applySnapshot() must match: one added on one side alone would
    // be lost or reset when a snapshot is restored.
    WorkspaceAiBackgroundSnapshot snapshot;
    snapshot.version = version;
    snapshot.savedAt = clock().now();
    snapshot.sessionId = _sessionId;
    snapshot.sessionStatus = _sessionStatus;
    snapshot.sessionDetail = _sessionDetail;
    snapshot.topology = _topology;
    snapshot.targetIp = _targetIp;
    snapshot.targetNetwork = _targetNetwork;
    snapshot.accessHint = _accessHint;
    snapshot.workspaceSkillToken = _workspaceSkillToken;
    snapshot.workspaceChatSessionId = _workspaceChatSessionId;
    snapshot.aiStatus = _aiStatus;
    snapshot.aiStreaming = _aiStreaming;
    snapshot.aiReplyText = _aiReplyText;
    snapshot.aiMessages = _aiMessages;
    snapshot.sessionOpening = _sessionOpening;
    snapshot.sessionOpenFailed = _sessionOpenFailed;
    cache.byUser[m_userKey].insert(_workspaceCacheKey(), snapshot);
    // Marks the own save as seen, so the sync timer does not pull it back. After saving version 7
    // here, a version 8 from another workspace under the same key is still picked up.
    _seenSnapshotVersion = version;
}

// Neither redraws nor saves. Saving would give the same content a new version, and two open
// workspaces would then keep pulling it from each other.
void QuestionSolvingWorkspaceState::applySnapshot(const WorkspaceAiBackgroundSnapshot &snapshot)
{
    _sessionId = snapshot.sessionId;
    _sessionStatus = snapshot.sessionStatus;
    _sessionDetail = snapshot.sessionDetail;
    _topology = snapshot.topology;
    _targetIp = snapshot.targetIp;
    _targetNetwork = snapshot.targetNetwork;
    _accessHint = snapshot.accessHint;
    _workspaceSkillToken = snapshot.workspaceSkillToken;
    _workspaceChatSessionId = snapshot.workspaceChatSessionId;
    _aiStatus = snapshot.aiStatus;
    _aiStreaming = snapshot.aiStreaming;
    _aiReplyText = snapshot.aiReplyText;
    _aiMessages = snapshot.aiMessages;
    _sessionOpening = snapshot.sessionOpening;
    _sessionOpenFailed = snapshot.sessionOpenFailed;
    _seenSnapshotVersion = snapshot.version;
}

void QuestionSolvingWorkspaceState::_restoreWorkspaceAiSnapshot()
{
    // find() rather than operator[], so that looking does not create an entry for the user.
    auto userIt = snapshotCache().byUser.find(m_userKey);
    if (userIt == snapshotCache().byUser.end())
        return;
    QHash<QString, WorkspaceAiBackgroundSnapshot> &entries = *userIt;
    auto it = entries.find(_workspaceCacheKey());
    if (it == entries.end())
        return;
    // The limit is 7,200,000 ms: a snapshot exactly that old is still used, while one a
    // millisecond older is removed and the workspace starts afresh.
    if (it->savedAt.msecsTo(clock().now()) > kSnapshotLifeMs) {
        entries.erase(it);
        return;
    }
    applySnapshot(*it);
}

void QuestionSolvingWorkspaceState::_startBackgroundSyncTimer()
{
    _snapshotSyncTimer = m_timers->start(kSnapshotPullIntervalMs, true, [this] { _pullWorkspaceAiSnapshotIfUpdated(); });
}

// Brings in what another workspace, or the late answer of one already closed, saved under the same
// key. It copies fields only and starts no heartbeat or link.
void QuestionSolvingWorkspaceState::_pullWorkspaceAiSnapshotIfUpdated()
{
    if (!m_mounted)
        return;
    const auto &byUser = snapshotCache().byUser;
    const auto userIt = byUser.constFind(m_userKey);
    if (userIt == byUser.constEnd())
        return;
    auto it = userIt->constFind(_workspaceCacheKey());
    if (it == userIt->constEnd() || it->version <= _seenSnapshotVersion)
        return;
    applySnapshot(*it);
    refresh();
}

// ---- view settings ----

void QuestionSolvingWorkspaceState::setSplitPreset(WorkspaceSplitPreset preset)
{
    // An unchanged value emits nothing, here and in the setters below, so a control that writes
    // back what it was given does not cause another redraw.
    if (_splitPreset == preset)
        return;
    _splitPreset = preset;
    refresh();
}

void QuestionSolvingWorkspaceState::setAiAssistEnabled(bool enabled)
{
    if (_aiAssistEnabled == enabled)
        return;
    _aiAssistEnabled = enabled;
    refresh();
}

void QuestionSolvingWorkspaceState::setWpText(const QString &text)
{
    if (_wpText == text)
        return;
    _wpText = text;
    _ingestFlagsFromText(text, QStringLiteral("wp"), false);
    refresh();
}

void QuestionSolvingWorkspaceState::setShellInputText(const QString &text)
{
    if (_shellInputText == text)
        return;
    _shellInputText = text;
    refresh();
}

void QuestionSolvingWorkspaceState::_handleBrowserModeSelected(bool on)
{
    if (_browserMode == on)
        return;
    // Must be set before the automatic load, which gives up while browser mode is off.
    _browserMode = on;
    // The address goes into the field before the views are drawn, so that the
    // web view made for this entry loads it once, when it is created.
    if (on)
        _tryAutoLoadRuntimeBrowserUrlOnModeEnter();
    refresh();
}

void QuestionSolvingWorkspaceState::_tryAutoLoadRuntimeBrowserUrlOnModeEnter()
{
    // Loads at most once per opened session, and not after the user has touched the address.
    if (!_browserMode || _browserAutoLoaded || _browserUrlEditedByUser)
        return;
    const QString field = trimText(_browserUrlText);
    if (!field.isEmpty() && field != QLatin1String("http://"))
        return;
    const std::optional<QUrl> url = _normalizeBrowserUrl(_runtimeBrowserAutoUrl);
    // Leaves _browserAutoLoaded false, so that entering the mode before the session has an address
    // does not use up the one automatic load.
    if (!url)
        return;
    _browserUrlText = url->toString();
    _browserAutoLoaded = true;
    emit browserLoadRequested(*url);
    refresh();
}

std::optional<QUrl> QuestionSolvingWorkspaceState::_normalizeBrowserUrl(const QString &text)
{
    return WebAddress::normalize(text);
}

void QuestionSolvingWorkspaceState::_openBrowserUrlFromInput()
{
    // Set even when the address turns out invalid: the text is the user's from now on, and it
    // stays in the field to be corrected.
    _browserUrlEditedByUser = true;
    const std::optional<QUrl> url = _normalizeBrowserUrl(_browserUrlText);
    if (!url) {
        if (m_mounted)
            emit notice(QStringLiteral("请输入有效的 http/https 地址"));
        return;
    }
    _browserUrlText = url->toString();
    emit browserLoadRequested(*url);
    refresh();
}

void QuestionSolvingWorkspaceState::setBrowserUrlText(const QString &text)
{
    // Comes before the comparison, so that submitting the same text still counts as an edit and
    // stops the automatic load.
    _browserUrlEditedByUser = true;
    if (_browserUrlText == text)
        return;
    _browserUrlText = text;
    refresh();
}

void QuestionSolvingWorkspaceState::_onBrowserLoadStarted(const QUrl &url)
{
    if (!m_mounted)
        return;
    _browserLoading = true;
    // An empty URL carries no address and leaves the field as it is.
    if (!url.isEmpty())
        _browserUrlText = url.toString();
    refresh();
}

void QuestionSolvingWorkspaceState::_onBrowserLoadStopped(const QUrl &url, bool canGoBack, bool canGoForward)
{
    if (!m_mounted)
        return;
    // Cleared first, so the single redraw made by the history update shows it too.
    _browserLoading = false;
    _onBrowserHistoryUpdated(url, canGoBack, canGoForward);
}

void QuestionSolvingWorkspaceState::_onBrowserHistoryUpdated(const QUrl &url, bool canGoBack, bool canGoForward)
{
    if (!m_mounted)
        return;
    _browserCanGoBack = canGoBack;
    _browserCanGoForward = canGoForward;
    if (!url.isEmpty())
        _browserUrlText = url.toString();
    refresh();
}

void QuestionSolvingWorkspaceState::_onBrowserNavigationBlocked(const QString &scheme)
{
    if (m_mounted)
        emit notice(QStringLiteral("仅支持 http/https，已拦截: ") + scheme);
}

void QuestionSolvingWorkspaceState::_onBrowserDebugWindowUnavailable()
{
    if (m_mounted)
        emit notice(QStringLiteral("当前平台暂不支持打开浏览器调试窗口"));
}

void QuestionSolvingWorkspaceState::setHtmlPreviewPinned(bool pinned)
{
    if (_htmlPreviewPinned == pinned)
        return;
    _htmlPreviewPinned = pinned;
    refresh();
}

void QuestionSolvingWorkspaceState::_ingestFlagsFromText(const QString &text, const QString &source, bool notify)
{
    // A page that has gone schedules no scan.
    if (m_disposed)
        return;
    m_flags->ingest(text, source, notify);
}

void QuestionSolvingWorkspaceState::_scheduleFlagScan()
{
    if (!m_disposed)
        m_flags->schedule();
}

void QuestionSolvingWorkspaceState::_flushFlagScan()
{
    m_flags->flush();
}

void QuestionSolvingWorkspaceState::_insertFlagIntoWp(const QString &flag)
{
    const QString line = QStringLiteral("- Flag: `") + flag + QStringLiteral("`");
    // Appends at the end, with an empty line between when there is text already: "notes" becomes
    // "notes", an empty line, then the flag line. Blank text gets the line straight away.
    _wpText = isBlank(_wpText) ? _wpText + line : _wpText + QStringLiteral("\n\n") + line;
    _ingestFlagsFromText(_wpText, QStringLiteral("wp"), false);
    if (m_mounted) {
        refresh();
        emit notice(QStringLiteral("已插入到 WP"));
    }
}

void QuestionSolvingWorkspaceState::_ignoreSuspectedFlag(const QString &flag)
{
    m_flags->ignore(flag);
    refresh();
}

void QuestionSolvingWorkspaceState::_confirmSuspectedFlag(const QString &flag)
{
    m_flags->confirm(flag);
    refresh();
}

void QuestionSolvingWorkspaceState::_captureHtmlPreviewFromTerminal(const QString &text)
{
    // Runs before the check for a closed page because the capture keeps its own buffer. A false
    // result means there is nothing new to draw.
    if (!_htmlCapture.capture(text))
        return;
    // A page that has gone keeps the line in its buffer and draws nothing.
    if (m_disposed)
        return;
    _latestHtmlDocument = _htmlCapture.document();
    _htmlOutline = _htmlCapture.outline();
    // An empty document has nothing to show, so the pin is released with it.
    if (_latestHtmlDocument.isEmpty())
        _htmlPreviewPinned = false;
    refresh();
}

} // namespace zl
