#include "api/pub/content/zelto_blog_asset.h"

namespace zl {

ZeltoBlogAsset ZeltoBlogAsset::fromJson(const Json &json)
{
    ZeltoBlogAsset m;
    m.url = json::string(json, "url");
    // Not kept; a wrong type still fails the answer.
    json::checkString(json, "id");
    json::checkString(json, "filename");
    json::checkString(json, "mime_type");
    json::checkString(json, "source_site");
    (void)json::optInteger(json, "size_bytes");
    return m;
}

} // namespace zl
