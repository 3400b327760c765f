/*
 * Reads one past submission; without a "validation_state" it stays "pending".
 */
#include "api/pub/runtime/zelto_question_runtime_submission.h"

namespace zl {

ZeltoQuestionRuntimeSubmission ZeltoQuestionRuntimeSubmission::fromJson(const Json &json)
{
    ZeltoQuestionRuntimeSubmission m;
    m.id = json::string(json, "id");
    m.flag = json::string(json, "flag");
    m.wpMarkdown = json::string(json, "wp_markdown");
    m.validationState = json::string(json, "validation_state", m.validationState);
    m.createdAt = json::string(json, "created_at");
    // These keys have no field in the struct, so they are checked as strings and their values
    // dropped.
    json::checkString(json, "session_id");
    json::checkString(json, "question_id");
    json::checkString(json, "updated_at");
    return m;
}

} // namespace zl
