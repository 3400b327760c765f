/*
 * Talks to the chat backend, and for the health check also to the platform host, giving answers
 * back as JSON objects or as a stream of JSON events. The public methods only hand m_shared to a
 * coroutine that works on that pointer, so the token source and the clients stay alive for a call
 * that outlasts the service object. Before sending, an operation reads the token through
 * _authOptions. Session calls then try a list of candidate paths and chat turns a main and a
 * fallback path, moving on only when _isNotFoundLike accepts the failure.
 */
#include "api/chat/chat_http_service.h"

#include "api/pub/pub_request.h"
#include "platform/errors.h"
#include "platform/hosts.h"
#include "platform/sse_parser.h"
#include "platform/sse_reader.h"
#include "platform/text.h"

#include <QStringList>

#include <chrono>
#include <exception>

namespace zl {

using namespace std::chrono_literals;

namespace {

// A chat turn may think for minutes before its first byte.
constexpr auto kChatConnectTimeout = 20s;
constexpr auto kChatSendTimeout = 30s;
constexpr auto kChatReceiveTimeout = 180s;

std::unique_ptr<HttpClient> makeClient(QString baseUrl, const ChatHttpService::ClientTimeouts &timeouts)
{
    HttpClientOptions options;
    options.baseUrl = std::move(baseUrl);
    options.connectTimeout = timeouts.connect;
    options.receiveTimeout = timeouts.receive;
    return std::make_unique<HttpClient>(std::move(options));
}

// Both requests of the health check settle before either failure is raised;
// `order` counts the settled ones, so the failure that came first is known.
struct Settled {
    // Holds the answer only while `error` is null.
    Json value;
    std::exception_ptr error;
    // 1 for the request that settled first, 2 for the other, 0 before settling.
    int place = 0;
};

// Turns a failure into a value, so that awaiting the first request cannot throw and leave the
// second unawaited. Each coroutine holds its own reference to the counter, which therefore lives
// until both are done.
QCoro::Task<Settled> settle(QCoro::Task<HttpResponse> task, std::shared_ptr<int> order)
{
    Settled out;
    try {
        const HttpResponse response = co_await std::move(task);
        out.value = json::asMap(response.data);
    } catch (...) {
        out.error = std::current_exception();
    }
    out.place = ++*order;
    co_return out;
}

} // namespace

// Both clients have the same type, so swapping the two arguments would still compile and would
// cross the hosts.
ChatHttpService::ChatHttpService(TokenSource tokenSource, ClientTimeouts timeouts)
    : m_shared(std::make_shared<Shared>(Shared{std::move(tokenSource), makeClient(hosts::secondApiBaseUrl(), timeouts),
                                               makeClient(hosts::apiBaseUrl(), timeouts)}))
{
}

ChatHttpService::~ChatHttpService() = default;

const QList<QString> &ChatHttpService::sessionListPaths()
{
    static const QList<QString> paths{
            QStringLiteral("/api/sessions"), QStringLiteral("/api/chat/sessions"), QStringLiteral("/api/session"),
            QStringLiteral("/sessions"),     QStringLiteral("/session"),
    };
    return paths;
}

const QList<QString> &ChatHttpService::sessionDetailPaths()
{
    // Each is followed by "/" and the encoded id.
    static const QList<QString> paths{
            QStringLiteral("/api/session"),       QStringLiteral("/api/sessions"), QStringLiteral("/api/chat/session"),
            QStringLiteral("/api/chat/sessions"), QStringLiteral("/session"),      QStringLiteral("/sessions"),
    };
    return paths;
}

// These statuses are read as "this path does not exist here". A session that is gone may answer
// 404 as well, which looks the same: the remaining detail paths are then tried and the last 404 is
// raised. Unlike the sign-in walk, 502 to 504 do not move on.
bool ChatHttpService::_isNotFoundLike(const HttpError &error)
{
    const std::optional<int> status = error.status();
    return status && (*status == 404 || *status == 405 || *status == 501);
}

QCoro::Task<ChatHttpService::HeaderList> ChatHttpService::_authOptions(SharedPtr shared)
{
    std::optional<QString> token;
    // An unset source, no token and a blank token all end in an empty list, so the request goes
    // out without an Authorization header. A failure of the source itself leaves here, before
    // anything is sent.
    if (shared->tokenSource) {
        QCoro::Task<std::optional<QString>> reading = shared->tokenSource();
        token = co_await std::move(reading);
    }
    const QString trimmed = token ? trimText(*token) : QString();
    HeaderList headers;
    if (!trimmed.isEmpty())
        headers.push_back({QByteArrayLiteral("Authorization"), "Bearer " + trimmed.toUtf8()});
    co_return headers;
}

// `paths` stays a reference across suspensions. That works because both path lists are
// function-local statics; a temporary list passed here could be gone after the first co_await.
QCoro::Task<HttpResponse> ChatHttpService::_sendWithPathCandidates(SharedPtr shared, QByteArray method,
                                                                   const QList<QString> &paths,
                                                                   std::optional<QString> id,
                                                                   QList<std::pair<QString, QString>> query)
{
    // Read once for the whole walk, so all candidates carry the same token even if the source
    // changes meanwhile.
    QCoro::Task<HeaderList> auth = _authOptions(shared);
    const HeaderList headers = co_await std::move(auth);
    for (qsizetype i = 0; i < paths.size(); ++i) {
        PubRequest built(method, paths[i], PubToken::never);
        if (id)
            built.segment(*id);
        // Thrown outside the try below, so a path that cannot be built ends the call instead of
        // moving on to the next candidate.
        if (const auto &failure = built.failure())
            throw StateError(*failure);
        HttpRequest request = std::move(built).take();
        request.query = query;
        // Replaces whatever headers the builder delivered; Authorization comes from _authOptions.
        request.headers = headers;
        try {
            co_return co_await shared->chatClient->send(std::move(request));
        } catch (const HttpError &error) {
            // The last candidate raises even a not-found-like failure. With the five list paths, a
            // 404 at i = 3 goes on to "/session", and a 404 at i = 4 leaves the loop as the
            // result.
            if (!_isNotFoundLike(error) || i + 1 == paths.size())
                throw;
        }
    }
    // Reached only with an empty path list, since the last candidate either returns or throws.
    throw ProgramError(QStringLiteral("no candidate path"));
}

QCoro::Task<Json> ChatHttpService::getSessions(qint64 offset)
{
    return sessionsPage(m_shared, offset);
}

QCoro::Task<Json> ChatHttpService::sessionsPage(SharedPtr shared, qint64 offset)
{
    QList<std::pair<QString, QString>> query{{QStringLiteral("limit"), QStringLiteral("200")},
                                             {QStringLiteral("offset"), QString::number(offset)}};
    try {
        QCoro::Task<HttpResponse> request =
                _sendWithPathCandidates(shared, "GET", sessionListPaths(), std::nullopt, std::move(query));
        const HttpResponse response = co_await std::move(request);
        co_return json::asMap(response.data);
    } catch (const HttpError &error) {
        // Getting past this check means that the last list path was missing too. The
        // "endpoint_missing" mark in the answer below lets a caller tell this from a backend that
        // has the list but no sessions.
        if (!_isNotFoundLike(error))
            throw;
    }
    // A backend without a session list reads as an empty one.
    co_return Json{{"sessions", Json::array()}, {"endpoint_missing", true}};
}

QCoro::Task<Json> ChatHttpService::getSessionDetail(QString id)
{
    return sessionDetail(m_shared, std::move(id));
}

QCoro::Task<Json> ChatHttpService::sessionDetail(SharedPtr shared, QString id)
{
    const QString trimmed = trimText(id);
    // A blank id gives an empty object without reading the token or sending anything.
    if (trimmed.isEmpty())
        co_return Json::object();
    // Arguments named first: GCC 12 frees temporaries made inside a co_await too early.
    QCoro::Task<HttpResponse> request =
            _sendWithPathCandidates(std::move(shared), "GET", sessionDetailPaths(), trimmed, {});
    const HttpResponse response = co_await std::move(request);
    co_return json::asMap(response.data);
}

QCoro::Task<> ChatHttpService::deleteSession(QString id)
{
    return removeSession(m_shared, std::move(id));
}

QCoro::Task<> ChatHttpService::removeSession(SharedPtr shared, QString id)
{
    const QString trimmed = trimText(id);
    // A blank id counts as already deleted. Without an id the path would name the session
    // collection, so no DELETE may go out.
    if (trimmed.isEmpty())
        co_return;
    QCoro::Task<HttpResponse> request =
            _sendWithPathCandidates(std::move(shared), "DELETE", sessionDetailPaths(), trimmed, {});
    // The answer's body is dropped; returning without an exception is the sign of success.
    co_await std::move(request);
}

QCoro::Task<Json> ChatHttpService::getModels()
{
    return models(m_shared);
}

// There is a single path here, so a 404 is raised to the caller, unlike the session list, which
// reads as empty.
QCoro::Task<Json> ChatHttpService::models(SharedPtr shared)
{
    HttpRequest request;
    request.path = QStringLiteral("/api/models");
    QCoro::Task<HeaderList> auth = _authOptions(shared);
    request.headers = co_await std::move(auth);
    const HttpResponse response = co_await shared->chatClient->send(std::move(request));
    co_return json::asMap(response.data);
}

QCoro::Task<ChatHttpService::Health> ChatHttpService::getHealth()
{
    return health(m_shared);
}

QCoro::Task<ChatHttpService::Health> ChatHttpService::health(SharedPtr shared)
{
    QCoro::Task<HeaderList> auth = _authOptions(shared);
    const HeaderList headers = co_await std::move(auth);
    HttpRequest chat;
    chat.path = QStringLiteral("/api/health");
    chat.headers = headers;
    HttpRequest platform;
    platform.path = QStringLiteral("/health");
    platform.headers = headers;
    // Both are under way before either is awaited.
    const auto order = std::make_shared<int>(0);
    QCoro::Task<Settled> py = settle(shared->chatClient->send(std::move(chat)), order);
    QCoro::Task<Settled> ts = settle(shared->platformClient->send(std::move(platform)), order);
    // settle has caught any failure of the request, so this line does not throw it and the second
    // request is awaited as well.
    const Settled pyOut = co_await std::move(py);
    const Settled tsOut = co_await std::move(ts);
    // The first failure in time is the check's failure.
    if (pyOut.error && (!tsOut.error || pyOut.place < tsOut.place))
        std::rethrow_exception(pyOut.error);
    // Reached with an error when the platform request failed alone or failed first. If the
    // platform settles at place 1 and the chat backend at place 2, both with errors, the
    // platform's error is raised and the other is dropped.
    if (tsOut.error)
        std::rethrow_exception(tsOut.error);
    co_return Health{pyOut.value, tsOut.value};
}

Json ChatHttpService::_chatBody(const Json &request)
{
    Json body = Json::object();
    // Only these four keys reach the backend; anything else in the request is left out. Values are
    // sent as trimmed text and blank ones are omitted: {"text": " hi ", "model": null,
    // "session_id": " "} becomes {"text": "hi"}.
    for (const char *key : {"session_id", "text", "provider_id", "model"}) {
        const Json &value = json::member(request, key);
        if (value.is_null())
            continue;
        const QString text = trimText(json::textForm(value));
        if (!text.isEmpty())
            body[key] = json::toStd(text);
    }
    return body;
}

HttpRequest ChatHttpService::chatRequest(Json body, HeaderList headers, std::shared_ptr<CancelToken> cancelToken)
{
    HttpRequest request;
    request.method = "POST";
    request.headers = std::move(headers);
    request.jsonBody = std::move(body);
    request.cancel = std::move(cancelToken);
    // Set on the request and not on the client, because session lists, models and the health check
    // share that client and keep the time-outs given to the constructor.
    request.connectTimeout = kChatConnectTimeout;
    request.sendTimeout = kChatSendTimeout;
    request.receiveTimeout = kChatReceiveTimeout;
    return request;
}

QCoro::Task<HttpResponse> ChatHttpService::_postWithPathFallback(SharedPtr shared, QString first, QString second,
                                                                 HttpRequest request)
{
    // Copied so that body, headers and time-outs are still there for the second path. Both tries
    // share one CancelToken, so a cancel reaches whichever is running.
    HttpRequest firstRequest = request;
    firstRequest.path = std::move(first);
    try {
        co_return co_await shared->chatClient->send(std::move(firstRequest));
    } catch (const HttpError &error) {
        if (!_isNotFoundLike(error))
            throw;
    }
    // Outside the handler, since a catch block may not contain co_await.
    request.path = std::move(second);
    co_return co_await shared->chatClient->send(std::move(request));
}

QCoro::Task<Json> ChatHttpService::postChat(Json request, std::shared_ptr<CancelToken> cancelToken)
{
    return plainChat(m_shared, std::move(request), std::move(cancelToken));
}

QCoro::Task<Json> ChatHttpService::plainChat(SharedPtr shared, Json request, std::shared_ptr<CancelToken> cancelToken)
{
    Json body = _chatBody(request);
    QCoro::Task<HeaderList> auth = _authOptions(shared);
    HeaderList headers = co_await std::move(auth);
    HttpRequest http = chatRequest(std::move(body), std::move(headers), std::move(cancelToken));
    QCoro::Task<HttpResponse> sending =
            _postWithPathFallback(shared, QStringLiteral("/api/chat"), QStringLiteral("/chat"), std::move(http));
    const HttpResponse response = co_await std::move(sending);
    co_return json::asMap(response.data);
}

// The generator is lazy: the token is read and the request sent once the listener awaits begin(),
// not when this returns. The arguments are therefore moved into the generator's frame.
QCoro::AsyncGenerator<Json> ChatHttpService::streamChat(Json request, std::shared_ptr<CancelToken> cancelToken)
{
    return eventStream(m_shared, std::move(request), std::move(cancelToken));
}

QCoro::AsyncGenerator<Json> ChatHttpService::eventStream(SharedPtr shared, Json request,
                                                         std::shared_ptr<CancelToken> cancelToken)
{
    Json body = _chatBody(request);
    QCoro::Task<HeaderList> auth = _authOptions(shared);
    HeaderList headers = co_await std::move(auth);
    headers.push_back({QByteArrayLiteral("Accept"), QByteArrayLiteral("text/event-stream")});
    const HttpRequest http = chatRequest(std::move(body), std::move(headers), std::move(cancelToken));

    // Leaving this frame (the end, a failure, or the listener dropping the
    // stream) destroys `reply`, which aborts the request.
    std::optional<QCoro::AsyncGenerator<QByteArray>> reply;
    // A null placeholder: it is filled inside the try and still needed after the loop.
    QCoro::AsyncGeneratorIterator<QByteArray> chunk{nullptr};
    const QStringList paths{QStringLiteral("/api/chat/stream"), QStringLiteral("/chat/stream")};
    for (qsizetype i = 0; i < paths.size(); ++i) {
        HttpRequest attempt = http;
        attempt.path = paths[i];
        // Also drops the generator of a failed earlier attempt. `chunk` does not point into it,
        // because the assignment below never took place.
        reply.emplace(shared->chatClient->stream(std::move(attempt)));
        try {
            // A failing status arrives before the first chunk.
            chunk = co_await reply->begin();
            // From here on a failure is no longer caught, so a stream that breaks halfway is
            // raised to the listener and the turn is not posted again on the other path. An empty
            // body makes `chunk` equal end() and skips the reading loop.
            break;
        } catch (const HttpError &error) {
            if (!_isNotFoundLike(error) || i + 1 == paths.size())
                throw;
        }
    }

    // One reader serves the whole reply, because an event may be split between two chunks or two
    // slices.
    SseReader reader(SseReader::Tail::ParseRest, &ChatHttpService::_parseSseBlock);
    for (; chunk != reply->end(); co_await ++chunk) {
        // A read that fell behind holds megabytes: it is parsed a slice at a
        // time, each slice's events handed on before the next is read, so
        // the listener may pause between them.
        const QByteArray bytes = *chunk;
        for (qsizetype at = 0; at < bytes.size(); at += kStreamSliceBytes) {
            // The slice is a view into `bytes`, which stays in this frame while events are
            // yielded. The last slice is the shorter rest: a chunk of two and a half slices is fed
            // as full, full, half.
            const QByteArrayView slice = QByteArrayView(bytes).sliced(at, std::min(kStreamSliceBytes, bytes.size() - at));
            for (Json &event : reader.feed(slice))
                co_yield event;
        }
    }
    // A server may close the connection without a blank line after its last event; ParseRest makes
    // the reader hand over that rest here.
    for (Json &event : reader.finish())
        co_yield event;
}

std::optional<Json> ChatHttpService::_parseSseBlock(QStringView block)
{
    const std::optional<SseBlockFields> fields = readSseBlockFields(block);
    if (!fields)
        return std::nullopt;
    // Tested before the JSON parser, since [DONE] is not valid JSON and would otherwise come out
    // as a "raw" event.
    if (fields->data == u"[DONE]")
        return Json{{"event", "done"}};

    Json out = Json::object();
    out["event"] = json::toStd(fields->event);
    std::optional<Json> value = json::tryParse(fields->data.toUtf8());
    // Text that is not JSON is kept, not dropped: a block named "delta" with the data hello gives
    // {"event": "delta", "raw": "hello"}.
    if (!value) {
        out["raw"] = json::toStd(fields->data);
        return out;
    }
    // Arrays, numbers, strings and null have no members to merge, so they go under "data": the
    // data 42 gives {"event": "delta", "data": 42}.
    if (!value->is_object()) {
        out["data"] = std::move(*value);
        return out;
    }
    // An "event" entry of the data replaces the block's name in first place.
    for (auto it = value->begin(); it != value->end(); ++it)
        out[it.key()] = it.value();
    // Members of an object end up beside the name: "delta" with {"text": "x"} gives {"event":
    // "delta", "text": "x"}.
    return out;
}

} // namespace zl
