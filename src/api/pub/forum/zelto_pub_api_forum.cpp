// Forum operations and the social groups list of ZeltoPubApi.
#include "api/pub/zelto_pub_api.h"

#include "platform/errors.h"
#include "platform/text.h"

namespace zl {

namespace {

HttpRequest _request(const char *method, const QString &path)
{
    HttpRequest request;
    request.method = method;
    request.path = path;
    return request;
}

QString _threadPath(const QString &threadId, const char *tail = "")
{
    return QStringLiteral("/api/forum/threads/") + ZeltoPubApi::_pathSegment(threadId) + QLatin1String(tail);
}

QString _requireThreadId(const QString &threadId)
{
    const QString id = trimText(threadId);
    if (id.isEmpty())
        throw StateError(QStringLiteral("threadId is required"));
    return id;
}

bool _hasAttachment(const std::optional<QByteArray> &bytes)
{
    return bytes && !bytes->isEmpty();
}

// A thread or a reply: the fields go out as JSON, or with an attachment as a
// multipart form of the same fields followed by the file part.
void _setPostBody(HttpRequest &request, const QList<std::pair<QString, Json>> &fields,
                  const std::optional<QByteArray> &attachmentBytes, const std::optional<QString> &attachmentName)
{
    if (!_hasAttachment(attachmentBytes)) {
        Json body = Json::object();
        for (const auto &[name, value] : fields)
            body[json::toStd(name)] = value;
        request.jsonBody = std::move(body);
        return;
    }
    MultipartBody form;
    for (const auto &[name, value] : fields) {
        if (value.is_array()) {
            for (const Json &element : value)
                form.fields.push_back({name, json::textForm(element)});
        } else {
            form.fields.push_back({name, json::textForm(value)});
        }
    }
    MultipartFile file;
    file.fileName = attachmentName ? trimText(*attachmentName) : QStringLiteral("attachment.bin");
    file.bytes = *attachmentBytes;
    form.file = std::move(file);
    request.multipart = std::move(form);
}

void _requireContentOrAttachment(const QString &trimmedContent, const std::optional<QByteArray> &attachmentBytes)
{
    if (trimmedContent.isEmpty() && !_hasAttachment(attachmentBytes))
        throw StateError(QStringLiteral("content or attachment is required"));
}

} // namespace

QCoro::Task<ZeltoForumThreadPage> ZeltoPubApi::listForumThreads(int page, int pageSize, std::optional<QString> sort,
                                                                std::optional<QString> status)
{
    if (m_mode == ZeltoPubMode::staticAssets) {
        ZeltoForumThreadPage empty;
        empty.pageSize = pageSize;
        co_return empty;
    }
    HttpRequest request = _request("GET", QStringLiteral("/api/forum/threads"));
    request.query = {{QStringLiteral("page"), QString::number(page)},
                     {QStringLiteral("page_size"), QString::number(pageSize)}};
    const QString trimmedSort = sort ? trimText(*sort) : QString();
    if (!trimmedSort.isEmpty())
        request.query.push_back({QStringLiteral("sort"), trimmedSort});
    const QString trimmedStatus = status ? trimText(*status) : QString();
    if (!trimmedStatus.isEmpty())
        request.query.push_back({QStringLiteral("status"), trimmedStatus});
    request.headers = _authIfPresent();
    const HttpResponse response = co_await m_client->send(std::move(request));
    co_return ZeltoForumThreadPage::fromJson(_asMap(response.data));
}

QCoro::Task<ZeltoForumThread> ZeltoPubApi::getForumThreadById(QString threadId)
{
    if (m_mode == ZeltoPubMode::staticAssets)
        _refuseStatic("getForumThreadById");
    // Not trimmed: blanks at the ends are encoded like any other character.
    HttpRequest request = _request("GET", _threadPath(threadId));
    request.headers = _authIfPresent();
    const HttpResponse response = co_await m_client->send(std::move(request));
    co_return ZeltoForumThread::fromJson(_asMap(json::member(_asMap(response.data), "thread")));
}

QCoro::Task<ZeltoForumPostPage> ZeltoPubApi::listForumPosts(QString threadId)
{
    if (m_mode == ZeltoPubMode::staticAssets)
        co_return ZeltoForumPostPage{};
    const QString id = _requireThreadId(threadId);
    HttpRequest request = _request("GET", _threadPath(id, "/posts"));
    request.query = {{QStringLiteral("limit"), QStringLiteral("200")}, {QStringLiteral("offset"), QStringLiteral("0")}};
    request.headers = _authIfPresent();
    const HttpResponse response = co_await m_client->send(std::move(request));
    co_return ZeltoForumPostPage::fromJson(_asMap(response.data));
}

QCoro::Task<QList<ZeltoForumAttachment>> ZeltoPubApi::listForumAttachments(QString threadId)
{
    if (m_mode == ZeltoPubMode::staticAssets)
        co_return QList<ZeltoForumAttachment>{};
    const QString id = _requireThreadId(threadId);
    HttpRequest request = _request("GET", _threadPath(id, "/attachments"));
    request.headers = _authIfPresent();
    const HttpResponse response = co_await m_client->send(std::move(request));
    co_return modelList<ZeltoForumAttachment>(json::member(_asMap(response.data), "items"));
}

QCoro::Task<> ZeltoPubApi::createForumThread(std::optional<QByteArray> attachmentBytes,
                                             std::optional<QString> attachmentName, QString contentMd,
                                             QStringList tags, QString title)
{
    if (m_mode == ZeltoPubMode::staticAssets)
        _refuseStatic("createForumThread");
    const QString content = trimText(contentMd);
    _requireContentOrAttachment(content, attachmentBytes);

    Json tagList = Json::array();
    for (const QString &tag : tags) {
        if (!isBlank(tag))
            tagList.push_back(json::toStd(tag));   // kept as given
    }
    HttpRequest request = _request("POST", QStringLiteral("/api/forum/threads"));
    _setPostBody(request,
                 {{QStringLiteral("category_id"), Json(1)},
                  {QStringLiteral("title"), Json(json::toStd(trimText(title)))},
                  {QStringLiteral("content_md"), Json(json::toStd(content))},
                  {QStringLiteral("tags"), tagList}},
                 attachmentBytes, attachmentName);
    request.headers = _authOpt();
    co_await m_client->send(std::move(request));
}

QCoro::Task<ZeltoForumPost> ZeltoPubApi::createForumReply(std::optional<QByteArray> attachmentBytes,
                                                          std::optional<QString> attachmentName, QString contentMd,
                                                          QString threadId)
{
    if (m_mode == ZeltoPubMode::staticAssets)
        _refuseStatic("createForumReply");
    const QString id = _requireThreadId(threadId);
    const QString content = trimText(contentMd);
    _requireContentOrAttachment(content, attachmentBytes);

    HttpRequest request = _request("POST", _threadPath(id, "/posts"));
    _setPostBody(request, {{QStringLiteral("content_md"), Json(json::toStd(content))}}, attachmentBytes,
                 attachmentName);
    request.headers = _authOpt();
    const HttpResponse response = co_await m_client->send(std::move(request));
    co_return ZeltoForumPost::fromJson(_asMap(json::member(_asMap(response.data), "post")));
}

QCoro::Task<ZeltoForumAttachment> ZeltoPubApi::uploadForumAttachment(QByteArray bytes, QString fileName,
                                                                     QString threadId)
{
    if (m_mode == ZeltoPubMode::staticAssets)
        _refuseStatic("uploadForumAttachment");
    const QString id = _requireThreadId(threadId);

    MultipartBody form;
    MultipartFile file;
    file.fileName = fileName;
    file.bytes = std::move(bytes);
    form.file = std::move(file);
    HttpRequest request = _request("POST", _threadPath(id, "/attachments"));
    request.multipart = std::move(form);
    request.headers = _authOpt();
    const HttpResponse response = co_await m_client->send(std::move(request));
    co_return ZeltoForumAttachment::fromJson(_asMap(json::member(_asMap(response.data), "attachment")));
}

QCoro::Task<> ZeltoPubApi::moderateForumThread(QString action, QString threadId)
{
    if (m_mode == ZeltoPubMode::staticAssets)
        _refuseStatic("moderateForumThread");
    HttpRequest request = _request("POST", QStringLiteral("/api/forum/moderation/") + _pathSegment(threadId));
    Json body = Json::object();
    body["action"] = json::toStd(action);
    request.jsonBody = std::move(body);
    request.headers = _authOpt();
    co_await m_client->send(std::move(request));
}

QCoro::Task<QList<ZeltoSocialGroup>> ZeltoPubApi::listMyGroups()
{
    if (m_mode == ZeltoPubMode::staticAssets)
        co_return QList<ZeltoSocialGroup>{};
    HttpRequest request = _request("GET", QStringLiteral("/api/social/groups"));
    request.headers = _authOpt();
    const HttpResponse response = co_await m_client->send(std::move(request));
    co_return modelList<ZeltoSocialGroup>(json::member(_asMap(response.data), "items"));
}

} // namespace zl
