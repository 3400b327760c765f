/*
 * Each public operation builds one request with SocialRequest, sends it through the shared
 * HttpClient and, for reads, turns the answer into plain JSON records. Reads go through list() and
 * writes through write(), and both end in send(); the two message posts let sendBody() fill in the
 * body first. Operations are coroutines, so a refused id or an empty message reaches the caller as
 * an exception when the task is awaited, not at the call itself.
 */
#include "api/social/social_http.h"

#include "api/pub/pub_request.h"
#include "platform/errors.h"
#include "platform/hosts.h"
#include "platform/text.h"

#include <QFile>
#include <QFileInfo>

#include <chrono>
#include <utility>

namespace zl {

namespace {

// Put before every path given to SocialRequest: "/friends" becomes "/api/social/friends".
const QString kBase = QStringLiteral("/api/social");

// The request builder with the social refusals: a blank id fails as "."
// and ".." do, before anything is sent.
class SocialRequest {
public:
    SocialRequest(QByteArray method, const char *path) : m_request(std::move(method), kBase + QLatin1String(path)) {}

    // Nothing is thrown here: a refusal stays in m_request until build(), so the chain can go on.
    // The blank test looks at the trimmed text, but the segment is added as given, so the spaces
    // in " u1 " stay part of the id.
    SocialRequest &id(const QString &value, const char *name)
    {
        m_request.refuseIf(trimText(value).isEmpty(), name);
        m_request.segment(value);
        return *this;
    }
    SocialRequest &append(const char *path)
    {
        m_request.append(path);
        return *this;
    }
    SocialRequest &query(const char *key, QString value)
    {
        m_request.query(QString::fromLatin1(key), std::move(value));
        return *this;
    }
    SocialRequest &json(Json body)
    {
        m_request.json(std::move(body));
        return *this;
    }

    // Ends the chain and may be called once, as it moves the request out of m_request.
    HttpRequest build(const QString &token)
    {
        // Tested before the request is taken, so a refused id never yields something that could be
        // sent.
        if (const auto &failure = m_request.failure())
            throw StateError(*failure);
        HttpRequest http = std::move(m_request).take();
        http.headers.push_front({QByteArrayLiteral("Authorization"), QByteArrayLiteral("Bearer ") + token.toUtf8()});
        return http;
    }

private:
    PubRequest m_request;
};

// Shared by friend and group invites: true gives {"action":"accept"}, false {"action":"reject"}.
Json respondBody(bool accept)
{
    return Json{{"action", accept ? "accept" : "reject"}};
}

} // namespace

SocialHttp::SocialHttp(QString token, std::optional<QString> baseUrl,
                       std::optional<std::chrono::milliseconds> receiveTimeout)
    : m_token(std::move(token))
{
    using namespace std::chrono_literals;
    HttpClientOptions options;
    // value_or() evaluates its argument either way, so hosts::apiBaseUrl() runs even when a base
    // URL was given.
    options.baseUrl = baseUrl.value_or(hosts::apiBaseUrl());
    options.connectTimeout = 15s;
    options.receiveTimeout = receiveTimeout.value_or(30s);
    m_client = std::make_shared<HttpClient>(options);
}

SocialHttp::~SocialHttp() = default;

// The client is copied into the coroutine frame before the first suspension, and no member is read
// after it. Keep it so, here and in the callers: this object may be destroyed while the answer is
// still on its way.
QCoro::Task<Json> SocialHttp::send(HttpRequest request)
{
    const std::shared_ptr<HttpClient> client = m_client;
    QCoro::Task<HttpResponse> sending = client->send(std::move(request));
    HttpResponse response = co_await std::move(sending);
    co_return std::move(response.data);
}

// Only the decode error is swallowed; an HttpError, for instance, still reaches the caller.
QCoro::Task<> SocialHttp::write(HttpRequest request)
{
    try {
        QCoro::Task<Json> sending = send(std::move(request));
        co_await std::move(sending);
    } catch (const JsonDecodeError &) {
        // The answer was a success; its body is not read.
    }
}

// Unlike in write(), a body that cannot be decoded is an error here, since a read has nothing else
// to give. Valid JSON of the wrong shape is not: {"items":5} gives an empty list.
QCoro::Task<QList<Json>> SocialHttp::list(HttpRequest request)
{
    QCoro::Task<Json> sending = send(std::move(request));
    const Json answer = co_await std::move(sending);
    co_return readList(answer);
}

QCoro::Task<QList<Json>> SocialHttp::friends()
{
    HttpRequest request = SocialRequest("GET", "/friends").build(m_token);
    QCoro::Task<QList<Json>> listing = list(std::move(request));
    co_return co_await std::move(listing);
}

// The filter sits in the query, box=inbox and status=pending; the records that come back are not
// filtered again.
QCoro::Task<QList<Json>> SocialHttp::friendInvites()
{
    HttpRequest request = SocialRequest("GET", "/friends/invites").query("box", "inbox").query("status", "pending").build(m_token);
    QCoro::Task<QList<Json>> listing = list(std::move(request));
    co_return co_await std::move(listing);
}

// Both keys are always sent, untrimmed and even when empty, whereas inviteToGroup() leaves blank
// ones out.
QCoro::Task<> SocialHttp::addFriend(QString toUserId, QString toUsername)
{
    HttpRequest request = SocialRequest("POST", "/friends/invites")
                                  .json(Json{{"to_user_id", json::toStd(toUserId)}, {"to_username", json::toStd(toUsername)}})
                                  .build(m_token);
    QCoro::Task<> sending = write(std::move(request));
    co_await std::move(sending);
}

// id() and append() extend the path in call order: invite "42" is posted to
// /api/social/friends/invites/42/respond.
QCoro::Task<> SocialHttp::respondFriendInvite(QString inviteId, bool accept)
{
    HttpRequest request = SocialRequest("POST", "/friends/invites")
                                  .id(inviteId, "inviteId is required")
                                  .append("/respond")
                                  .json(respondBody(accept))
                                  .build(m_token);
    QCoro::Task<> sending = write(std::move(request));
    co_await std::move(sending);
}

// The id alone tells one friend from the whole "/friends" path, so the blank check in id() must
// stay in front of this DELETE.
QCoro::Task<> SocialHttp::removeFriend(QString userId)
{
    HttpRequest request = SocialRequest("DELETE", "/friends").id(userId, "userId is required").build(m_token);
    QCoro::Task<> sending = write(std::move(request));
    co_await std::move(sending);
}

// The query goes out as typed, even when empty. Ten records are asked for, but a longer answer is
// not cut.
QCoro::Task<QList<Json>> SocialHttp::searchUsers(QString query)
{
    HttpRequest request = SocialRequest("GET", "/users/search").query("q", std::move(query)).query("limit", "10").build(m_token);
    QCoro::Task<QList<Json>> listing = list(std::move(request));
    co_return co_await std::move(listing);
}

// One request asking for 200 messages; no further page is fetched, and the records keep the order
// of the answer.
QCoro::Task<QList<Json>> SocialHttp::dmMessages(QString userId)
{
    HttpRequest request = SocialRequest("GET", "/dm")
                        .id(userId, "userId is required")
                        .append("/messages")
                        .query("limit", "200")
                        .build(m_token);
    QCoro::Task<QList<Json>> listing = list(std::move(request));
    co_return co_await std::move(listing);
}

QCoro::Task<> SocialHttp::sendDm(QString userId, QString username, QString text, std::optional<MultipartFile> file)
{
    // build() runs before sendBody(), so a blank userId is reported even when the message is empty
    // too. The username is passed as a set optional, so "friend_username" is sent even if it is
    // empty.
    HttpRequest request = sendBody(SocialRequest("POST", "/dm").id(userId, "userId is required").append("/messages").build(m_token),
                                   text, username, std::move(file));
    QCoro::Task<> sending = write(std::move(request));
    co_await std::move(sending);
}

QCoro::Task<QList<Json>> SocialHttp::groups()
{
    HttpRequest request = SocialRequest("GET", "/groups").build(m_token);
    QCoro::Task<QList<Json>> listing = list(std::move(request));
    co_return co_await std::move(listing);
}

QCoro::Task<> SocialHttp::createGroup(QString name, QStringList memberUserIds)
{
    // Starts as an array so that no members give [] and not null. These ids travel in the body,
    // not the path, so blank or repeated ones are not refused here.
    Json ids = Json::array();
    for (const QString &id : memberUserIds)
        ids.push_back(json::toStd(id));
    HttpRequest request =
            SocialRequest("POST", "/groups").json(Json{{"name", json::toStd(name)}, {"member_user_ids", ids}}).build(m_token);
    QCoro::Task<> sending = write(std::move(request));
    co_await std::move(sending);
}

QCoro::Task<QList<Json>> SocialHttp::groupInvites()
{
    HttpRequest request = SocialRequest("GET", "/groups/invites").query("box", "inbox").query("status", "pending").build(m_token);
    QCoro::Task<QList<Json>> listing = list(std::move(request));
    co_return co_await std::move(listing);
}

QCoro::Task<> SocialHttp::respondGroupInvite(QString inviteId, bool accept)
{
    HttpRequest request = SocialRequest("POST", "/groups/invites")
                                  .id(inviteId, "inviteId is required")
                                  .append("/respond")
                                  .json(respondBody(accept))
                                  .build(m_token);
    QCoro::Task<> sending = write(std::move(request));
    co_await std::move(sending);
}

// A missing value and a blank one count the same: both leave their key out. With neither given,
// the body is {} and the request is still sent.
QCoro::Task<> SocialHttp::inviteToGroup(QString groupId, std::optional<QString> toUserId, std::optional<QString> toUsername)
{
    const QString id = trimText(toUserId.value_or(QString()));
    const QString name = trimText(toUsername.value_or(QString()));
    Json body = Json::object();
    if (!id.isEmpty())
        body["to_user_id"] = json::toStd(id);
    if (!name.isEmpty())
        body["to_username"] = json::toStd(name);
    HttpRequest request = SocialRequest("POST", "/groups")
                                  .id(groupId, "groupId is required")
                                  .append("/invites")
                                  .json(std::move(body))
                                  .build(m_token);
    QCoro::Task<> sending = write(std::move(request));
    co_await std::move(sending);
}

QCoro::Task<QList<Json>> SocialHttp::groupMessages(QString groupId)
{
    HttpRequest request = SocialRequest("GET", "/groups")
                        .id(groupId, "groupId is required")
                        .append("/messages")
                        .query("limit", "200")
                        .build(m_token);
    QCoro::Task<QList<Json>> listing = list(std::move(request));
    co_return co_await std::move(listing);
}

QCoro::Task<> SocialHttp::sendGroup(QString groupId, QString text, std::optional<MultipartFile> file)
{
    // std::nullopt keeps "friend_username" out of the body; the group is named by the path alone.
    HttpRequest request = sendBody(SocialRequest("POST", "/groups").id(groupId, "groupId is required").append("/messages").build(m_token),
                                   text, std::nullopt, std::move(file));
    QCoro::Task<> sending = write(std::move(request));
    co_await std::move(sending);
}

// Takes a request that is already built, since the error text needs its path, and returns it with
// one body set: multipart with a file, JSON without. The text is trimmed first, so "  hi " is sent
// as "hi" and spaces alone count as empty.
HttpRequest SocialHttp::sendBody(HttpRequest request, const QString &text, const std::optional<QString> &friendName,
                                 std::optional<MultipartFile> file) const
{
    const QString content = trimText(text);
    if (content.isEmpty() && !file) {
        // Refused here, before sending: there is no answer, so the kind is
        // that of a request that got none.
        throw HttpError(HttpErrorKind::Connection,
                        QStringLiteral("content_or_file_required (POST %1)").arg(request.path),
                        std::nullopt, Json("content_or_file_required"));
    }
    if (file) {
        // "content" is sent even when empty, as a file alone makes a valid message.
        MultipartBody form;
        form.fields.push_back({QStringLiteral("content"), content});
        if (friendName)
            form.fields.push_back({QStringLiteral("friend_username"), *friendName});
        // Overrides whatever field name the caller's part carries, and has to come before the part
        // is moved into the form.
        file->field = QStringLiteral("file");
        form.file = std::move(*file);
        request.multipart = std::move(form);
    } else {
        // The content cannot be empty here: without a file, the check above has already thrown.
        Json body{{"content", json::toStd(content)}};
        if (friendName)
            body["friend_username"] = json::toStd(*friendName);
        request.jsonBody = std::move(body);
    }
    return request;
}

Json SocialHttp::_asMap(const Json &value)
{
    return json::asMap(value);
}

Json SocialHttp::_asList(const Json &value)
{
    return json::asList(value);
}

QList<Json> SocialHttp::readList(const Json &answer)
{
    QList<Json> out;
    // Each step turns a wrong shape into an empty one, so the body [1,2] becomes {}, has no
    // "items" and gives no records. {"items":[{"id":1},7]} gives two, the second empty, so
    // positions match the answer.
    const Json items = _asList(json::member(_asMap(answer), "items"));
    out.reserve(qsizetype(items.size()));
    for (const Json &item : items)
        out.push_back(_asMap(item));
    return out;
}

QString SocialHttp::text(const Json &record, std::string_view key, const QString &fallback)
{
    const Json &value = json::member(record, key);
    // Only null falls back: 0 reads as "0", false as "false", and an empty text stays empty.
    if (value.is_null())
        return fallback;
    return json::textForm(value);
}

// isFile() is tested before open(), so a directory or pipe is never opened. The path is used only
// to read the file; the part and the error text carry fileName.
MultipartFile SocialHttp::filePart(const QString &path, const QString &fileName)
{
    auto file = std::make_shared<QFile>(path);
    // A regular file only: a pipe or device would stall the upload.
    if (!QFileInfo(path).isFile() || !file->open(QIODevice::ReadOnly))
        throw HttpError(HttpErrorKind::Connection,
                        QStringLiteral("Cannot read %1: %2").arg(fileName, file->isOpen() ? QString() : file->errorString()));
    MultipartFile part;
    part.field = QStringLiteral("file");
    part.fileName = fileName;
    // Taken from fileName, not path: "/tmp/a1" sent as "cat.png" gets the type for .png.
    part.contentType = QString::fromUtf8(contentTypeForFileName(fileName));
    // The part takes over the open file, which must stay open until the upload has read it.
    part.openFile = std::move(file);
    return part;
}

} // namespace zl
