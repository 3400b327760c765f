#pragma once

#include "platform/clock.h"
#include "services/workspace/pty_link_audit.h"
#include "services/workspace/pty_link_channel.h"
#include "services/workspace/pty_link_frame.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QNetworkRequest>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <deque>
#include <functional>
#include <memory>

namespace zl {

// The link between the workspace's terminal and the shell of its runtime
// session: at most one channel, whether the shell said it is ready, the
// throttled "not connected" notice, and the audit of typed commands.
//
// States: no link (no channel) -> opening (channel, not ready) -> connected
// (ready) -> ended (the shell exited or failed; the channel stays open).
// Nothing reconnects by itself: only a connect, the reconnect button or
// input while not connected open a new channel.
//
// What the channel delivers is handled in arrival order, at most about
// kTurnBudgetNs of it per turn of the event loop: a flood of output (a
// socket buffer of megabytes read at once) waits in a queue and is written
// in slices of kSliceChars over the next turns, so the window keeps drawing.
// The link's own lines wait behind it. While the queue holds more than
// kHoldChars the channel is asked to read slowly.
class PtyLink : public QObject {
    Q_OBJECT
public:
    using ChannelFactory = std::function<PtyLinkChannel *(const QNetworkRequest &request)>;

    struct Hooks {
        // One line of the workspace's own ("[pty] ..."); the terminal writer.
        std::function<void(const QString &text)> writeLine;
        // Output of the shell, written exactly as received.
        std::function<void(const QString &data)> writeShellOutput;
    };

    // A null factory connects real WebSockets (PtyLinkSocket).
    PtyLink(const Clock &clock, ChannelFactory factory, Hooks hooks, QObject *parent = nullptr);
    ~PtyLink() override;

    static constexpr qint64 kNoticeIntervalMs = 2000;
    // With the item that overruns it, the terminal's paint and the next
    // frame's decode, a turn stays inside a frame (at 6 ms one in a hundred
    // did not); a flood takes no longer for it.
    static constexpr qint64 kTurnBudgetNs = 4'000'000;
    static constexpr qsizetype kSliceChars = 16 * 1024;
    static constexpr qsizetype kHoldChars = qsizetype(2) << 20;

    // Opens a channel to the session's shell when a session id and a token
    // are there and no channel is held; otherwise does nothing.
    void connectIfReady(const QString &sessionId, const QString &token);
    // Drops the channel without a "disconnected" line.
    void close();
    void reconnect(const QString &sessionId, const QString &token);
    // What the terminal produced from the user's typing: sent when the shell
    // is ready, else dropped after a reconnect attempt.
    void sendInput(const QString &data, const QString &sessionId, const QString &token);

    bool connected() const { return m_connected; }
    bool hasChannel() const { return m_channel != nullptr; }
    // The session the held channel was opened for; empty without one.
    QString channelSessionId() const { return m_channel ? m_channelSessionId : QString(); }
    QDateTime lastNoticeAt() const { return m_lastNoticeAt; }
    // Tests set 0: one item or slice per turn.
    void setTurnBudgetNs(qint64 ns) { m_turnBudgetNs = ns; }
    // Received but not yet handled (messages, the link's own lines, ends).
    bool hasQueued() const { return !m_queue.empty(); }

    PtyLinkAudit &audit() { return m_audit; }
    const PtyLinkAudit &audit() const { return m_audit; }

signals:
    void connectedChanged(bool connected);

private:
    struct Queued {
        enum class Kind { message, output, line, failed, ended };
        Kind kind;
        QString text;
        // Of the channel it came from; 0 for the link's own lines.
        quint64 channel = 0;
        // How much of an output's text has been written.
        qsizetype done = 0;
    };

    void enqueue(Queued item);
    void pump();
    void handleFront();
    void updateHold();
    void handleFrame(const PtyLinkFrame &frame, bool current);
    void setConnected(bool connected);
    void detachChannel();
    void writeLine(const QString &text);

    const Clock &m_clock;
    ChannelFactory m_factory;
    Hooks m_hooks;
    QPointer<PtyLinkChannel> m_channel;
    QString m_channelSessionId;
    bool m_connected = false;
    QDateTime m_lastNoticeAt = QDateTime::fromMSecsSinceEpoch(0, Qt::UTC);
    PtyLinkAudit m_audit;

    std::deque<Queued> m_queue;
    qsizetype m_queuedChars = 0;
    quint64 m_channelSerial = 0;
    // Runs at the end of the current turn; while active, the turn's budget
    // counts from m_turnClock.
    QTimer m_turn;
    QElapsedTimer m_turnClock;
    qint64 m_turnBudgetNs = kTurnBudgetNs;
    bool m_pumping = false;
    bool m_held = false;
};

} // namespace zl
