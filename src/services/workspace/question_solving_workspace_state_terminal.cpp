// The terminal of the solving workspace and its link to the session's shell.
#include "services/workspace/question_solving_workspace_state.h"

#include "platform/terminal/terminal_visible_text.h"
#include "platform/text.h"

namespace zl {

void QuestionSolvingWorkspaceState::_bootShellTerminal()
{
    _terminalWriteLine(QStringLiteral("Zelto Runtime Shell"));
    _terminalWriteLine(QStringLiteral("PTY 初始化中..."));
}

void QuestionSolvingWorkspaceState::_terminalWriteLine(const QString &text)
{
    // Outputs and logs come from the session and the assistant: they keep
    // their colours but may not move the cursor or ask the terminal for an
    // answer, which would reach the shell as if typed.
    if (_shellTerminal)
        _shellTerminal->write(TerminalVisibleText::render(text) + QStringLiteral("\r\n"));
    _ingestFlagsFromText(text, QStringLiteral("shell"), true);
    _captureHtmlPreviewFromTerminal(text);
}

void QuestionSolvingWorkspaceState::writeShellOutput(const QString &data)
{
    if (_shellTerminal)
        _shellTerminal->write(data);
    // A page that has gone schedules no scan.
    if (!m_disposed)
        m_flags->ingestShellOutput(data, true);
}

void QuestionSolvingWorkspaceState::_connectPtyIfReady()
{
    m_pty->connectIfReady(_sessionId, _authToken.value_or(QString()));
}

void QuestionSolvingWorkspaceState::_closePty()
{
    m_pty->close();
}

void QuestionSolvingWorkspaceState::_reconnectPty()
{
    _closePty();
    // A page that has gone opens nothing new.
    if (m_mounted)
        _connectPtyIfReady();
}

void QuestionSolvingWorkspaceState::_onShellTerminalOutput(const QString &data)
{
    if (!m_mounted)
        return;
    m_pty->sendInput(data, _sessionId, _authToken.value_or(QString()));
}

void QuestionSolvingWorkspaceState::_sendShellCommandFromInput()
{
    const QString command = trimText(_shellInputText);
    if (command.isEmpty())
        return;
    _shellInputText.clear();
    _onShellTerminalOutput(command + QStringLiteral("\r"));
    refresh();
}

void QuestionSolvingWorkspaceState::_trackShellInputForAudit(const QString &data)
{
    m_pty->audit().trackShellInput(data);
}

void QuestionSolvingWorkspaceState::_recordExecutedCommand(const QString &command)
{
    m_pty->audit().recordExecutedCommand(command);
}

} // namespace zl
