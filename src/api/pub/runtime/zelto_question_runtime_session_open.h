#pragma once

#include "platform/json.h"

#include <QList>
#include <QString>

namespace zl {

// A private runtime session of one question (answer of open and of current).
struct ZeltoQuestionRuntimeSessionOpen {
    QString sessionId;
    QString expiresAt;
    QString topology;
    QString targetHost;
    QString targetIp;
    QString targetNetwork;
    QList<qint64> targetPorts;
    QString publicHost;
    QList<qint64> publicPorts;
    QString publicAccessHint;
    QString accessHint;
    // A credential of the session for the workspace assistant: never shown or logged.
    QString workspaceSkillToken;

    static ZeltoQuestionRuntimeSessionOpen fromJson(const Json &json);
    // Ports from a lenient list: each element's text form as an integer
    // (0 when it does not parse); only values above 0 remain, in order.
    static QList<qint64> portsFromJson(const Json &value);
};

} // namespace zl
