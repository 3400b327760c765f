/*
 * Builds a changed copy of a tool run, field by field.
 */
#include "services/chat/live_tool_run.h"

namespace zl {

LiveToolRun LiveToolRun::copyWith(std::optional<QString> newStatus, std::optional<QString> newOutput,
                                  std::optional<QString> newLog, std::optional<std::optional<bool>> newSuccess) const
{
    LiveToolRun copy = *this;
    if (newStatus)
        copy.status = std::move(*newStatus);
    if (newOutput)
        copy.output = std::move(*newOutput);
    if (newLog)
        copy.log = std::move(*newLog);
    // The outer optional means "change it"; an inner none sets the outcome back to not reported.
    if (newSuccess)
        copy.success = *newSuccess;
    return copy;
}

} // namespace zl
