/*
 * Holds a slice of the submissions with the paging numbers its answer gave.
 */
#pragma once

#include "api/pub/runtime/zelto_question_runtime_submission.h"
#include "platform/json.h"

#include <QList>

namespace zl {

// One page of past submissions.
struct ZeltoQuestionRuntimeSubmissionPage {
    qint64 total = 0;
    // Stays 20 when the answer names no limit.
    qint64 limit = 20;
    qint64 offset = 0;
    QList<ZeltoQuestionRuntimeSubmission> items;

    static ZeltoQuestionRuntimeSubmissionPage fromJson(const Json &json);
};

} // namespace zl
