#pragma once

#include "platform/json.h"

#include <QString>

namespace zl {

// One past submission of a flag and WriteUp.
struct ZeltoQuestionRuntimeSubmission {
    QString id;
    QString flag;
    QString wpMarkdown;
    QString validationState = QStringLiteral("pending");
    QString createdAt;

    static ZeltoQuestionRuntimeSubmission fromJson(const Json &json);
};

} // namespace zl
