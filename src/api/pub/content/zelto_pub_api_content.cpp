// Content reads, blog writes and question progress of ZeltoPubApi.
#include "api/pub/zelto_pub_api.h"

#include "platform/asset_bundle.h"
#include "platform/errors.h"
#include "platform/hosts.h"
#include "platform/text.h"

namespace zl {

namespace {

// Each path goes to _getJson together with the route it belongs to; the blog post and project
// files are also searched by packedEntryById.
const QString kQuestionsAsset = QStringLiteral("assets/api/questions.json");
const QString kTopicsAsset = QStringLiteral("assets/api/topics.json");
const QString kResourcesAsset = QStringLiteral("assets/api/resources.json");
const QString kArticlesAsset = QStringLiteral("assets/api/articles.json");
const QString kBlogPostsAsset = QStringLiteral("assets/api/blog_posts.json");
const QString kBlogTopicsAsset = QStringLiteral("assets/api/blog_topics.json");
const QString kProjectsAsset = QStringLiteral("assets/api/projects.json");
const QString kAboutAsset = QStringLiteral("assets/api/about.json");
const QString kHeroAsset = QStringLiteral("assets/api/hero.json");

// The test for presence comes first, so an empty optional is never dereferenced. An absent value
// and a blank one count the same.
bool givenNotBlank(const std::optional<QString> &value)
{
    return value && !isBlank(*value);
}

// The first entry of a packed list file whose "id" equals `id` exactly;
// StateError `notFound` + id when there is none.
template <typename M>
M packedEntryById(const QString &assetPath, const QString &id, const char *notFound)
{
    // The file must hold an object whose "data" is the list. The search is linear and stops at the
    // first match, so a second entry with the same id is never reached, and M::fromJson runs on
    // the matching entry only.
    const Json root = json::asMap(json::parse(assets::read(assetPath)));
    for (const Json &element : json::asList(json::member(root, "data"))) {
        const Json entry = json::asMap(element);
        if (json::string(entry, "id") == id)
            return M::fromJson(entry);
    }
    // With the text "Blog post not found: " and the id "7", the error reads "Blog post not found:
    // 7".
    throw StateError(QLatin1String(notFound) + id);
}

} // namespace

// Always asks for page 1, so pageSize alone decides how many questions a caller can request: 50
// sends page=1 and page_size=50.
QCoro::Task<ZeltoPubList<ZeltoQuestion>> ZeltoPubApi::listQuestions(int pageSize)
{
    QueryList query{{QStringLiteral("page"), QStringLiteral("1")},
                    {QStringLiteral("page_size"), QString::number(pageSize)}};
    const Json body = co_await _getJson(QStringLiteral("/v1/questions"), kQuestionsAsset, std::move(query));
    co_return ZeltoPubList<ZeltoQuestion>::fromJson(body);
}

QCoro::Task<ZeltoPubList<ZeltoTopic>> ZeltoPubApi::listTopics()
{
    const Json body = co_await _getJson(QStringLiteral("/v1/topics"), kTopicsAsset);
    co_return ZeltoPubList<ZeltoTopic>::fromJson(body);
}

// The page size is fixed at 8, so callers move through the list by page alone. Type "pdf" with a
// query of only spaces sends page, page_size and type, but no q.
QCoro::Task<ZeltoPubList<ZeltoResource>> ZeltoPubApi::listResources(int page, std::optional<QString> type,
                                                                    std::optional<QString> query)
{
    QueryList params{{QStringLiteral("page"), QString::number(page)},
                     {QStringLiteral("page_size"), QStringLiteral("8")}};
    // Blank values are left out; given values go out untrimmed.
    if (givenNotBlank(type))
        params.push_back({QStringLiteral("type"), *type});
    if (givenNotBlank(query))
        params.push_back({QStringLiteral("q"), *query});
    const Json body = co_await _getJson(QStringLiteral("/v1/resources"), kResourcesAsset, std::move(params));
    co_return ZeltoPubList<ZeltoResource>::fromJson(body);
}

// One request for 200 articles on page 1; no second page is asked for.
QCoro::Task<ZeltoPubList<ZeltoArticle>> ZeltoPubApi::listArticles()
{
    QueryList query{{QStringLiteral("page"), QStringLiteral("1")},
                    {QStringLiteral("page_size"), QStringLiteral("200")}};
    const Json body = co_await _getJson(QStringLiteral("/v1/articles"), kArticlesAsset, std::move(query));
    co_return ZeltoPubList<ZeltoArticle>::fromJson(body);
}

QCoro::Task<ZeltoPubList<ZeltoArticle>> ZeltoPubApi::listBlogPosts(int page, int pageSize,
                                                                   std::optional<QString> topicId,
                                                                   std::optional<QString> query)
{
    QueryList params{{QStringLiteral("page"), QString::number(page)},
                     {QStringLiteral("page_size"), QString::number(pageSize)}};
    // The blank test only decides whether the filter is sent. The value itself keeps its outer
    // spaces, so callers that want it trimmed must do so first.
    if (givenNotBlank(topicId))
        params.push_back({QStringLiteral("topic_id"), *topicId});
    if (givenNotBlank(query))
        params.push_back({QStringLiteral("q"), *query});
    const Json body = co_await _getJson(QStringLiteral("/v1/blog/posts"), kBlogPostsAsset, std::move(params));
    co_return ZeltoPubList<ZeltoArticle>::fromJson(body);
}

// Not a coroutine itself: the request is built during the call, and the task handed back is the
// one from perform.
QCoro::Task<ZeltoArticle> ZeltoPubApi::getBlogPostById(QString id)
{
    // The id is captured by value because the parameter is gone once this function returns, while
    // the task may still be running. The lookup yields the same model type as the request's
    // parser.
    const auto packed = [id] { return packedEntryById<ZeltoArticle>(kBlogPostsAsset, id, "Blog post not found: "); };
    PubRequest request("GET", QStringLiteral("/v1/blog/posts"));
    request.segment(id);
    return perform<ZeltoArticle>(packed, std::move(request), modelAt<ZeltoArticle>("data"));
}

QCoro::Task<ZeltoPubList<ZeltoTopic>> ZeltoPubApi::listBlogTopics()
{
    const Json body = co_await _getJson(QStringLiteral("/v1/blog/topics"), kBlogTopicsAsset);
    co_return ZeltoPubList<ZeltoTopic>::fromJson(body);
}

QCoro::Task<ZeltoPubList<ZeltoProjectUpdate>> ZeltoPubApi::listProjectUpdates(int page, int pageSize)
{
    QueryList query{{QStringLiteral("page"), QString::number(page)},
                    {QStringLiteral("page_size"), QString::number(pageSize)}};
    const Json body = co_await _getJson(QStringLiteral("/v1/projects"), kProjectsAsset, std::move(query));
    co_return ZeltoPubList<ZeltoProjectUpdate>::fromJson(body);
}

// Built like getBlogPostById, with the id copied into the lookup for the same reason.
QCoro::Task<ZeltoProjectUpdate> ZeltoPubApi::getProjectById(QString id)
{
    const auto packed = [id] { return packedEntryById<ZeltoProjectUpdate>(kProjectsAsset, id, "Project not found: "); };
    // A public page: the token is never sent, even when one is set.
    PubRequest request("GET", QStringLiteral("/v1/projects"), PubToken::never);
    request.segment(id);
    return perform<ZeltoProjectUpdate>(packed, std::move(request), modelAt<ZeltoProjectUpdate>("data"));
}

// The list readers take the whole answer, but ZeltoAbout expects the inner object, so "data" is
// unwrapped first. getHero does the same.
QCoro::Task<ZeltoAbout> ZeltoPubApi::getAbout()
{
    const Json body = co_await _getJson(QStringLiteral("/v1/home/about"), kAboutAsset);
    co_return ZeltoAbout::fromJson(_asMap(json::member(body, "data")));
}

QCoro::Task<ZeltoHero> ZeltoPubApi::getHero()
{
    const Json body = co_await _getJson(QStringLiteral("/v1/home/hero"), kHeroAsset);
    co_return ZeltoHero::fromJson(_asMap(json::member(body, "data")));
}

// No packed file belongs to this read, so StaticEmpty takes the place of the lookup that
// getBlogPostById passes.
QCoro::Task<ZeltoPubAuthInfo> ZeltoPubApi::getAuthInfo()
{
    return perform<ZeltoPubAuthInfo>(StaticEmpty{}, PubRequest("GET", QStringLiteral("/v1/auth/validate")),
                                     modelAt<ZeltoPubAuthInfo>("data"));
}

// The first four parameters are all QString, so swapped arguments compile without a warning; note
// that the content comes first and the title third.
QCoro::Task<QString> ZeltoPubApi::submitBlogPost(QString contentMd, QString excerpt, QString title, QString topicId,
                                                 std::optional<QString> author, std::optional<QString> coverImage,
                                                 std::optional<QString> id, std::optional<QString> link)
{
    // A blank id adds no key at all, while " 12 " is sent as "12".
    Json body = Json::object();
    if (givenNotBlank(id))
        body["id"] = json::toStd(trimText(*id));   // present: an update of that post
    // Title, excerpt and topic are always sent, even when empty; the optional keys around them
    // appear only when they are not blank.
    body["title"] = json::toStd(title);
    body["excerpt"] = json::toStd(excerpt);
    body["topic_id"] = json::toStd(topicId);
    if (givenNotBlank(author))
        body["author"] = json::toStd(trimText(*author));
    // Sent untrimmed, since leading spaces carry meaning in Markdown.
    if (!isBlank(contentMd))
        body["content_md"] = json::toStd(contentMd);
    if (givenNotBlank(coverImage))
        body["cover_image"] = json::toStd(*coverImage);
    if (givenNotBlank(link))
        body["link"] = json::toStd(*link);
    body["source_site"] = json::toStd(hosts::webHost());

    PubRequest request("POST", QStringLiteral("/v1/blog/posts"));
    request.json(std::move(body));
    // The task's result is the "id" string inside the answer's "data"; nothing else of the answer
    // is returned.
    const auto postId = [](const Json &answer) { return json::string(_asMap(json::member(answer, "data")), "id"); };
    // StaticRefusal carries the method's own name, as in the other blog writes here; the string
    // must follow when a method is renamed.
    return perform<QString>(StaticRefusal{"submitBlogPost"}, std::move(request), postId);
}

// The file bytes are moved from the parameter through the file into the form, and the form must be
// complete before it is moved into the request. Of the answer, the returned asset keeps only the
// URL.
QCoro::Task<ZeltoBlogAsset> ZeltoPubApi::uploadBlogAsset(QByteArray bytes, QString fileName)
{
    MultipartBody form;
    form.fields.push_back({QStringLiteral("source_site"), hosts::webHost()});
    MultipartFile file;
    file.fileName = fileName;
    file.bytes = std::move(bytes);
    form.file = std::move(file);

    PubRequest request("POST", QStringLiteral("/v1/blog/assets"));
    request.multipart(std::move(form));
    return perform<ZeltoBlogAsset>(StaticRefusal{"uploadBlogAsset"}, std::move(request),
                                   modelAt<ZeltoBlogAsset>("data"));
}

// The description comes before the name, and both are QString, so a swap would go unnoticed by the
// compiler.
QCoro::Task<ZeltoTopic> ZeltoPubApi::createBlogTopic(QString description, QString name, std::optional<QString> id)
{
    Json body = Json::object();
    body["name"] = json::toStd(trimText(name));   // always sent, even empty
    // Trimmed once, then both tested and sent: "  News " goes out as "News", while a description
    // of only spaces leaves the key out.
    const QString trimmedDescription = trimText(description);
    if (!trimmedDescription.isEmpty())
        body["description"] = json::toStd(trimmedDescription);
    if (givenNotBlank(id))
        body["id"] = json::toStd(trimText(*id));
    body["source_site"] = json::toStd(hosts::webHost());

    PubRequest request("POST", QStringLiteral("/v1/blog/topics"));
    request.json(std::move(body));
    return perform<ZeltoTopic>(StaticRefusal{"createBlogTopic"}, std::move(request), modelAt<ZeltoTopic>("data"));
}

// The id goes through required before it becomes a path segment, because the bare path names the
// whole topic collection. The answer carries no result for the caller, hence perform<void>.
QCoro::Task<> ZeltoPubApi::deleteBlogTopic(QString topicId)
{
    PubRequest request("DELETE", QStringLiteral("/v1/blog/topics"));
    request.segment(request.required(topicId, "topicId is required"));
    return perform<void>(StaticRefusal{"deleteBlogTopic"}, std::move(request));
}

// Follows deleteBlogTopic, with its own path and message.
QCoro::Task<> ZeltoPubApi::deleteBlogPost(QString postId)
{
    PubRequest request("DELETE", QStringLiteral("/v1/blog/posts"));
    request.segment(request.required(postId, "postId is required"));
    return perform<void>(StaticRefusal{"deleteBlogPost"}, std::move(request));
}

QCoro::Task<QSet<QString>> ZeltoPubApi::getQuestionDoneIds()
{
    // The set folds duplicates and loses the server's order. Only empty strings are dropped: "a",
    // "", "a" gives one entry, while an id of a single space would stay.
    const auto doneIds = [](const Json &answer) {
        QSet<QString> ids;
        for (const QString &id : json::stringList(_asMap(json::member(answer, "data")), "done_ids")) {
            if (!id.isEmpty())
                ids.insert(id);
        }
        return ids;
    };
    return perform<QSet<QString>>(StaticEmpty{}, PubRequest("GET", QStringLiteral("/v1/questions/progress")), doneIds);
}

// Posts to the path that getQuestionDoneIds reads. Marking and clearing share this one request, so
// done is sent as a JSON boolean in both cases, and the id goes out as given.
QCoro::Task<> ZeltoPubApi::setQuestionDone(QString questionId, bool done)
{
    Json body = Json::object();
    body["question_id"] = json::toStd(questionId);
    body["done"] = done;
    body["source_site"] = json::toStd(hosts::webHost());

    PubRequest request("POST", QStringLiteral("/v1/questions/progress"));
    request.json(std::move(body));
    // Unlike the blog writes, this one passes StaticEmpty rather than StaticRefusal.
    return perform<void>(StaticEmpty{}, std::move(request));
}

} // namespace zl
