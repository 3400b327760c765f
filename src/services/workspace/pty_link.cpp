#include "services/workspace/pty_link.h"

#include "platform/hosts.h"
#include "platform/text.h"
#include "services/workspace/pty_link_address.h"
#include "services/workspace/pty_link_frame.h"
#include "services/workspace/pty_link_socket.h"

namespace zl {

PtyLink::PtyLink(const Clock &clock, ChannelFactory factory, Hooks hooks, QObject *parent)
    : QObject(parent), m_clock(clock), m_factory(std::move(factory)), m_hooks(std::move(hooks))
{
    if (!m_factory)
        m_factory = [](const QNetworkRequest &request) -> PtyLinkChannel * { return new PtyLinkSocket(request); };
}

PtyLink::~PtyLink()
{
    detachChannel();
}

void PtyLink::connectIfReady(const QString &sessionId, const QString &token)
{
    if (trimText(sessionId).isEmpty())
        return;
    const QString trimmedToken = trimText(token);
    if (trimmedToken.isEmpty() || m_connected || m_channel)
        return;
    writeLine(QStringLiteral("[pty] connecting..."));
    PtyLinkChannel *channel = m_factory(PtyLinkAddress::request(hosts::apiHost(), sessionId, trimmedToken));
    if (!channel)
        return;
    m_channel = channel;
    m_channelSessionId = sessionId;
    connect(channel, &PtyLinkChannel::textReceived, this, &PtyLink::onMessage);
    connect(channel, &PtyLinkChannel::failed, this, &PtyLink::onFailed);
    connect(channel, &PtyLinkChannel::ended, this, &PtyLink::onEnded);
}

void PtyLink::close()
{
    setConnected(false);
    detachChannel();
}

void PtyLink::reconnect(const QString &sessionId, const QString &token)
{
    close();
    connectIfReady(sessionId, token);
}

void PtyLink::sendInput(const QString &data, const QString &sessionId, const QString &token)
{
    if (!m_channel || !m_connected) {
        const QDateTime now = m_clock.now();
        if (m_lastNoticeAt.msecsTo(now) > kNoticeIntervalMs) {
            m_lastNoticeAt = now;
            writeLine(QStringLiteral("[pty] 未连接，正在重连..."));
        }
        // The keystroke itself is lost: typing into a shell that is not
        // there must not replay later into one that is.
        reconnect(sessionId, token);
        return;
    }
    m_audit.trackShellInput(data);
    m_channel->sendText(PtyLinkFrame::encodeInput(data));
}

void PtyLink::onMessage(const QString &message)
{
    const PtyLinkFrame frame = PtyLinkFrame::decode(message);
    switch (frame.kind) {
    case PtyLinkFrame::Kind::none:
        return;
    case PtyLinkFrame::Kind::ready:
        setConnected(true);
        writeLine(QStringLiteral("[pty] connected"));
        return;
    case PtyLinkFrame::Kind::output:
    case PtyLinkFrame::Kind::raw:
        if (m_hooks.writeShellOutput)
            m_hooks.writeShellOutput(frame.text);
        return;
    case PtyLinkFrame::Kind::exit:
        setConnected(false);
        writeLine(QStringLiteral("\r\n[pty] exit ") + frame.text);
        return;
    case PtyLinkFrame::Kind::error:
        setConnected(false);
        writeLine(QStringLiteral("\r\n[pty] error: ") + frame.text);
        return;
    }
}

void PtyLink::onFailed(const QString &text)
{
    setConnected(false);
    writeLine(QStringLiteral("\r\n[pty] socket error: ") + PtyLinkAddress::redact(text));
}

void PtyLink::onEnded()
{
    setConnected(false);
    writeLine(QStringLiteral("\r\n[pty] disconnected"));
    detachChannel();
}

void PtyLink::setConnected(bool connected)
{
    if (m_connected == connected)
        return;
    m_connected = connected;
    emit connectedChanged(connected);
}

void PtyLink::detachChannel()
{
    if (!m_channel)
        return;
    PtyLinkChannel *channel = m_channel;
    m_channel = nullptr;
    m_channelSessionId.clear();
    channel->disconnect(this);
    channel->closeSending();
}

void PtyLink::writeLine(const QString &text) const
{
    if (m_hooks.writeLine)
        m_hooks.writeLine(text);
}

} // namespace zl
