#pragma once

#include "api/chat/chat_http_service.h"
#include "platform/json.h"
#include "services/chat/chat_message.h"
#include "services/chat/chat_session.h"
#include "services/workspace/workspace_timers.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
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

    explicit ChatPageState(WorkspaceTimers &timers = WorkspaceTimers::system(), QObject *parent = nullptr);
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

    // --- shared routines
    static std::optional<QString> _pickString(const Json &map, std::initializer_list<std::string_view> keys);
    static QString _requestErrorMessage(const std::exception_ptr &failure);

signals:
    void changed();
    // A short message for the page to show.
    void notice(const QString &text);

private:
    // Applies `change` and announces it while mounted; drops it afterwards.
    void _setStateIfMounted(const std::function<void()> &change);
    // The model choice following the session; the model catalogue fills it in.
    void _syncSelectedModelForSession(const QString &id);
    qsizetype indexOfSession(const QString &id) const;
    // Removes every session of `id`; the active id falls back to the first session.
    void removeSessionsWithId(const QString &id);
    void fallBackActiveSession();

    WorkspaceTimers &m_timers;
    bool m_mounted = true;
    std::optional<QString> m_cacheScope;
    quint64 m_fetchGeneration = 0;

    // Field names as the chat page knows them.
    QList<ChatSession> _sessions;
    std::optional<QString> _activeSessionId;
    QList<ChatMessage> _draftMessages;
    bool _loadingSessions = false;
    std::optional<QString> _sessionsError;
    bool _sending = false;
    std::unique_ptr<ChatHttpService> _http;
    std::unique_ptr<WorkspaceTimer> _cachePersistTimer;
};

} // namespace zl
