#pragma once

#include "platform/json.h"

#include <QString>
#include <QStringList>

namespace zl {

class HttpError;

// The parts of the assistant's state that its events change.
struct AssistantTranscript {
    QString &status;
    QString &reply;
    QStringList &messages;
};

// What one event asks of the workspace besides the transcript.
struct AssistantEventEffects {
    // The event wrote the status.
    bool statusSet = false;
    // A chat session id the event carried (trimmed; empty when none).
    QString chatSessionId;
    // Lines for the terminal, in order.
    QStringList terminalLines;
    // A command the assistant announced, to run at once without waiting.
    QString command;
    // Texts for flag detection under the source "ai".
    QStringList flagTexts;
};

// (errorCode, reason) of a failed answer's body.
struct AssistantErrorMeta {
    QString errorCode;
    QString reason;
    bool operator==(const AssistantErrorMeta &) const = default;
};

// The assistant's event handling without widgets or requests: one event map
// in, the transcript changed and the effects out.
class WorkspaceAssistantReducer {
public:
    WorkspaceAssistantReducer() = delete;

    static AssistantEventEffects handle(const Json &event, AssistantTranscript transcript);

    // "[QID:" with any case and white space: the workspace adds this field itself.
    static bool containsForbiddenQidField(const QString &text);
    static QString extractWorkspaceEventText(const Json &event);
    static QString extractWorkspaceChatSessionId(const Json &event);

    static AssistantErrorMeta parseErrorMetaFromMap(const Json &map);
    static AssistantErrorMeta parseErrorMetaFromRaw(const QString &text);
    static AssistantErrorMeta extractHttpErrorMeta(const HttpError &error);
    // "流式失败: HTTP <status>" and the details of the body, when any.
    static QString streamFailureLine(int status, const AssistantErrorMeta &meta);

    // The status a request's own events may leave behind; a stream that ends
    // without "done" turns it back to idle.
    static bool isTransientStatus(const QString &status);
};

} // namespace zl
