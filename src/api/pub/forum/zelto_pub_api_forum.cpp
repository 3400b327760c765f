// Forum operations and the social groups list of ZeltoPubApi.
#include "api/pub/zelto_pub_api.h"

#include "platform/errors.h"
#include "platform/text.h"

namespace zl {

namespace {

// Base path of the thread operations; the thread id and "/posts" or "/attachments" are added per
// call.
const QString kThreads = QStringLiteral("/api/forum/threads");

// An empty byte array counts as no attachment: it neither switches the request to multipart nor
// makes up for missing content.
bool hasAttachment(const std::optional<QByteArray> &bytes)
{
    return bytes && !bytes->isEmpty();
}

// A thread or a reply: the fields go out as JSON, or with an attachment as a
// multipart form of the same fields followed by the file part. Without
// content and attachment the request fails.
void setPostBody(PubRequest &request, const QList<std::pair<QString, Json>> &fields, const QString &trimmedContent,
                 const std::optional<QByteArray> &attachmentBytes, const std::optional<QString> &attachmentName)
{
    // This only records the failure, and the lines below still run. What protects the later
    // dereference of attachmentBytes is the hasAttachment test, not this check.
    request.refuseIf(trimmedContent.isEmpty() && !hasAttachment(attachmentBytes), "content or attachment is required");
    if (!hasAttachment(attachmentBytes)) {
        Json body = Json::object();
        for (const auto &[name, value] : fields)
            body[json::toStd(name)] = value;
        request.json(std::move(body));
        return;
    }
    // A form field holds one text, so an array becomes one field per element under the same name:
    // tags ["a", "b"] give two fields "tags", and an empty array gives none.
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
    // The default name applies only when no name was passed at all.
    file.fileName = attachmentName ? trimText(*attachmentName) : QStringLiteral("attachment.bin");
    file.bytes = *attachmentBytes;
    form.file = std::move(file);
    request.multipart(std::move(form));
}

} // namespace

QCoro::Task<ZeltoForumThreadPage> ZeltoPubApi::listForumThreads(int page, int pageSize, std::optional<QString> sort,
                                                                std::optional<QString> status)
{
    PubRequest request("GET", kThreads, PubToken::ifPresent);
    request.query(QStringLiteral("page"), QString::number(page));
    request.query(QStringLiteral("page_size"), QString::number(pageSize));
    // Sort and status are optional filters: absent or blank ones are left out of the query, while
    // page and page size are always sent.
    const QString trimmedSort = sort ? trimText(*sort) : QString();
    if (!trimmedSort.isEmpty())
        request.query(QStringLiteral("sort"), trimmedSort);
    const QString trimmedStatus = status ? trimText(*status) : QString();
    if (!trimmedStatus.isEmpty())
        request.query(QStringLiteral("status"), trimmedStatus);
    // The static answer repeats the requested page size and otherwise keeps the defaults: page 1,
    // no items, total 0. pageSize is captured by value, since the parameter is gone once this
    // function has returned the task.
    const auto empty = [pageSize] {
        ZeltoForumThreadPage none;
        none.pageSize = pageSize;
        return none;
    };
    return perform<ZeltoForumThreadPage>(empty, std::move(request), &ZeltoForumThreadPage::fromJson);
}

QCoro::Task<ZeltoForumThread> ZeltoPubApi::getForumThreadById(QString threadId)
{
    // Threads can be read signed out; the token is added when there is one.
    PubRequest request("GET", kThreads, PubToken::ifPresent);
    request.segment(threadId);   // not trimmed: blanks at the ends are encoded like any other character
    return perform<ZeltoForumThread>(StaticRefusal{"getForumThreadById"}, std::move(request),
                                     modelAt<ZeltoForumThread>("thread"));
}

QCoro::Task<ZeltoForumPostPage> ZeltoPubApi::listForumPosts(QString threadId)
{
    PubRequest request("GET", kThreads, PubToken::ifPresent);
    // The id is trimmed, then encoded as one segment: " 42 " gives /api/forum/threads/42/posts.
    // For a blank id the path is still built, but the recorded failure marks the request.
    request.segment(request.required(threadId, "threadId is required")).append("/posts");
    // A fixed window: the first 200 posts are asked for in one call, and the caller has no
    // parameter to page further.
    request.query(QStringLiteral("limit"), QStringLiteral("200")).query(QStringLiteral("offset"), QStringLiteral("0"));
    return perform<ZeltoForumPostPage>(StaticEmpty{}, std::move(request), &ZeltoForumPostPage::fromJson);
}

QCoro::Task<QList<ZeltoForumAttachment>> ZeltoPubApi::listForumAttachments(QString threadId)
{
    PubRequest request("GET", kThreads, PubToken::ifPresent);
    request.segment(request.required(threadId, "threadId is required")).append("/attachments");
    return perform<QList<ZeltoForumAttachment>>(StaticEmpty{}, std::move(request),
                                                modelsAt<ZeltoForumAttachment>("items"));
}

QCoro::Task<> ZeltoPubApi::createForumThread(std::optional<QByteArray> attachmentBytes,
                                             std::optional<QString> attachmentName, QString contentMd,
                                             QStringList tags, QString title)
{
    const QString content = trimText(contentMd);
    Json tagList = Json::array();
    for (const QString &tag : tags) {
        if (!isBlank(tag))
            tagList.push_back(json::toStd(tag));   // kept as given
    }
    // With no token rule given, PubRequest's default applies: signed out, the call fails before
    // anything is sent.
    PubRequest request("POST", kThreads);
    // One field list feeds both body forms, so a field added here reaches the JSON and the
    // multipart request alike. The category is fixed at 1; callers cannot choose it.
    setPostBody(request,
                {{QStringLiteral("category_id"), Json(1)},
                 {QStringLiteral("title"), Json(json::toStd(trimText(title)))},
                 {QStringLiteral("content_md"), Json(json::toStd(content))},
                 {QStringLiteral("tags"), tagList}},
                content, attachmentBytes, attachmentName);
    return perform<void>(StaticRefusal{"createForumThread"}, std::move(request));
}

// Posts a reply below the thread and reads the created post from the answer's "post" key. The
// thread id is checked before the content, and the first failure is the one kept, so a blank id is
// reported even when the content is missing too.
QCoro::Task<ZeltoForumPost> ZeltoPubApi::createForumReply(std::optional<QByteArray> attachmentBytes,
                                                          std::optional<QString> attachmentName, QString contentMd,
                                                          QString threadId)
{
    PubRequest request("POST", kThreads);
    request.segment(request.required(threadId, "threadId is required")).append("/posts");
    const QString content = trimText(contentMd);
    setPostBody(request, {{QStringLiteral("content_md"), Json(json::toStd(content))}}, content, attachmentBytes,
                attachmentName);
    return perform<ZeltoForumPost>(StaticRefusal{"createForumReply"}, std::move(request),
                                   modelAt<ZeltoForumPost>("post"));
}

// This sends multipart in each case, with a file part and no other fields. Name and bytes go out
// as given, without the trimming and the empty test that setPostBody applies.
QCoro::Task<ZeltoForumAttachment> ZeltoPubApi::uploadForumAttachment(QByteArray bytes, QString fileName,
                                                                     QString threadId)
{
    PubRequest request("POST", kThreads);
    request.segment(request.required(threadId, "threadId is required")).append("/attachments");
    MultipartBody form;
    MultipartFile file;
    file.fileName = fileName;
    file.bytes = std::move(bytes);
    form.file = std::move(file);
    request.multipart(std::move(form));
    return perform<ZeltoForumAttachment>(StaticRefusal{"uploadForumAttachment"}, std::move(request),
                                         modelAt<ZeltoForumAttachment>("attachment"));
}

QCoro::Task<> ZeltoPubApi::moderateForumThread(QString action, QString threadId)
{
    PubRequest request("POST", QStringLiteral("/api/forum/moderation"));
    // The thread goes into the path and the action into the body: thread "7" is moderated by a
    // POST to /api/forum/moderation/7.
    request.segment(threadId).json(Json{{"action", json::toStd(action)}});
    return perform<void>(StaticRefusal{"moderateForumThread"}, std::move(request));
}

// The groups belong to the signed-in user, so the default token rule applies here, unlike in the
// thread reads. Static mode gives an empty list.
QCoro::Task<QList<ZeltoSocialGroup>> ZeltoPubApi::listMyGroups()
{
    return perform<QList<ZeltoSocialGroup>>(StaticEmpty{}, PubRequest("GET", QStringLiteral("/api/social/groups")),
                                            modelsAt<ZeltoSocialGroup>("items"));
}

} // namespace zl
