// Content reads, blog writes and question progress of ZeltoPubApi.
#include "api/pub/zelto_pub_api.h"

#include "platform/asset_bundle.h"
#include "platform/errors.h"
#include "platform/hosts.h"
#include "platform/text.h"

namespace zl {

namespace {

const QString kQuestionsAsset = QStringLiteral("assets/api/questions.json");
const QString kTopicsAsset = QStringLiteral("assets/api/topics.json");
const QString kResourcesAsset = QStringLiteral("assets/api/resources.json");
const QString kArticlesAsset = QStringLiteral("assets/api/articles.json");
const QString kBlogPostsAsset = QStringLiteral("assets/api/blog_posts.json");
const QString kBlogTopicsAsset = QStringLiteral("assets/api/blog_topics.json");
const QString kProjectsAsset = QStringLiteral("assets/api/projects.json");
const QString kAboutAsset = QStringLiteral("assets/api/about.json");
const QString kHeroAsset = QStringLiteral("assets/api/hero.json");

bool _givenNotBlank(const std::optional<QString> &value)
{
    return value && !isBlank(*value);
}

// The first entry of a packed list file whose "id" equals `id` exactly.
std::optional<Json> _packedEntryById(const QString &assetPath, const QString &id)
{
    const Json root = json::asMap(json::parse(assets::read(assetPath)));
    for (const Json &element : json::asList(json::member(root, "data"))) {
        const Json entry = json::asMap(element);
        if (json::string(entry, "id") == id)
            return entry;
    }
    return std::nullopt;
}

HttpRequest _request(const char *method, const QString &path)
{
    HttpRequest request;
    request.method = method;
    request.path = path;
    return request;
}

} // namespace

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

QCoro::Task<ZeltoPubList<ZeltoResource>> ZeltoPubApi::listResources(int page, std::optional<QString> type,
                                                                    std::optional<QString> query)
{
    QueryList params{{QStringLiteral("page"), QString::number(page)},
                     {QStringLiteral("page_size"), QStringLiteral("8")}};
    // Blank values are left out; given values go out untrimmed.
    if (_givenNotBlank(type))
        params.push_back({QStringLiteral("type"), *type});
    if (_givenNotBlank(query))
        params.push_back({QStringLiteral("q"), *query});
    const Json body = co_await _getJson(QStringLiteral("/v1/resources"), kResourcesAsset, std::move(params));
    co_return ZeltoPubList<ZeltoResource>::fromJson(body);
}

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
    if (_givenNotBlank(topicId))
        params.push_back({QStringLiteral("topic_id"), *topicId});
    if (_givenNotBlank(query))
        params.push_back({QStringLiteral("q"), *query});
    const Json body = co_await _getJson(QStringLiteral("/v1/blog/posts"), kBlogPostsAsset, std::move(params));
    co_return ZeltoPubList<ZeltoArticle>::fromJson(body);
}

QCoro::Task<ZeltoArticle> ZeltoPubApi::getBlogPostById(QString id)
{
    if (m_mode == ZeltoPubMode::staticAssets) {
        const auto entry = _packedEntryById(kBlogPostsAsset, id);
        if (!entry)
            throw StateError(QStringLiteral("Blog post not found: ") + id);
        co_return ZeltoArticle::fromJson(*entry);
    }
    HttpRequest request = _request("GET", QStringLiteral("/v1/blog/posts/") + _pathSegment(id));
    request.headers = _authOpt();
    const HttpResponse response = co_await m_client->send(std::move(request));
    co_return ZeltoArticle::fromJson(_asMap(json::member(_asMap(response.data), "data")));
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

QCoro::Task<ZeltoProjectUpdate> ZeltoPubApi::getProjectById(QString id)
{
    if (m_mode == ZeltoPubMode::staticAssets) {
        const auto entry = _packedEntryById(kProjectsAsset, id);
        if (!entry)
            throw StateError(QStringLiteral("Project not found: ") + id);
        co_return ZeltoProjectUpdate::fromJson(*entry);
    }
    // A public page: the token is never sent, even when one is set.
    HttpRequest request = _request("GET", QStringLiteral("/v1/projects/") + _pathSegment(id));
    const HttpResponse response = co_await m_client->send(std::move(request));
    co_return ZeltoProjectUpdate::fromJson(_asMap(json::member(_asMap(response.data), "data")));
}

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

QCoro::Task<ZeltoPubAuthInfo> ZeltoPubApi::getAuthInfo()
{
    if (m_mode == ZeltoPubMode::staticAssets)
        co_return ZeltoPubAuthInfo{};
    HttpRequest request = _request("GET", QStringLiteral("/v1/auth/validate"));
    request.headers = _authOpt();
    const HttpResponse response = co_await m_client->send(std::move(request));
    co_return ZeltoPubAuthInfo::fromJson(_asMap(json::member(_asMap(response.data), "data")));
}

QCoro::Task<QString> ZeltoPubApi::submitBlogPost(QString contentMd, QString excerpt, QString title, QString topicId,
                                                 std::optional<QString> author, std::optional<QString> coverImage,
                                                 std::optional<QString> id, std::optional<QString> link)
{
    if (m_mode == ZeltoPubMode::staticAssets)
        _refuseStatic("submitBlogPost");

    Json body = Json::object();
    if (_givenNotBlank(id))
        body["id"] = json::toStd(trimText(*id));   // present: an update of that post
    body["title"] = json::toStd(title);
    body["excerpt"] = json::toStd(excerpt);
    body["topic_id"] = json::toStd(topicId);
    if (_givenNotBlank(author))
        body["author"] = json::toStd(trimText(*author));
    if (!isBlank(contentMd))
        body["content_md"] = json::toStd(contentMd);
    if (_givenNotBlank(coverImage))
        body["cover_image"] = json::toStd(*coverImage);
    if (_givenNotBlank(link))
        body["link"] = json::toStd(*link);
    body["source_site"] = json::toStd(hosts::webHost());

    HttpRequest request = _request("POST", QStringLiteral("/v1/blog/posts"));
    request.jsonBody = std::move(body);
    request.headers = _authOpt();
    const HttpResponse response = co_await m_client->send(std::move(request));
    co_return json::string(_asMap(json::member(_asMap(response.data), "data")), "id");
}

QCoro::Task<ZeltoBlogAsset> ZeltoPubApi::uploadBlogAsset(QByteArray bytes, QString fileName)
{
    if (m_mode == ZeltoPubMode::staticAssets)
        _refuseStatic("uploadBlogAsset");

    MultipartBody form;
    form.fields.push_back({QStringLiteral("source_site"), hosts::webHost()});
    MultipartFile file;
    file.fileName = fileName;
    file.bytes = std::move(bytes);
    form.file = std::move(file);

    HttpRequest request = _request("POST", QStringLiteral("/v1/blog/assets"));
    request.multipart = std::move(form);
    request.headers = _authOpt();
    const HttpResponse response = co_await m_client->send(std::move(request));
    co_return ZeltoBlogAsset::fromJson(_asMap(json::member(_asMap(response.data), "data")));
}

QCoro::Task<ZeltoTopic> ZeltoPubApi::createBlogTopic(QString description, QString name, std::optional<QString> id)
{
    if (m_mode == ZeltoPubMode::staticAssets)
        _refuseStatic("createBlogTopic");

    Json body = Json::object();
    body["name"] = json::toStd(trimText(name));   // always sent, even empty
    const QString trimmedDescription = trimText(description);
    if (!trimmedDescription.isEmpty())
        body["description"] = json::toStd(trimmedDescription);
    if (_givenNotBlank(id))
        body["id"] = json::toStd(trimText(*id));
    body["source_site"] = json::toStd(hosts::webHost());

    HttpRequest request = _request("POST", QStringLiteral("/v1/blog/topics"));
    request.jsonBody = std::move(body);
    request.headers = _authOpt();
    const HttpResponse response = co_await m_client->send(std::move(request));
    co_return ZeltoTopic::fromJson(_asMap(json::member(_asMap(response.data), "data")));
}

QCoro::Task<> ZeltoPubApi::deleteBlogTopic(QString topicId)
{
    if (m_mode == ZeltoPubMode::staticAssets)
        _refuseStatic("deleteBlogTopic");
    const QString id = trimText(topicId);
    if (id.isEmpty())
        throw StateError(QStringLiteral("topicId is required"));

    HttpRequest request = _request("DELETE", QStringLiteral("/v1/blog/topics/") + _pathSegment(id));
    request.headers = _authOpt();
    co_await m_client->send(std::move(request));
}

QCoro::Task<> ZeltoPubApi::deleteBlogPost(QString postId)
{
    if (m_mode == ZeltoPubMode::staticAssets)
        _refuseStatic("deleteBlogPost");
    const QString id = trimText(postId);
    if (id.isEmpty())
        throw StateError(QStringLiteral("postId is required"));

    HttpRequest request = _request("DELETE", QStringLiteral("/v1/blog/posts/") + _pathSegment(id));
    request.headers = _authOpt();
    co_await m_client->send(std::move(request));
}

QCoro::Task<QSet<QString>> ZeltoPubApi::getQuestionDoneIds()
{
    QSet<QString> ids;
    if (m_mode == ZeltoPubMode::staticAssets)
        co_return ids;

    HttpRequest request = _request("GET", QStringLiteral("/v1/questions/progress"));
    request.headers = _authOpt();
    const HttpResponse response = co_await m_client->send(std::move(request));
    const Json data = _asMap(json::member(_asMap(response.data), "data"));
    for (const QString &id : json::stringList(data, "done_ids")) {
        if (!id.isEmpty())
            ids.insert(id);
    }
    co_return ids;
}

QCoro::Task<> ZeltoPubApi::setQuestionDone(QString questionId, bool done)
{
    if (m_mode == ZeltoPubMode::staticAssets)
        co_return;

    Json body = Json::object();
    body["question_id"] = json::toStd(questionId);
    body["done"] = done;
    body["source_site"] = json::toStd(hosts::webHost());

    HttpRequest request = _request("POST", QStringLiteral("/v1/questions/progress"));
    request.jsonBody = std::move(body);
    request.headers = _authOpt();
    co_await m_client->send(std::move(request));
}

} // namespace zl
