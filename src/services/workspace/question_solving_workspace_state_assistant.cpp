// The workspace assistant: one request at a time to the session's chat
// stream, its events applied to the transcript, announced commands run
// through guarded execution.
#include "services/workspace/question_solving_workspace_state.h"

#include "platform/detached_task.h"
#include "platform/errors.h"
#include "platform/text.h"
#include "services/workspace/workspace_assistant_reducer.h"

namespace zl {

// One request. Once a newer request starts, an older one that is still
// ending keeps its reply here and touches nothing of the newer one.
struct QuestionSolvingWorkspaceState::AssistantRequest {
    // Taken from the incremented m_aiGeneration at the start of a send. Any later increment makes
    // this request stale, even where superseded was not set.
    int generation = 0;
    std::shared_ptr<CancelToken> cancelToken;
    // Set by the next _sendAssistantMessage if this request has not ended by then.
    bool superseded = false;
    // The partial reply moves here when a newer request takes over. Later events of this request
    // append here, so two replies do not mix in _aiReplyText.
    QString ownReply;
    // The status this request's own events wrote last.
    QString lastStatus;
};

// An interrupt changes neither value tested here, so an interrupted request stays current, and
// goes on using _aiReplyText, until the next send.
bool QuestionSolvingWorkspaceState::isCurrentRequest(const AssistantRequest &request) const
{
    return !request.superseded && request.generation == m_aiGeneration;
}

void QuestionSolvingWorkspaceState::setAiInputText(const QString &text)
{
    if (_aiInputText == text)
        return;
    _aiInputText = text;
    refresh();
}

// Claims the state and writes the user's line before the first suspension, then feeds the stream's
// events one by one to handleAssistantEvent. A normal end and a thrown error both finish in
// endAssistantRequest.
QCoro::Task<> QuestionSolvingWorkspaceState::_sendAssistantMessage()
{
    // The gate against a second send. Nothing suspends between this test and the line that raises
    // the flag. An interrupt lowers it at once, so a new send can start while the old stream is
    // still ending.
    if (_aiStreaming)
        co_return;
    const QString input = trimText(_aiInputText);
    if (input.isEmpty())
        co_return;
    // The request text gets its own [QID:...] prefix further down, so the user's text may not
    // carry one. "[ qid :5]" is refused too, as case and inner spaces do not matter. The input is
    // not cleared yet and stays for editing.
    if (WorkspaceAssistantReducer::containsForbiddenQidField(input)) {
        if (m_mounted)
            emit notice(QStringLiteral("检测到违规字段 [QID:]，已拦截发送"));
        co_return;
    }
    // Keeps this object alive across the awaits below, even if its page lets go of it.
    auto self = shared_from_this();

    // An interrupted request may still be ending: it keeps its reply.
    if (m_aiRequest) {
        // The partial reply has to move out before the update below clears _aiReplyText, otherwise
        // the older request would end without its text.
        m_aiRequest->superseded = true;
        m_aiRequest->ownReply = std::exchange(_aiReplyText, QString());
    }
    auto request = std::make_shared<AssistantRequest>();
    request->generation = ++m_aiGeneration;
    // Must equal the status shown below. If the stream ends without setting any status,
    // endAssistantRequest finds both equal and returns the display to idle.
    request->lastStatus = QStringLiteral("思考中...");
    m_aiRequest = request;

    _updateBackgroundAwareState([this, &input] {
        _aiStreaming = true;
        _aiStatus = QStringLiteral("思考中...");
        _aiMessages.push_back(QStringLiteral("你: ") + input);
        _aiReplyText.clear();
    });
    _aiInputText.clear();
    refresh();

    const QString sessionId = trimText(_sessionId);
    const QString skillToken = trimText(_workspaceSkillToken);
    // Ends the request on the spot. The streaming flag must go down again here, or the test at the
    // top would refuse each later send.
    if (sessionId.isEmpty() || skillToken.isEmpty()) {
        _updateBackgroundAwareState([this] {
            _aiStreaming = false;
            _aiStatus = QStringLiteral("错误");
            _aiMessages.push_back(QStringLiteral("AI错误: workspace skill token 缺失，请重连会话"));
        });
        m_aiRequest.reset();
        co_return;
    }

    // Its own client, never closed: closing would cut a stream that the
    // page's going must not end before its cancellation is seen.
    auto api = std::make_shared<ZeltoPubApi>(ZeltoPubMode::network);
    api->setToken(_authToken);
    if (_aiCancelToken)
        _aiCancelToken->cancel(QStringLiteral("superseded"));
    // Both the request and the workspace hold the token: the stream uses the request's, while
    // _interruptAssistantMessage takes the workspace's.
    request->cancelToken = CancelToken::create();
    _aiCancelToken = request->cancelToken;

    const QString chatSessionId = _workspaceChatSessionId;
    // For question id 42 and input "hi" the assistant receives "[QID:42] hi", while the transcript
    // shows the input without the prefix.
    const QString text = QStringLiteral("[QID:") + m_question.id + QStringLiteral("] ") + input;
    // Kept and handed on, so that success and failure share one set of end steps.
    std::exception_ptr failure;
    try {
        auto stream = api->streamQuestionWorkspaceChat(
            request->cancelToken, chatSessionId.isEmpty() ? std::nullopt : std::optional<QString>(chatSessionId),
            text, sessionId, skillToken);
        // Each event is fully applied before the next is awaited, so the transcript follows the
        // stream's order.
        for (auto it = co_await stream.begin(); it != stream.end(); co_await ++it)
            handleAssistantEvent(*request, *it);
    } catch (...) {
        failure = std::current_exception();
    }
    endAssistantRequest(*request, failure);
}

// Lets the reducer work out what an event means, then carries out the effects it returns. Messages
// of an older request still reach the shared transcript; its reply and status do not touch the
// current one's.
void QuestionSolvingWorkspaceState::handleAssistantEvent(AssistantRequest &request, const Json &event)
{
    const bool current = isCurrentRequest(request);
    AssistantEventEffects effects;
    // The reducer writes to this copy. It reaches _aiStatus only for the current request, so a
    // late event of an older one cannot change the status shown.
    QString status = _aiStatus;
    _updateBackgroundAwareState([&] {
        QString &reply = current ? _aiReplyText : request.ownReply;
        effects = WorkspaceAssistantReducer::handle(event, AssistantTranscript{status, reply, _aiMessages});
        if (effects.statusSet) {
            request.lastStatus = status;
            if (current)
                _aiStatus = status;
        }
        // An event without an id leaves the known chat session as it is. The stored id goes into
        // the next send, which continues the same chat.
        if (!effects.chatSessionId.isEmpty() && effects.chatSessionId != _workspaceChatSessionId)
            _workspaceChatSessionId = effects.chatSessionId;
    });
    for (const QString &line : effects.terminalLines)
        _terminalWriteLine(line);
    for (const QString &text : effects.flagTexts)
        _ingestFlagsFromText(text, QStringLiteral("ai"), true);
    // Started, not awaited: the stream goes on while the command runs.
    if (!effects.command.isEmpty())
        runDetached(_runGuardedExecCommand(effects.command), QStringLiteral("workspace guarded exec"));
}

// Reports the failure, if there was one, saves what is left of the reply, scans for flags, and
// only for the current request releases the shared fields.
void QuestionSolvingWorkspaceState::endAssistantRequest(AssistantRequest &request, std::exception_ptr failure)
{
    const bool current = isCurrentRequest(request);
    // lastStatus is written even for an older request, but _aiStatus is left to the current one.
    const auto setStatus = [&](const QString &status) {
        request.lastStatus = status;
        if (current)
            _aiStatus = status;
    };
    if (failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const HttpError &e) {
            if (e.kind() == HttpErrorKind::Cancelled) {
                _updateBackgroundAwareState([&] {
                    setStatus(QStringLiteral("已中断"));
                    _aiMessages.push_back(QStringLiteral("AI 响应已中断"));
                });
            } else {
                // An error without an HTTP status, such as one raised before any response came, is
                // reported as 0.
                const int status = e.status().value_or(0);
                const AssistantErrorMeta meta = WorkspaceAssistantReducer::extractHttpErrorMeta(e);
                // Both the 403 and the error code must match. With reason "expired" the line reads
                // "AI错误: workspace_skill_auth_failed (expired)，正在自动重连会话...". Any other HTTP
                // failure reopens nothing.
                const bool refused = status == 403 && meta.errorCode == u"workspace_skill_auth_failed";
                _updateBackgroundAwareState([&] {
                    setStatus(QStringLiteral("错误"));
                    if (refused) {
                        _aiMessages.push_back(QStringLiteral("AI错误: workspace_skill_auth_failed")
                                              + (meta.reason.isEmpty() ? QString()
                                                                       : QStringLiteral(" (") + meta.reason
                                                                             + QStringLiteral(")"))
                                              + QStringLiteral("，正在自动重连会话..."));
                    } else {
                        _aiMessages.push_back(WorkspaceAssistantReducer::streamFailureLine(status, meta));
                    }
                });
                // Started after the line above is written, so the reconnect's own messages follow
                // it.
                if (refused)
                    runDetached(_reopenSessionAfterSkillAuthFailure(), QStringLiteral("workspace session reopen"));
            }
        } catch (...) {
            const QString text = describeError(std::current_exception());
            _updateBackgroundAwareState([&] {
                setStatus(QStringLiteral("错误"));
                _aiMessages.push_back(QStringLiteral("流式失败: ") + text);
            });
        }
    }

    // End steps.
    QString &reply = current ? _aiReplyText : request.ownReply;
    // Saves the text of a stream that broke off or sent no "done". After "done" the reducer has
    // already moved the reply to the transcript, so it is not added twice.
    if (!isBlank(reply)) {
        _updateBackgroundAwareState([&] {
            _aiMessages.push_back(QStringLiteral("AI: ") + trimText(reply));
            reply.clear();
        });
    }
    // Pieces were scanned one at a time, so a flag split over two of them, "flag{a" and "b}", was
    // not seen whole. The joined transcript holds it in one line.
    _ingestFlagsFromText(reply + QLatin1Char('\n') + _aiMessages.join(QLatin1Char('\n')), QStringLiteral("ai"), true);
    // From here on the fields belong to the newer request. Clearing them would drop its cancel
    // token and its streaming flag.
    if (!current)
        return;
    _aiCancelToken.reset();
    // A status written meanwhile by something else, such as a guarded command's "命令被风控拦截", differs
    // from lastStatus and stays. So do "错误" and "已中断", which are not transient.
    _updateBackgroundAwareState([&] {
        _aiStreaming = false;
        // A stream without "done" does not leave its own busy status behind.
        if (_aiStatus == request.lastStatus && WorkspaceAssistantReducer::isTransientStatus(_aiStatus))
            _aiStatus = QStringLiteral("空闲");
    });
    // The caller's own pointer keeps the request alive past this reset.
    m_aiRequest.reset();
}

// Ends the streaming state for the user at once and leaves the rest to the request, which sees its
// cancellation later and then saves its partial reply.
void QuestionSolvingWorkspaceState::_interruptAssistantMessage()
{
    if (!_aiStreaming)
        return;
    // Taken out of the field first, so a request that ends during cancel finds nothing left there.
    const std::shared_ptr<CancelToken> token = std::exchange(_aiCancelToken, nullptr);
    _updateBackgroundAwareState([this] {
        _aiStreaming = false;
        _aiStatus = QStringLiteral("已中断");
        _aiMessages.push_back(QStringLiteral("你已中断当前 AI 响应"));
    });
    // The request may report its cancellation at once; the user's line
    // comes first.
    if (token)
        token->cancel(QStringLiteral("user_interrupt"));
}

QCoro::Task<> QuestionSolvingWorkspaceState::_reopenSessionAfterSkillAuthFailure()
{
    // An opening already under way is left to finish, and no message is added for it here.
    if (_sessionOpening)
        co_return;
    auto self = shared_from_this();
    QCoro::Task<> open = _openSession();
    co_await std::move(open);
    // Valid only after the await above. The refused message is not sent again; the user is told to
    // do so.
    if (!_sessionOpenFailed) {
        _updateBackgroundAwareState([this] {
            _aiMessages.push_back(QStringLiteral("会话已自动重连，可重新发送上一条消息"));
            _aiStatus = QStringLiteral("空闲");
        });
    }
}

} // namespace zl
