/*
 * Builds the availability from one answer object: the three counts come from its "summary" object,
 * and each element of "items" is read as a map by ZeltoQuestionRuntimeItem::fromJson, in list
 * order.
 */
#include "api/pub/runtime/zelto_question_runtime_availability.h"

namespace zl {

ZeltoQuestionRuntimeAvailability ZeltoQuestionRuntimeAvailability::fromJson(const Json &json)
{
    ZeltoQuestionRuntimeAvailability m;
    m.refreshedAt = json::string(json, "refreshed_at");
    const Json summary = json::asMap(json::member(json, "summary"));
    m.total = json::integer(summary, "total");
    m.running = json::integer(summary, "running");
    m.unhealthy = json::integer(summary, "unhealthy");
    for (const Json &e : json::asList(json::member(json, "items")))
        m.items.push_back(ZeltoQuestionRuntimeItem::fromJson(json::asMap(e)));
    return m;
}

} // namespace zl
