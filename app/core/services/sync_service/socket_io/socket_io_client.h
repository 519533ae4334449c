#pragma once

#include "core/services/sync_service/socket_io/socket_io_packet.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>

namespace kordavel::network {
class WebSocketTransport;
}

namespace kordavel::socket_io {

// A Socket.IO 5 client over Engine.IO 4, WebSocket transport only, one namespace, JSON payloads
// (no binary attachments). It does not buffer: an emission while the namespace is not connected
// fails. It does not reconnect by itself either: its owner decides when to call open() again
// after connectError() or disconnected().
//
// States: Disconnected -> open() -> Connecting -> (namespace accepted) Connected. Connecting ends
// in connectError() (refused connection, handshake time-out, the server's connect_error, a
// failed auth callback) and Connected ends in disconnected(reason). Both return to Disconnected
// before the signal is emitted, so a handler may call open() again at once. Handlers must not
// delete the client (deleteLater() is fine).
class SocketIoClient : public QObject {
    Q_OBJECT

  public:
    enum class State { Disconnected, Connecting, Connected };
    enum class DisconnectReason {
        ClientDisconnect,  // close() on a connected client
        ServerDisconnect,  // the server closed the namespace (socket.disconnect() on its side)
        PingTimeout,       // no ping from the server within pingInterval + pingTimeout
        TransportClose,    // the WebSocket closed, or the server closed the Engine.IO session
        TransportError,    // the WebSocket failed
        ParseError,        // the server sent a packet this client cannot read
    };

    struct Options {
        QUrl url;  // the server's base: http, https, ws or wss
        QString path = QStringLiteral("/socket.io/");
        QString nsp = QStringLiteral("/");
        // Asked at every handshake for the CONNECT packet's payload; none: an empty payload.
        std::function<QCoro::Task<QJsonObject>()> auth;
        // From open() to the namespace's answer.
        std::chrono::milliseconds connectTimeout{20000};
    };

    // A reply to an event that asked for one; empty (false) when it did not.
    using Ack = std::function<void(const QJsonArray& args)>;
    using Handler = std::function<void(const QJsonArray& args, const Ack& ack)>;

    explicit SocketIoClient(Options options, QObject* parent = nullptr);
    ~SocketIoClient() override;

    // Starts connecting; does nothing unless Disconnected.
    void open();
    // Leaves the namespace and closes the connection; pending acknowledgements fail.
    void close();

    State state() const { return _state; }
    bool isConnected() const { return _state == State::Connected; }
    // The namespace's session id given by the server while connected.
    QString sessionId() const { return _sessionId; }
    // The heartbeat the server announced at the last handshake.
    std::chrono::milliseconds pingInterval() const { return _pingInterval; }
    std::chrono::milliseconds pingTimeout() const { return _pingTimeout; }

    // One handler per event name; a later one replaces it. Events without one are ignored.
    void on(const QString& event, Handler handler);
    void off(const QString& event);

    // Sends an event without asking for an acknowledgement; throws SocketIoException
    // (NotConnected, TooLarge).
    void emitEvent(const QString& event, const QJsonArray& args = {});
    // Sends an event and gives the arguments of its acknowledgement; throws SocketIoException:
    // NotConnected and TooLarge at once, Timeout when nothing came within `timeout`,
    // Disconnected when the connection ended first. A late acknowledgement is ignored.
    QCoro::Task<QJsonArray> emitWithAck(QString event, QJsonArray args,
                                        std::chrono::milliseconds timeout);

    static QString reasonText(DisconnectReason reason);

  signals:
    void connected();
    void connectError(const QString& message, const QJsonValue& data);
    void disconnected(kordavel::socket_io::SocketIoClient::DisconnectReason reason);
    void stateChanged(kordavel::socket_io::SocketIoClient::State state);

  private:
    struct PendingAck;

    QUrl engineUrl() const;
    void onTextMessage(const QString& text);
    void onEngineOpen(const QString& data);
    void onPacket(const Packet& packet);
    void onSocketDisconnected();
    void sendConnect(int generation);
    void sendEngine(EnginePacketType type, const QString& data = {});
    void sendPacket(const Packet& packet);
    void armPingDeadline();
    void failConnecting(const QString& message, const QJsonValue& data = {});
    void endConnected(DisconnectReason reason);
    void teardown(const QString& pendingMessage);
    void setState(State state);

    Options _options;
    State _state = State::Disconnected;
    std::unique_ptr<network::WebSocketTransport> _socket;
    int _generation = 0;  // bumped by every open() and teardown, so stale callbacks drop out
    bool _engineOpen = false;
    QString _sessionId;
    std::chrono::milliseconds _pingInterval{0};
    std::chrono::milliseconds _pingTimeout{0};
    qint64 _maxPayload = 0;
    QTimer _connectTimer;
    QTimer _pingTimer;
    QHash<QString, Handler> _handlers;
    qint64 _nextAckId = 0;
    QHash<qint64, std::shared_ptr<PendingAck>> _pending;
};

}  // namespace kordavel::socket_io
