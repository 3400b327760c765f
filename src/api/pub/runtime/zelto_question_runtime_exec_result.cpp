/*
 * Reads a command's result. A missing "exit_code" keeps 1 and a missing "level" keeps "L0", so an
 * absent exit code does not read as zero.
 */
#include "api/pub/runtime/zelto_question_runtime_exec_result.h"

namespace zl {

ZeltoQuestionRuntimeExecResult ZeltoQuestionRuntimeExecResult::fromJson(const Json &json)
{
    ZeltoQuestionRuntimeExecResult m;
    m.success = json::boolean(json, "success");
    m.exitCode = json::integer(json, "exit_code", m.exitCode);
    m.output = json::string(json, "output");
    m.error = json::string(json, "error");
    m.level = json::string(json, "level", m.level);
    m.reason = json::string(json, "reason");
    return m;
}

} // namespace zl
