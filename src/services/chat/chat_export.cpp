/*
 * Turns a conversation into one text: a head with the time, id and title, then a numbered section
 * for each message in list order, with its tool runs below it. The lines are gathered in a list
 * and joined once at the end, and the caller gets the string back.
 */
#include "services/chat/chat_export.h"

#include "platform/text.h"

#include <QStringList>

namespace zl {

namespace {

QString roleLabel(Role role)
{
    switch (role) {
    case Role::user:
        return QStringLiteral("用户");
    case Role::assistant:
        return QStringLiteral("AI");
    case Role::system:
        break;
    }
    return QStringLiteral("系统");
}

} // namespace

QString ChatExport::isoLocal(const QDateTime &localNow)
{
    // The clock here keeps milliseconds: the microsecond digits are always zero.
    return localNow.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

QString ChatExport::build(const ChatSession &session, const QDateTime &localNow)
{
    // Without an id the session's own title is ignored and the fixed one is shown. The empty last
    // entry becomes the blank line before the first message.
    QStringList lines{
        QStringLiteral("# ZeltoLab Chat 导出"),
        QStringLiteral("导出时间: ") + isoLocal(localNow),
        QStringLiteral("会话ID: ") + session.id.value_or(QStringLiteral("local-draft")),
        QStringLiteral("会话标题: ") + (session.id ? session.title : QStringLiteral("新建对话")),
        QString(),
    };
    for (qsizetype i = 0; i < session.messages.size(); ++i) {
        const ChatMessage &m = session.messages[i];
        lines.push_back(QStringLiteral("## %1. ").arg(i + 1) + roleLabel(m.role));
        const QString text = trimText(m.text);
        lines.push_back(text.isEmpty() ? QStringLiteral("(空内容)") : text);
        if (!m.toolRuns.isEmpty()) {
            lines.push_back(QString());
            lines.push_back(QStringLiteral("[tools]"));
            for (const LiveToolRun &run : m.toolRuns) {
                lines.push_back(QStringLiteral("- command: ") + run.command);
                if (!isBlank(run.status))
                    lines.push_back(QStringLiteral("  status: ") + run.status);
                if (!isBlank(run.output))
                    lines.push_back(QStringLiteral("  output: ") + trimText(run.output));
                if (!isBlank(run.log))
                    lines.push_back(QStringLiteral("  log: ") + trimText(run.log));
            }
        }
        lines.push_back(QString());
    }
    // Each message leaves an empty entry behind it, which parts it from the next; after the last
    // one it is only trailing space and is cut.
    return trimRight(lines.join(u'\n'));
}

} // namespace zl
