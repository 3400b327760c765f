/*
 * Submits flags with their WriteUps, lists and deletes stored submissions, and words the outcomes
 * for the user. Platform operations wrap an API call in a task, hand it to PubApiExecutor and
 * await it; a failure travels on as an exception, which the caller passes to the failure-text
 * function for its place in the interface. submitDraft is the one path with several steps: it
 * looks for a known session in the session cache and the workspace snapshots, opens one if neither
 * has it, submits, and then closes only what it opened. Nothing is stored here between calls.
 */
#include "services/question_bank/question_submission_flows.h"

#include "platform/detached_task.h"
#include "platform/errors.h"
#include "platform/http_client.h"
#include "platform/text.h"
#include "platform/timestamps.h"
#include "services/core/pub_api_executor.h"
#include "services/core/sign_in_scope.h"
#include "services/question_bank/question_runtime_error_name.h"
#include "services/question_bank/question_runtime_session_cache.h"
#include "services/workspace/question_solving_workspace_state.h"

namespace zl {

namespace {

// Rethrowing is the only way to look inside an exception_ptr. The error is returned as a copy, so
// it stays usable after the handler ends. A null pointer and any other exception type both give
// nullopt, which sends callers to their describeError branch.
std::optional<HttpError> httpErrorIn(const std::exception_ptr &failure)
{
    try {
        if (failure)
            std::rethrow_exception(failure);
    } catch (const HttpError &error) {
        return error;
    } catch (...) {
    }
    return std::nullopt;
}

// The close's outcome is of no concern to the submission.
QCoro::Task<> closeQuietly(QString sessionId)
{
    // This coroutine runs detached, so nobody awaits its exception; the catch-all ends it here.
    // The id is taken by value because the caller may have finished before the close does.
    try {
        PubApiTask<bool> close = [sessionId](ZeltoPubApi &api) { return api.closeQuestionRuntimeSession(sessionId); };
        auto pending = PubApiExecutor::runWithOptionalLocalFallback(close, false);
        co_await std::move(pending);
    } catch (...) {
    }
}

struct DraftOutcome {
    ZeltoQuestionRuntimeSubmitResult result;
    // The session this submission opened, to be closed afterwards.
    QString openedSessionId;
};

} // namespace

QCoro::Task<ZeltoQuestionRuntimeSubmitResult> QuestionSubmissionFlows::submitWithSession(QString sessionId, QString flag,
                                                                                        QString wpMarkdown)
{
    PubApiTask<ZeltoQuestionRuntimeSubmitResult> submit = [sessionId, flag, wpMarkdown](ZeltoPubApi &api) {
        return api.submitQuestionRuntimeResult(sessionId, flag, wpMarkdown);
    };
    auto pending = PubApiExecutor::runWithOptionalLocalFallback(submit, false);
    co_return co_await std::move(pending);
}

// Checks two sources in order, the session cache and then the workspace snapshots, and takes the
// first usable id. The returned id is trimmed and never blank, so submitDraft can send it without
// another check.
std::optional<QString> QuestionSubmissionFlows::knownLiveSessionId(const QString &questionId)
{
    const QString id = trimText(questionId);
    if (id.isEmpty())
        return std::nullopt;
    const QString user = SignInScope::instance().userKey();
    // The cache is asked under the current user key, so a session cached for another account is
    // not picked up. An entry with a blank session id does not end the search; the snapshots are
    // still tried.
    if (const auto cached = QuestionRuntimeSessionCache::shared().activeEnvForQuestion(user, id)) {
        if (!isBlank(cached->session.sessionId))
            return trimText(cached->session.sessionId);
    }
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QString prefix = QuestionSolvingWorkspaceState::workspaceCacheQuestionPrefix(id);
    const auto &snapshots = QuestionSolvingWorkspaceState::_workspaceAiSnapshots();
    // Snapshot keys start with the question's prefix, so one question can have several entries.
    // The first that passes the tests wins in the container's own order, which is not necessarily
    // the newest.
    for (auto it = snapshots.cbegin(); it != snapshots.cend(); ++it) {
        const WorkspaceAiBackgroundSnapshot &s = it.value();
        if (!it.key().startsWith(prefix) || isBlank(s.sessionId) || s.sessionOpenFailed)
            continue;
        // Only a valid save time can rule a snapshot out. An age of exactly kSnapshotLifeMs still
        // passes, one millisecond more does not, and a snapshot without a valid time is accepted.
        if (s.savedAt.isValid() && s.savedAt.msecsTo(now) > QuestionSolvingWorkspaceState::kSnapshotLifeMs)
            continue;
        return trimText(s.sessionId);
    }
    return std::nullopt;
}

// Parameters are taken by value because the coroutine outlives the caller's expressions once it
// suspends. The session is chosen before the task starts; a known id leaves `opened` empty, and
// that empty string is what later prevents closing a session that belongs to the sheet or
// workspace.
QCoro::Task<ZeltoQuestionRuntimeSubmitResult> QuestionSubmissionFlows::submitDraft(ZeltoQuestion question,
                                                                                  QuestionSubmissionDraft draft)
{
    const QString questionId = question.id;
    const std::optional<QString> known = knownLiveSessionId(questionId);
    // Filled in by the task as soon as the open answered, so that a failed
    // submit still closes the session it opened.
    auto opened = std::make_shared<QString>();
    // The lambda is itself a coroutine, and its captures live in the closure rather than in the
    // coroutine frame. The closure must therefore stay alive until the task has finished. `opened`
    // is shared so that the id remains readable out here even when the task ends by throwing.
    PubApiTask<ZeltoQuestionRuntimeSubmitResult> submit =
        [questionId, known, draft, opened](ZeltoPubApi &api) -> QCoro::Task<ZeltoQuestionRuntimeSubmitResult> {
        QString sessionId;
        if (known) {
            sessionId = *known;
        } else {
            auto open = api.openPrivateQuestionRuntimeSession(questionId);
            const ZeltoQuestionRuntimeSessionOpen session = co_await std::move(open);
            sessionId = session.sessionId;
            *opened = sessionId;
        }
        auto send = api.submitQuestionRuntimeResult(sessionId, draft.flag, draft.wpMarkdown);
        co_return co_await std::move(send);
    };
    auto pending = PubApiExecutor::runWithOptionalLocalFallback(submit, false);
    std::exception_ptr failure;
    ZeltoQuestionRuntimeSubmitResult result;
    // The failure is kept instead of leaving at once, so that the close below runs on both paths.
    // If the open itself failed, `opened` is still empty and there is nothing to close.
    try {
        result = co_await std::move(pending);
    } catch (...) {
        failure = std::current_exception();
    }
    // The close starts only after the submit has ended, because the submit needs the session. It
    // is detached, so a slow or failing close neither delays nor replaces the submit's result.
    if (!isBlank(*opened))
        runDetached(closeQuietly(*opened), QStringLiteral("submission session close"));
    if (failure)
        std::rethrow_exception(failure);
    co_return result;
}

QCoro::Task<ZeltoQuestionRuntimeSubmissionPage> QuestionSubmissionFlows::listSubmissions(QString questionId)
{
    PubApiTask<ZeltoQuestionRuntimeSubmissionPage> list = [questionId](ZeltoPubApi &api) {
        return api.listQuestionRuntimeSubmissions(questionId);
    };
    auto pending = PubApiExecutor::runWithOptionalLocalFallback(list, false);
    co_return co_await std::move(pending);
}

QCoro::Task<> QuestionSubmissionFlows::deleteSubmission(QString submissionId)
{
    PubApiTask<void> remove = [submissionId](ZeltoPubApi &api) {
        return api.deleteQuestionRuntimeSubmission(submissionId);
    };
    auto pending = PubApiExecutor::runWithOptionalLocalFallback(remove, false);
    co_await std::move(pending);
}

// Acceptance is tested first: a result that was not accepted is reported as such whatever
// `matched` says. An accepted but unmatched result shows the platform's validation state and
// message as they came.
QString QuestionSubmissionFlows::resultMessage(const ZeltoQuestionRuntimeSubmitResult &result)
{
    if (!result.accepted)
        return QStringLiteral("提交未被接收");
    if (result.matched)
        return QStringLiteral("提交成功：Flag 正确");
    return QStringLiteral("提交完成：") + result.validationState + QStringLiteral("（") + result.message
        + QStringLiteral("）");
}

// A 404 gets the session text only together with the name session_not_found; a 404 with another
// name falls through to the general text with the error's name or status.
QString QuestionSubmissionFlows::formFailureMessage(const std::exception_ptr &failure)
{
    if (const auto error = httpErrorIn(failure)) {
        const int status = apiErrorStatus(*error);
        if (status == 401)
            return QStringLiteral("登录已失效，请重新登录后再提交");
        if (status == 404 && apiErrorName(*error) == QLatin1String("session_not_found"))
            return QStringLiteral("环境会话不存在，请重新开启环境");
        return QStringLiteral("提交失败：") + apiErrorNameOrStatus(*error);
    }
    return QStringLiteral("提交失败：") + describeError(failure);
}

// Differs from the form's texts by a case for 409 with runtime_not_ready and by telling the user
// to reopen the question instead of the environment. Both status and name must match for those two
// cases.
QString QuestionSubmissionFlows::dialogFailureMessage(const std::exception_ptr &failure)
{
    if (const auto error = httpErrorIn(failure)) {
        const int status = apiErrorStatus(*error);
        const QString name = apiErrorName(*error);
        if (status == 409 && name == QLatin1String("runtime_not_ready"))
            return QStringLiteral("当前题目运行环境未就绪，请稍后再试");
        if (status == 401)
            return QStringLiteral("登录已失效，请重新登录后再提交");
        if (status == 404 && name == QLatin1String("session_not_found"))
            return QStringLiteral("会话不存在，请重新打开题目后重试");
        return QStringLiteral("提交失败：") + apiErrorNameOrStatus(*error);
    }
    return QStringLiteral("提交失败：") + describeError(failure);
}

QString QuestionSubmissionFlows::listFailureMessage(const QString &error)
{
    return QStringLiteral("加载失败：") + error;
}

// An empty optional means the row can go, so callers must treat it as success and not as an
// unknown failure.
std::optional<QString> QuestionSubmissionFlows::deleteFailureMessage(const std::exception_ptr &failure)
{
    if (const auto error = httpErrorIn(failure)) {
        if (apiErrorStatus(*error) == 404)
            return std::nullopt;
        return QStringLiteral("删除失败：") + apiErrorNameOrStatus(*error);
    }
    return QStringLiteral("删除失败：") + describeError(failure);
}

// Matching ignores case and outer blanks, so " Correct " gives 正确. An unknown state is shown
// trimmed and in lower case, and an empty one counts as waiting for validation.
QString QuestionSubmissionFlows::_submissionStateLabel(const QString &state)
{
    const QString s = trimText(state).toLower();
    if (s == QLatin1String("correct"))
        return QStringLiteral("正确");
    if (s == QLatin1String("incorrect"))
        return QStringLiteral("错误");
    if (s.isEmpty())
        return QStringLiteral("待校验");
    return s;
}

// Normalises the state just as _submissionStateLabel does, so label and colour agree; empty and
// unknown states share the neutral tone.
QuestionSubmissionFlows::StateTone QuestionSubmissionFlows::submissionStateTone(const QString &state)
{
    const QString s = trimText(state).toLower();
    if (s == QLatin1String("correct"))
        return StateTone::correct;
    if (s == QLatin1String("incorrect"))
        return StateTone::incorrect;
    return StateTone::other;
}

QString QuestionSubmissionFlows::_formatSubmissionTime(const QString &text)
{
    QString value = trimText(text);
    // Only the first blank after trimming becomes the ISO separator: "2024-05-01 08:30:00" is
    // parsed as "2024-05-01T08:30:00". The untouched `text`, not this edited copy, is returned
    // when parsing fails.
    const qsizetype blank = value.indexOf(QLatin1Char(' '));
    if (blank >= 0)
        value[blank] = QLatin1Char('T');
    const auto parsed = timestamps::parseIso(value);
    if (!parsed || !parsed->isValid())
        return text;
    return parsed->toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

} // namespace zl
