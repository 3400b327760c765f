#include "api/pub/content/zelto_project_update.h"

namespace zl {

ZeltoProjectUpdate ZeltoProjectUpdate::fromJson(const Json &json)
{
    ZeltoProjectUpdate m;
    m.id = json::string(json, "id");
    m.title = json::string(json, "title");
    m.summary = json::string(json, "summary");
    m.tags = json::stringList(json, "tags");
    m.status = json::string(json, "status");
    m.link = json::string(json, "link");
    // Not kept; a wrong type still fails the answer.
    json::checkString(json, "cover_image");
    json::checkString(json, "published_at");
    return m;
}

} // namespace zl
