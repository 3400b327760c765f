#include "api/pub/runtime/zelto_question_runtime_item.h"

namespace zl {

ZeltoQuestionRuntimeItem ZeltoQuestionRuntimeItem::fromJson(const Json &json)
{
    ZeltoQuestionRuntimeItem m;
    m.questionId = json::string(json, "question_id");
    // Defaults apply to a missing or null key only: an empty kind stays empty.
    m.resourceKind = json::string(json, "resource_kind", m.resourceKind);
    m.resourceId = json::string(json, "resource_id");
    m.resourceName = json::string(json, "resource_name");
    m.status = json::string(json, "status", m.status);
    m.health = json::string(json, "health", m.health);
    m.intro = json::string(json, "intro");
    json::checkString(json, "image_ref");
    return m;
}

} // namespace zl
