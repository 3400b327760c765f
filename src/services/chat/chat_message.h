#pragma once

#include "services/chat/live_tool_run.h"
#include "services/chat/role.h"

#include <QList>
#include <QString>

namespace zl {

// One message of a conversation. An assistant reply holds the reply text
// layout: the answer, then optional "---\n[tools]\n", "---\n[flags]\n" and
// "---\n[provider]\n" sections.
struct ChatMessage {
    Role role = Role::assistant;
    QString text;
    QString thinking;               // empty in messages read from the server or the cache
    QList<LiveToolRun> toolRuns;

    bool operator==(const ChatMessage &) const = default;
};

} // namespace zl
