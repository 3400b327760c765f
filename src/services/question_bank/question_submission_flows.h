#pragma once

#include "api/pub/content/zelto_question.h"
#include "api/pub/runtime/zelto_question_runtime_submission_page.h"
#include "api/pub/runtime/zelto_question_runtime_submit_result.h"
#include "services/question_bank/question_submission_draft.h"

#include <QCoroTask>
#include <QString>

#include <exception>
#include <optional>

namespace zl {

// The platform side of submitting a flag with its WriteUp and of the
// submission history, and the texts the user reads about them. Widget-free;
// every call runs through the executor without the packed-data fall-back.
class QuestionSubmissionFlows {
public:
    QuestionSubmissionFlows() = delete;

    enum class StateTone { correct, incorrect, other };

    // The sheet's form: the texts go as typed (the endpoint trims them).
    static QCoro::Task<ZeltoQuestionRuntimeSubmitResult> submitWithSession(QString sessionId, QString flag,
                                                                          QString wpMarkdown);
    // The dialog: with the live session the client knows for the question
    // (sheet or workspace), which is neither opened nor closed here;
    // otherwise with a session opened for the submission and closed again
    // afterwards (not awaited) whether the submit succeeded or failed.
    static QCoro::Task<ZeltoQuestionRuntimeSubmitResult> submitDraft(ZeltoQuestion question,
                                                                    QuestionSubmissionDraft draft);
    // The id of a live session of the question known on this machine, if any.
    static std::optional<QString> knownLiveSessionId(const QString &questionId);
    static QCoro::Task<ZeltoQuestionRuntimeSubmissionPage> listSubmissions(QString questionId);
    static QCoro::Task<> deleteSubmission(QString submissionId);

    static QString resultMessage(const ZeltoQuestionRuntimeSubmitResult &result);
    static QString formFailureMessage(const std::exception_ptr &failure);
    static QString dialogFailureMessage(const std::exception_ptr &failure);
    // In place of the history's list; `error` is the failure's text.
    static QString listFailureMessage(const QString &error);
    // None: the platform no longer has the submission (404); the row goes as after a success.
    static std::optional<QString> deleteFailureMessage(const std::exception_ptr &failure);

    static QString _submissionStateLabel(const QString &state);
    static StateTone submissionStateTone(const QString &state);
    // A platform time as local "YYYY-MM-DD HH:MM:SS"; a text that is no
    // date-time comes back unchanged.
    static QString _formatSubmissionTime(const QString &text);
};

} // namespace zl
