// The workspace review: local grading first, then the platform's review of
// the same lines, with a stricter second pass for high scores.
#include "services/workspace/question_solving_workspace_state.h"

#include "platform/detached_task.h"
#include "platform/errors.h"
#include "platform/text.h"
#include "services/core/pub_api_executor.h"
#include "services/workspace/workspace_review.h"

#include <QCoreApplication>

#include <coroutine>

namespace zl {

namespace {

const QString kFallbackNote = QStringLiteral("远程评定不可用，已回退本地评定");

// The first of the platform's answer and the deadline.
struct RemoteReviewWait {
    std::optional<Json> answer;
    std::exception_ptr failure;
    // The first outcome wins: the request and the deadline both test this before they write
    // anything.
    bool settled = false;
    // Null until the awaiting coroutine suspends, and null again once its resumption is queued.
    std::coroutine_handle<> waiter;

    // The answer or the failure must be stored before this call. Without a waiter it only sets the
    // flag, and await_ready then lets the coroutine pass without suspending.
    void settle()
    {
        settled = true;
        if (!waiter)
            return;
        // Resumed from the event loop, never from inside a timer's tick or a
        // reply handler that is still running.
        const std::coroutine_handle<> handle = waiter;
        // Cleared before the resumption is queued, so one handle cannot be resumed twice.
        waiter = {};
        QMetaObject::invokeMethod(QCoreApplication::instance(), [handle] { handle.resume(); }, Qt::QueuedConnection);
    }
};

struct RemoteReviewSettled {
    // A plain pointer is enough, since remoteReview holds the shared wait in its own frame while
    // it is suspended.
    RemoteReviewWait *wait;
    bool await_ready() const noexcept { return wait->settled; }
    void await_suspend(std::coroutine_handle<> handle) noexcept { wait->waiter = handle; }
    void await_resume() const noexcept {}
};

// Takes everything by value and shares the wait, because after a timeout it may run on when
// remoteReview has already returned.
QCoro::Task<> requestRemoteReview(std::shared_ptr<RemoteReviewWait> wait, QString sessionId, QString questionId,
                                  QStringList wpLines, QStringList commands, QString basis, bool strict)
{
    try {
        PubApiTask<Json> review = [sessionId, questionId, wpLines, commands, basis, strict](ZeltoPubApi &api) {
            return api.reviewQuestionRuntimeWorkspace(sessionId, questionId, wpLines, commands, basis, strict);
        };
        auto pending = PubApiExecutor::runWithOptionalLocalFallback(review, false);
        Json answer = co_await std::move(pending);
        // An answer that comes after the deadline is dropped.
        if (!wait->settled) {
            wait->answer = std::move(answer);
            wait->settle();
        }
    } catch (...) {
        // A late error is swallowed as well; the review has already gone on without it.
        if (!wait->settled) {
            wait->failure = std::current_exception();
            wait->settle();
        }
    }
}

} // namespace

void QuestionSolvingWorkspaceState::_runAiWorkspaceReview()
{
    if (_reviewRunning)
        return;
    runDetached(reviewWorkspace(), QStringLiteral("workspace review"));
}

// Races the detached request against a timer and returns the answer, or throws the request's error
// or the timeout.
QCoro::Task<Json> QuestionSolvingWorkspaceState::remoteReview(QStringList wpLines, QStringList commands,
                                                              QString basis, bool strict)
{
    auto wait = std::make_shared<RemoteReviewWait>();
    runDetached(requestRemoteReview(wait, _sessionId, m_question.id, wpLines, commands, basis, strict),
                QStringLiteral("workspace review request"));
    // The timer holds only a weak reference, so a tick after the wait is gone finds nothing to
    // settle.
    std::weak_ptr<RemoteReviewWait> weak = wait;
    std::unique_ptr<RunningTimer> deadline = m_timers->start(kReviewTimeoutMs, false, [weak] {
        const auto w = weak.lock();
        if (!w || w->settled)
            return;
        w->failure = std::make_exception_ptr(PlainError(QStringLiteral("workspace review timed out")));
        w->settle();
    });
    co_await RemoteReviewSettled{wait.get()};
    // Resumption comes through the event queue, so the timer is not destroyed here from inside its
    // own tick.
    deadline.reset();
    // Once settled, a wait without a failure must hold an answer, which is why the dereference
    // below needs no test.
    if (wait->failure)
        std::rethrow_exception(wait->failure);
    co_return std::move(*wait->answer);
}

// Starts from the local result and replaces it only with a platform answer that could be parsed,
// so an outage still leaves a grade. The strict pass then applies to whichever result stands.
QCoro::Task<> QuestionSolvingWorkspaceState::reviewWorkspace()
{
    auto self = shared_from_this();
    if (_reviewRunning)
        co_return;
    const WorkspaceReview review(m_question);
    // The lines of the moment of the press: later edits do not reach this review.
    const QStringList wpLines = WorkspaceReview::_collectWpAuditLines(_wpText);
    const QStringList commands = _executedCommands();
    // Either WP lines or commands are enough for a review; only when both are missing is it
    // refused.
    if (wpLines.isEmpty() && commands.isEmpty()) {
        emit notice(QStringLiteral("没有可评定的 WP 或命令记录"));
        co_return;
    }
    // Nothing suspends between the test at the top and this line, so two presses cannot both get
    // past it.
    _reviewRunning = true;
    _reviewMessage = QStringLiteral("评定中...");
    refresh();

    const QString basis = review._buildReferenceBasis();
    WorkspaceReviewResult result = review._evaluateWorkspaceLocal(commands, basis, false, wpLines);
    result.summary = WorkspaceReview::kLocalSummary;
    QString note;

    if (!isBlank(_sessionId)) {
        try {
            QCoro::Task<Json> pending = remoteReview(wpLines, commands, basis, false);
            const Json answer = co_await std::move(pending);
            // An answer that does not parse leaves the local result in place, without the fallback
            // note, which is set only on an error.
            if (auto remote = review._parseRemoteReviewResult(answer, commands, basis, false, wpLines))
                result = std::move(*remote);
        } catch (...) {
            note = kFallbackNote;
        }
    }

    // The stricter score replaces the first even when lower: a first 95 and a strict 82 give a
    // final score of 82 with rawInitialScore 95. A first score of 89 is not rechecked.
    if (result.score >= 90) {
        WorkspaceReviewResult recheck = review._evaluateWorkspaceLocal(commands, basis, true, wpLines);
        // If the first pass stayed local, the platform is not asked again, which spares a second
        // wait for the deadline.
        if (result.remoteUsed && !isBlank(_sessionId)) {
            try {
                QCoro::Task<Json> pending = remoteReview(wpLines, commands, basis, true);
                const Json answer = co_await std::move(pending);
                if (auto remote = review._parseRemoteReviewResult(answer, commands, basis, true, wpLines))
                    recheck = std::move(*remote);
            } catch (...) {
                // The strict local result stands.
            }
        }
        recheck.rechecked = true;
        // Has to be read before the next line overwrites result.
        recheck.rawInitialScore = result.score;
        result = std::move(recheck);
        // Replaces the fallback note too, so after a recheck the message no longer says that the
        // first pass was local.
        note = QStringLiteral("分数>=90，已执行重评");
    } else if (note.isEmpty()) {
        note = QStringLiteral("评定完成");
    }

    if (!m_mounted)
        co_return;
    _reviewMessage = note;
    _reviewRunning = false;
    _reviewResult = std::move(result);
    refresh();
}

} // namespace zl
