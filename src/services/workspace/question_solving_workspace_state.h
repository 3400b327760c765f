#pragma once

#include "api/pub/content/zelto_question.h"
#include "api/pub/runtime/zelto_question_runtime_item.h"
#include "api/pub/runtime/zelto_question_runtime_session_open.h"
#include "api/pub/zelto_pub_api.h"
#include "platform/http_client.h"
#include "platform/terminal/terminal_model.h"
#include "services/workspace/html_preview_capture.h"
#include "services/workspace/pty_link.h"
#include "services/workspace/workspace_flag_scanner.h"
#include "services/workspace/workspace_ai_background_snapshot.h"
#include "services/workspace/workspace_review_result.h"
#include "services/workspace/workspace_split_preset.h"
#include "services/core/time_source.h"

#include <QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

namespace zl {

// The one state object of a solving workspace: its runtime session with the
// heartbeat, the live runtime item, the terminal and its link to the
// session's shell, and the view settings that the page draws. No widgets:
// the page draws what is here and forwards the user's actions.
//
// The object is shared: the page holds it, and so does every asynchronous
// step that it starts, so that an answer arriving after the page has gone
// still lands here and in the process-wide cache (dispose() stops the timers
// and the link; such late answers start nothing new).
//
// Fields are public for the page to read; they change only through the
// methods below, and every change ends in changed() while the page is shown.
class QuestionSolvingWorkspaceState : public QObject,
                                      public std::enable_shared_from_this<QuestionSolvingWorkspaceState> {
    Q_OBJECT
public:
    struct Options {
        // System timers and clock when null.
        TimeSource *timers = nullptr;
        // Real WebSockets when null.
        PtyLink::ChannelFactory ptyChannelFactory;
    };

    static constexpr int kHeartbeatIntervalMs = 25'000;
    static constexpr int kSnapshotPullIntervalMs = 320;
    static constexpr qint64 kSnapshotLifeMs = 2LL * 60 * 60 * 1000;
    static constexpr int kTerminalScrollbackLines = 5000;
    // A guarded run unanswered this long is given up, so that later
    // announced commands are not all dropped behind it.
    static constexpr int kExecStallMs = 120'000;
    // A remote review unanswered this long counts as failed.
    static constexpr int kReviewTimeoutMs = 120'000;

    static std::shared_ptr<QuestionSolvingWorkspaceState> create(ZeltoQuestion question,
                                                                 ZeltoQuestionRuntimeItem runtimeItem,
                                                                 Options options);
    static std::shared_ptr<QuestionSolvingWorkspaceState> create(ZeltoQuestion question,
                                                                 ZeltoQuestionRuntimeItem runtimeItem);
    ~QuestionSolvingWorkspaceState() override;

    const ZeltoQuestion &question() const { return m_question; }
    const ZeltoQuestionRuntimeItem &runtimeItem() const { return m_runtimeItem; }
    const Clock &clock() const { return m_timers->clock(); }
    // Between initState() and dispose().
    bool mounted() const { return m_mounted; }

    // ---- lifecycle and session ----
    void initState();
    void dispose();

    QCoro::Task<> _openSession();
    QCoro::Task<> _closeSessionSilently(QString sessionId);
    void _startHeartbeat();
    QCoro::Task<> _subscribeRuntimeAvailability();
    void _startBackgroundSyncTimer();
    void _pullWorkspaceAiSnapshotIfUpdated();
    void _restoreWorkspaceAiSnapshot();
    void _saveWorkspaceAiSnapshot();
    QString _workspaceCacheKey() const;
    static QString _buildRuntimeBrowserAutoUrl(const ZeltoQuestionRuntimeSessionOpen &open);
    // Applies a change of an asynchronous result: with a view refresh while
    // the page is shown, directly once it has gone; always followed by a save
    // into the cache.
    void _updateBackgroundAwareState(const std::function<void()> &change);

    // The cache key of a question id and runtime: "web-01::container:c7::workspace_ai".
    static QString workspaceCacheKey(const QString &questionId, const ZeltoQuestionRuntimeItem &runtimeItem);
    // What every key of a question's entries begins with (the id trimmed and
    // lower-cased, then "::"); empty for a blank id, which has no entries.
    static QString workspaceCacheQuestionPrefix(const QString &questionId);
    // The process-wide cache (memory only).
    static const QHash<QString, WorkspaceAiBackgroundSnapshot> &_workspaceAiSnapshots();
    // Empties the cache and its version counter; for tests.
    static void resetWorkspaceAiSnapshotsForTesting();

    // ---- terminal and its link ----
    void _connectPtyIfReady();
    void _closePty();
    void _reconnectPty();
    // Everything the terminal produces from the user's typing or pasting,
    // and its own answers.
    void _onShellTerminalOutput(const QString &data);
    void _sendShellCommandFromInput();
    void _trackShellInputForAudit(const QString &data);
    void _recordExecutedCommand(const QString &command);
    // The one way the workspace writes a line of its own into the terminal.
    void _terminalWriteLine(const QString &text);
    void _bootShellTerminal();

    TerminalModel *terminal() const { return _shellTerminal.get(); }
    bool _ptyConnected() const { return m_pty->connected(); }
    // Shell output received and not yet written to the terminal.
    bool _ptyHasQueued() const { return m_pty->hasQueued(); }
    const PtyLink &ptyLink() const { return *m_pty; }
    const QString &_typedCommandLine() const { return m_pty->audit().typedCommandLine(); }
    const QStringList &_executedCommands() const { return m_pty->audit().executedCommands(); }

    // ---- view settings and edits forwarded by the page ----
    void setSplitPreset(WorkspaceSplitPreset preset);
    void setAiAssistEnabled(bool enabled);
    void setWpText(const QString &text);
    void setShellInputText(const QString &text);
    void _handleBrowserModeSelected(bool on);
    void setHtmlPreviewPinned(bool pinned);

    // ---- browser mode ----
    void _tryAutoLoadRuntimeBrowserUrlOnModeEnter();
    static std::optional<QUrl> _normalizeBrowserUrl(const QString &text);
    // "打开" or submitting the field.
    void _openBrowserUrlFromInput();
    // An edit of the address field by the user.
    void setBrowserUrlText(const QString &text);
    // What the web view reports; writing the field from here is no edit.
    void _onBrowserLoadStarted(const QUrl &url);
    void _onBrowserLoadStopped(const QUrl &url, bool canGoBack, bool canGoForward);
    void _onBrowserHistoryUpdated(const QUrl &url, bool canGoBack, bool canGoForward);
    // A main-frame navigation to another scheme was stopped.
    void _onBrowserNavigationBlocked(const QString &scheme);
    void _onBrowserDebugWindowUnavailable();

    // ---- guarded execution (question_solving_workspace_state_exec.cpp) ----
    QCoro::Task<> _runGuardedExecCommand(QString command);
    static QString _guardReasonLabel(const QString &reason);

    // ---- assistant (question_solving_workspace_state_assistant.cpp) ----
    void setAiInputText(const QString &text);
    QCoro::Task<> _sendAssistantMessage();
    void _interruptAssistantMessage();
    QCoro::Task<> _reopenSessionAfterSkillAuthFailure();

    // ---- flag detection ----
    void _ingestFlagsFromText(const QString &text, const QString &source, bool notify = true);
    void _scheduleFlagScan();
    void _flushFlagScan();
    const WorkspaceFlagScanner &flagScanner() const { return *m_flags; }
    const QList<FlagSuspect> &_suspectedFlags() const { return m_flags->suspected(); }
    const QStringList &_confirmedFlags() const { return m_flags->confirmed(); }
    void _insertFlagIntoWp(const QString &flag);
    void _ignoreSuspectedFlag(const QString &flag);
    void _confirmSuspectedFlag(const QString &flag);

    // Hands a line the workspace wrote to the HTML preview; the preview
    // plugs in here.
    void _captureHtmlPreviewFromTerminal(const QString &text);
    // The review button's action: grades the WriteUp and the commands
    // (question_solving_workspace_state_review.cpp).
    void _runAiWorkspaceReview();

    // ---- session fields ----
    ZeltoQuestionRuntimeItem _liveRuntime;
    QString _sessionId;
    QString _sessionStatus = QStringLiteral("连接中...");
    QString _sessionDetail;
    QString _topology;
    QString _targetIp;
    QString _targetNetwork;
    QString _accessHint;
    // A credential of the session for the assistant; never shown.
    QString _workspaceSkillToken;
    bool _sessionOpening = true;
    bool _sessionOpenFailed = false;
    // Trimmed; none when missing or blank.
    std::optional<QString> _authToken;
    int _seenSnapshotVersion = 0;

    // ---- assistant fields (kept in the cache with the session) ----
    QString _workspaceChatSessionId;
    QString _aiStatus = QStringLiteral("空闲");
    bool _aiStreaming = false;
    QString _aiReplyText;
    QStringList _aiMessages;
    std::shared_ptr<CancelToken> _aiCancelToken;

    // The task input, mirrored by the page's editor.
    QString _aiInputText;

    // ---- guarded execution ----
    bool _execRunning = false;

    // ---- browser mode ----
    bool _browserMode = false;
    // The address field's text; it outlives leaving browser mode and is what
    // the next web view loads.
    QString _browserUrlText;
    bool _browserLoading = false;
    bool _browserCanGoBack = false;
    bool _browserCanGoForward = false;
    QString _runtimeBrowserAutoUrl;
    bool _browserUrlEditedByUser = false;
    bool _browserAutoLoaded = false;

    // ---- HTML preview ----
    HtmlPreviewCapture _htmlCapture;
    QString _latestHtmlDocument;
    QStringList _htmlOutline;
    bool _htmlPreviewPinned = false;

    // ---- review ----
    bool _reviewRunning = false;
    QString _reviewMessage;
    std::optional<WorkspaceReviewResult> _reviewResult;

    // ---- view state ----
    WorkspaceSplitPreset _splitPreset = WorkspaceSplitPreset::balanced;
    bool _aiAssistEnabled = false;
    QString _wpText;
    QString _shellInputText;

signals:
    // A view refresh: the page draws the state again.
    void changed();
    // Something for a short notice at the bottom of the page.
    void notice(const QString &text);
    // The web view of browser mode, when there is one, loads this address.
    void browserLoadRequested(const QUrl &url);

private:
    QuestionSolvingWorkspaceState(ZeltoQuestion question, ZeltoQuestionRuntimeItem runtimeItem, Options options);

    QCoro::Task<> heartbeatOnce(int generation);
    QCoro::Task<> reviewWorkspace();
    // The platform's review of the lines, or a failure; one that takes longer
    // than kReviewTimeoutMs fails and its late answer is dropped.
    QCoro::Task<Json> remoteReview(QStringList wpLines, QStringList commands, QString basis, bool strict);
    void stopHeartbeat();
    void applySnapshot(const WorkspaceAiBackgroundSnapshot &snapshot);
    void writeShellOutput(const QString &data);
    void refresh();

    struct AssistantRequest;
    void handleAssistantEvent(AssistantRequest &request, const Json &event);
    void endAssistantRequest(AssistantRequest &request, std::exception_ptr failure);
    bool isCurrentRequest(const AssistantRequest &request) const;
    // Ends the run in flight: its request is cancelled and a late answer dropped.
    void stopExecRun();

    ZeltoQuestion m_question;
    ZeltoQuestionRuntimeItem m_runtimeItem;
    TimeSource *m_timers;
    // The signed-in user this workspace was opened for; its snapshots are
    // kept and read under this user only.
    QString m_userKey;
    bool m_mounted = false;
    bool m_disposed = false;

    std::unique_ptr<TerminalModel> _shellTerminal;
    std::unique_ptr<PtyLink> m_pty;

    std::unique_ptr<RunningTimer> _heartbeatTimer;
    // A beat's answer counts only while the heartbeat that sent it runs.
    int m_heartbeatGeneration = 0;
    std::unique_ptr<RunningTimer> _snapshotSyncTimer;
    // The availability stream's own client; disposing it ends the subscription.
    std::shared_ptr<ZeltoPubApi> _availabilitySubscription;

    std::unique_ptr<WorkspaceFlagScanner> m_flags;

    // The request that streams, or the interrupted one still ending while
    // no newer one started; an older request only appends its own lines.
    std::shared_ptr<AssistantRequest> m_aiRequest;
    int m_aiGeneration = 0;

    // A run's answer counts only while its run is the one in flight.
    int m_execGeneration = 0;
    std::shared_ptr<CancelToken> m_execCancel;
    std::unique_ptr<RunningTimer> m_execStallTimer;
    std::unique_ptr<RunningTimer> m_firedExecStallTimer;
};

} // namespace zl
