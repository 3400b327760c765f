#pragma once

#include "platform/json.h"

#include <QString>

namespace zl {

// An uploaded file of the blog.
struct ZeltoBlogAsset {
    QString url;

    static ZeltoBlogAsset fromJson(const Json &json);
};

} // namespace zl
