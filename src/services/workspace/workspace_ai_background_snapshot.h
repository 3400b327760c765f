#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

namespace zl {

// What a solving workspace leaves behind in the process-wide cache for the
// next workspace of the same question and runtime: its session and the
// assistant's conversation. Made only by a save.
struct WorkspaceAiBackgroundSnapshot {
    int version = 0;
    QDateTime savedAt;
    QString sessionId;
    QString sessionStatus;
    QString sessionDetail;
    QString topology;
    QString targetIp;
    QString targetNetwork;
    QString accessHint;
    QString workspaceSkillToken;
    QString workspaceChatSessionId;
    QString aiStatus;
    bool aiStreaming = false;
    QString aiReplyText;
    QStringList aiMessages;
    bool sessionOpening = false;
    bool sessionOpenFailed = false;
};

} // namespace zl
