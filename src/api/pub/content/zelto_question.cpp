/*
 * Builds one question record from a JSON object, key by key. It adds no validation of its own: the
 * json helpers settle what an absent or mistyped value gives.
 */
#include "api/pub/content/zelto_question.h"

namespace zl {

ZeltoQuestion ZeltoQuestion::fromJson(const Json &json)
{
    ZeltoQuestion m;
    m.id = json::string(json, "id");
    m.title = json::string(json, "title");
    m.track = json::string(json, "track");
    m.difficulty = json::string(json, "difficulty");
    m.status = json::string(json, "status");
    m.points = json::integer(json, "points");
    m.flagFormat = json::string(json, "flag_format");
    m.tags = json::stringList(json, "tags");
    m.description = json::string(json, "description");
    m.steps = json::stringList(json, "steps");
    return m;
}

} // namespace zl
