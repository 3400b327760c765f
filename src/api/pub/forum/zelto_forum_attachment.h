#pragma once

#include "platform/json.h"

#include <QString>

namespace zl {

// A file attached to a forum thread or post.
struct ZeltoForumAttachment {
    QString postId;
    QString uploaderName;
    QString filename;
    QString url;
    QString mimeType;
    qint64 sizeBytes = 0;

    static ZeltoForumAttachment fromJson(const Json &json);
};

} // namespace zl
