#include "api/pub/content/zelto_resource.h"

namespace zl {

ZeltoResource ZeltoResource::fromJson(const Json &json)
{
    ZeltoResource m;
    m.id = json::string(json, "id");
    m.title = json::string(json, "title");
    m.type = json::string(json, "type");
    m.summary = json::string(json, "summary");
    m.url = json::string(json, "url");
    m.tags = json::stringList(json, "tags");
    // Not kept; a wrong type still fails the answer.
    json::checkString(json, "updated_at");
    return m;
}

} // namespace zl
