/*
 * Reads the paging numbers from the top level of the answer and each element of "items" through
 * ZeltoQuestionRuntimeSubmission::fromJson, keeping the list's order.
 */
#include "api/pub/runtime/zelto_question_runtime_submission_page.h"

namespace zl {

ZeltoQuestionRuntimeSubmissionPage ZeltoQuestionRuntimeSubmissionPage::fromJson(const Json &json)
{
    ZeltoQuestionRuntimeSubmissionPage m;
    m.total = json::integer(json, "total");
    m.limit = json::integer(json, "limit", m.limit);
    m.offset = json::integer(json, "offset");
    for (const Json &e : json::asList(json::member(json, "items")))
        m.items.push_back(ZeltoQuestionRuntimeSubmission::fromJson(json::asMap(e)));
    return m;
}

} // namespace zl
