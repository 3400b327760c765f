/*
 * Keeps the chat page's session list in step with the cache file, the server's list and details,
 * and the messages written on the page. start() launches the loads side by side and each merges
 * into _sessions when it arrives, so the merges must hold in whatever order they finish. Changes
 * for the view run inside _setStateIfMounted, which announces them; cache writes are put off by a
 * timer and work on a snapshot. Coroutines check a QPointer and a generation counter after
 * waiting, because the page may be gone or belong to another account by then.
 */
#include "services/chat/chat_page_state.h"

#include "api/auth/auth_answer_rules.h"
#include "platform/detached_task.h"
#include "platform/errors.h"
#include "platform/text.h"
#include "services/chat/chat_cache_queue.h"
#include "services/chat/chat_cache_store.h"
#include "services/chat/chat_record_reader.h"
#include "services/core/auth_store.h"
#include "services/core/sign_in_scope.h"

#include <QHash>
#include <QPointer>
#include <QSet>

#include <algorithm>

namespace zl {

namespace {

// The value of the new-chat entry in _sessionItems. _onSessionChanged turns it back into a call of
// _createNewChat, so it must never equal a real session id.
const QString kNewChatValue = QStringLiteral("__new__");
const QString kNewChatTitle = QStringLiteral("新建对话");

// Reads the store on each call and keeps nothing, so the caller gets the token stored at that
// moment.
QCoro::Task<std::optional<QString>> storedToken()
{
    const AuthStore store;
    const AuthState state = co_await store.load();
    co_return state.token;
}

QString kindName(HttpErrorKind kind)
{
    switch (kind) {
    case HttpErrorKind::ConnectTimeout:
        return QStringLiteral("connectionTimeout");
    case HttpErrorKind::SendTimeout:
        return QStringLiteral("sendTimeout");
    case HttpErrorKind::ReceiveTimeout:
        return QStringLiteral("receiveTimeout");
    case HttpErrorKind::Response:
        return QStringLiteral("badResponse");
    case HttpErrorKind::Cancelled:
        return QStringLiteral("cancel");
    case HttpErrorKind::Connection:
    case HttpErrorKind::BadCertificate:
        return QStringLiteral("connectionError");
    case HttpErrorKind::Redirect:
        break;
    }
    return QStringLiteral("unknown");
}

// Hands a snapshot of the list to the cache's worker, under the scope it was
// taken for; touches the state only through `rememberScope`, so it may end
// after the state has gone. `now` is taken when the write is asked for.
QCoro::Task<> persistSnapshot(QList<ChatSession> sessions, std::optional<QString> scope, QDateTime now,
                              std::function<void(const QString &)> rememberScope)
{
    try {
        const ChatCacheStore store;
        // The sign-in is read at once (no wait), so snapshots are queued in
        // the order they were taken.
        const QString signedIn = co_await store._scopeKey();
        // No scope means the page has neither loaded nor written a cache for this account yet. The
        // current key then serves this snapshot and, through the callback, the later ones.
        if (!scope) {
            rememberScope(signedIn);
            scope = signedIn;
        }
        // The two keys can differ: after a change of account the snapshot still goes to the scope
        // it was taken for, while signedIn already names the new one.
        QCoro::Task<bool> writing = ChatCacheQueue::save(*scope, std::move(sessions), now, signedIn);
        co_await std::move(writing);
    } catch (...) {
        // The file keeps its former content.
    }
}

QCoro::Task<> removeFromCache(QString id, QString scope, QDateTime now)
{
    QCoro::Task<bool> removing = ChatCacheQueue::remove(std::move(scope), std::move(id), now);
    co_await std::move(removing);
}

// A message as the server would hold it: the reply without the sections this
// client adds to it.
QString matchKey(const ChatMessage &message)
{
    const QString text = trimText(message.text);
    // The marker needs the blank line before it: "Hi\n\n---\n[tools]\nls" gives "Hi", while a
    // plain "---" inside an answer cuts nothing.
    const qsizetype sections = text.indexOf(QStringLiteral("\n\n---\n["));
    return sections < 0 ? text : trimText(text.left(sections));
}

// The server's messages of a session, then those written here before they
// arrived and not among them (matched in order by role and text).
QList<ChatMessage> withLocalTail(QList<ChatMessage> server, const ChatSession &session)
{
    // Capped by the list size, so the start index below cannot become negative.
    const qsizetype count = std::min(session.localTail, session.messages.size());
    // Counted before the loop, so local messages appended on the way are not themselves candidates
    // for a match.
    const qsizetype serverCount = server.size();
    qsizetype from = 0;
    for (qsizetype i = session.messages.size() - count; i < session.messages.size(); ++i) {
        const ChatMessage &local = session.messages[i];
        const QString key = matchKey(local);
        qsizetype found = -1;
        // The search resumes after the last match, so one server message answers for one local
        // message only. With "hi", "yo" from the server and a user tail of "hi", "hi", the first
        // matches index 0, the second finds nothing from index 1 on and is appended.
        for (qsizetype j = from; j < serverCount && found < 0; ++j) {
            if (server[j].role == local.role && matchKey(server[j]) == key)
                found = j;
        }
        if (found >= 0)
            from = found + 1;
        else
            server.push_back(local);
    }
    return server;
}

// Reading the stored sign-in brings the process-wide sign-in scope up to date
// (the read completes at once), so the key taken after it is the current one.
QString currentSignInKey()
{
    // A failed read is swallowed, and the scope's key is then returned as it stands.
    try {
        QCoro::Task<AuthState> reading = AuthStore().load();
        Q_UNUSED(reading);
    } catch (...) {
    }
    return SignInScope::instance().userKey();
}

} // namespace

// The sign-in key is read before the signal is connected, so a change which that very read brings
// about does not run onSignInChanged on a page still being built.
ChatPageState::ChatPageState(TimeSource &timers, QObject *parent)
    : QObject(parent), m_timers(timers), m_signInKey(currentSignInKey()),
      _http(std::make_unique<ChatHttpService>(&storedToken))
{
    // Whoever changes the sign-in (the profile, the gate, an expired token),
    // the previous account's chats leave the page at once.
    connect(&SignInScope::instance(), &SignInScope::changed, this,
            [this](const QString &, const QString &current) { onSignInChanged(current); });
}

ChatPageState::~ChatPageState()
{
    dispose();
}

void ChatPageState::start()
{
    runDetached(_loadCachedSessions(), QStringLiteral("chat.loadCache"));
    runDetached(_fetchHealth(), QStringLiteral("chat.fetchHealth"));
    runDetached(_fetchModels(), QStringLiteral("chat.fetchModels"));
    runDetached(_fetchSessions(), QStringLiteral("chat.fetchSessions"));
}

// May be called by hand and again by the destructor; m_mounted turns the second call into nothing.
void ChatPageState::dispose()
{
    if (!m_mounted)
        return;
    // The write this timer was waiting for is replaced by the immediate one below.
    _cachePersistTimer.reset();
    // A reveal under way is written whole first, so the file never keeps a
    // reply cut short.
    _typewriterFlush();
    _typewriterTimer.reset();
    // The list is copied before the task can wait, so the write does not need this object once the
    // destructor is done.
    runDetached(_persistSessionCacheNow(), QStringLiteral("chat.persistCache"));
    m_mounted = false;
    // After the snapshot and the unmount: a request that ends at once on
    // this cancel finds the page gone and changes nothing.
    if (std::shared_ptr<CancelToken> token = std::exchange(_sendCancelToken, nullptr))
        token->cancel(QStringLiteral("chat_page_dispose"));
}

// Moves the page to another account. The order matters: the counters outdate the older work, the
// pending write starts under the old scope, the state is emptied, and only then do the loads begin
// again. Emptying first would save an empty list over the previous account's chats.
void ChatPageState::onSignInChanged(const QString &currentKey)
{
    if (currentKey == m_signInKey)
        return;
    m_signInKey = currentKey;
    if (!m_mounted)
        return;
    // Work of the previous account still under way (fetches, hydrations,
    // the cache load, a reply) finds a newer generation and changes nothing.
    ++m_accountGeneration;
    ++m_fetchGeneration;
    // The member is emptied before the token is cancelled further down, so code that runs inside
    // cancel() finds no token to cancel again.
    const std::shared_ptr<CancelToken> token = std::exchange(_sendCancelToken, nullptr);
    if (_sending || token)
        ++_sendGeneration;
    // The previous scope keeps what was still to be written, a reveal under
    // way included.
    _typewriterFlush();
    _typewriterTimer.reset();
    // Read after the flush, so a write scheduled by it would count as well, and before the reset,
    // which wipes the mark.
    const bool pending = bool(_cachePersistTimer);
    _cachePersistTimer.reset();
    // Without a known scope nothing is written: persistSnapshot would then take the current
    // sign-in's key and file the old account's chats under the new one.
    if (pending && m_cacheScope)
        runDetached(_persistSessionCacheNow(), QStringLiteral("chat.persistCache"));
    _setStateIfMounted([&] {
        _sessions.clear();
        _activeSessionId.reset();
        _draftMessages.clear();
        _loadingSessions = false;
        _sessionsError.reset();
        _sending = false;
        _sendingSessionId.reset();
        _liveSessionId.reset();
        _liveThinking.clear();
        _liveStatus.clear();
        _liveProvider.clear();
        _liveToolRuns.clear();
        _liveToolsExpanded = false;
        resetTypewriter();
        _models.clear();
        _selectedModelKey.reset();
        _modelError.reset();
        m_serverListedIds.clear();
    });
    // Given up only after the snapshot above has taken its copy. The next cache load or write sets
    // it for the new account.
    m_cacheScope.reset();
    replaceComposerText(QString());
    // Cancelled after the state is cleared, so a request that ends at once on this call meets the
    // newer generations and the emptied page.
    if (token)
        token->cancel(QStringLiteral("chat_page_dispose"));
    runDetached(_loadCachedSessions(), QStringLiteral("chat.loadCache"));
    runDetached(_fetchModels(), QStringLiteral("chat.fetchModels"));
    runDetached(_fetchSessions(), QStringLiteral("chat.fetchSessions"));
}

// The change runs before this returns, so a lambda may capture locals by reference and use an
// index found just before. Slots connected directly to changed() run inside the call too, and may
// have altered the list by the time it returns.
void ChatPageState::_setStateIfMounted(const std::function<void()> &change)
{
    if (!m_mounted)
        return;
    change();
    m_announcePending = false;
    emit changed();
}

// Applies the change at once but leaves the signal to the event loop, so a burst of calls costs
// one announcement: three calls in the same turn queue a single lambda. On an unmounted page the
// change is not applied either.
void ChatPageState::setStateSoon(const std::function<void()> &change)
{
    if (!m_mounted)
        return;
    change();
    if (m_announcePending)
        return;
    m_announcePending = true;
    // With this object as the context, Qt drops the queued call if the object is destroyed first.
    QMetaObject::invokeMethod(
            this,
            [this] {
                // An announcement made meanwhile covered it.
                if (!std::exchange(m_announcePending, false) || !m_mounted)
                    return;
                emit changed();
            },
            Qt::QueuedConnection);
}

std::optional<QString> ChatPageState::_pickString(const Json &map, std::initializer_list<std::string_view> keys)
{
    return pickString(map, keys);
}

// Takes the first text it finds: from the answer's body, then the error's own message, then the
// name of the error kind. A 404 with the body message "gone" reads "API 错误(404): gone"; a connect
// timeout with no status and no text reads "API 错误(null): connectionTimeout". A null failure, or
// one that is not an HttpError, goes to describeError.
QString ChatPageState::_requestErrorMessage(const std::exception_ptr &failure)
{
    try {
        if (failure)
            std::rethrow_exception(failure);
    } catch (const HttpError &error) {
        const QString status = error.status() ? QString::number(*error.status()) : QStringLiteral("null");
        const QString prefix = QStringLiteral("API 错误(") + status + QStringLiteral("): ");
        if (error.body().is_object()) {
            if (const auto text = pickString(error.body(), {"message", "error", "detail"}))
                return redactSecrets(prefix + *text);
        }
        const QString own = trimText(error.message());
        if (!own.isEmpty())
            return redactSecrets(prefix + own);
        return prefix + kindName(error.kind());
    } catch (...) {
    }
    return describeError(failure);
}

// Gives -1 when nothing matches. A session without an id never matches, not even an empty string,
// because the comparison is with the optional itself. The index holds only until the list next
// changes, so coroutines look it up again after a wait.
qsizetype ChatPageState::indexOfSession(const QString &id) const
{
    for (qsizetype i = 0; i < _sessions.size(); ++i) {
        if (_sessions[i].id == id)
            return i;
    }
    return -1;
}

// An active id with no session behind it moves to the first session, or to none when the list is
// empty, which shows the draft. A page already on the draft stays there.
void ChatPageState::fallBackActiveSession()
{
    if (!_activeSessionId || indexOfSession(*_activeSessionId) >= 0)
        return;
    _activeSessionId = _sessions.isEmpty() ? std::nullopt : _sessions.first().id;
}

void ChatPageState::removeSessionsWithId(const QString &id)
{
    _sessions.removeIf([&](const ChatSession &s) { return s.id == id; });
    fallBackActiveSession();
}

// ---- the session list

QCoro::Task<> ChatPageState::_fetchSessions()
{
    QPointer<ChatPageState> self(this);
    // Raising the counter outdates a fetch still waiting for its answer; onSignInChanged uses the
    // same means.
    const quint64 generation = ++m_fetchGeneration;
    _setStateIfMounted([&] {
        _loadingSessions = true;
        _sessionsError.reset();
    });

    QList<Json> items;
    std::exception_ptr failure;
    try {
        qint64 offset = 0;
        std::optional<qint64> total;
        // Ends at a short page, at the total if the server names one, or at the page limit. When
        // the total is exactly two full pages, the second ends the loop, and no request goes out
        // for an empty third.
        for (int page = 0; page < kMaxSessionPages; ++page) {
            QCoro::Task<Json> request = _http->getSessions(offset);
            const Json answer = co_await std::move(request);
            if (!self)
                co_return;
            const QList<Json> pageItems = ChatRecordReader::_parseSessionListPayload(answer);
            items += pageItems;
            // A total once known stays in force when a later page does not repeat it.
            if (const std::optional<qint64> known = ChatRecordReader::pageTotal(answer))
                total = known;
            if (pageItems.size() < kSessionPageSize)
                break;
            offset += pageItems.size();
            if (total && offset >= *total)
                break;
        }
    } catch (...) {
        // Kept for after the checks below, so an outdated fetch reports no error. The pages
        // already read are dropped with it: the list is merged whole or not at all.
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    // Only the newest fetch may merge: an older list may still hold a
    // session deleted since, and the merge would keep it for good.
    if (generation != m_fetchGeneration)
        co_return;

    if (failure) {
        // The type of a stored exception shows only when it is thrown again. Request errors bring
        // their own prefix; others get one here.
        const bool request = [&] {
            try {
                std::rethrow_exception(failure);
            } catch (const HttpError &) {
                return true;
            } catch (...) {
                return false;
            }
        }();
        const QString text = request ? _requestErrorMessage(failure)
                                     : QStringLiteral("对话列表获取失败：") + describeError(failure);
        _setStateIfMounted([&] { _sessionsError = text; });
    } else {
        const QList<ChatSession> list = ChatRecordReader::_buildSessionsFromListItems(items);
        // An empty answer leaves the known ids alone, just as _mergeSessionsFromApi leaves the
        // sessions alone.
        if (!list.isEmpty()) {
            m_serverListedIds.clear();
            for (const ChatSession &session : list) {
                if (session.id)
                    m_serverListedIds.insert(*session.id);
            }
        }
        _setStateIfMounted([&] { _mergeSessionsFromApi(list); });
        _scheduleSessionCachePersist();
        if (m_mounted)
            runDetached(_prefetchRecentSessionsForCache(), QStringLiteral("chat.prefetch"));
    }
    _setStateIfMounted([&] { _loadingSessions = false; });
}

// Takes the order and titles from the server but keeps messages, provider and model already held
// here unless they are empty. Sessions the server did not list follow in their former order: [A,
// B, C] merged with a server list of [C, D] gives [C, D, A, B]. It announces nothing itself, so it
// must run inside a state change.
void ChatPageState::_mergeSessionsFromApi(const QList<ChatSession> &list)
{
    if (list.isEmpty())
        return;
    QHash<QString, ChatSession> local;
    for (const ChatSession &session : std::as_const(_sessions)) {
        if (session.id && !session.id->isEmpty() && !local.contains(*session.id))
            local.insert(*session.id, session);
    }

    QList<ChatSession> merged;
    QSet<QString> listed;
    for (const ChatSession &server : list) {
        if (!server.id || server.id->isEmpty() || listed.contains(*server.id))
            continue;   // the first listing of an id wins
        listed.insert(*server.id);
        ChatSession next = server;
        const auto found = local.find(*server.id);
        if (found != local.end()) {
            const ChatSession &mine = *found;
            // The tail counts the last entries of these very messages, so list and count move
            // together.
            if (!mine.messages.isEmpty()) {
                next.messages = mine.messages;
                next.localTail = mine.localTail;
            }
            if (!mine.providerId.isEmpty())
                next.providerId = mine.providerId;
            if (!mine.model.isEmpty())
                next.model = mine.model;
            next.hydrated = mine.hydrated || server.hydrated;
            local.erase(found);
        }
        merged.push_back(std::move(next));
    }
    // Walks the old list and not the hash, because a QHash keeps no order. Erasing what was added
    // stops a repeated id from coming in twice.
    for (const ChatSession &session : std::as_const(_sessions)) {
        if (!session.id)
            continue;
        const auto left = local.find(*session.id);
        if (left != local.end()) {
            merged.push_back(*left);
            local.erase(left);
        }
    }
    _sessions = std::move(merged);
    fallBackActiveSession();
    if (_activeSessionId && !_activeSessionId->isEmpty())
        _syncSelectedModelForSession(*_activeSessionId);
}

// Fetches the details of the first sessions one after another, so that they reach the cache
// without being opened. The ids are copied first because the list may change during each wait, and
// every session is looked up afresh before and after its request.
QCoro::Task<> ChatPageState::_prefetchRecentSessionsForCache()
{
    QPointer<ChatPageState> self(this);
    QStringList ids;
    for (const ChatSession &session : std::as_const(_sessions)) {
        const QString id = session.id ? trimText(*session.id) : QString();
        if (!id.isEmpty())
            ids.push_back(id);
        if (ids.size() == kPrefetchLimit)
            break;
    }
    bool touched = false;
    const quint64 account = m_accountGeneration;
    for (const QString &id : ids) {
        if (!self || account != m_accountGeneration)
            co_return;
        const qsizetype before = indexOfSession(id);
        if (before < 0 || (_sessions[before].hydrated && !_sessions[before].messages.isEmpty()))
            continue;
        try {
            QCoro::Task<Json> request = _http->getSessionDetail(id);
            const Json detail = co_await std::move(request);
            if (!self || account != m_accountGeneration)
                co_return;
            if (ChatRecordReader::_rawMessagesContainWorkspaceAgent(detail)) {
                if (m_mounted) {
                    _setStateIfMounted([&] { removeSessionsWithId(id); });
                    touched = true;
                }
                continue;
            }
            const QList<ChatMessage> messages = ChatRecordReader::_extractSessionMessages(detail);
            // The position found before the wait may no longer be right. A session that was
            // removed or filled meanwhile is left as it is.
            const qsizetype at = indexOfSession(id);
            if (messages.isEmpty() || !m_mounted || at < 0
                || (_sessions[at].hydrated && !_sessions[at].messages.isEmpty()))
                continue;
            _setStateIfMounted([&] {
                ChatSession &session = _sessions[at];
                session = session.copyWith({}, {}, withLocalTail(messages, session), {}, {}, true);
                // The local messages are now part of the full list, so none may still count as
                // waiting for the server.
                session.localTail = 0;
            });
            touched = true;
        } catch (...) {
            // Skipped silently; the session keeps its preview.
        }
    }
    // One write is asked for after the whole run, and only if the run changed something.
    if (self && touched && account == m_accountGeneration)
        _scheduleSessionCachePersist();
}

// Fills one selected session from the server, once: a hydrated session returns without a request.
// The id is taken by value because the coroutine goes on after its caller has returned.
QCoro::Task<> ChatPageState::_hydrateSessionMessages(QString id)
{
    QPointer<ChatPageState> self(this);
    const qsizetype before = indexOfSession(id);
    if (before < 0 || _sessions[before].hydrated)
        co_return;
    const quint64 account = m_accountGeneration;
    try {
        QCoro::Task<Json> request = _http->getSessionDetail(id);
        const Json detail = co_await std::move(request);
        if (!self || !m_mounted || account != m_accountGeneration)
            co_return;
        if (ChatRecordReader::_rawMessagesContainWorkspaceAgent(detail)) {
            _setStateIfMounted([&] { removeSessionsWithId(id); });
            _scheduleSessionCachePersist();
            co_return;
        }
        const QList<ChatMessage> messages = ChatRecordReader::_extractSessionMessages(detail);
        const bool explicitEmpty = ChatRecordReader::_hasExplicitEmptyMessagesList(detail);
        const std::pair<QString, QString> target = ChatRecordReader::_extractSessionTarget(detail);
        const QString &model = target.first;
        const QString &providerId = target.second;
        const qsizetype at = indexOfSession(id);
        // Gone, or hydrated meanwhile (the prefetch): nothing to add.
        if (at < 0 || _sessions[at].hydrated)
            co_return;
        _setStateIfMounted([&] {
            const ChatSession &old = _sessions[at];
            // No messages can mean two things. If the server sent an explicitly empty list, the
            // session counts as loaded; otherwise it stays unhydrated, so that a later selection
            // asks again. In both cases the messages held here are kept.
            const bool whole = !messages.isEmpty() || explicitEmpty;
            ChatSession next = old.copyWith({}, {}, messages.isEmpty() ? old.messages : withLocalTail(messages, old),
                                            providerId.isEmpty() ? old.providerId : providerId,
                                            model.isEmpty() ? old.model : model, whole ? true : old.hydrated);
            if (whole)
                next.localTail = 0;
            _sessions[at] = std::move(next);
            _syncSelectedModelForSession(id);
        });
        _scheduleSessionCachePersist();
    } catch (...) {
        // The session stays as it was; a later selection tries again.
    }
}

// ---- bookkeeping

ChatSession ChatPageState::_activeSession() const
{
    // The result is a copy in one of three forms: the draft when nothing is active, the listed
    // session, or an empty session titled with its id while the active id is not in the list.
    if (!_activeSessionId)
        return ChatSession{std::nullopt, kNewChatTitle, _draftMessages, QString(), QString(), false};
    const qsizetype at = indexOfSession(*_activeSessionId);
    if (at >= 0)
        return _sessions[at];
    return ChatSession{_activeSessionId, *_activeSessionId, {}, QString(), QString(), false};
}

QList<std::pair<QString, QString>> ChatPageState::_sessionItems() const
{
    QList<std::pair<QString, QString>> items{{kNewChatTitle, kNewChatValue}};
    for (const ChatSession &session : _sessions) {
        if (session.id)
            items.push_back({session.title, *session.id});
    }
    return items;
}

// Makes no session record. Clearing the active id shows the emptied draft, and a record is added
// only later, by _ensureSession or _appendMessage.
void ChatPageState::_createNewChat()
{
    _setStateIfMounted([&] {
        _activeSessionId.reset();
        _draftMessages.clear();
    });
    _scheduleSessionCachePersist();
}

void ChatPageState::_onSessionChanged(const std::optional<QString> &value)
{
    if (!value || *value == kNewChatValue) {
        _createNewChat();
        return;
    }
    const QString id = *value;
    _setStateIfMounted([&] {
        _activeSessionId = id;
        _syncSelectedModelForSession(id);
    });
    // Runs on after the switch, so the page shows the messages already held until the server's
    // arrive.
    runDetached(_hydrateSessionMessages(id), QStringLiteral("chat.hydrate"));
}

// The prefix alone does not decide: an id such as m_1700 that the server has listed counts as the
// server's too, and deleting it needs a request.
bool ChatPageState::isLocalOnly(const QString &id) const
{
    return id.startsWith(QStringLiteral("m_")) && !m_serverListedIds.contains(id);
}

// True means the caller may go on with the local removal, not that the server deleted anything: a
// failed request is announced and still gives true. False after the request means the page is
// gone, unmounted or on another account, so the caller must not touch its members.
QCoro::Task<bool> ChatPageState::_deleteOnServer(QString id)
{
    // A session the server never named nor listed exists only here: it has
    // nothing to delete there.
    if (isLocalOnly(id))
        co_return m_mounted;
    QPointer<ChatPageState> self(this);
    const quint64 account = m_accountGeneration;
    std::exception_ptr failure;
    try {
        QCoro::Task<> request = _http->deleteSession(id);
        co_await std::move(request);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || !m_mounted || account != m_accountGeneration)
        co_return false;
    // A failed server delete is said; the local removal and the refetch go on.
    if (failure)
        emit notice(QStringLiteral("删除会话失败：") + _requestErrorMessage(failure));
    co_return true;
}

QCoro::Task<> ChatPageState::_deleteActiveSession()
{
    // The running reply writes into the active session; it is not taken away under it.
    if (!_activeSessionId || _sending)
        co_return;
    // Copied, because the active id may change while the request is under way.
    const QString id = *_activeSessionId;
    QCoro::Task<bool> request = _deleteOnServer(id);
    if (!co_await std::move(request))
        co_return;
    _setStateIfMounted([&] {
        _sessions.removeIf([&](const ChatSession &s) { return s.id == id; });
        _activeSessionId.reset();
        _draftMessages.clear();
    });
    // Taken out of the cache at once and not after the persist delay. Without a scope it is not
    // known which cache holds the record.
    if (m_cacheScope)
        runDetached(removeFromCache(id, *m_cacheScope, m_timers.clock().now()), QStringLiteral("chat.removeCached"));
    _scheduleSessionCachePersist();
    // The new fetch also raises m_fetchGeneration, so a list requested before the delete cannot
    // bring the session back.
    runDetached(_fetchSessions(), QStringLiteral("chat.fetchSessions"));
}

// Puts a new session at the top of the list, or does nothing if the id is already there, in which
// case the given messages are ignored. It is marked hydrated because its messages were written
// here, so selecting it sends no request.
void ChatPageState::_ensureSession(const QString &id, const QList<ChatMessage> &messages, const QString &prompt,
                                   const QString &model, const QString &providerId)
{
    if (indexOfSession(id) >= 0)
        return;
    _setStateIfMounted([&] {
        _sessions.prepend(ChatSession{id, _buildTitle(prompt), messages, trimText(providerId), trimText(model), true});
    });
    _scheduleSessionCachePersist();
}

// Line feeds become spaces before the trim, so a prompt starting with empty lines still gives a
// proper title. The limit counts UTF-16 units and the three dots come on top of it. If the last
// unit kept is the first half of an emoji, the cut moves back by one and the emoji is left out
// whole.
QString ChatPageState::_buildTitle(const QString &text)
{
    QString line = text;
    line.replace(u'\n', u' ');
    line = trimText(line);
    if (line.size() <= kTitleUnits)
        return line;
    qsizetype cut = kTitleUnits;
    // Half a surrogate pair is no character.
    if (line.at(cut - 1).isHighSurrogate())
        --cut;
    return line.left(cut) + QStringLiteral("...");
}

void ChatPageState::_appendMessage(const ChatMessage &message, const QString &sessionId)
{
    _setStateIfMounted([&] {
        const qsizetype at = indexOfSession(sessionId);
        if (at >= 0) {
            // A session whose server messages have not arrived stays so; the
            // message waits for them as part of its local tail.
            ChatSession &session = _sessions[at];
            session.messages.push_back(message);
            // After a question and its reply this has grown by 2, and withLocalTail later adds
            // back whichever of the two the server's list lacks.
            if (!session.hydrated)
                ++session.localTail;
        } else {
            // An unknown id gets a session of its own, so the message is not lost. Its title is
            // the id, which _rebindSessionId recognises and replaces with one made from the
            // prompt.
            _sessions.push_back(ChatSession{sessionId, sessionId, {message}, QString(), QString(), true});
        }
    });
    _scheduleSessionCachePersist();
}

// Replaces a local id by the one the server gave. If only the local record exists it is renamed in
// place; if both exist they are merged into the server's and the local one goes; if neither exists
// a new one is made from the prompt. _activeSessionId is not changed here; sessionRenamed carries
// both ids to the listeners.
void ChatPageState::_rebindSessionId(const QString &localIdRaw, const QString &prompt, const QString &serverIdRaw)
{
    const QString localId = trimText(localIdRaw);
    const QString serverId = trimText(serverIdRaw);
    if (localId.isEmpty() || serverId.isEmpty() || localId == serverId)
        return;
    const qsizetype local = indexOfSession(localId);
    const qsizetype server = indexOfSession(serverId);
    if (local < 0 && server < 0) {
        _ensureSession(serverId, {}, prompt);
        return;
    }
    if (local < 0)
        return;
    if (m_mounted)
        emit sessionRenamed(localId, serverId);
    _setStateIfMounted([&] {
        // A copy, since the local entry is overwritten or removed below.
        const ChatSession mine = _sessions[local];
        if (server < 0) {
            const QString title = mine.title == localId ? _buildTitle(prompt) : mine.title;
            _sessions[local] = mine.copyWith(std::optional<QString>(serverId), title);
            return;
        }
        const ChatSession &theirs = _sessions[server];
        // The longer list wins and a tie goes to the local one: 2 against 2 keeps mine, 2 against
        // 3 takes theirs. The tail count is taken from the same side, because it counts entries of
        // that list.
        const bool keepTheirs = mine.messages.isEmpty() || theirs.messages.size() > mine.messages.size();
        const QString title = (theirs.title == serverId && mine.title != localId) ? mine.title : theirs.title;
        const qsizetype tail = keepTheirs ? theirs.localTail : mine.localTail;
        _sessions[server] = theirs.copyWith({}, title, keepTheirs ? theirs.messages : mine.messages,
                                            isBlank(mine.providerId) ? theirs.providerId : mine.providerId,
                                            isBlank(mine.model) ? theirs.model : mine.model,
                                            mine.hydrated || theirs.hydrated);
        _sessions[server].localTail = _sessions[server].hydrated ? 0 : tail;
        // Removed last, because it shifts the entries behind it, the server's record among them if
        // that stands further down.
        _sessions.removeAt(local);
    });
    _scheduleSessionCachePersist();
}

void ChatPageState::_assignSessionTarget(const QString &model, const QString &providerId, const QString &sessionIdRaw)
{
    const QString sessionId = trimText(sessionIdRaw);
    if (sessionId.isEmpty())
        return;
    const qsizetype at = indexOfSession(sessionId);
    if (at < 0)
        return;
    const QString newProvider = trimText(providerId);
    const QString newModel = trimText(model);
    // Compared after trimming; equal values cause neither a signal nor a cache write.
    if (_sessions[at].providerId == newProvider && _sessions[at].model == newModel)
        return;
    _setStateIfMounted([&] { _sessions[at] = _sessions[at].copyWith({}, {}, {}, newProvider, newModel); });
    _scheduleSessionCachePersist();
}

// The pair holds the model first, then the provider. Blank values come back as nullopt, as does an
// unknown session, so the caller has one test for "nothing chosen".
std::pair<std::optional<QString>, std::optional<QString>>
ChatPageState::_resolveSessionTarget(const QString &sessionId) const
{
    const QString id = trimText(sessionId);
    const qsizetype at = id.isEmpty() ? -1 : indexOfSession(id);
    if (at < 0)
        return {std::nullopt, std::nullopt};
    const auto orNone = [](const QString &value) {
        const QString trimmed = trimText(value);
        return trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
    };
    return {orNone(_sessions[at].model), orNone(_sessions[at].providerId)};
}

// isLocalOnly recognises these ids by the prefix, so the two must change together.
QString ChatPageState::newLocalSessionId() const
{
    return QStringLiteral("m_") + QString::number(m_timers.clock().nowMs());
}

// ---- the cache

void ChatPageState::_scheduleSessionCachePersist()
{
    if (!m_mounted)
        return;
    // Each call starts the wait anew, so a run of changes ends in one write, kCachePersistDelayMs
    // after the last of them.
    _cachePersistTimer.reset();
    _cachePersistTimer = m_timers.start(kCachePersistDelayMs, false, [this] {
        runDetached(_persistSessionCacheNow(), QStringLiteral("chat.persistCache"));
    });
}

QCoro::Task<> ChatPageState::_persistSessionCacheNow()
{
    // A shared copy: the saved text is made from it one session at a time.
    QList<ChatSession> list = _sessions;
    QPointer<ChatPageState> self(this);
    const quint64 account = m_accountGeneration;
    const auto remember = [self, account](const QString &scope) {
        // Set only while the page lives, has no scope yet and serves the same account; otherwise a
        // late answer could tie the new account to the old one's cache.
        if (self && !self->m_cacheScope && self->m_accountGeneration == account)
            self->m_cacheScope = scope;
    };
    return persistSnapshot(std::move(list), m_cacheScope, m_timers.clock().now(), remember);
}

QCoro::Task<> ChatPageState::_loadCachedSessions()
{
    QPointer<ChatPageState> self(this);
    const quint64 account = m_accountGeneration;
    try {
        const ChatCacheStore store;
        const QString scope = co_await store._scopeKey();
        // Read and decoded on the cache's worker; here the records are only
        // merged into the list.
        QCoro::Task<QList<ChatSession>> reading = ChatCacheQueue::load(scope);
        const QList<ChatSession> cached = co_await std::move(reading);
        if (!self || account != m_accountGeneration)
            co_return;
        // A write made before the load finished has fixed the page's scope.
        if (m_cacheScope && *m_cacheScope != scope)
            co_return;
        // Set even when the cache is empty, so that later writes know where to go.
        m_cacheScope = scope;
        if (cached.isEmpty() || !m_mounted)
            co_return;
        _setStateIfMounted([&] {
            // What is already listed (a merged server list, a send begun
            // meanwhile) is newer than the file.
            QSet<QString> present;
            for (const ChatSession &session : std::as_const(_sessions)) {
                if (session.id)
                    present.insert(*session.id);
            }
            // Cached sessions go behind those already listed. The code relies on each cached
            // record having an id.
            for (const ChatSession &session : cached) {
                if (!present.contains(*session.id)) {
                    present.insert(*session.id);
                    _sessions.push_back(session);
                }
            }
            // The first session is opened here because the server merge does not do it:
            // fallBackActiveSession leaves a page with no active id on the draft.
            if (!_activeSessionId && !_sessions.isEmpty())
                _activeSessionId = _sessions.first().id;
            if (_activeSessionId && !_activeSessionId->isEmpty())
                _syncSelectedModelForSession(*_activeSessionId);
        });
    } catch (...) {
        // The page starts with what it has.
    }
}

} // namespace zl
