/*
 * Turns the live status and the tool runs into the panel's words, icon and chip count. It holds no
 * state, so each answer depends on the arguments alone.
 */
#include "services/chat/live_tool_panel_rules.h"

#include "platform/text.h"

#include <QStringList>

namespace zl {

QString LiveToolPanelRules::statusText(const QString &liveStatus)
{
    const QString text = trimText(liveStatus);
    return text.isEmpty() ? QStringLiteral("处理中...") : text;
}

// The order of the tests decides mixed texts: "命令失败" gives failed, because the failure words are
// looked for before the command words.
LiveToolPanelRules::StatusIcon LiveToolPanelRules::iconFor(const QString &statusText)
{
    const QString s = statusText.toLower();
    if (s.contains(QStringLiteral("完成")))
        return StatusIcon::done;
    if (s.contains(QStringLiteral("失败")) || s.contains(QStringLiteral("中断")) || s.contains(QStringLiteral("异常")))
        return StatusIcon::failed;
    if (s.contains(QStringLiteral("命令")) || s.contains(QStringLiteral("执行")))
        return StatusIcon::command;
    return StatusIcon::thinking;
}

qsizetype LiveToolPanelRules::chipCount(qsizetype runs, bool expanded)
{
    return expanded ? runs : std::min<qsizetype>(runs, kCollapsedChips);
}

QString LiveToolPanelRules::toggleText(qsizetype runs, bool expanded)
{
    // The collapsed list already shows two chips, so with two runs nothing is hidden. The 3 has to
    // stay one above kCollapsedChips.
    if (runs < 3)
        return QString();
    return expanded ? QStringLiteral("收起工具运行") : QStringLiteral("展开全部 (%1)").arg(runs);
}

QString LiveToolPanelRules::detailTitle(const LiveToolRun &run)
{
    // A reported outcome outranks the status word; without one, "running" gives "RUNNING  -
    // <command>".
    const QString word = !run.success ? run.status : *run.success ? QStringLiteral("ok") : QStringLiteral("failed");
    return word.toUpper() + QStringLiteral("  -  ") + run.command;
}

QString LiveToolPanelRules::detailBody(const LiveToolRun &run)
{
    QStringList parts;
    if (!isBlank(run.log))
        parts.push_back(trimText(run.log));
    if (!isBlank(run.output))
        parts.push_back(trimText(run.output));
    return parts.isEmpty() ? QStringLiteral("(no output)") : parts.join(QStringLiteral("\n\n"));
}

} // namespace zl
