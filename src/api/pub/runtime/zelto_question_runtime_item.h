#pragma once

#include "platform/json.h"

#include <QString>

namespace zl {

// The runtime of one question on the platform.
struct ZeltoQuestionRuntimeItem {
    QString questionId;
    QString resourceKind = QStringLiteral("container");
    QString resourceId;
    QString resourceName;
    QString status = QStringLiteral("unknown");
    QString health = QStringLiteral("unknown");
    QString intro;

    static ZeltoQuestionRuntimeItem fromJson(const Json &json);
};

} // namespace zl
