#pragma once

#include "platform/json.h"

#include <QString>

namespace zl {

// Result of a guarded command run in a runtime session.
struct ZeltoQuestionRuntimeExecResult {
    bool success = false;
    qint64 exitCode = 1;
    QString output;
    QString error;
    QString level = QStringLiteral("L0");
    QString reason;

    static ZeltoQuestionRuntimeExecResult fromJson(const Json &json);
};

} // namespace zl
