#pragma once

// A question and its runtime item read from the platform, as the question
// bank hands them to the workspace: the benches that open a workspace.

#include "services/core/pub_api_executor.h"

#include <QCoroTask>
#include <QString>

namespace zl::bench {

struct Question {
    ZeltoQuestion question;
    ZeltoQuestionRuntimeItem runtime;
};

inline QCoro::Task<Question> readQuestion(QString id)
{
    Question out;
    out.question.id = out.runtime.questionId = id;
    PubApiTask<ZeltoPubList<ZeltoQuestion>> readQuestions = [](ZeltoPubApi &api) { return api.listQuestions(200); };
    QCoro::Task<ZeltoPubList<ZeltoQuestion>> questions = PubApiExecutor::runWithOptionalLocalFallback(readQuestions, true);
    for (const ZeltoQuestion &q : (co_await std::move(questions)).items) {
        if (q.id == id)
            out.question = q;
    }
    PubApiTask<ZeltoQuestionRuntimeAvailability> readAvailability = [](ZeltoPubApi &api) {
        return api.getQuestionRuntimeAvailability(false);
    };
    QCoro::Task<ZeltoQuestionRuntimeAvailability> availability =
        PubApiExecutor::runWithOptionalLocalFallback(readAvailability, false);
    for (const ZeltoQuestionRuntimeItem &item : (co_await std::move(availability)).items) {
        if (item.questionId == id)
            out.runtime = item;
    }
    co_return out;
}

} // namespace zl::bench
