#pragma once

#include "api/pub/runtime/zelto_question_runtime_item.h"
#include "platform/json.h"

#include <QList>
#include <QString>

namespace zl {

// Which question runtimes exist and how they are doing.
struct ZeltoQuestionRuntimeAvailability {
    QString refreshedAt;
    // Counted only inside the "summary" object.
    qint64 total = 0;
    qint64 running = 0;
    qint64 unhealthy = 0;
    QList<ZeltoQuestionRuntimeItem> items;

    static ZeltoQuestionRuntimeAvailability fromJson(const Json &json);
};

} // namespace zl
