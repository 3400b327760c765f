#pragma once

#include "platform/json.h"

#include <QString>
#include <QStringList>

namespace zl {

// One forum thread.
struct ZeltoForumThread {
    QString id;
    QString title;
    QString contentMd;
    QString authorUserId;
    QString authorName;
    QString authorAvatarUrl;
    QString status;
    bool pinned = false;
    bool locked = false;
    qint64 replyCount = 0;
    qint64 viewCount = 0;
    QStringList tags;
    QString createdAt;

    static ZeltoForumThread fromJson(const Json &json);
};

// "author_avatar_url", else (only when that is absent or null) "avatar_url".
QString forumAvatarUrl(const Json &json);

} // namespace zl
