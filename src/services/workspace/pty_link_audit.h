#pragma once

#include <QString>
#include <QStringList>

namespace zl {

// The commands a trainee typed into the terminal, as the review reads them:
// the line being typed, and the lines ended with Enter, oldest first.
class PtyLinkAudit {
public:
    static constexpr int kMaxLineLength = 420;
    static constexpr int kMaxCommands = 400;

    // Follows one piece of input that was sent to the shell. The paste
    // markers are dropped first; input that still holds an escape character
    // (cursor and function keys) is left out whole, since its effect on the
    // line cannot be known here.
    void trackShellInput(const QString &input);
    // Trimmed; empty commands and a repeat of the last one are not recorded.
    void recordExecutedCommand(const QString &command);

    const QString &typedCommandLine() const { return m_typedCommandLine; }
    const QStringList &executedCommands() const { return m_executedCommands; }

private:
    QString m_typedCommandLine;
    QStringList m_executedCommands;
};

} // namespace zl
