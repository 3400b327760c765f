#pragma once

#include <QObject>
#include <QString>

namespace zl {

// One connection of the PTY link as the link sees it: text messages in and
// out, an error, and an end. Closing hands the channel over to itself: it
// deletes itself once its closing has finished, so that a new connection can
// open while the old one still says goodbye.
class PtyLinkChannel : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~PtyLinkChannel() override = default;

    virtual void sendText(const QString &message) = 0;
    // Closes the sending side; no more signals reach whoever disconnected
    // from them, and the channel deletes itself when done.
    virtual void closeSending() = 0;
    // Asks the channel to read slowly (its reader is behind) or at full speed again.
    virtual void holdReceiving(bool hold) { Q_UNUSED(hold); }

signals:
    void textReceived(const QString &message);
    // `text` may quote the connection address; callers redact it.
    void failed(const QString &text);
    // Emitted once, after the last message or error.
    void ended();
};

} // namespace zl
