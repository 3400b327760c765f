#pragma once

#include "platform/json.h"
#include "services/chat/chat_message.h"
#include "services/chat/chat_session.h"
#include "services/chat/live_tool_run.h"

#include <QList>
#include <QRegularExpression>
#include <QString>

#include <optional>
#include <utility>

namespace zl {

// Turns what the chat backend and the session cache hold into chat records
// and back. Pure functions: malformed data never fails a reading, it is
// dropped or read with the default.
class ChatRecordReader {
public:
    // The items of one page of the server's list (objects only).
    static QList<Json> _parseSessionListPayload(const Json &page);
    // The page's "total" when it is a number: fractions cut, clamped to 64 bits.
    static std::optional<qint64> pageTotal(const Json &page);
    static QList<ChatSession> _buildSessionsFromListItems(const QList<Json> &items);

    // The first list among "messages", "session"."messages", "data"."messages".
    static std::optional<Json> _pickSessionMessageList(const Json &detail);
    static QList<ChatMessage> _extractSessionMessages(const Json &detail);
    static QString _extractMessageText(const Json &message);
    // The runs of a reply's "---\n[tools]\n" section.
    static QList<LiveToolRun> _extractToolRunsFromText(const QString &text);
    static bool _hasExplicitEmptyMessagesList(const Json &detail);
    // (model, providerId), each "" when not found.
    static std::pair<QString, QString> _extractSessionTarget(const Json &detail);

    // The bracketed markers of the solving workspace's agent sessions.
    static const QRegularExpression &_workspaceAgentPattern();
    static bool _isWorkspaceAgentContent(const QString &text);
    static bool _rawMessagesContainWorkspaceAgent(const Json &detail);

    // The saved sessions of the cache as records, in file order; sessions
    // with workspace-agent content are left out.
    static QList<ChatSession> sessionsFromCache(const QList<Json> &saved);
    // One saved session of the cache as a record; none where
    // sessionsFromCache leaves it out.
    static std::optional<ChatSession> sessionFromCache(const Json &saved);
    // The saved form of the sessions with an id, in order.
    static Json sessionsToCache(const QList<ChatSession> &sessions);

private:
    static std::optional<ChatSession> cachedSession(const Json &saved);
};

} // namespace zl
