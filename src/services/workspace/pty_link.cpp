/*
 * Carries a terminal's traffic to and from a remote shell. Channel signals become queue items;
 * enqueue adds them and calls pump, which lets handleFront take them off in order, decode
 * messages, pass text to the hooks and switch the connected state. Input skips the queue and goes
 * straight to the channel, or starts a reconnect when no shell is ready. m_queuedChars must follow
 * every change of the queue, since updateHold slows or frees the channel by it.
 */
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
    m_turn.setSingleShot(true);
    m_turn.setInterval(0);
    connect(&m_turn, &QTimer::timeout, this, &PtyLink::pump);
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
    // A new channel starts at full speed. Were the flag left true, updateHold would see no change
    // while the backlog lasts and would not slow this channel.
    m_held = false;
    // Items from an earlier channel keep its lower number, so a late end of channel 1 cannot mark
    // channel 2 as disconnected.
    const quint64 serial = ++m_channelSerial;
    connect(channel, &PtyLinkChannel::textReceived, this,
            [this, serial](const QString &message) { enqueue({Queued::Kind::message, message, serial}); });
    connect(channel, &PtyLinkChannel::failed, this,
            [this, serial](const QString &text) { enqueue({Queued::Kind::failed, text, serial}); });
    connect(channel, &PtyLinkChannel::ended, this, [this, serial] { enqueue({Queued::Kind::ended, {}, serial}); });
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
        // The stored time starts at the epoch, so the first notice shows at once; later a gap of
        // 2000 ms is still too short, 2001 is enough.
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

void PtyLink::enqueue(Queued item)
{
    m_queuedChars += item.text.size();
    m_queue.push_back(std::move(item));
    pump();
}

void PtyLink::pump()
{
    // A hook can cause another enqueue while an item is being handled; that nested call only
    // queues, and the running loop reaches the item in its order.
    if (m_pumping || m_queue.empty())
        return;
    // An inactive timer means a new turn, so the clock restarts. An active one means this turn has
    // already done work and may go on only while budget is left; the timeout calls pump again for
    // the rest.
    if (!m_turn.isActive()) {
        m_turnClock.start();
        m_turn.start();
    } else if (m_turnClock.nsecsElapsed() >= m_turnBudgetNs) {
        return;
    }
    // A hook may delete the link, after which not even m_pumping may be touched.
    const QPointer<PtyLink> alive(this);
    m_pumping = true;
    // Each turn gets one item at least, whatever the budget.
    do {
        handleFront();
        if (!alive)
            return;
    } while (!m_queue.empty() && m_turnClock.nsecsElapsed() < m_turnBudgetNs);
    m_pumping = false;
    updateHold();
}

void PtyLink::handleFront()
{
    Queued &front = m_queue.front();
    // Events of a channel that has been dropped since still show their
    // text, but no longer change the state of the link.
    const bool current = m_channel && front.channel == m_channelSerial;
    if (front.kind == Queued::Kind::output) {
        // 40000 characters go out as 16384, 16384 and 7232. If a pair straddles the first cut,
        // that slice is 16383 long; n > 1 keeps a slice from shrinking to nothing and stalling the
        // queue.
        qsizetype n = std::min(kSliceChars, front.text.size() - front.done);
        // A slice never ends between the two halves of a surrogate pair.
        if (front.done + n < front.text.size() && n > 1 && front.text.at(front.done + n - 1).isHighSurrogate())
            --n;
        const QString slice = front.text.mid(front.done, n);
        front.done += n;
        m_queuedChars -= n;
        // Popping destroys front, so the hook gets the separate slice, and the queue is already up
        // to date when it runs.
        if (front.done == front.text.size())
            m_queue.pop_front();
        if (m_hooks.writeShellOutput)
            m_hooks.writeShellOutput(slice);
        return;
    }
    Queued item = std::move(front);
    m_queue.pop_front();
    m_queuedChars -= item.text.size();
    switch (item.kind) {
    case Queued::Kind::message: {
        PtyLinkFrame frame = PtyLinkFrame::decode(item.text);
        const bool output = frame.kind == PtyLinkFrame::Kind::output || frame.kind == PtyLinkFrame::Kind::raw;
        // Long output goes back to the front, ahead of later arrivals, to be sliced from the next
        // call on. Its decoded length is counted anew because the raw message's length was taken
        // off above.
        if (output && frame.text.size() > kSliceChars) {
            m_queuedChars += frame.text.size();
            m_queue.push_front({Queued::Kind::output, std::move(frame.text), item.channel});
            return;
        }
        handleFrame(frame, current);
        return;
    }
    case Queued::Kind::output:
        return;
    case Queued::Kind::line:
        if (m_hooks.writeLine)
            m_hooks.writeLine(item.text);
        return;
    case Queued::Kind::failed:
        if (current)
            setConnected(false);
        writeLine(QStringLiteral("\r\n[pty] socket error: ") + PtyLinkAddress::redact(item.text));
        return;
    case Queued::Kind::ended:
        if (current)
            setConnected(false);
        writeLine(QStringLiteral("\r\n[pty] disconnected"));
        if (current)
            detachChannel();
        return;
    }
}

void PtyLink::handleFrame(const PtyLinkFrame &frame, bool current)
{
    switch (frame.kind) {
    case PtyLinkFrame::Kind::none:
        return;
    case PtyLinkFrame::Kind::ready:
        if (current)
            setConnected(true);
        writeLine(QStringLiteral("[pty] connected"));
        return;
    case PtyLinkFrame::Kind::output:
    case PtyLinkFrame::Kind::raw:
        if (m_hooks.writeShellOutput)
            m_hooks.writeShellOutput(frame.text);
        return;
    case PtyLinkFrame::Kind::exit:
        if (current)
            setConnected(false);
        writeLine(QStringLiteral("\r\n[pty] exit ") + frame.text);
        return;
    case PtyLinkFrame::Kind::error:
        if (current)
            setConnected(false);
        writeLine(QStringLiteral("\r\n[pty] error: ") + frame.text);
        return;
    }
}

// Holding starts at 2,097,153 queued characters and ends once 524,288 or fewer are left. pump
// checks this after its loop, not after each slice.
void PtyLink::updateHold()
{
    // Slow reading from a quarter of the limit down again, so a flood does
    // not switch it at every slice.
    const bool hold = m_held ? m_queuedChars > kHoldChars / 4 : m_queuedChars > kHoldChars;
    if (hold == m_held)
        return;
    m_held = hold;
    if (m_channel)
        m_channel->holdReceiving(hold);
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
    // Once this is cleared, items still queued from the channel no longer count as current.
    // Disconnecting before closeSending keeps its later ended signal out of the queue.
    m_channel = nullptr;
    m_channelSessionId.clear();
    channel->disconnect(this);
    channel->closeSending();
}

void PtyLink::writeLine(const QString &text)
{
    // Behind output that is still queued, in the order it happened.
    if (!m_pumping && !m_queue.empty()) {
        // Serial 0 matches no channel, as theirs start at 1. During pumping the line is written
        // directly instead, since queuing would put it behind items that arrived after its cause.
        enqueue({Queued::Kind::line, text, 0});
        return;
    }
    if (m_hooks.writeLine)
        m_hooks.writeLine(text);
}

} // namespace zl
