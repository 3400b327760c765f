// Sending and the streamed reply of the chat page's state: the guards, the
// stream folded into one assistant message, the reveal, the one plain
// request, failures, finish and interrupt.
#include "services/chat/chat_page_state.h"

#include "platform/detached_task.h"
#include "platform/errors.h"
#include "platform/text.h"

#include <QCoroTimer>
#include <QElapsedTimer>
#include <QPointer>
#include <QRegularExpression>

#include <algorithm>

namespace zl {

namespace {

// Turns the composer's text into a user message and one growing assistant message. _send takes a
// new generation and cancel token, then folds the stream's events through the reducer;
// applyStreamStep feeds the reveal, whose timer writes longer and longer prefixes into the
// session. A stream without events is followed by one plain request. A newer send or an interrupt
// raises _sendGeneration, and the older coroutine, which compares its own number after waiting,
// then leaves the shared live fields alone. finishSend closes a current send; an interrupt does
// its own tidying.
const QString kUserInterruptNote = QStringLiteral("已手动中断本次回复。");

// A stored exception shows its type only when thrown again. Just an HttpError of kind Cancelled
// counts; other exceptions end in the catch-all and read as real failures. The pointer must not be
// null, as rethrowing null is undefined.
bool isCancellation(const std::exception_ptr &failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const HttpError &error) {
        return error.kind() == HttpErrorKind::Cancelled;
    } catch (...) {
    }
    return false;
}

} // namespace

// The working values of one send that outlive its waits.
struct ChatPageState::SendContext {
    // The value of _sendGeneration given to this send; once the two differ, the send is stale.
    quint64 generation = 0;
    // Moves to the server's id in rebindSend, so later steps write to the renamed session.
    QString sessionId;
    QString text;
    // Kept for plainRequest, which posts the same request the stream was opened with.
    Json payload;
    std::shared_ptr<CancelToken> token;
    // Shared with the reveal, which composes its text from the reducer at a later tick or flush.
    std::shared_ptr<ChatSendReducer> reducer = std::make_shared<ChatSendReducer>();
};

// Looks for the opening bracket with the marker, in any case and with spaces allowed: "[ qid :"
// matches, a bare "QID:" does not. The pattern is built once, at the first call.
bool ChatPageState::_containsForbiddenQidField(const QString &text)
{
    static const QRegularExpression marker(QStringLiteral("\\[\\s*QID\\s*:"), QRegularExpression::CaseInsensitiveOption);
    return marker.match(text).hasMatch();
}

void ChatPageState::replaceComposerText(const QString &text)
{
    m_composerText = text;
    emit composerTextReplaced(text);
}

void ChatPageState::setLiveToolsExpanded(bool expanded)
{
    _setStateIfMounted([&] { _liveToolsExpanded = expanded; });
}

void ChatPageState::dismissLiveHint()
{
    _setStateIfMounted([&] { _liveHintDismissed = true; });
}

void ChatPageState::setInsightTab(InsightTab tab)
{
    _setStateIfMounted([&] { _insightTab = tab; });
}

// A session without an id does not match. While sending, the panel shows even with nothing to
// report yet; otherwise one non-blank live text or a tool run is enough.
bool ChatPageState::showsLivePanel(const ChatSession &session) const
{
    if (!session.id || !_liveSessionId || *session.id != *_liveSessionId)
        return false;
    return _sending || !isBlank(_liveStatus) || !isBlank(_liveThinking) || !_liveToolRuns.isEmpty();
}

bool ChatPageState::isCurrent(const SendContext &send) const
{
    return send.generation == _sendGeneration;
}

// The refusals come before the first change, so a refused text stays in the composer. Past them
// the order is fixed: disown the older send, write out its reveal, set up the live fields, then
// open the stream.
QCoro::Task<> ChatPageState::_send()
{
    const QString text = trimText(m_composerText);
    if (text.isEmpty())
        co_return;
    if (_containsForbiddenQidField(text)) {
        emit notice(QStringLiteral("检测到违规字段 [QID:]，已拦截发送"));
        co_return;
    }
    if (_sending)
        co_return;

    QPointer<ChatPageState> self(this);
    auto send = std::make_shared<SendContext>();
    send->text = text;
    // In the new-chat view the conversation starts under a local id, which rebindSend replaces
    // once the server names the session.
    send->sessionId = _activeSessionId.value_or(newLocalSessionId());
    // Raised before the old token is cancelled, so an older send woken by the cancel already finds
    // itself stale.
    send->generation = ++_sendGeneration;
    if (_sendCancelToken)
        _sendCancelToken->cancel(QStringLiteral("superseded_by_new_send"));
    send->token = CancelToken::create();
    _sendCancelToken = send->token;
    const std::optional<ModelInfo> selected = _resolveSelectedModelInfo();
    replaceComposerText(QString());
    // The reveal of an earlier reply is written whole before it is reset.
    _typewriterFlush();

    _setStateIfMounted([&] {
        if (!_activeSessionId) {
            _activeSessionId = send->sessionId;
            // The drafts are handed to the new session before they are cleared, and the session
            // exists before the user's message is appended to it.
            _ensureSession(send->sessionId, _draftMessages, text, selected ? selected->requestModel() : QString(),
                           selected ? selected->providerId : QString());
            _draftMessages.clear();
        }
        _sending = true;
        _sendingSessionId = send->sessionId;
        _liveSessionId = send->sessionId;
        _liveThinking.clear();
        _liveStatus = QStringLiteral("思考中...");
        _liveProvider.clear();
        _liveToolRuns.clear();
        _liveToolsExpanded = false;
        // The flush leaves the reveal's other fields alone when it has no text, so the reset is
        // made here in any case.
        resetTypewriter();
        // This message also separates the replies: without it the new reply would find the
        // previous assistant message last and overwrite it.
        _appendMessage(ChatMessage{Role::user, text, QString(), {}}, send->sessionId);
    });

    // The session's own target first, the picker second.
    const auto [sessionModel, sessionProvider] = _resolveSessionTarget(send->sessionId);
    const QString providerId = sessionProvider.value_or(selected ? selected->providerId : QString());
    const QString model = sessionModel.value_or(selected ? selected->requestModel() : QString());
    send->payload = Json{{"text", json::toStd(text)}, {"session_id", json::toStd(send->sessionId)}};
    if (!providerId.isEmpty())
        send->payload["provider_id"] = json::toStd(providerId);
    if (!model.isEmpty())
        send->payload["model"] = json::toStd(model);
    // The target this request uses is stored with the session, so the next send there resolves to
    // it ahead of the picker.
    if (_activeSessionId && !providerId.isEmpty())
        _assignSessionTarget(model, providerId, *_activeSessionId);

    std::exception_ptr failure;
    try {
        auto stream = m_streamSource ? m_streamSource(send->payload, send->token)
                                     : _http->streamChat(send->payload, send->token);
        // A read that fell behind brings thousands of events: past the budget
        // the rest wait for the next turn, so the window draws meanwhile.
        QElapsedTimer turn;
        turn.start();
        for (auto it = co_await stream.begin(); it != stream.end(); co_await ++it) {
            // Tested before the event is folded in, because the live fields may already belong to
            // a newer send.
            if (!self || !isCurrent(*send) || !m_mounted)
                co_return;   // stale or gone: no fall-back, no finish
            const ChatSendReducer::Step step = send->reducer->apply(*it, _liveToolRuns);
            applyStreamStep(*send, step);
            if (turn.elapsed() >= kStreamTurnBudgetMs) {
                // A zero wait hands control to the event loop once, so queued painting and input
                // get their turn. The object may go meanwhile; self is tested again before a
                // member is used.
                co_await QCoro::sleepFor(std::chrono::milliseconds(0));
                turn.restart();
            }
        }
    } catch (...) {
        // Only stored here, because co_await is not allowed inside a handler and the fall-back
        // below has to wait.
        failure = std::current_exception();
    }
    if (!self)
        co_return;

    ChatSendReducer &reducer = *send->reducer;
    if (failure) {
        // A cancel is not treated as a failure: the text received so far is written out, and no
        // plain request follows.
        if (isCancellation(failure)) {
            // For a stale send the reveal may already hold a newer reply, which must not be
            // flushed from here.
            if (isCurrent(*send) && m_mounted)
                _typewriterFlush();
            finishSend(send);
            co_return;
        }
        // The mark also keeps the empty-reply branch below from replacing the broken-stream
        // status.
        reducer.setFailed();
        if (isCurrent(*send) && m_mounted) {
            _typewriterFlush();
            if (reducer.gotEvents())
                _setStateIfMounted([&] { _liveStatus = QStringLiteral("流连接中断，已返回部分结果"); });
        }
    } else if (isCurrent(*send) && m_mounted) {
        _typewriterFlush();
    }

    // Holds for a failed stream and for one that ended without an event. Once an event has
    // arrived, the request is not repeated and the partial result stands. plainRequest does its
    // own finish.
    if (!reducer.gotEvents()) {
        if (isCurrent(*send))
            co_await plainRequest(send);
        co_return;
    }
    // Events came, but none left text, a tool line or a flag, so a fixed note takes the reply's
    // place. A reply of tool lines alone does not count as empty.
    if (isBlank(reducer.reply()) && reducer.toolLines().isEmpty() && reducer.flags().isEmpty() && !reducer.failed()
        && m_mounted && isCurrent(*send)) {
        _setStateIfMounted([&] {
            _upsertAssistantStreamingText(send->sessionId, QStringLiteral("流式返回为空，请检查后端事件字段。"),
                                          _liveToolRuns, QString());
            _liveStatus = QStringLiteral("流式返回为空");
        });
        _scheduleSessionCachePersist();
    }
    finishSend(send);
}

// Gives the running send and its session the server's id. An empty or unchanged id does nothing,
// so events that repeat the id are harmless.
void ChatPageState::rebindSend(SendContext &send, const QString &serverId)
{
    if (serverId.isEmpty() || serverId == send.sessionId)
        return;
    const QString old = send.sessionId;
    // The send's own ids first, so the page never sees the active session
    // missing while it is renamed.
    send.sessionId = serverId;
    // Only fields still holding the old id follow; if another session has become active meanwhile,
    // it stays active.
    for (std::optional<QString> *field : {&_activeSessionId, &_sendingSessionId, &_liveSessionId, &_typewriterSessionId}) {
        if (*field == old)
            *field = serverId;
    }
    _rebindSessionId(old, send.text, serverId);
}

// Carries one reduced event into the live fields. The rename comes first, so a piece in the same
// step goes to the session under its new id. A blank provider or thinking text leaves the earlier
// value standing.
void ChatPageState::applyStreamStep(SendContext &send, const ChatSendReducer::Step &step)
{
    const ChatSendReducer &reducer = *send.reducer;
    setStateSoon([&] {
        if (step.sessionId)
            rebindSend(send, *step.sessionId);
        if (reducer.provider() && !isBlank(*reducer.provider()))
            _liveProvider = trimText(*reducer.provider());
        if (step.thinkingChanged && !isBlank(reducer.thinking()))
            _liveThinking = trimText(reducer.thinking());
        if (step.status)
            _liveStatus = *step.status;
        if (step.hasPiece) {
            feedFrom(send.sessionId, send.reducer, reducer.thinking());
        } else if (step.doneWithoutPiece) {
            // Composed once for the reveal's end and for the message: with
            // thousands of tool lines the text is long.
            const QString text = reducer.composed();
            // The reveal still has uncomposed events of this reducer. It is given the text just
            // built, and clearing the flag keeps the flush from composing it again.
            if (m_typewriterSource == send.reducer && m_typewriterDirty) {
                _typewriterTarget = text;
                m_typewriterDirty = false;
                _typewriterShown = std::min(_typewriterShown, _typewriterTarget.size());
            }
            _typewriterFlush();
            // Written even if no piece ever came, when the flush had nothing to write. After a
            // flush that did write, this replaces the same message.
            _upsertAssistantStreamingText(send.sessionId, text, _liveToolRuns, reducer.thinking());
            _scheduleSessionCachePersist();
        }
    });
}

// Posts the payload once under the send's own token, so an interrupt cancels this request too. The
// answer is appended whole, without the reveal.
QCoro::Task<> ChatPageState::plainRequest(std::shared_ptr<SendContext> send)
{
    QPointer<ChatPageState> self(this);
    _setStateIfMounted([&] { _liveStatus = QStringLiteral("同步请求中..."); });
    Json answer;
    std::exception_ptr failure;
    try {
        QCoro::Task<Json> request = _http->postChat(send->payload, send->token);
        answer = co_await std::move(request);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        failSend(send, failure);
        co_return;
    }
    if (!isCurrent(*send))
        co_return;
    const std::optional<QString> serverId = ChatSendReducer::_pickSessionId(answer);
    const std::optional<QString> reply = _pickString(answer, {"reply", "answer", "text", "content", "message"});
    // After dispose() only the cancel handle is let go, and only if it is still this send's.
    if (!m_mounted) {
        if (_sendCancelToken == send->token)
            _sendCancelToken.reset();
        co_return;
    }
    _setStateIfMounted([&] {
        // The append below reads send->sessionId after this rename, so the answer lands in the
        // session under its server id.
        if (serverId)
            rebindSend(*send, *serverId);
        _appendMessage(ChatMessage{Role::assistant, reply.value_or(QStringLiteral("服务返回为空，请检查 API 返回字段。")),
                                   QString(), {}},
                       send->sessionId);
    });
    _setStateIfMounted([&] {
        _liveStatus = QStringLiteral("已完成");
        _liveThinking.clear();
    });
    finishSend(send);
}

// A cancel ends quietly through finishSend, and another failure of a stale send leaves no trace.
// Otherwise the error becomes a system message, so it stays in the conversation after the status
// has changed.
void ChatPageState::failSend(const std::shared_ptr<SendContext> &send, const std::exception_ptr &failure)
{
    if (isCancellation(failure)) {
        finishSend(send);
        return;
    }
    if (!isCurrent(*send))
        return;
    if (!m_mounted) {
        if (_sendCancelToken == send->token)
            _sendCancelToken.reset();
        return;
    }
    const QString text = isHttpError(failure) ? _requestErrorMessage(failure)
                                              : QStringLiteral("请求失败：") + describeError(failure);
    _setStateIfMounted([&] {
        _liveStatus = QStringLiteral("请求失败");
        _appendMessage(ChatMessage{Role::system, text, QString(), {}}, send->sessionId);
    });
    finishSend(send);
}

// A stale send returns at once, so its late end cannot clear the sending flag or the token of its
// successor. The token is released even after dispose(); the rest needs a mounted page.
void ChatPageState::finishSend(const std::shared_ptr<SendContext> &send)
{
    if (!isCurrent(*send))
        return;
    if (_sendCancelToken == send->token)
        _sendCancelToken.reset();
    if (!m_mounted)
        return;
    // The list fetch below announces its start at once, this with it.
    setStateSoon([&] {
        _sending = false;
        _sendingSessionId.reset();
        if (_liveSessionId == send->sessionId)
            _liveSessionId.reset();
        // The status texts double as state: these exact strings mark an ended reply whose thinking
        // text can go. A wording changed where they are set must change here too.
        if (_liveStatus == QStringLiteral("已完成") || _liveStatus == QStringLiteral("流式返回为空")
            || _liveStatus == QStringLiteral("已中断"))
            _liveThinking.clear();
        _liveToolsExpanded = false;
    });
    runDetached(_fetchSessions(), QStringLiteral("chat.fetchSessions"));
}

// Ends the send from outside. The raised generation makes the waiting coroutine stale, so it will
// not tidy up after itself; the live fields are therefore reset here.
void ChatPageState::_interruptSending()
{
    if (!_sending)
        return;
    // Copied before the reset below, because the note still needs the id.
    const std::optional<QString> sessionId = _sendingSessionId;
    // Taken out of the member now but cancelled last, so whatever the cancel wakes finds the state
    // already settled.
    const std::shared_ptr<CancelToken> token = std::exchange(_sendCancelToken, nullptr);
    ++_sendGeneration;
    // The partial reply stays whole above the note.
    _typewriterFlush();
    _setStateIfMounted([&] {
        _sending = false;
        _sendingSessionId.reset();
        _liveStatus = QStringLiteral("已中断");
        _liveThinking.clear();
        _liveProvider.clear();
        _liveToolRuns.clear();
        _liveToolsExpanded = false;
        _liveSessionId.reset();
        if (sessionId && !isBlank(*sessionId))
            _appendMessage(ChatMessage{Role::system, kUserInterruptNote, QString(), {}}, *sessionId);
    });
    if (token)
        token->cancel(QStringLiteral("user_interrupted"));
}

// ---- writing the reply

void ChatPageState::_upsertAssistantStreamingText(const std::optional<QString> &sessionId, const QString &text,
                                                  const std::optional<QList<LiveToolRun>> &toolRuns,
                                                  const QString &thinking)
{
    const ChatMessage message{Role::assistant, text, thinking, toolRuns.value_or(QList<LiveToolRun>())};
    // A growing reply is written many times, so an assistant message at the end is taken as the
    // same reply and replaced. After a user message, writing "a" and then "ab" leaves one
    // assistant message, "ab".
    const auto upsert = [&](QList<ChatMessage> &list) {
        if (!list.isEmpty() && list.last().role == Role::assistant)
            list.last() = message;
        else
            list.push_back(message);
    };
    // Without a session id the reply belongs to the drafts of the new-chat view.
    if (!sessionId) {
        upsert(_draftMessages);
        return;
    }
    const qsizetype at = indexOfSession(*sessionId);
    if (at < 0) {
        // A session missing from the list is created anew around the reply, so the text is not
        // lost.
        _sessions.push_back(ChatSession{sessionId, *sessionId, {message}, QString(), QString(), true});
        return;
    }
    ChatSession &session = _sessions[at];
    if (session.hydrated) {
        upsert(session.messages);
        return;
    }
    // Not hydrated: the reply joins the local tail; what came from the server
    // (a preview) is never replaced by it.
    if (session.localTail > 0 && !session.messages.isEmpty() && session.messages.last().role == Role::assistant) {
        session.messages.last() = message;
    } else {
        // localTail counts the messages added locally at the end. With a server preview ending in
        // an assistant message and a tail of 0, the reply goes behind it and the tail becomes 1;
        // the next write then replaces only the reply.
        session.messages.push_back(message);
        ++session.localTail;
    }
}

// ---- the reveal

int ChatPageState::typewriterStep(qsizetype remaining)
{
    // The step grows with the backlog, so a long text catches up while a short rest appears
    // gradually. 50 hidden characters give 2, 51 give 4, 201 give 25 (201 / 8), and from 320 on
    // the clamp holds it at 40.
    if (remaining <= 50)
        return 2;
    if (remaining <= 200)
        return 4;
    return int(std::clamp<qsizetype>(remaining / 8, 6, 40));
}

// Discards text that has not been written yet, so a caller that wants to keep it flushes first.
void ChatPageState::resetTypewriter()
{
    _typewriterTimer.reset();
    _typewriterTarget.clear();
    _typewriterThinking.clear();
    _typewriterSessionId.reset();
    _typewriterToolRuns = false;
    _typewriterShown = 0;
    m_typewriterSource.reset();
    m_typewriterDirty = false;
}

// Many events between two ticks cost one composition: the first call after them builds the text
// and clears the flag. A text that became shorter pulls the count down, for example from 12 shown
// to 9 of 9, so the remainder cannot turn negative.
QString ChatPageState::typewriterTarget()
{
    if (m_typewriterSource && m_typewriterDirty) {
        _typewriterTarget = m_typewriterSource->composed();
        m_typewriterDirty = false;
        _typewriterShown = std::min(_typewriterShown, _typewriterTarget.size());
    }
    return _typewriterTarget;
}

// A running timer is left as it is; restarting it at each event would keep pushing the next tick
// back.
void ChatPageState::startTypewriterTimer()
{
    if (_typewriterTimer)
        return;
    QPointer<ChatPageState> self(this);
    _typewriterTimer = m_timers.start(kTypewriterTickMs, true, [self] {
        if (self)
            self->_typewriterTick();
    });
}

// Takes a ready text in place of a reducer. The source is dropped first, otherwise
// typewriterTarget could compose over the text given here.
void ChatPageState::_typewriterFeed(const QString &sessionId, const QString &text, const QString &thinking)
{
    m_typewriterSource.reset();
    m_typewriterDirty = false;
    _typewriterSessionId = sessionId;
    _typewriterTarget = text;
    _typewriterThinking = thinking;
    _typewriterToolRuns = true;
    _typewriterShown = std::min(_typewriterShown, _typewriterTarget.size());
    startTypewriterTimer();
}

// Only marks the text as changed. The timer is started again here if a tick stopped it after
// catching up.
void ChatPageState::feedFrom(const QString &sessionId, std::shared_ptr<const ChatSendReducer> source,
                             const QString &thinking)
{
    _typewriterSessionId = sessionId;
    m_typewriterSource = std::move(source);
    m_typewriterDirty = true;
    _typewriterThinking = thinking;
    _typewriterToolRuns = true;
    startTypewriterTimer();
}

// Writes the next longer prefix into the session. A target of 100 characters shows 4 after the
// first tick and 8 after the second. Once nothing is hidden, the following tick stops the timer.
void ChatPageState::_typewriterTick()
{
    if (!m_mounted) {
        _typewriterTimer.reset();
        return;
    }
    const QString target = typewriterTarget();
    const qsizetype remaining = target.size() - _typewriterShown;
    if (remaining < 1) {
        _typewriterTimer.reset();
        return;
    }
    // With 1 character hidden the step is still 2; the minimum keeps the count within the text.
    _typewriterShown = std::min(_typewriterShown + typewriterStep(remaining), target.size());
    _setStateIfMounted([&] {
        _upsertAssistantStreamingText(_typewriterSessionId, target.left(_typewriterShown),
                                      _typewriterToolRuns ? std::optional(_liveToolRuns) : std::nullopt,
                                      _typewriterThinking);
    });
    if (_typewriterShown == target.size())
        _scheduleSessionCachePersist();   // the reveal is complete: keep it
}

// Writes the whole text at once and ends the reveal. The timer goes first, so no tick can follow
// with a shorter prefix. An empty target writes nothing, which avoids an empty assistant message.
// The change is not announced here; the callers' own state changes do that.
void ChatPageState::_typewriterFlush()
{
    _typewriterTimer.reset();
    const QString target = typewriterTarget();
    if (target.isEmpty())
        return;
    _typewriterShown = target.size();
    _upsertAssistantStreamingText(_typewriterSessionId, target,
                                  _typewriterToolRuns ? std::optional(_liveToolRuns) : std::nullopt,
                                  _typewriterThinking);
    // Only after the write, which still needs the session id and the thinking text that the reset
    // clears.
    resetTypewriter();
    _scheduleSessionCachePersist();
}

} // namespace zl
