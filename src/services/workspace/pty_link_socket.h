#pragma once

#include "services/workspace/pty_link_channel.h"

#include <QAbstractSocket>
#include <QNetworkRequest>

class QWebSocket;

namespace zl {

// A PTY link channel over a secure WebSocket. Certificate errors are never
// ignored; the extra CA of development and tests is trusted like the HTTP
// client trusts it.
class PtyLinkSocket : public PtyLinkChannel {
    Q_OBJECT
public:
    // Starts connecting at once.
    explicit PtyLinkSocket(const QNetworkRequest &request, QObject *parent = nullptr);
    ~PtyLinkSocket() override;

    void sendText(const QString &message) override;
    void closeSending() override;
    void holdReceiving(bool hold) override;

    // Read from the connection per turn of the event loop, at most (a read
    // of a megabyte during a flood, received, decrypted and copied into
    // fresh buffers, held its turn past a frame); the rest waits in the
    // system's buffer, which slows the sender down.
    static constexpr qint64 kReadBufferBytes = 256 * 1024;
    static constexpr qint64 kHeldReadBufferBytes = 16 * 1024;

private:
    void onError(QAbstractSocket::SocketError error);
    void finish();

    QWebSocket *m_socket = nullptr;
    bool m_opened = false;
    bool m_ended = false;
    bool m_closing = false;
};

} // namespace zl
