#pragma once

#include "platform/json.h"

#include <QString>

namespace zl {

// Answer of a session heartbeat.
struct ZeltoQuestionRuntimeHeartbeat {
    bool alive = false;
    qint64 ttl = 0;
    QString expiresAt;

    static ZeltoQuestionRuntimeHeartbeat fromJson(const Json &json);
};

} // namespace zl
