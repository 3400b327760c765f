#include "services/workspace/pty_link_socket.h"

#include "platform/http_client.h"

#include <QSslConfiguration>
#include <QTimer>
#include <QWebSocket>

namespace zl {

namespace {

// A closing handshake the peer never answers does not keep the socket forever.
constexpr int kCloseGraceMs = 5000;

} // namespace

PtyLinkSocket::PtyLinkSocket(const QNetworkRequest &request, QObject *parent)
    : PtyLinkChannel(parent)
{
    installExtraCaCertificates();
    m_socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
    m_socket->setSslConfiguration(QSslConfiguration::defaultConfiguration());
    m_socket->setReadBufferSize(kReadBufferBytes);
    connect(m_socket, &QWebSocket::textMessageReceived, this, &PtyLinkSocket::textReceived);
    connect(m_socket, &QWebSocket::binaryMessageReceived, this,
            [this](const QByteArray &data) { emit textReceived(QString::fromUtf8(data)); });
    connect(m_socket, QOverload<QAbstractSocket::SocketError>::of(&QWebSocket::error), this, &PtyLinkSocket::onError);
    connect(m_socket, &QWebSocket::connected, this, [this] { m_opened = true; });
    connect(m_socket, &QWebSocket::disconnected, this, &PtyLinkSocket::finish);
    m_socket->open(request);
}

PtyLinkSocket::~PtyLinkSocket() = default;

void PtyLinkSocket::sendText(const QString &message)
{
    if (!m_closing && m_socket->state() == QAbstractSocket::ConnectedState)
        m_socket->sendTextMessage(message);
}

void PtyLinkSocket::holdReceiving(bool hold)
{
    m_socket->setReadBufferSize(hold ? kHeldReadBufferBytes : kReadBufferBytes);
}

void PtyLinkSocket::closeSending()
{
    if (m_closing)
        return;
    m_closing = true;
    if (m_ended || m_socket->state() == QAbstractSocket::UnconnectedState) {
        deleteLater();
        return;
    }
    m_socket->close(QWebSocketProtocol::CloseCodeNormal);
    QTimer::singleShot(kCloseGraceMs, this, [this] {
        m_socket->abort();
        deleteLater();
    });
}

void PtyLinkSocket::onError(QAbstractSocket::SocketError)
{
    if (m_ended)
        return;
    emit failed(m_socket->errorString());
    // A connection that never became a WebSocket (refused, or answered
    // without an upgrade) does not report its end by itself, and its TCP
    // connection may stay open: it is over here.
    if (!m_opened) {
        m_socket->abort();
        finish();
        return;
    }
    // An open socket that fails is broken: waiting for a closing handshake
    // that cannot come would hold it for half a minute and report the error
    // twice. It ends here, after whatever is still queued for it.
    QTimer::singleShot(0, this, [this] {
        m_socket->abort();
        finish();
    });
}

void PtyLinkSocket::finish()
{
    if (m_ended)
        return;
    m_ended = true;
    emit ended();
    if (m_closing)
        deleteLater();
}

} // namespace zl
