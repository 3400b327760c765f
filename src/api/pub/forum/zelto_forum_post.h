#pragma once

#include "platform/json.h"

#include <QString>

namespace zl {

// One post (the opening post or a reply) of a forum thread.
struct ZeltoForumPost {
    QString id;
    QString parentPostId;
    qint64 floorNo = 0;
    QString contentMd;
    QString authorUserId;
    QString authorName;
    QString authorAvatarUrl;
    QString createdAt;

    static ZeltoForumPost fromJson(const Json &json);
};

} // namespace zl
