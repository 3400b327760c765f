// Question-runtime operations and the server-sent event streams of ZeltoPubApi.
#include "api/pub/zelto_pub_api.h"

#include "platform/sse_reader.h"
#include "platform/text.h"

#include <array>

namespace zl {

namespace {

// The text form of `key` trimmed; `fallback` when the key is absent or null.
QString trimmedTextOr(const Json &object, std::string_view key, const QString &fallback)
{
    // The fallback covers an absent or null value, not a blank one: "level" set to "  " gives an
    // empty string.
    const Json &value = json::member(object, key);
    return value.is_null() ? fallback : trimText(json::textForm(value));
}

// Trims the lines and drops blank ones, keeping order and duplicates: [" a ", "", "a"] gives ["a",
// "a"].
QStringList cleanLines(const QStringList &lines)
{
    QStringList out;
    for (const QString &line : lines) {
        QString trimmed = trimText(line);
        if (!trimmed.isEmpty())
            out.push_back(std::move(trimmed));
    }
    return out;
}

// Starts from an explicit array so that an empty list goes out as [] and not as null, the value of
// a default-made Json.
Json stringArray(const QStringList &values)
{
    Json out = Json::array();
    for (const QString &v : values)
        out.push_back(json::toStd(v));
    return out;
}

// Tried from first to last by reviewQuestionRuntimeWorkspace: the workspace paths, then the
// session paths, then the bare ones. The size is written out, so it has to change with the list; a
// size too large would leave null pointers for the loop to use.
const std::array<const char *, 9> kReviewPaths = {
    "/api/question-runtime/workspace/grade",   "/api/question-runtime/workspace/review",
    "/api/question-runtime/workspace/evaluate", "/api/question-runtime/session/grade",
    "/api/question-runtime/session/review",     "/api/question-runtime/session/evaluate",
    "/api/question-runtime/grade",              "/api/question-runtime/review",
    "/api/question-runtime/evaluate",
};

// The paths that do not exist on this deployment of the platform.
bool reviewPathMissing(const HttpError &error)
{
    // An error without a status does not count as a missing path, so it ends the search instead of
    // moving on to the next one.
    const std::optional<int> status = error.status();
    return status && (*status == 404 || *status == 405 || *status == 501);
}

} // namespace

QCoro::Task<ZeltoQuestionRuntimeAvailability> ZeltoPubApi::getQuestionRuntimeAvailability(bool refresh)
{
    PubRequest request("GET", QStringLiteral("/api/question-runtime/availability"), PubToken::ifPresent);
    // The key is left out when no refresh is wanted; "false" is not sent.
    if (refresh)
        request.query(QStringLiteral("refresh"), QStringLiteral("true"));
    return perform<ZeltoQuestionRuntimeAvailability>(StaticEmpty{}, std::move(request),
                                                     &ZeltoQuestionRuntimeAvailability::fromJson);
}

QCoro::Task<ZeltoQuestionRuntimeSessionOpen> ZeltoPubApi::openPrivateQuestionRuntimeSession(QString questionId)
{
    PubRequest request("POST", QStringLiteral("/api/question-runtime/private/session/open"));
    // required runs while the body is being put together, so a blank id is already recorded on the
    // request when json stores the body.
    request.json(Json{{"question_id", json::toStd(request.required(questionId, "questionId is required"))}});
    return perform<ZeltoQuestionRuntimeSessionOpen>(StaticRefusal{"openPrivateQuestionRuntimeSession"},
                                                    std::move(request), &ZeltoQuestionRuntimeSessionOpen::fromJson);
}

QCoro::Task<std::optional<ZeltoQuestionRuntimeSessionOpen>>
ZeltoPubApi::getPrivateQuestionRuntimeSession(QString questionId)
{
    using Session = std::optional<ZeltoQuestionRuntimeSessionOpen>;
    PubRequest request("GET", QStringLiteral("/api/question-runtime/private/session/current"));
    request.query(QStringLiteral("question_id"), request.required(questionId, "questionId is required"));
    // Wraps the parsed session in an optional, so that a live session and the empty answer of
    // noSession share one result type.
    const auto session = [](const Json &answer) -> Session { return ZeltoQuestionRuntimeSessionOpen::fromJson(answer); };
    // The platform answers 404 when the user has no live session of the question.
    const auto noSession = [](const HttpError &error) -> Session {
        // The bare throw passes on the HttpError being handled. It works only while a catch block
        // is active, so this handler has to be called from inside one; elsewhere it would end the
        // program.
        if (error.status() != 404)
            throw;
        // A 404 means "no session" when the body names no error or names "session_not_found". A
        // 404 with some other code, say "question_not_found", stays a failure. A body that is not
        // an object counts as naming none.
        const QString code = error.body().is_object() ? trimmedTextOr(error.body(), "error", QString()) : QString();
        if (!code.isEmpty() && code != u"session_not_found")
            throw;
        return std::nullopt;
    };
    return perform<Session>(StaticEmpty{}, std::move(request), session, noSession);
}

QCoro::Task<bool> ZeltoPubApi::closeQuestionRuntimeSession(QString sessionId)
{
    PubRequest request("POST", QStringLiteral("/api/question-runtime/session/close"));
    request.json(Json{{"session_id", json::toStd(request.required(sessionId, "sessionId is required"))}});
    const auto closed = [](const Json &answer) {
        // An answer without a boolean "closed" counts as success: {} gives true, and {"closed":
        // false} gives false.
        const Json &value = json::member(answer, "closed");
        return value.is_boolean() ? value.get<bool>() : true;
    };
    // Static mode reports the session as closed without sending a request.
    return perform<bool>([] { return true; }, std::move(request), closed);
}

QCoro::Task<ZeltoQuestionRuntimeHeartbeat> ZeltoPubApi::heartbeatQuestionRuntimeSession(QString sessionId)
{
    PubRequest request("POST", QStringLiteral("/api/question-runtime/session/heartbeat"));
    request.json(Json{{"session_id", json::toStd(request.required(sessionId, "sessionId is required"))}});
    // Unlike closing, a heartbeat is refused in static mode, so the caller gets an error and not a
    // default-made heartbeat.
    return perform<ZeltoQuestionRuntimeHeartbeat>(StaticRefusal{"heartbeatQuestionRuntimeSession"}, std::move(request),
                                                  &ZeltoQuestionRuntimeHeartbeat::fromJson);
}

QCoro::Task<ZeltoQuestionRuntimeSubmitResult> ZeltoPubApi::submitQuestionRuntimeResult(QString sessionId, QString flag,
                                                                                       QString wpMarkdown)
{
    PubRequest request("POST", QStringLiteral("/api/question-runtime/submit"));
    // The three checks share one message, and the first failure is the one kept, so the caller
    // learns that something is missing but not which argument.
    const char *missing = "sessionId, flag and wpMarkdown are required";
    Json body = Json::object();
    body["session_id"] = json::toStd(request.required(sessionId, missing));
    // The flag goes out trimmed: " abc " is submitted as "abc". The session id and the write-up
    // are treated the same way.
    body["flag"] = json::toStd(request.required(flag, missing));
    body["wp_markdown"] = json::toStd(request.required(wpMarkdown, missing));
    request.json(std::move(body));
    return perform<ZeltoQuestionRuntimeSubmitResult>(StaticRefusal{"submitQuestionRuntimeResult"}, std::move(request),
                                                     &ZeltoQuestionRuntimeSubmitResult::fromJson);
}

QCoro::Task<ZeltoQuestionRuntimeSubmissionPage> ZeltoPubApi::listQuestionRuntimeSubmissions(QString questionId)
{
    PubRequest request("GET", QStringLiteral("/api/question-runtime/submissions"));
    // A blank question id is no error here: the filter is left out, and the request is not
    // narrowed to one question.
    const QString id = trimText(questionId);
    if (!id.isEmpty())
        request.query(QStringLiteral("question_id"), id);
    // A fixed window of the first 30 submissions; the caller has no parameter to page further.
    request.query(QStringLiteral("limit"), QStringLiteral("30")).query(QStringLiteral("offset"), QStringLiteral("0"));
    return perform<ZeltoQuestionRuntimeSubmissionPage>(StaticEmpty{}, std::move(request),
                                                       &ZeltoQuestionRuntimeSubmissionPage::fromJson);
}

// This is a coroutine itself, where the other operations here mostly hand back perform's task,
// because a blank id has to finish successfully without a request.
QCoro::Task<> ZeltoPubApi::deleteQuestionRuntimeSubmission(QString submissionId)
{
    const QString id = trimText(submissionId);
    if (id.isEmpty())
        co_return;   // nothing to delete, in either mode
    // One encoded segment: an id holding "/", "?" or "#" cannot reach another path.
    PubRequest request("DELETE", QStringLiteral("/api/question-runtime/submissions"));
    request.segment(id);
    QCoro::Task<> deleting = perform<void>(StaticEmpty{}, std::move(request));
    co_await std::move(deleting);
}

QCoro::Task<ZeltoQuestionRuntimeExecResult> ZeltoPubApi::execQuestionRuntimeCommand(QString sessionId, QString command,
                                                                                    std::shared_ptr<CancelToken> cancelToken)
{
    PubRequest request("POST", QStringLiteral("/api/question-runtime/session/exec"));
    const char *missing = "sessionId and command are required";
    Json body = Json::object();
    body["session_id"] = json::toStd(request.required(sessionId, missing));
    body["command"] = json::toStd(request.required(command, missing));
    // The command goes out already confirmed, so any question to the user has to come before this
    // call. The platform can still answer "command_confirm_required", which guardRefusal handles.
    body["confirm"] = true;
    request.json(std::move(body));
    // The token is shared: a caller that keeps its own pointer can cancel the command while it
    // runs.
    request.cancelWith(std::move(cancelToken));
    // The guard refuses with its own shape, whatever the status.
    const auto guardRefusal = [](const HttpError &error) -> ZeltoQuestionRuntimeExecResult {
        const Json refusal = _asMap(error.body());
        // The code in the body decides. Two codes become the guard exception; with any other, or
        // none, the bare throw passes on the HttpError, which again needs an active catch block.
        const QString code = trimmedTextOr(refusal, "error", QString());
        if (code != u"command_denied" && code != u"command_confirm_required")
            throw;
        // Details left out of the refusal get defaults: {"error": "command_denied"} alone gives
        // level "L2", an empty reason and the scope "question_runtime_session".
        throw ZeltoQuestionRuntimeExecGuardException(
            code, trimmedTextOr(refusal, "level", QStringLiteral("L2")), trimmedTextOr(refusal, "reason", QString()),
            trimmedTextOr(refusal, "scope", QStringLiteral("question_runtime_session")));
    };
    return perform<ZeltoQuestionRuntimeExecResult>(StaticRefusal{"execQuestionRuntimeCommand"}, std::move(request),
                                                   &ZeltoQuestionRuntimeExecResult::fromJson, guardRefusal);
}

// Sends one review request to the paths of kReviewPaths in turn until one exists, and returns the
// answer with the path that gave it. It does not go through perform, because the path changes
// between tries; the static-mode refusal, prepare and the reading of the answer are therefore done
// here by hand.
QCoro::Task<Json> ZeltoPubApi::reviewQuestionRuntimeWorkspace(QString sessionId, QString questionId,
                                                              QStringList wpLines, QStringList commandLines,
                                                              QString reference, bool strictRecheck)
{
    // This has to come first: static mode refuses before any argument is looked at, as
    // StaticAnswer does for the operations that use perform.
    refuseInStaticMode("reviewQuestionRuntimeWorkspace");
    // The path is set for each try below.
    PubRequest request("POST", QString());
    const char *missing = "sessionId and questionId are required";
    const QString session = request.required(sessionId, missing);
    const QString question = request.required(questionId, missing);
    const QStringList wp = cleanLines(wpLines);
    const QStringList commands = cleanLines(commandLines);
    // The test uses the cleaned lists, so lines made up of blanks count as none. Either list alone
    // is enough.
    request.refuseIf(wp.isEmpty() && commands.isEmpty(), "wpLines and commandLines cannot both be empty");

    Json body = Json::object();
    body["session_id"] = json::toStd(session);
    body["question_id"] = json::toStd(question);
    body["wp_lines"] = stringArray(wp);
    body["command_lines"] = stringArray(commands);
    // The same content goes out in two shapes: the write-up as lines and as one text joined by
    // line feeds, the commands under "command_lines" and again under "commands". The body is the
    // same for each path tried.
    body["wp_markdown"] = json::toStd(wp.join(u'\n'));
    body["commands"] = stringArray(commands);
    body["reference"] = json::toStd(reference);
    body["line_level"] = true;
    body["suppress_raw"] = true;
    body["strict_recheck"] = strictRecheck;
    body["labels"] = Json::array({"?!", "...", "!", "???", "-", "x"});
    request.json(std::move(body));
    // Prepared once before the loop, so the tries share the same headers and body and differ in
    // their path.
    const HttpRequest prepared = prepare(std::move(request));

    std::exception_ptr lastMissing;
    for (const char *path : kReviewPaths) {
        // send takes its request by move, so each try uses up a copy and the prepared one stays
        // whole for the next path.
        HttpRequest attempt = prepared;
        attempt.path = QString::fromLatin1(path);
        Json answer;
        try {
            const HttpResponse response = co_await m_client->send(std::move(attempt));
            answer = _asMap(response.data);
        } catch (const HttpError &error) {
            // A failure such as status 500 says that the path exists, so it reaches the caller at
            // once and the review is not sent again elsewhere.
            if (!reviewPathMissing(error))
                throw;
            // Kept so that the caller gets the platform's own last error when none of the paths
            // exists.
            lastMissing = std::current_exception();
            continue;
        }
        // Replaces a "used_path" the platform may have sent. If the three workspace paths answer
        // 404 and the next one succeeds, the value is "/api/question-runtime/session/grade".
        answer["used_path"] = path;
        co_return answer;
    }
    // Reached only after each path was found missing, so lastMissing is set. That relies on
    // kReviewPaths not being empty: rethrowing a null pointer is undefined.
    std::rethrow_exception(lastMissing);
}

QCoro::AsyncGenerator<ZeltoQuestionRuntimeAvailability> ZeltoPubApi::streamQuestionRuntimeAvailability()
{
    // With packed data the stream ends at once without a value; a listener has to accept that as a
    // normal end, not as an error.
    if (answersFromPackedData())
        co_return;

    PubRequest request("GET", QStringLiteral("/api/question-runtime/stream"), PubToken::ifPresent);
    request.header(QByteArrayLiteral("Accept"), QByteArrayLiteral("text/event-stream"));

    SseReader reader(SseReader::Tail::Drop);
    // Leaving this frame (a failure, or the listener dropping the stream)
    // destroys `body`, which aborts the request.
    QCoro::AsyncGenerator<QByteArray> body = m_client->stream(prepare(std::move(request)));
    // Chunks follow the network, not the events: one chunk can complete several events or none.
    // The reader lives outside the loop so that it can carry the unfinished part over to the next
    // chunk.
    for (auto chunk = co_await body.begin(); chunk != body.end(); co_await ++chunk) {
        for (const Json &event : reader.feed(*chunk)) {
            // Events of other kinds, or without an "event" key, are skipped.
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
    // A generator's body starts when the listener awaits its first value. This refusal and the
    // argument errors therefore surface there, not at the call itself.
    refuseInStaticMode("streamQuestionWorkspaceChat");
    PubRequest request("POST", QStringLiteral("/api/question-runtime/workspace/chat/stream"));
    const char *missing = "workspaceSessionId, workspaceSkillToken, text are required";
    Json body = Json::object();
    body["workspace_session_id"] = json::toStd(request.required(workspaceSessionId, missing));
    body["workspace_skill_token"] = json::toStd(request.required(workspaceSkillToken, missing));
    // A blank chat session id is treated like an absent one: the key is left out and no empty text
    // is sent.
    if (chatSessionId && !isBlank(*chatSessionId))
        body["chat_session_id"] = json::toStd(trimText(*chatSessionId));
    body["text"] = json::toStd(request.required(text, missing));
    request.json(std::move(body));
    request.header(QByteArrayLiteral("Accept"), QByteArrayLiteral("text/event-stream"));
    request.cancelWith(std::move(cancelToken));

    // Unlike the availability stream, this one keeps a last event that lacks its closing blank
    // line; finish hands it over after the loop.
    SseReader reader(SseReader::Tail::ParseRest);
    QCoro::AsyncGenerator<QByteArray> reply = m_client->stream(prepare(std::move(request)));
    for (auto chunk = co_await reply.begin(); chunk != reply.end(); co_await ++chunk) {
        for (Json &event : reader.feed(*chunk))
            co_yield event;
    }
    // Runs after the reply has ended normally. If the stream fails, the exception leaves the loop
    // first and the unfinished rest is not yielded.
    for (Json &event : reader.finish())
        co_yield event;
}

} // namespace zl
