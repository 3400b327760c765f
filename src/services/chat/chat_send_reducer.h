#pragma once

#include "platform/json.h"
#include "services/chat/live_tool_run.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace zl {

// The working values of one send and what each stream event does to them:
// the reply, the thinking, the provider, the tool lines and flags, and the
// live tool runs. Pure: no timers, no requests, no widgets; the send drives
// it and applies its outcome to the page. Work per event does not grow with
// the reply (the reply text is composed only when asked for).
class ChatSendReducer {
public:
    // What one event asks of the page.
    struct Step {
        std::optional<QString> sessionId;   // the server's session id, when the event names one
        std::optional<QString> status;      // the new live status, when the event sets one
        bool providerKnown = false;         // the provider became known with this event
        bool thinkingChanged = false;
        bool toolRunsChanged = false;
        bool hasPiece = false;              // the reply text changed: feed the reveal
        bool doneWithoutPiece = false;      // "done" without a piece: flush and write
    };

    // `liveRuns` is the page's list of live tool runs, changed in place.
    Step apply(const Json &event, QList<LiveToolRun> &liveRuns);

    // The reply text layout of the values so far. Kept between calls: tool
    // lines that came meanwhile are appended to it, so a long tool run is
    // not copied again at the end.
    QString composed() const;

    const QString &reply() const { return m_reply; }
    const QString &thinking() const { return m_thinking; }
    const std::optional<QString> &provider() const { return m_provider; }
    const QStringList &toolLines() const { return m_toolLines; }
    const QStringList &flags() const { return m_flags; }
    bool failed() const { return m_failed; }
    void setFailed() { m_failed = true; }
    bool gotEvents() const { return m_gotEvents; }

    static Json _normalizeBridgeEvent(const Json &event);
    static QString _formatStreamingAssistantMessage(const QStringList &flags, const std::optional<QString> &provider,
                                                    const QString &reply, const QStringList &toolLines);
    static void _upsertLiveToolRun(QList<LiveToolRun> &runs, const QString &command, const QString &status,
                                   const QString &output = {}, std::optional<bool> success = std::nullopt);
    static void _appendLiveToolLog(QList<LiveToolRun> &runs, const QString &command, const QString &log);
    static QString _formatDurationMs(qint64 ms);
    static std::optional<QString> _pickSessionId(const Json &map);
    // "elapsed_ms" when it is a number above 0, as an integer clamped to 64 bits.
    static std::optional<qint64> positiveElapsedMs(const Json &event);

private:
    void addToolLine(const QString &command, const QString &output);
    void addFlag(const QString &flag);
    // The flags and provider parts that follow the tools section.
    QString composedTail() const;

    QString m_reply;
    QString m_thinking;
    std::optional<QString> m_provider;
    QStringList m_toolLines;
    QStringList m_flags;
    QSet<QString> m_flagSet;
    // The reply text as last composed, grown in place with each tool line so
    // that neither composing nor a long tool run copies the lines again: the
    // reply's part, then the "[tools]" section from m_toolsAt (-1: none yet)
    // to m_composedHead, then the flags and provider (the tail) when
    // m_tailComposed. The reply's part is stale once m_replyComposed is false.
    mutable QString m_composed;
    mutable qsizetype m_toolsAt = -1;
    mutable qsizetype m_composedHead = 0;
    mutable bool m_replyComposed = false;
    mutable bool m_tailComposed = false;
    bool m_failed = false;
    bool m_gotEvents = false;
};

} // namespace zl
