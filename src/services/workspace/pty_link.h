#pragma once

#include "platform/clock.h"
#include "services/workspace/pty_link_audit.h"
#include "services/workspace/pty_link_channel.h"

#include <QDateTime>
#include <QNetworkRequest>
#include <QObject>
#include <QPointer>
#include <QString>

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

    PtyLinkAudit &audit() { return m_audit; }
    const PtyLinkAudit &audit() const { return m_audit; }

signals:
    void connectedChanged(bool connected);

private:
    void onMessage(const QString &message);
    void onFailed(const QString &text);
    void onEnded();
    void setConnected(bool connected);
    void detachChannel();
    void writeLine(const QString &text) const;

    const Clock &m_clock;
    ChannelFactory m_factory;
    Hooks m_hooks;
    QPointer<PtyLinkChannel> m_channel;
    QString m_channelSessionId;
    bool m_connected = false;
    QDateTime m_lastNoticeAt = QDateTime::fromMSecsSinceEpoch(0, Qt::UTC);
    PtyLinkAudit m_audit;
};

} // namespace zl
