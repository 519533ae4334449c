/*
 * Wraps a QWebSocket behind the application's interface, passing its signals on to callbacks that
 * the owner sets. The socket is held by a raw pointer because it may outlive the wrapper: plain
 * destruction aborts and deletes it at once, while closeAndDiscard() lets it close and leaves its
 * deletion to the event loop. Either way the signals are disconnected first, so the owner hears
 * nothing from a transport it has given up.
 */
#include "network/qt_network_library.h"

#include <QWebSocket>

namespace kordavel::network {

namespace {

class QtWebSocketTransport final : public WebSocketTransport {
  public:
    QtWebSocketTransport() : _socket(new QWebSocket(QString(), QWebSocketProtocol::VersionLatest)) {
        // Qt reads up to about 2 GB of one message by default.
        _socket->setMaxAllowedIncomingMessageSize(quint64(kMaxWebSocketMessageBytes));
        // Both limits are needed: a message may arrive as one large frame or be put together from
        // many small ones.
        _socket->setMaxAllowedIncomingFrameSize(quint64(kMaxWebSocketMessageBytes));
        // Each callback is copied before it runs: the owner may discard this transport in it.
        QObject::connect(_socket, &QWebSocket::textMessageReceived, _socket,
                         [this](const QString& text) {
                             if (auto call = onText) call(text);
                         });
        QObject::connect(_socket, &QWebSocket::disconnected, _socket, [this] {
            if (auto call = onDisconnected) call();
        });
        QObject::connect(_socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error),
                         _socket, [this] {
                             if (auto call = onError) call();
                         });
    }

    ~QtWebSocketTransport() override {
        // Null when closeAndDiscard() has already taken the socket over.
        if (!_socket) return;
        // Must come before abort(), which can emit disconnected and would call back into an owner
        // that is destroying this object.
        _socket->disconnect();
        _socket->abort();
        delete _socket;
    }

    void open(const QUrl& url) override { _socket->open(url); }
    void sendText(const QString& text) override { _socket->sendTextMessage(text); }
    bool isUnconnected() const override {
        return _socket->state() == QAbstractSocket::UnconnectedState;
    }
    bool closedByPeer() const override {
        // A message over the limit is refused on this side, so it does not count as the peer's
        // doing, whatever the socket's error says.
        if (tooLarge()) return false;
        // UnknownSocketError is also what a socket holds when no specific error was recorded, so
        // an ending without one counts as closed by the peer.
        return _socket->error() == QAbstractSocket::RemoteHostClosedError ||
               _socket->error() == QAbstractSocket::UnknownSocketError;
    }
    QString errorText() const override {
        if (tooLarge())
            return QStringLiteral("a message longer than %1 bytes was refused (%2)")
                .arg(kMaxWebSocketMessageBytes)
                .arg(_socket->closeReason());
        return _socket->errorString();
    }

    void closeAndDiscard() override {
        // Leaves _socket null, so that the destructor run by delete this does not delete the
        // socket as well.
        QWebSocket* socket = std::exchange(_socket, nullptr);
        socket->disconnect();
        if (socket->state() == QAbstractSocket::ConnectedState)
            socket->close();
        else
            socket->abort();
        // Deferred because this may be called from one of the socket's own signals, with its code
        // still on the stack.
        socket->deleteLater();
        // The transport must be on the heap and released by its owner beforehand, or it would be
        // deleted twice. The caller must not touch it afterwards.
        delete this;
    }

  private:
    bool tooLarge() const {
        return _socket->closeCode() == QWebSocketProtocol::CloseCodeTooMuchData;
    }

    QWebSocket* _socket;
};

}  // namespace

std::unique_ptr<WebSocketTransport> QtNetworkLibrary::webSocket() {
    return std::make_unique<QtWebSocketTransport>();
}

}  // namespace kordavel::network
