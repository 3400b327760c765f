#pragma once

#include "platform/http_client.h"
#include "platform/json.h"

#include <QCoroAsyncGenerator>
#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringView>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace zl {

// The time-outs of both clients of the chat service (the two chat requests
// set their own).
struct ChatClientTimeouts {
    std::chrono::milliseconds connect{15'000};
    std::chrono::milliseconds receive{30'000};
};

// The chat page's way to the AI chat backend on the second API host (and,
// for the health check, to the platform API host). Backends differ in where
// they keep their session endpoints, so each session operation walks a fixed
// list of paths, moving on only after 404, 405 or 501. The sign-in token is
// read anew before every operation; the service keeps no other state.
class ChatHttpService {
public:
    // Gives the stored sign-in token (none when signed out). The api layer
    // cannot read the sign-in store itself; the chat state hands it in.
    using TokenSource = std::function<QCoro::Task<std::optional<QString>>()>;

    struct Health {
        Json py;   // the chat backend's answer
        Json ts;   // the platform API host's answer
    };

    using ClientTimeouts = ChatClientTimeouts;

    // The most of one network read that the event stream parses at once.
    static constexpr qsizetype kStreamSliceBytes = 16 * 1024;

    explicit ChatHttpService(TokenSource tokenSource, ClientTimeouts timeouts = {});
    ~ChatHttpService();

    ChatHttpService(const ChatHttpService &) = delete;
    ChatHttpService &operator=(const ChatHttpService &) = delete;

    // One page of the server's list; {"sessions": [], "endpoint_missing": true}
    // when the last path is not-found-like too.
    QCoro::Task<Json> getSessions(qint64 offset);
    // A blank id gives {} without a request; "." and ".." fail with StateError.
    QCoro::Task<Json> getSessionDetail(QString id);
    QCoro::Task<> deleteSession(QString id);
    QCoro::Task<Json> getModels();
    QCoro::Task<Health> getHealth();
    // `request` holds "text", "session_id" and optionally "provider_id" and "model".
    QCoro::Task<Json> postChat(Json request, std::shared_ptr<CancelToken> cancelToken = {});
    // One event map per completed event block, yielded as it arrives.
    QCoro::AsyncGenerator<Json> streamChat(Json request, std::shared_ptr<CancelToken> cancelToken = {});

    // The event map of one block: "[DONE]" gives {"event": "done"}; data that
    // is no JSON gives {"raw": text}, data that is JSON but no object
    // {"data": value}.
    static std::optional<Json> _parseSseBlock(QStringView block);
    // A reply of 404, 405 or 501.
    static bool _isNotFoundLike(const HttpError &error);
    // The request body: the trimmed non-blank values in the order
    // "session_id", "text", "provider_id", "model".
    static Json _chatBody(const Json &request);

    static const QList<QString> &sessionListPaths();
    static const QList<QString> &sessionDetailPaths();

private:
    using HeaderList = QList<std::pair<QByteArray, QByteArray>>;
    // Every operation holds these for as long as it runs, so an operation
    // still under way when the service goes never touches freed clients.
    struct Shared {
        TokenSource tokenSource;
        std::unique_ptr<HttpClient> chatClient;
        std::unique_ptr<HttpClient> platformClient;
    };
    using SharedPtr = std::shared_ptr<Shared>;

    static QCoro::Task<HeaderList> _authOptions(SharedPtr shared);
    // The walk over `paths` (each followed by "/" and the encoded id when given).
    static QCoro::Task<HttpResponse> _sendWithPathCandidates(SharedPtr shared, QByteArray method,
                                                             const QList<QString> &paths, std::optional<QString> id,
                                                             QList<std::pair<QString, QString>> query);
    static QCoro::Task<HttpResponse> _postWithPathFallback(SharedPtr shared, QString first, QString second,
                                                           HttpRequest request);
    static HttpRequest chatRequest(Json body, HeaderList headers, std::shared_ptr<CancelToken> cancelToken);

    static QCoro::Task<Json> sessionsPage(SharedPtr shared, qint64 offset);
    static QCoro::Task<Json> sessionDetail(SharedPtr shared, QString id);
    static QCoro::Task<> removeSession(SharedPtr shared, QString id);
    static QCoro::Task<Json> models(SharedPtr shared);
    static QCoro::Task<Health> health(SharedPtr shared);
    static QCoro::Task<Json> plainChat(SharedPtr shared, Json request, std::shared_ptr<CancelToken> cancelToken);
    static QCoro::AsyncGenerator<Json> eventStream(SharedPtr shared, Json request,
                                                   std::shared_ptr<CancelToken> cancelToken);

    SharedPtr m_shared;
};

} // namespace zl
