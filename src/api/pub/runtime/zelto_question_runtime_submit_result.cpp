/*
 * Reads the answer to a submission. "accepted" and "matched" are read independently, and a missing
 * "validation_state" leaves "pending".
 */
#include "api/pub/runtime/zelto_question_runtime_submit_result.h"

namespace zl {

ZeltoQuestionRuntimeSubmitResult ZeltoQuestionRuntimeSubmitResult::fromJson(const Json &json)
{
    ZeltoQuestionRuntimeSubmitResult m;
    m.accepted = json::boolean(json, "accepted");
    m.validationState = json::string(json, "validation_state", m.validationState);
    m.submissionId = json::string(json, "submission_id");
    m.matched = json::boolean(json, "matched");
    m.message = json::string(json, "message");
    return m;
}

} // namespace zl
