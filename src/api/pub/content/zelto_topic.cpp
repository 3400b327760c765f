/*
 * Reads a topic's four fields from its JSON object; the count comes from the key "article_count".
 */
#include "api/pub/content/zelto_topic.h"

namespace zl {

ZeltoTopic ZeltoTopic::fromJson(const Json &json)
{
    ZeltoTopic m;
    m.id = json::string(json, "id");
    m.name = json::string(json, "name");
    m.description = json::string(json, "description");
    m.articleCount = json::integer(json, "article_count");
    return m;
}

} // namespace zl
