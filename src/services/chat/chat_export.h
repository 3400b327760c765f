#pragma once

#include "services/chat/chat_session.h"

#include <QDateTime>
#include <QString>

namespace zl {

// The Markdown text a conversation is exported as.
class ChatExport {
public:
    // `session` without id is the new-chat draft.
    static QString build(const ChatSession &session, const QDateTime &localNow);
    // "yyyy-MM-ddTHH:mm:ss.zzz", with microseconds only when not zero.
    static QString isoLocal(const QDateTime &localNow);
};

} // namespace zl
