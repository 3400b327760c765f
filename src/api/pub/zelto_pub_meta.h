#pragma once

#include "platform/json.h"

namespace zl {

// Paging of a content list answer ("meta").
struct ZeltoPubMeta {
    qint64 page = 1;
    qint64 pageSize = 0;
    qint64 total = 0;
    bool hasNext = false;

    static ZeltoPubMeta fromJson(const Json &json);
};

} // namespace zl
