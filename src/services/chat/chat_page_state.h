#pragma once

#include "api/chat/chat_http_service.h"
#include "platform/json.h"
#include "services/chat/chat_message.h"
#include "services/chat/chat_send_reducer.h"
#include "services/chat/chat_session.h"
#include "services/chat/model_info.h"
#include "services/core/time_source.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <exception>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>

namespace zl {

// The chat page's state and actions without any widget: the session list
// (server list, cache and local sessions merged), the active session and the
// new-chat view, the bookkeeping between fetches and the debounced writes of
// the per-user session cache. Every change is announced with changed(); a
// result that arrives after dispose() is dropped.
class ChatPageState : public QObject {
    Q_OBJECT
public:
    static constexpr int kSessionPageSize = 200;
    static constexpr int kMaxSessionPages = 20;
    static constexpr int kPrefetchLimit = 10;
    static constexpr int kCachePersistDelayMs = 500;
    static constexpr int kTitleUnits = 18;
    static constexpr int kTypewriterTickMs = 16;
    // How long the stream's events are folded in before the window gets a turn.
    static constexpr int kStreamTurnBudgetMs = 4;

    enum class InsightTab { evidence, timeline, writeup };

    explicit ChatPageState(TimeSource &timers = TimeSource::system(), QObject *parent = nullptr);
    ~ChatPageState() override;

    const QList<ChatSession> &sessions() const { return _sessions; }
    const std::optional<QString> &activeSessionId() const { return _activeSessionId; }
    const QList<ChatMessage> &draftMessages() const { return _draftMessages; }
    bool loadingSessions() const { return _loadingSessions; }
    const std::optional<QString> &sessionsError() const { return _sessionsError; }
    bool mounted() const { return m_mounted; }
    ChatHttpService &http() { return *_http; }
    // Whether a reply is being received; the send sets it.
    bool sending() const { return _sending; }
    void setSending(bool sending) { _sending = sending; }
    const QList<ModelInfo> &models() const { return _models; }
    const std::optional<QString> &selectedModelKey() const { return _selectedModelKey; }
    bool loadingModels() const { return _loadingModels; }
    const std::optional<QString> &modelError() const { return _modelError; }
    bool checkingHealth() const { return _checkingHealth; }
    const std::optional<QString> &healthError() const { return _healthError; }
    const std::optional<Json> &pyHealth() const { return _pyHealth; }
    const std::optional<Json> &tsHealth() const { return _tsHealth; }
    const std::optional<QString> &sendingSessionId() const { return _sendingSessionId; }
    const std::optional<QString> &liveSessionId() const { return _liveSessionId; }
    const QString &liveStatus() const { return _liveStatus; }
    const QString &liveThinking() const { return _liveThinking; }
    const QString &liveProvider() const { return _liveProvider; }
    const QList<LiveToolRun> &liveToolRuns() const { return _liveToolRuns; }
    bool liveToolsExpanded() const { return _liveToolsExpanded; }
    void setLiveToolsExpanded(bool expanded);
    bool liveHintDismissed() const { return _liveHintDismissed; }
    void dismissLiveHint();
    quint64 sendGeneration() const { return _sendGeneration; }
    InsightTab insightTab() const { return _insightTab; }
    void setInsightTab(InsightTab tab);
    // Whether the live tool panel goes under the messages of `session`.
    bool showsLivePanel(const ChatSession &session) const;

    // The composer's text. The page reports every keystroke here without a
    // rebuild; when the state replaces the text (a send clears it) it says so.
    const QString &composerText() const { return m_composerText; }
    void setComposerText(const QString &text) { m_composerText = text; }
    void replaceComposerText(const QString &text);

    // The page's start: the cache load and the list fetch, side by side.
    void start();
    // The page's end: the pending cache write is made at once, and later
    // results change nothing.
    void dispose();

    // The active session, or a placeholder (id none: the new-chat view).
    ChatSession _activeSession() const;
    // The picker's entries: ("新建对话", "__new__"), then (title, id) per session.
    QList<std::pair<QString, QString>> _sessionItems() const;

    // --- the session list
    QCoro::Task<> _fetchSessions();
    QCoro::Task<> _prefetchRecentSessionsForCache();
    QCoro::Task<> _hydrateSessionMessages(QString id);
    void _mergeSessionsFromApi(const QList<ChatSession> &list);

    // --- bookkeeping
    void _createNewChat();
    void _onSessionChanged(const std::optional<QString> &value);
    QCoro::Task<> _deleteActiveSession();
    // The server's delete; false when the state went meanwhile.
    QCoro::Task<bool> _deleteOnServer(QString id);
    void _ensureSession(const QString &id, const QList<ChatMessage> &messages, const QString &prompt,
                        const QString &model = {}, const QString &providerId = {});
    static QString _buildTitle(const QString &text);
    void _appendMessage(const ChatMessage &message, const QString &sessionId);
    void _rebindSessionId(const QString &localId, const QString &prompt, const QString &serverId);
    void _assignSessionTarget(const QString &model, const QString &providerId, const QString &sessionId);
    // (model, providerId), each none when empty.
    std::pair<std::optional<QString>, std::optional<QString>> _resolveSessionTarget(const QString &sessionId) const;
    // "m_" + the clock's milliseconds: the id of a session the server has not named yet.
    QString newLocalSessionId() const;

    // --- the cache
    void _scheduleSessionCachePersist();
    QCoro::Task<> _persistSessionCacheNow();
    QCoro::Task<> _loadCachedSessions();
    // The scope the cache was read for; writes go only to it.
    const std::optional<QString> &cacheScope() const { return m_cacheScope; }
    // The cancel handle of the running send, none while idle.
    const std::shared_ptr<CancelToken> &sendCancelToken() const { return _sendCancelToken; }

    // --- sending and the streamed reply
    QCoro::Task<> _send();
    // Where a send reads its events: the chat backend's stream unless set
    // (benches script the stream without a backend).
    using StreamSource = std::function<QCoro::AsyncGenerator<Json>(Json request, std::shared_ptr<CancelToken> token)>;
    void setStreamSource(StreamSource source) { m_streamSource = std::move(source); }
    void _interruptSending();
    static bool _containsForbiddenQidField(const QString &text);
    void _upsertAssistantStreamingText(const std::optional<QString> &sessionId, const QString &text,
                                       const std::optional<QList<LiveToolRun>> &toolRuns,
                                       const QString &thinking = {});
    void _typewriterFeed(const QString &sessionId, const QString &text, const QString &thinking);
    void _typewriterTick();
    void _typewriterFlush();
    // The step of one reveal tick for `remaining` characters still hidden.
    static int typewriterStep(qsizetype remaining);
    QString typewriterTarget();
    qsizetype typewriterShown() const { return _typewriterShown; }
    const std::optional<QString> &typewriterSessionId() const { return _typewriterSessionId; }
    bool typewriterRunning() const { return bool(_typewriterTimer); }

    // --- models
    QCoro::Task<> _fetchModels();
    void applyModelCatalogue(const Json &catalogue);
    std::optional<ModelInfo> _resolveSelectedModelInfo() const;
    void _onModelPicked(const QString &key);
    // The label of the selected model, or "请选择模型".
    QString selectedModelLabel() const;

    // --- health and the manager panel
    QCoro::Task<> _fetchHealth();
    QString _healthSummaryText() const;
    QCoro::Task<> _deleteSessionById(std::optional<QString> id);

    // --- export: the text, or none (with its notice) when there is nothing
    std::optional<QString> exportActiveConversationText();

    // --- shared routines
    static std::optional<QString> _pickString(const Json &map, std::initializer_list<std::string_view> keys);
    static QString _requestErrorMessage(const std::exception_ptr &failure);

signals:
    void changed();
    // A short message for the page to show.
    void notice(const QString &text);
    // The state replaced the composer's text.
    void composerTextReplaced(const QString &text);
    // A local session took the id the server gave it: the same conversation,
    // announced before the change that renames it.
    void sessionRenamed(const QString &from, const QString &to);

private:
    // Applies `change` and announces it while mounted; drops it afterwards.
    void _setStateIfMounted(const std::function<void()> &change);
    // Applies `change` while mounted and announces it once the events read
    // together are all folded in: a network read brings many stream events,
    // and the page draws each frame once, not once per event.
    void setStateSoon(const std::function<void()> &change);
    // The model choice following the session; the model catalogue fills it in.
    void _syncSelectedModelForSession(const QString &id);
    struct SendContext;
    QCoro::Task<> plainRequest(std::shared_ptr<SendContext> send);
    void failSend(const std::shared_ptr<SendContext> &send, const std::exception_ptr &failure);
    void finishSend(const std::shared_ptr<SendContext> &send);
    bool isCurrent(const SendContext &send) const;
    void applyStreamStep(SendContext &send, const ChatSendReducer::Step &step);
    void rebindSend(SendContext &send, const QString &serverId);
    void feedFrom(const QString &sessionId, std::shared_ptr<const ChatSendReducer> source, const QString &thinking);
    void startTypewriterTimer();
    void resetTypewriter();
    qsizetype indexOfSession(const QString &id) const;
    // Removes every session of `id`; the active id falls back to the first session.
    void removeSessionsWithId(const QString &id);
    void fallBackActiveSession();
    // A new sign-in: the previous account's sessions, drafts, reply and model
    // choice go, and the new account's cache and lists are loaded.
    void onSignInChanged(const QString &currentKey);
    // A local id ("m_" + milliseconds) that the server's list never held.
    bool isLocalOnly(const QString &id) const;

    TimeSource &m_timers;
    StreamSource m_streamSource;
    bool m_mounted = true;
    bool m_announcePending = false;
    std::optional<QString> m_cacheScope;
    quint64 m_fetchGeneration = 0;
    // The sign-in the state's data belongs to, and a number raised at each
    // change of it.
    QString m_signInKey;
    quint64 m_accountGeneration = 0;
    // The ids of the server's last list.
    QSet<QString> m_serverListedIds;

    // Field names as the chat page knows them.
    QList<ChatSession> _sessions;
    std::optional<QString> _activeSessionId;
    QList<ChatMessage> _draftMessages;
    bool _loadingSessions = false;
    std::optional<QString> _sessionsError;
    bool _sending = false;
    std::unique_ptr<ChatHttpService> _http;
    std::unique_ptr<RunningTimer> _cachePersistTimer;
    QString m_composerText;

    QList<ModelInfo> _models;
    std::optional<QString> _selectedModelKey;
    bool _loadingModels = false;
    std::optional<QString> _modelError;
    std::optional<Json> _pyHealth;
    std::optional<Json> _tsHealth;
    bool _checkingHealth = false;
    std::optional<QString> _healthError;
    InsightTab _insightTab = InsightTab::evidence;

    quint64 _sendGeneration = 0;
    std::shared_ptr<CancelToken> _sendCancelToken;
    std::optional<QString> _sendingSessionId;
    std::optional<QString> _liveSessionId;
    QString _liveThinking;
    QString _liveStatus;
    QString _liveProvider;
    QList<LiveToolRun> _liveToolRuns;
    bool _liveToolsExpanded = false;
    bool _liveHintDismissed = false;

    std::unique_ptr<RunningTimer> _typewriterTimer;
    QString _typewriterTarget;
    QString _typewriterThinking;
    std::optional<QString> _typewriterSessionId;
    // The reveal attaches the live tool runs as they are at each step.
    bool _typewriterToolRuns = false;
    qsizetype _typewriterShown = 0;
    // A streamed reply is composed only when a tick needs it, not per event.
    std::shared_ptr<const ChatSendReducer> m_typewriterSource;
    bool m_typewriterDirty = false;
};

} // namespace zl
