#pragma once

#include "platform/http_client.h"
#include "platform/json.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>
#include <optional>
#include <string_view>

namespace zl {

// The social pages' own client of the platform's social API ("/api/social"):
// one operation per endpoint, list answers handed over as plain JSON objects.
// It sends the bearer token it was made with, unchanged, for its whole life.
// Ids go into the path as one percent-encoded segment; a blank id, "." or
// ".." fails with StateError before anything is sent.
class SocialHttp {
public:
    // `receiveTimeout` replaces the 30 s between bytes of an answer (tests).
    explicit SocialHttp(QString token, std::optional<QString> baseUrl = std::nullopt,
                        std::optional<std::chrono::milliseconds> receiveTimeout = std::nullopt);
    ~SocialHttp();

    SocialHttp(const SocialHttp &) = delete;
    SocialHttp &operator=(const SocialHttp &) = delete;

    const QString &token() const { return m_token; }

    QCoro::Task<QList<Json>> friends();
    QCoro::Task<QList<Json>> friendInvites();
    QCoro::Task<> addFriend(QString toUserId, QString toUsername);
    QCoro::Task<> respondFriendInvite(QString inviteId, bool accept);
    QCoro::Task<> removeFriend(QString userId);
    QCoro::Task<QList<Json>> searchUsers(QString query);
    QCoro::Task<QList<Json>> dmMessages(QString userId);
    QCoro::Task<> sendDm(QString userId, QString username, QString text, std::optional<MultipartFile> file);
    QCoro::Task<QList<Json>> groups();
    QCoro::Task<> createGroup(QString name, QStringList memberUserIds);
    QCoro::Task<QList<Json>> groupInvites();
    QCoro::Task<> respondGroupInvite(QString inviteId, bool accept);
    QCoro::Task<> inviteToGroup(QString groupId, std::optional<QString> toUserId, std::optional<QString> toUsername);
    QCoro::Task<QList<Json>> groupMessages(QString groupId);
    QCoro::Task<> sendGroup(QString groupId, QString text, std::optional<MultipartFile> file);

    // Lenient reading of answers: a value that is not an object (list) reads
    // as an empty one.
    static Json _asMap(const Json &value);
    static Json _asList(const Json &value);
    // The records of a list answer: the objects under "items", in order; an
    // element that is no object reads as an empty one; a body that is no
    // object, or "items" that is no list, gives none.
    static QList<Json> readList(const Json &answer);
    // The one way the pages read a record's value: missing or null gives
    // `fallback`, a text itself, any other value its JSON text form.
    static QString text(const Json &record, std::string_view key, const QString &fallback = {});

    // A file part for a message, opened now and streamed from that open file
    // when sent; its media type comes from the name's extension. Fails with
    // HttpError (connection kind) when the file cannot be opened.
    static MultipartFile filePart(const QString &path, const QString &fileName);

private:
    QCoro::Task<Json> send(HttpRequest request);
    // A write: a 2xx answer succeeds whatever its body holds.
    QCoro::Task<> write(HttpRequest request);
    QCoro::Task<QList<Json>> list(HttpRequest request);
    HttpRequest sendBody(HttpRequest request, const QString &text, const std::optional<QString> &friendName,
                         std::optional<MultipartFile> file) const;

    QString m_token;
    // Shared with every call in flight, so a call outlives its client safely.
    std::shared_ptr<HttpClient> m_client;
};

} // namespace zl
