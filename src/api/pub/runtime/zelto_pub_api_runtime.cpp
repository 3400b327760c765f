// Question-runtime operations and the server-sent event streams of ZeltoPubApi.
#include "api/pub/zelto_pub_api.h"

#include "platform/errors.h"
#include "platform/sse_parser.h"
#include "platform/sse_reader.h"
#include "platform/text.h"

#include <array>

namespace zl {

namespace {

HttpRequest _request(const char *method, const QString &path)
{
    HttpRequest request;
    request.method = method;
    request.path = path;
    return request;
}

void _requireText(const QString &value, const char *message)
{
    if (value.isEmpty())
        throw StateError(QString::fromLatin1(message));
}

// The text form of `key` trimmed; `fallback` when the key is absent or null.
QString _trimmedTextOr(const Json &object, std::string_view key, const QString &fallback)
{
    const Json &value = json::member(object, key);
    return value.is_null() ? fallback : trimText(json::textForm(value));
}

QStringList _cleanLines(const QStringList &lines)
{
    QStringList out;
    for (const QString &line : lines) {
        QString trimmed = trimText(line);
        if (!trimmed.isEmpty())
            out.push_back(std::move(trimmed));
    }
    return out;
}

Json _stringArray(const QStringList &values)
{
    Json out = Json::array();
    for (const QString &v : values)
        out.push_back(json::toStd(v));
    return out;
}

const std::array<const char *, 9> kReviewPaths = {
    "/api/question-runtime/workspace/grade",   "/api/question-runtime/workspace/review",
    "/api/question-runtime/workspace/evaluate", "/api/question-runtime/session/grade",
    "/api/question-runtime/session/review",     "/api/question-runtime/session/evaluate",
    "/api/question-runtime/grade",              "/api/question-runtime/review",
    "/api/question-runtime/evaluate",
};

// The paths that do not exist on this deployment of the platform.
bool _reviewPathMissing(const HttpError &error)
{
    const std::optional<int> status = error.status();
    return status && (*status == 404 || *status == 405 || *status == 501);
}

} // namespace

QCoro::Task<ZeltoQuestionRuntimeAvailability> ZeltoPubApi::getQuestionRuntimeAvailability(bool refresh)
{
    if (m_mode == ZeltoPubMode::staticAssets)
        co_return ZeltoQuestionRuntimeAvailability{};

    HttpRequest request = _request("GET", QStringLiteral("/api/question-runtime/availability"));
    if (refresh)
        request.query.push_back({QStringLiteral("refresh"), QStringLiteral("true")});
    request.headers = _authIfPresent();
    const HttpResponse response = co_await m_client->send(std::move(request));
    co_return ZeltoQuestionRuntimeAvailability::fromJson(_asMap(response.data));
}

QCoro::Task<ZeltoQuestionRuntimeSessionOpen> ZeltoPubApi::openPrivateQuestionRuntimeSession(QString questionId)
{
    if (m_mode == ZeltoPubMode::staticAssets)
        _refuseStatic("openPrivateQuestionRuntimeSession");
    const QString id = trimText(questionId);
    _requireText(id, "questionId is required");

    HttpRequest request = _request("POST", QStringLiteral("/api/question-runtime/private/session/open"));
    request.jsonBody = Json{{"question_id", json::toStd(id)}};
    request.headers = _authOpt();
    const HttpResponse response = co_await m_client->send(std::move(request));
    co_return ZeltoQuestionRuntimeSessionOpen::fromJson(_asMap(response.data));
}

QCoro::Task<std::optional<ZeltoQuestionRuntimeSessionOpen>>
ZeltoPubApi::getPrivateQuestionRuntimeSession(QString questionId)
{
    if (m_mode == ZeltoPubMode::staticAssets)
        co_return std::nullopt;
    const QString id = trimText(questionId);
    _requireText(id, "questionId is required");

    HttpRequest request = _request("GET", QStringLiteral("/api/question-runtime/private/session/current"));
    request.query.push_back({QStringLiteral("question_id"), id});
    request.headers = _authOpt();
    Json body;
    try {
        const HttpResponse response = co_await m_client->send(std::move(request));
        body = _asMap(response.data);
    } catch (const HttpError &error) {
        // The platform answers 404 when the user has no live session of the question.
        if (error.status() != 404)
            throw;
        const QString code = error.body().is_object() ? _trimmedTextOr(error.body(), "error", QString()) : QString();
        if (!code.isEmpty() && code != u"session_not_found")
            throw;
        co_return std::nullopt;
    }
    co_return ZeltoQuestionRuntimeSessionOpen::fromJson(body);
}

QCoro::Task<bool> ZeltoPubApi::closeQuestionRuntimeSession(QString sessionId)
{
    if (m_mode == ZeltoPubMode::staticAssets)
        co_return true;
    const QString id = trimText(sessionId);
    _requireText(id, "sessionId is required");

    HttpRequest request = _request("POST", QStringLiteral("/api/question-runtime/session/close"));
    request.jsonBody = Json{{"session_id", json::toStd(id)}};
    request.headers = _authOpt();
    const HttpResponse response = co_await m_client->send(std::move(request));
    const Json answer = _asMap(response.data);
    const Json &closed = json::member(answer, "closed");
    co_return closed.is_boolean() ? closed.get<bool>() : true;
}

QCoro::Task<ZeltoQuestionRuntimeHeartbeat> ZeltoPubApi::heartbeatQuestionRuntimeSession(QString sessionId)
{
    if (m_mode == ZeltoPubMode::staticAssets)
        _refuseStatic("heartbeatQuestionRuntimeSession");
    const QString id = trimText(sessionId);
    _requireText(id, "sessionId is required");

    HttpRequest request = _request("POST", QStringLiteral("/api/question-runtime/session/heartbeat"));
    request.jsonBody = Json{{"session_id", json::toStd(id)}};
    request.headers = _authOpt();
    const HttpResponse response = co_await m_client->send(std::move(request));
    co_return ZeltoQuestionRuntimeHeartbeat::fromJson(_asMap(response.data));
}

QCoro::Task<ZeltoQuestionRuntimeSubmitResult> ZeltoPubApi::submitQuestionRuntimeResult(QString sessionId, QString flag,
                                                                                       QString wpMarkdown)
{
    if (m_mode == ZeltoPubMode::staticAssets)
        _refuseStatic("submitQuestionRuntimeResult");
    const QString id = trimText(sessionId);
    const QString trimmedFlag = trimText(flag);
    const QString markdown = trimText(wpMarkdown);
    if (id.isEmpty() || trimmedFlag.isEmpty() || markdown.isEmpty())
        throw StateError(QStringLiteral("sessionId, flag and wpMarkdown are required"));

    HttpRequest request = _request("POST", QStringLiteral("/api/question-runtime/submit"));
    Json body = Json::object();
    body["session_id"] = json::toStd(id);
    body["flag"] = json::toStd(trimmedFlag);
    body["wp_markdown"] = json::toStd(markdown);
    request.jsonBody = std::move(body);
    request.headers = _authOpt();
    const HttpResponse response = co_await m_client->send(std::move(request));
    co_return ZeltoQuestionRuntimeSubmitResult::fromJson(_asMap(response.data));
}

QCoro::Task<ZeltoQuestionRuntimeSubmissionPage> ZeltoPubApi::listQuestionRuntimeSubmissions(QString questionId)
{
    if (m_mode == ZeltoPubMode::staticAssets)
        co_return ZeltoQuestionRuntimeSubmissionPage{};

    HttpRequest request = _request("GET", QStringLiteral("/api/question-runtime/submissions"));
    const QString id = trimText(questionId);
    if (!id.isEmpty())
        request.query.push_back({QStringLiteral("question_id"), id});
    request.query.push_back({QStringLiteral("limit"), QStringLiteral("30")});
    request.query.push_back({QStringLiteral("offset"), QStringLiteral("0")});
    request.headers = _authOpt();
    const HttpResponse response = co_await m_client->send(std::move(request));
    co_return ZeltoQuestionRuntimeSubmissionPage::fromJson(_asMap(response.data));
}

QCoro::Task<> ZeltoPubApi::deleteQuestionRuntimeSubmission(QString submissionId)
{
    if (m_mode == ZeltoPubMode::staticAssets)
        co_return;
    const QString id = trimText(submissionId);
    if (id.isEmpty())
        co_return;

    // One encoded segment: an id holding "/", "?" or "#" cannot reach another path.
    HttpRequest request = _request("DELETE", QStringLiteral("/api/question-runtime/submissions/") + _pathSegment(id));
    request.headers = _authOpt();
    co_await m_client->send(std::move(request));
}

QCoro::Task<ZeltoQuestionRuntimeExecResult> ZeltoPubApi::execQuestionRuntimeCommand(QString sessionId, QString command)
{
    if (m_mode == ZeltoPubMode::staticAssets)
        _refuseStatic("execQuestionRuntimeCommand");
    const QString id = trimText(sessionId);
    const QString trimmedCommand = trimText(command);
    if (id.isEmpty() || trimmedCommand.isEmpty())
        throw StateError(QStringLiteral("sessionId and command are required"));

    HttpRequest request = _request("POST", QStringLiteral("/api/question-runtime/session/exec"));
    Json body = Json::object();
    body["session_id"] = json::toStd(id);
    body["command"] = json::toStd(trimmedCommand);
    body["confirm"] = true;
    request.jsonBody = std::move(body);
    request.headers = _authOpt();
    Json answer;
    try {
        const HttpResponse response = co_await m_client->send(std::move(request));
        answer = _asMap(response.data);
    } catch (const HttpError &error) {
        // The guard refuses with its own shape, whatever the status.
        const Json refusal = _asMap(error.body());
        const QString code = _trimmedTextOr(refusal, "error", QString());
        if (code != u"command_denied" && code != u"command_confirm_required")
            throw;
        throw ZeltoQuestionRuntimeExecGuardException(
            code, _trimmedTextOr(refusal, "level", QStringLiteral("L2")), _trimmedTextOr(refusal, "reason", QString()),
            _trimmedTextOr(refusal, "scope", QStringLiteral("question_runtime_session")));
    }
    co_return ZeltoQuestionRuntimeExecResult::fromJson(answer);
}

QCoro::Task<Json> ZeltoPubApi::reviewQuestionRuntimeWorkspace(QString sessionId, QString questionId,
                                                              QStringList wpLines, QStringList commandLines,
                                                              QString reference, bool strictRecheck)
{
    if (m_mode == ZeltoPubMode::staticAssets)
        _refuseStatic("reviewQuestionRuntimeWorkspace");
    const QString session = trimText(sessionId);
    const QString question = trimText(questionId);
    if (session.isEmpty() || question.isEmpty())
        throw StateError(QStringLiteral("sessionId and questionId are required"));
    const QStringList wp = _cleanLines(wpLines);
    const QStringList commands = _cleanLines(commandLines);
    if (wp.isEmpty() && commands.isEmpty())
        throw StateError(QStringLiteral("wpLines and commandLines cannot both be empty"));

    Json body = Json::object();
    body["session_id"] = json::toStd(session);
    body["question_id"] = json::toStd(question);
    body["wp_lines"] = _stringArray(wp);
    body["command_lines"] = _stringArray(commands);
    body["wp_markdown"] = json::toStd(wp.join(u'\n'));
    body["commands"] = _stringArray(commands);
    body["reference"] = json::toStd(reference);
    body["line_level"] = true;
    body["suppress_raw"] = true;
    body["strict_recheck"] = strictRecheck;
    body["labels"] = Json::array({"?!", "...", "!", "???", "-", "x"});
    const HeaderList auth = _authOpt();

    std::exception_ptr lastMissing;
    for (const char *path : kReviewPaths) {
        HttpRequest request = _request("POST", QString::fromLatin1(path));
        request.jsonBody = body;
        request.headers = auth;
        Json answer;
        try {
            const HttpResponse response = co_await m_client->send(std::move(request));
            answer = _asMap(response.data);
        } catch (const HttpError &error) {
            if (!_reviewPathMissing(error))
                throw;
            lastMissing = std::current_exception();
            continue;
        }
        answer["used_path"] = path;
        co_return answer;
    }
    std::rethrow_exception(lastMissing);
}

QCoro::AsyncGenerator<ZeltoQuestionRuntimeAvailability> ZeltoPubApi::streamQuestionRuntimeAvailability()
{
    if (m_mode == ZeltoPubMode::staticAssets)
        co_return;

    HttpRequest request = _request("GET", QStringLiteral("/api/question-runtime/stream"));
    request.headers.push_back({QByteArrayLiteral("Accept"), QByteArrayLiteral("text/event-stream")});
    request.headers += _authIfPresent();

    SseReader reader(SseReader::Tail::Drop);
    // Leaving this frame (a failure, or the listener dropping the stream)
    // destroys `body`, which aborts the request.
    QCoro::AsyncGenerator<QByteArray> body = m_client->stream(std::move(request));
    for (auto chunk = co_await body.begin(); chunk != body.end(); co_await ++chunk) {
        for (const Json &event : reader.feed(*chunk)) {
            if (json::member(event, "event") == "availability")
                co_yield ZeltoQuestionRuntimeAvailability::fromJson(event);
        }
    }
    // Text after the last blank line is dropped; a cut-off character still fails.
    reader.finish();
}

QCoro::AsyncGenerator<Json> ZeltoPubApi::streamQuestionWorkspaceChat(std::shared_ptr<CancelToken> cancelToken,
                                                                     std::optional<QString> chatSessionId,
                                                                     QString text, QString workspaceSessionId,
                                                                     QString workspaceSkillToken)
{
    if (m_mode == ZeltoPubMode::staticAssets)
        _refuseStatic("streamQuestionWorkspaceChat");
    const QString session = trimText(workspaceSessionId);
    const QString skillToken = trimText(workspaceSkillToken);
    const QString message = trimText(text);
    if (session.isEmpty() || skillToken.isEmpty() || message.isEmpty())
        throw StateError(QStringLiteral("workspaceSessionId, workspaceSkillToken, text are required"));

    HttpRequest request = _request("POST", QStringLiteral("/api/question-runtime/workspace/chat/stream"));
    request.headers = _authOpt();
    request.headers.push_back({QByteArrayLiteral("Accept"), QByteArrayLiteral("text/event-stream")});
    request.cancel = std::move(cancelToken);
    Json body = Json::object();
    body["workspace_session_id"] = json::toStd(session);
    body["workspace_skill_token"] = json::toStd(skillToken);
    if (chatSessionId && !isBlank(*chatSessionId))
        body["chat_session_id"] = json::toStd(trimText(*chatSessionId));
    body["text"] = json::toStd(message);
    request.jsonBody = std::move(body);

    SseReader reader(SseReader::Tail::ParseRest);
    QCoro::AsyncGenerator<QByteArray> reply = m_client->stream(std::move(request));
    for (auto chunk = co_await reply.begin(); chunk != reply.end(); co_await ++chunk) {
        for (Json &event : reader.feed(*chunk))
            co_yield event;
    }
    for (Json &event : reader.finish())
        co_yield event;
}

std::optional<Json> ZeltoPubApi::_parseSseBlock(const QString &block)
{
    return parseSseBlock(block);
}

} // namespace zl
