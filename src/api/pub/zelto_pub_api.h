#pragma once

#include "api/pub/content/zelto_about.h"
#include "api/pub/content/zelto_article.h"
#include "api/pub/content/zelto_blog_asset.h"
#include "api/pub/content/zelto_hero.h"
#include "api/pub/content/zelto_project_update.h"
#include "api/pub/content/zelto_pub_auth_info.h"
#include "api/pub/content/zelto_question.h"
#include "api/pub/content/zelto_resource.h"
#include "api/pub/content/zelto_topic.h"
#include "api/pub/forum/zelto_forum_attachment.h"
#include "api/pub/forum/zelto_forum_post.h"
#include "api/pub/forum/zelto_forum_post_page.h"
#include "api/pub/forum/zelto_forum_thread.h"
#include "api/pub/forum/zelto_forum_thread_page.h"
#include "api/pub/forum/zelto_social_group.h"
#include "api/pub/pub_request.h"
#include "api/pub/pub_static_answer.h"
#include "api/pub/runtime/zelto_question_runtime_availability.h"
#include "api/pub/runtime/zelto_question_runtime_exec_guard_exception.h"
#include "api/pub/runtime/zelto_question_runtime_exec_result.h"
#include "api/pub/runtime/zelto_question_runtime_heartbeat.h"
#include "api/pub/runtime/zelto_question_runtime_session_open.h"
#include "api/pub/runtime/zelto_question_runtime_submission_page.h"
#include "api/pub/runtime/zelto_question_runtime_submit_result.h"
#include "api/pub/zelto_pub_list.h"
#include "platform/http_client.h"
#include "platform/json.h"

#include <QCoroAsyncGenerator>
#include <QCoroTask>
#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

namespace zl {

enum class ZeltoPubMode { network, staticAssets };

using QueryList = QList<std::pair<QString, QString>>;
using HeaderList = QList<std::pair<QByteArray, QByteArray>>;

// The one client of the platform REST API: one operation per endpoint.
// Cheap, never shared; most instances live for one operation. The object
// must outlive every task it returns.
class ZeltoPubApi {
public:
    explicit ZeltoPubApi(ZeltoPubMode mode = ZeltoPubMode::network);
    ~ZeltoPubApi();
    ZeltoPubApi(const ZeltoPubApi &) = delete;
    ZeltoPubApi &operator=(const ZeltoPubApi &) = delete;

    static std::unique_ptr<ZeltoPubApi> staticAssets();

    ZeltoPubMode mode() const { return m_mode; }
    // Trimmed; an empty result stores none.
    void setToken(const std::optional<QString> &token);
    const std::optional<QString> &token() const { return m_token; }
    HttpClient &client() { return *m_client; }
    // Closes the HTTP client at once, aborting requests in flight.
    void dispose();

    // ---- content reads, blog writes, question progress (zelto_pub_api_content.cpp) ----
    // BEGIN content operations
    // Content reads: token required; packed files in staticAssets mode.
    QCoro::Task<ZeltoPubList<ZeltoQuestion>> listQuestions(int pageSize);
    QCoro::Task<ZeltoPubList<ZeltoTopic>> listTopics();
    // "type" and "q" are sent unchanged, and only when not blank.
    QCoro::Task<ZeltoPubList<ZeltoResource>> listResources(int page, std::optional<QString> type = std::nullopt,
                                                           std::optional<QString> query = std::nullopt);
    QCoro::Task<ZeltoPubList<ZeltoArticle>> listArticles();
    // "topic_id" and "q" are sent unchanged, and only when not blank.
    QCoro::Task<ZeltoPubList<ZeltoArticle>> listBlogPosts(int page, int pageSize,
                                                          std::optional<QString> topicId = std::nullopt,
                                                          std::optional<QString> query = std::nullopt);
    // staticAssets: the first packed entry with exactly this id, else
    // StateError "Blog post not found: <id>".
    QCoro::Task<ZeltoArticle> getBlogPostById(QString id);
    QCoro::Task<ZeltoPubList<ZeltoTopic>> listBlogTopics();
    QCoro::Task<ZeltoPubList<ZeltoProjectUpdate>> listProjectUpdates(int page, int pageSize);
    // Public: never sends the Authorization header. staticAssets: the first
    // packed entry with this id, else StateError "Project not found: <id>".
    QCoro::Task<ZeltoProjectUpdate> getProjectById(QString id);
    QCoro::Task<ZeltoAbout> getAbout();
    QCoro::Task<ZeltoHero> getHero();
    // staticAssets: not valid, empty ids, not an administrator.
    QCoro::Task<ZeltoPubAuthInfo> getAuthInfo();

    // Blog writes: token required; refused in staticAssets mode.
    // Answers the post's id (empty when the answer has none). A non-blank
    // `id` updates that post.
    QCoro::Task<QString> submitBlogPost(QString contentMd, QString excerpt, QString title, QString topicId,
                                        std::optional<QString> author = std::nullopt,
                                        std::optional<QString> coverImage = std::nullopt,
                                        std::optional<QString> id = std::nullopt,
                                        std::optional<QString> link = std::nullopt);
    QCoro::Task<ZeltoBlogAsset> uploadBlogAsset(QByteArray bytes, QString fileName);
    QCoro::Task<ZeltoTopic> createBlogTopic(QString description, QString name,
                                            std::optional<QString> id = std::nullopt);
    // StateError "topicId is required" for a blank id.
    QCoro::Task<> deleteBlogTopic(QString topicId);
    // StateError "postId is required" for a blank id.
    QCoro::Task<> deleteBlogPost(QString postId);

    // Question progress: token required; staticAssets answers an empty set
    // and sends no mark.
    QCoro::Task<QSet<QString>> getQuestionDoneIds();
    QCoro::Task<> setQuestionDone(QString questionId, bool done);

    // END content operations

    // ---- forum and social groups (zelto_pub_api_forum.cpp) ----
    // BEGIN forum operations
    // Forum reads send the token only when one is set.
    // "sort" and "status" are sent trimmed, and only when not blank.
    QCoro::Task<ZeltoForumThreadPage> listForumThreads(int page, int pageSize,
                                                       std::optional<QString> sort = std::nullopt,
                                                       std::optional<QString> status = std::nullopt);
    // Refused in staticAssets mode; the id is not trimmed.
    QCoro::Task<ZeltoForumThread> getForumThreadById(QString threadId);
    // StateError "threadId is required" for a blank id (also for attachments).
    QCoro::Task<ZeltoForumPostPage> listForumPosts(QString threadId);
    QCoro::Task<QList<ZeltoForumAttachment>> listForumAttachments(QString threadId);

    // Forum writes: token required; refused in staticAssets mode. A thread or
    // reply needs content or attachment bytes ("content or attachment is
    // required"); with an attachment it is sent as a multipart form.
    QCoro::Task<> createForumThread(std::optional<QByteArray> attachmentBytes,
                                    std::optional<QString> attachmentName, QString contentMd,
                                    QStringList tags, QString title);
    QCoro::Task<ZeltoForumPost> createForumReply(std::optional<QByteArray> attachmentBytes,
                                                 std::optional<QString> attachmentName, QString contentMd,
                                                 QString threadId);
    QCoro::Task<ZeltoForumAttachment> uploadForumAttachment(QByteArray bytes, QString fileName,
                                                            QString threadId);
    QCoro::Task<> moderateForumThread(QString action, QString threadId);

    // The signed-in user's social groups: token required; empty in staticAssets mode.
    QCoro::Task<QList<ZeltoSocialGroup>> listMyGroups();

    // END forum operations

    // ---- question runtime and event streams (zelto_pub_api_runtime.cpp) ----
    // BEGIN runtime operations
    // Every runtime operation but the availability read (and its stream)
    // requires a token. Ids are sent trimmed.

    // staticAssets: an empty availability. The token is sent only when set.
    QCoro::Task<ZeltoQuestionRuntimeAvailability> getQuestionRuntimeAvailability(bool refresh = false);
    // StateError "questionId is required" for a blank id; refused in staticAssets mode.
    QCoro::Task<ZeltoQuestionRuntimeSessionOpen> openPrivateQuestionRuntimeSession(QString questionId);
    // The live private session of the question; none for a 404 without an
    // error text or with "session_not_found", and in staticAssets mode.
    QCoro::Task<std::optional<ZeltoQuestionRuntimeSessionOpen>> getPrivateQuestionRuntimeSession(QString questionId);
    // The answer's "closed" when it is a boolean, else true; staticAssets: true, nothing sent.
    // StateError "sessionId is required" for a blank id (also for heartbeat).
    QCoro::Task<bool> closeQuestionRuntimeSession(QString sessionId);
    QCoro::Task<ZeltoQuestionRuntimeHeartbeat> heartbeatQuestionRuntimeSession(QString sessionId);
    // StateError "sessionId, flag and wpMarkdown are required" when any is blank.
    QCoro::Task<ZeltoQuestionRuntimeSubmitResult> submitQuestionRuntimeResult(QString sessionId, QString flag,
                                                                              QString wpMarkdown);
    // A blank question id lists without a question filter. staticAssets: an empty page.
    QCoro::Task<ZeltoQuestionRuntimeSubmissionPage> listQuestionRuntimeSubmissions(QString questionId);
    // A blank id completes at once; staticAssets: nothing is sent. The id is
    // one encoded path segment (see PubRequest::segment).
    QCoro::Task<> deleteQuestionRuntimeSubmission(QString submissionId);
    // Always sent confirmed. A guard refusal fails with
    // ZeltoQuestionRuntimeExecGuardException, whatever the HTTP status.
    // StateError "sessionId and command are required" when either is blank.
    // Cancelling `cancelToken` (may be null) aborts the request.
    QCoro::Task<ZeltoQuestionRuntimeExecResult> execQuestionRuntimeCommand(QString sessionId, QString command,
                                                                           std::shared_ptr<CancelToken> cancelToken = {});
    // Walks the candidate review paths until one answers (404, 405 and 501
    // move on); the answer object with "used_path" set to the path that answered.
    QCoro::Task<Json> reviewQuestionRuntimeWorkspace(QString sessionId, QString questionId, QStringList wpLines,
                                                     QStringList commandLines, QString reference,
                                                     bool strictRecheck);

    // Server-sent event streams: nothing happens until the stream is iterated;
    // every failure, the checks included, arrives as the stream's exception.
    // Destroying the generator cancels the request.
    // Values of the "availability" events only; staticAssets: ends at once.
    QCoro::AsyncGenerator<ZeltoQuestionRuntimeAvailability> streamQuestionRuntimeAvailability();
    // Every event map of the assistant's reply, in order. `cancelToken` may be
    // null; cancelling it ends the stream with a cancelled HttpError.
    QCoro::AsyncGenerator<Json> streamQuestionWorkspaceChat(std::shared_ptr<CancelToken> cancelToken,
                                                            std::optional<QString> chatSessionId, QString text,
                                                            QString workspaceSessionId,
                                                            QString workspaceSkillToken);
    // END runtime operations

private:
    template <typename T>
    using Read = std::function<T(const Json &answer)>;
    template <typename T>
    using Recover = std::function<T(const HttpError &error)>;

    // The one way of an operation to the platform. In staticAssets mode
    // `offline` answers and nothing else happens. Otherwise the first failed
    // argument check of `request` is raised, its token rule applied, the
    // request sent and its answer (through _asMap) read by `read`. `recover`,
    // when given, sees an HTTP failure inside its handler: it answers, throws
    // another failure, or rethrows (`throw;`) what it does not take.
    template <typename T>
    QCoro::Task<T> perform(StaticAnswer<T> offline, PubRequest request, Read<T> read = {},
                           Recover<T> recover = {});
    // The model M read from the object under `key` of an answer.
    template <typename M>
    static Read<M> modelAt(const char *key);
    // The models M read from the list under `key` of an answer.
    template <typename M>
    static Read<QList<M>> modelsAt(const char *key);

    bool answersFromPackedData() const { return m_mode == ZeltoPubMode::staticAssets; }
    // For operations with a way of their own: raises the refusal in staticAssets mode.
    void refuseInStaticMode(const char *operation) const;
    // The HTTP request of `request`: raises its first failed argument check,
    // then adds the headers of its token rule (failing without a token when
    // one is required).
    HttpRequest prepare(PubRequest request) const;

    // Headers of an authenticated request; StateError
    // "Missing auth token for authenticated endpoint" without a token.
    HeaderList _authOpt() const;
    // The same header when a token is set, none otherwise.
    HeaderList authIfPresent() const;
    // Shared read of the content endpoints (token required in network mode;
    // the packed file in staticAssets mode, query ignored).
    QCoro::Task<Json> _getJson(QString path, QString assetPath, QueryList query = {});
    static Json _asMap(const Json &value) { return json::asMap(value); }
    static Json _asList(const Json &value) { return json::asList(value); }
    // One event block as an event map (see platform/sse_parser.h).
    static std::optional<Json> _parseSseBlock(const QString &block);

    ZeltoPubMode m_mode;
    std::optional<QString> m_token;
    std::unique_ptr<HttpClient> m_client;
};

template <typename T>
QCoro::Task<T> ZeltoPubApi::perform(StaticAnswer<T> offline, PubRequest request, Read<T> read, Recover<T> recover)
{
    if (answersFromPackedData())
        co_return offline();
    HttpRequest http = prepare(std::move(request));
    if constexpr (!std::is_void_v<T>) {
        // Every reader is a pure function of the answer: a long answer is read
        // on the worker that decodes it.
        if (read)
            http.readOnWorker = [read](const Json &data) { return std::any(read(_asMap(data))); };
    }
    HttpResponse response;
    try {
        response = co_await m_client->send(std::move(http));
    } catch (const HttpError &error) {
        if (!recover)
            throw;
        co_return recover(error);
    }
    if constexpr (!std::is_void_v<T>) {
        if (response.readError)
            std::rethrow_exception(response.readError);
        if (response.read.has_value())
            co_return std::any_cast<T>(std::move(response.read));
        co_return read(_asMap(response.data));
    }
}

template <typename M>
ZeltoPubApi::Read<M> ZeltoPubApi::modelAt(const char *key)
{
    return [key](const Json &answer) { return M::fromJson(_asMap(json::member(answer, key))); };
}

template <typename M>
ZeltoPubApi::Read<QList<M>> ZeltoPubApi::modelsAt(const char *key)
{
    return [key](const Json &answer) { return modelList<M>(json::member(answer, key)); };
}

} // namespace zl
