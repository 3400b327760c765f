/*
 * Reads a heartbeat answer key by key; "expires_at" is kept as text, not parsed into a time.
 */
#include "api/pub/runtime/zelto_question_runtime_heartbeat.h"

namespace zl {

ZeltoQuestionRuntimeHeartbeat ZeltoQuestionRuntimeHeartbeat::fromJson(const Json &json)
{
    ZeltoQuestionRuntimeHeartbeat m;
    m.alive = json::boolean(json, "alive");
    m.ttl = json::integer(json, "ttl");
    m.expiresAt = json::string(json, "expires_at");
    return m;
}

} // namespace zl
