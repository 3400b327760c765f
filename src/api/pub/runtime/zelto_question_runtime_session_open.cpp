/*
 * Turns the answer describing a session into a struct, passing both port lists through
 * portsFromJson. Further keys are checked as strings but not stored.
 */
#include "api/pub/runtime/zelto_question_runtime_session_open.h"

namespace zl {

QList<qint64> ZeltoQuestionRuntimeSessionOpen::portsFromJson(const Json &value)
{
    QList<qint64> ports;
    for (const Json &e : json::asList(value)) {
        bool ok = false;
        // From "8080", "abc" and 0 only 8080 remains: "abc" leaves ok false, and 0 fails the test
        // below. A dropped element leaves no gap, so later ports move up.
        const qint64 port = json::textForm(e).toLongLong(&ok, 10);
        if (ok && port > 0)
            ports.push_back(port);
    }
    return ports;
}

ZeltoQuestionRuntimeSessionOpen ZeltoQuestionRuntimeSessionOpen::fromJson(const Json &json)
{
    ZeltoQuestionRuntimeSessionOpen m;
    m.sessionId = json::string(json, "session_id");
    m.expiresAt = json::string(json, "expires_at");
    m.topology = json::string(json, "topology");
    m.targetHost = json::string(json, "target_host");
    m.targetIp = json::string(json, "target_ip");
    m.targetNetwork = json::string(json, "target_network");
    m.targetPorts = portsFromJson(json::member(json, "target_ports"));
    m.publicHost = json::string(json, "public_host");
    m.publicPorts = portsFromJson(json::member(json, "public_ports"));
    m.publicAccessHint = json::string(json, "public_access_hint");
    m.accessHint = json::string(json, "access_hint");
    m.workspaceSkillToken = json::string(json, "workspace_skill_token");

    // Read for their type only.
    json::checkString(json, "question_id");
    json::checkString(json, "resource_kind");
    // "container_id" stands in for "resource_id" when that is missing or null. With a non-null
    // "resource_id", "container_id" is not checked at all.
    if (json::member(json, "resource_id").is_null())
        json::checkString(json, "container_id");
    else
        json::checkString(json, "resource_id");
    json::checkString(json, "session_mode");
    json::checkString(json, "intro");
    json::checkString(json, "workspace_skill_expires_at");
    json::checkString(json, "workspace_skill_prompt_version");
    json::checkString(json, "workspace_skill_sha256");
    return m;
}

} // namespace zl
