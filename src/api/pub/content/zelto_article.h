#pragma once

#include "platform/json.h"

#include <QString>

namespace zl {

// An article or a blog post.
struct ZeltoArticle {
    QString id;
    QString title;
    QString excerpt;
    QString contentMd;
    QString author;
    QString topicId;
    QString coverImage;
    QString publishedAt;
    qint64 readTimeMin = 0;
    QString link;

    static ZeltoArticle fromJson(const Json &json);
};

} // namespace zl
