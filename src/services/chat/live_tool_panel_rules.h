#pragma once

#include "services/chat/live_tool_run.h"

#include <QString>

namespace zl {

// The words of the live tool panel and of a tool run's detail window.
class LiveToolPanelRules {
public:
    static constexpr int kCollapsedChips = 2;

    enum class StatusIcon { done, failed, command, thinking };

    // The trimmed status, or "处理中..." when blank.
    static QString statusText(const QString &liveStatus);
    static StatusIcon iconFor(const QString &statusText);
    // Chips listed: all, or the first two.
    static qsizetype chipCount(qsizetype runs, bool expanded);
    // "" when no toggle is offered (fewer than three runs).
    static QString toggleText(qsizetype runs, bool expanded);
    // "<STATUS WORD>  -  <command>"
    static QString detailTitle(const LiveToolRun &run);
    // The log, a blank line, the output; "(no output)" when both are blank.
    static QString detailBody(const LiveToolRun &run);
};

} // namespace zl
