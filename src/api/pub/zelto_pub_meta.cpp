#include "api/pub/zelto_pub_meta.h"

namespace zl {

ZeltoPubMeta ZeltoPubMeta::fromJson(const Json &json)
{
    ZeltoPubMeta m;
    m.page = json::integer(json, "page", 1);
    m.pageSize = json::integer(json, "page_size", 0);
    m.total = json::integer(json, "total", 0);
    m.hasNext = json::boolean(json, "has_next", false);
    // Not kept, but a wrong type here still means a broken answer.
    json::checkString(json, "next_cursor");
    json::checkString(json, "version");
    return m;
}

} // namespace zl
