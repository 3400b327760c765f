// Guarded command execution: one command run in the session through the
// platform's command guard.
#include "services/workspace/question_solving_workspace_state.h"

#include "platform/errors.h"
#include "platform/text.h"
#include "services/core/pub_api_executor.h"
#include "services/workspace/workspace_guard_reason.h"

#include <utility>

namespace zl {

QString QuestionSolvingWorkspaceState::_guardReasonLabel(const QString &reason)
{
    return WorkspaceGuardReason::label(reason);
}

// Gives up the current run. The generation moves first, so if the cancellation wakes the waiting
// run, it already finds itself stale and shows nothing.
void QuestionSolvingWorkspaceState::stopExecRun()
{
    ++m_execGeneration;
    m_execStallTimer.reset();
    // The request goes too, so that the command given up does not go on
    // beside the next one.
    if (const std::shared_ptr<CancelToken> cancel = std::exchange(m_execCancel, nullptr))
        cancel->cancel(QStringLiteral("exec_stalled"));
}

// Runs one command and shows its outcome as status, terminal lines and a notice. The generation
// ties the waiting coroutine and its stall timer together: whichever finds it changed does nothing
// more.
QCoro::Task<> QuestionSolvingWorkspaceState::_runGuardedExecCommand(QString command)
{
    // Commands are not queued. One that arrives during a run, from the assistant for instance, is
    // dropped without a notice.
    if (_execRunning)
        co_return;
    const QString id = trimText(_sessionId);
    const QString cmd = trimText(command);
    if (id.isEmpty()) {
        if (m_mounted)
            emit notice(QStringLiteral("会话未建立，无法执行命令"));
        co_return;
    }
    if (cmd.isEmpty()) {
        if (m_mounted)
            emit notice(QStringLiteral("请输入要执行的命令"));
        co_return;
    }
    if (!m_mounted)
        co_return;
    auto self = shared_from_this();
    _execRunning = true;
    refresh();
    // Remembered by both the timer and this coroutine. stopExecRun or a later run moves the member
    // on and so makes this run stale.
    const int generation = ++m_execGeneration;
    const std::shared_ptr<CancelToken> cancel = CancelToken::create();
    // The member is what stopExecRun cancels; the local copy goes into the request itself.
    m_execCancel = cancel;
    // Nothing restarts this timer, so it limits the whole run, not the gap between outputs.
    m_execStallTimer = m_timers->start(kExecStallMs, false, [this, generation] {
        if (generation != m_execGeneration)
            return;
        // Not destroyed inside its own tick.
        m_firedExecStallTimer = std::move(m_execStallTimer);
        // The timer was moved away above, so the reset inside this call finds an empty member.
        stopExecRun();
        if (!m_mounted)
            return;
        _aiStatus = QStringLiteral("执行失败");
        // Cleared here because the abandoned coroutine returns early and would leave the workspace
        // busy for good.
        _execRunning = false;
        refresh();
        emit notice(QStringLiteral("执行失败: 超时"));
    });

    std::optional<ZeltoQuestionRuntimeExecResult> result;
    // Stored, so that the check for a stale run below covers results and errors alike.
    std::exception_ptr failure;
    try {
        PubApiTask<ZeltoQuestionRuntimeExecResult> run = [id, cmd, cancel](ZeltoPubApi &api) {
            return api.execQuestionRuntimeCommand(id, cmd, cancel);
        };
        QCoro::Task<ZeltoQuestionRuntimeExecResult> pending =
            PubApiExecutor::runWithOptionalLocalFallback(run, false);
        result = co_await std::move(pending);
    } catch (...) {
        failure = std::current_exception();
    }

    // A page that has gone, or a run given up as stalled: nothing is shown.
    if (!m_mounted || generation != m_execGeneration)
        co_return;
    m_execStallTimer.reset();
    m_execCancel.reset();

    // Commands, levels and reasons stay on one line with their control
    // characters shown; outputs keep their line breaks and colours
    // (_terminalWriteLine shows every other control).
    const auto visible = &WorkspaceGuardReason::visibleControls;
    // A result means the command was run, though it may have failed. Exit code 2 with error "no
    // such file" adds the line "[exec] exit=2 no such file".
    if (result) {
        const ZeltoQuestionRuntimeExecResult r = *result;
        _aiStatus = r.success ? QStringLiteral("空闲") : QStringLiteral("命令执行失败");
        refresh();
        // Reached only with a result, so commands the guard refused, or whose request failed, are
        // not recorded.
        _recordExecutedCommand(cmd);
        _terminalWriteLine(QStringLiteral("[exec/") + visible(r.level) + QStringLiteral("] $ ") + visible(cmd));
        if (!isBlank(r.output))
            _terminalWriteLine(r.output);
        if (!r.success)
            _terminalWriteLine(QStringLiteral("[exec] exit=") + QString::number(r.exitCode) + QLatin1Char(' ')
                               + r.error);
        emit notice(QStringLiteral("执行完成 (") + r.level + QStringLiteral(") ") + _guardReasonLabel(r.reason));
    } else {
        // Thrown again to sort the error by type: a guard refusal is explained in the terminal
        // too, other failures only in the status and a notice.
        try {
            std::rethrow_exception(failure);
        } catch (const ZeltoQuestionRuntimeExecGuardException &g) {
            _aiStatus = QStringLiteral("命令被风控拦截");
            refresh();
            _terminalWriteLine(QStringLiteral("[guard/") + visible(g.level()) + QStringLiteral("] ")
                               + visible(_guardReasonLabel(g.reason())));
            emit notice(QStringLiteral("命令被拒绝: ") + _guardReasonLabel(g.reason()));
        } catch (const HttpError &e) {
            _aiStatus = QStringLiteral("执行失败");
            refresh();
            emit notice(QStringLiteral("执行失败 (HTTP ") + QString::number(e.status().value_or(0))
                        + QStringLiteral(")"));
        } catch (...) {
            _aiStatus = QStringLiteral("执行失败");
            refresh();
            emit notice(QStringLiteral("执行失败: ") + describeError(std::current_exception()));
        }
    }
    // Slots connected directly to notice run before emit returns and may have changed m_mounted,
    // so it is tested again.
    if (m_mounted) {
        _execRunning = false;
        refresh();
    }
}

} // namespace zl
