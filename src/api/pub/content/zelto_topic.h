#pragma once

#include "platform/json.h"

#include <QString>

namespace zl {

// A topic of the question bank or of the blog.
struct ZeltoTopic {
    QString id;
    QString name;
    QString description;
    qint64 articleCount = 0;

    static ZeltoTopic fromJson(const Json &json);
};

} // namespace zl
