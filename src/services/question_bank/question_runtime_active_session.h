#pragma once

#include "api/pub/runtime/zelto_question_runtime_session_open.h"

#include <QDateTime>

namespace zl {

// A live private environment as the question bank remembers it between two
// openings of a question's sheet.
struct QuestionRuntimeActiveSession {
    ZeltoQuestionRuntimeSessionOpen session;
    // When the session ends on this machine's clock (local time).
    QDateTime expireAt;
};

} // namespace zl
