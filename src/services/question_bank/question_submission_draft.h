#pragma once

#include <QString>

namespace zl {

// A flag with its WriteUp, as the submission dialog or the history hands it back.
struct QuestionSubmissionDraft {
    QString flag;
    QString wpMarkdown;
};

} // namespace zl
