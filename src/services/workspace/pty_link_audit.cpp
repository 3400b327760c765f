#include "services/workspace/pty_link_audit.h"

#include "platform/text.h"

namespace zl {

void PtyLinkAudit::trackShellInput(const QString &input)
{
    // The terminal wraps every paste in these markers while the shell asks
    // for bracketed paste (bash does from 5.1 on); they are not keys.
    QString data = input;
    data.remove(QLatin1String("\x1b[200~"));
    data.remove(QLatin1String("\x1b[201~"));
    if (data.isEmpty() || data.contains(QChar(27)))
        return;
    for (qsizetype i = 0; i < data.size(); ++i) {
        const QChar c = data.at(i);
        const ushort u = c.unicode();
        if (u == '\r' || u == '\n') {
            recordExecutedCommand(m_typedCommandLine);
            m_typedCommandLine.clear();
        } else if (u == 8 || u == 127) {
            if (m_typedCommandLine.isEmpty())
                continue;
            // One code point: a surrogate pair goes as a whole.
            qsizetype cut = m_typedCommandLine.size() - 1;
            if (cut > 0 && m_typedCommandLine.at(cut).isLowSurrogate()
                && m_typedCommandLine.at(cut - 1).isHighSurrogate())
                --cut;
            m_typedCommandLine.truncate(cut);
        } else if (u == '\t') {
            m_typedCommandLine += QLatin1Char(' ');
        } else if (u >= 32) {
            m_typedCommandLine += c;
            if (c.isHighSurrogate() && i + 1 < data.size() && data.at(i + 1).isLowSurrogate())
                m_typedCommandLine += data.at(++i);
            if (m_typedCommandLine.size() > kMaxLineLength) {
                m_typedCommandLine = m_typedCommandLine.right(kMaxLineLength);
                // Never keep half of a surrogate pair.
                if (m_typedCommandLine.at(0).isLowSurrogate())
                    m_typedCommandLine.remove(0, 1);
            }
        }
    }
}

void PtyLinkAudit::recordExecutedCommand(const QString &command)
{
    const QString trimmed = trimText(command);
    if (trimmed.isEmpty())
        return;
    if (!m_executedCommands.isEmpty() && m_executedCommands.last() == trimmed)
        return;
    m_executedCommands.push_back(trimmed);
    while (m_executedCommands.size() > kMaxCommands)
        m_executedCommands.removeFirst();
}

} // namespace zl
