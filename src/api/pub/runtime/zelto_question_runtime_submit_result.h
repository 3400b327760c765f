#pragma once

#include "platform/json.h"

#include <QString>

namespace zl {

// Answer of a flag and WriteUp submission.
struct ZeltoQuestionRuntimeSubmitResult {
    bool accepted = false;
    QString validationState = QStringLiteral("pending");
    QString submissionId;
    bool matched = false;
    QString message;

    static ZeltoQuestionRuntimeSubmitResult fromJson(const Json &json);
};

} // namespace zl
