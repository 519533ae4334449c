/*
 * Speaks the Socket.IO protocol over one web socket, moving from Disconnected through Connecting
 * to Connected. Incoming text goes through onTextMessage(), which handles the Engine.IO layer
 * itself and passes messages to onPacket(); that calls the event handlers or settles a waiting
 * acknowledgement. close(), failConnecting() and endConnected() all end in teardown(), which sets
 * Disconnected before connectError or disconnected is emitted, so a slot may call open() again at
 * once. _generation rises with every open() that starts and every teardown, which lets late
 * callbacks see that their connection is over.
 */
#include "core/services/sync_service/socket_io/socket_io_client.h"

#include "core/helpers/async/detached.h"
#include "core/helpers/async/wait_list.h"
#include "core/services/api/http_client.h"
#include "core/services/network/network_library.h"
#include "core/services/sync_service/socket_io/socket_io_exception.h"
#include "norvane_shared/helpers/logger/logger.h"

#include <QJsonDocument>
#include <QPointer>
#include <QUrlQuery>

#include <optional>

namespace kordavel::socket_io {

namespace {

// Credentials go to this machine or over TLS only.
bool carriesCredentialsSafely(const QUrl& url) {
    // Judged on the configured URL: a plain scheme passes only when the host is a loopback one.
    const QString scheme = url.scheme().toLower();
    return scheme == u"https" || scheme == u"wss" || isLoopbackHost(url.host());
}

// A missing or non-integer field gives -1, which onEngineOpen() rejects for both of its intervals.
std::chrono::milliseconds millisecondsOf(const QJsonObject& object, const char* key) {
    return std::chrono::milliseconds(object.value(QLatin1String(key)).toInteger(-1));
}

}  // namespace

// The state of one emitWithAck() call, shared by _pending and the waiting coroutine, so it
// outlives its removal from the map.
struct SocketIoClient::PendingAck {
    QString event;
    QTimer timer;
    bool done = false;
    QJsonArray result;
    std::exception_ptr failure;
    WaitList waiters;

    // The first outcome wins, be it the answer, the timeout or the end of the connection; later
    // ones are ignored. The result and the failure are stored before the waiters resume, because
    // emitWithAck() reads them straight after its wait.
    void settle(QJsonArray args, std::exception_ptr error) {
        if (done) return;
        done = true;
        timer.stop();
        result = std::move(args);
        failure = std::move(error);
        waiters.resumeAll(failure);
    }
};

SocketIoClient::SocketIoClient(Options options, QObject* parent)
    : QObject(parent), _options(std::move(options)) {
    _connectTimer.setSingleShot(true);
    _pingTimer.setSingleShot(true);
    // Runs from open() until the server accepts the namespace, so opening the socket, the
    // Engine.IO handshake and fetching the credentials share this one limit.
    QObject::connect(&_connectTimer, &QTimer::timeout, this,
                     [this] { failConnecting(QStringLiteral("the handshake timed out")); });
    // The ping deadline is armed at the Engine.IO handshake, before the namespace is joined, so it
    // can also expire while still Connecting.
    QObject::connect(&_pingTimer, &QTimer::timeout, this, [this] {
        if (_state == State::Connected)
            endConnected(DisconnectReason::PingTimeout);
        else
            failConnecting(QStringLiteral("ping timeout"));
    });
}

SocketIoClient::~SocketIoClient() {
    // Callbacks that compare generations find theirs outdated. Unlike teardown(), the destructor
    // emits no signals.
    ++_generation;
    _connectTimer.stop();
    _pingTimer.stop();
    // The transport goes without a closing handshake and without calling back.
    _socket.reset();
    // The map is emptied before the walk, so that code resumed by settle() cannot change the
    // container being iterated.
    const auto pending = std::exchange(_pending, {});
    // Waiters get AbandonedWaitException here rather than a SocketIoException, so a handler for
    // the latter does not catch it.
    for (const auto& ack : pending)
        ack->settle({}, std::make_exception_ptr(AbandonedWaitException()));
}

QString SocketIoClient::reasonText(DisconnectReason reason) {
    switch (reason) {
        case DisconnectReason::ClientDisconnect:
            return QStringLiteral("io client disconnect");
        case DisconnectReason::ServerDisconnect:
            return QStringLiteral("io server disconnect");
        case DisconnectReason::PingTimeout:
            return QStringLiteral("ping timeout");
        case DisconnectReason::TransportClose:
            return QStringLiteral("transport close");
        case DisconnectReason::TransportError:
            return QStringLiteral("transport error");
        case DisconnectReason::ParseError:
            return QStringLiteral("parse error");
    }
    return {};
}

// Keeps the host and port of the configured URL but replaces its path, query and fragment. The web
// socket transport is requested from the start, so no upgrade from polling takes place.
QUrl SocketIoClient::engineUrl() const {
    QUrl url = _options.url;
    const QString scheme = url.scheme().toLower();
    if (scheme == u"https" || scheme == u"wss")
        url.setScheme(QStringLiteral("wss"));
    else
        url.setScheme(QStringLiteral("ws"));
    url.setPath(_options.path);
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("EIO"), QStringLiteral("4"));
    query.addQueryItem(QStringLiteral("transport"), QStringLiteral("websocket"));
    url.setQuery(query);
    url.setFragment({});
    return url;
}

void SocketIoClient::setState(State state) {
    // Setting the same state again emits nothing; the new state is stored before the signal, so
    // slots that read it see the new value.
    if (_state == state) return;
    _state = state;
    emit stateChanged(state);
}

void SocketIoClient::open() {
    if (_state != State::Disconnected) return;
    ++_generation;
    // Must come before the socket is created: failConnecting() does nothing unless the state is
    // Connecting, and a failure just below would go unreported.
    setState(State::Connecting);
    try {
        // A failure to create the socket is reported through connectError instead of being thrown
        // out of open().
        _socket = network::library().webSocket();
    } catch (const std::exception& error) {
        failConnecting(QStringLiteral("the connection failed: %1").arg(messageOf(error)));
        return;
    }
    _socket->onText = [this](const QString& text) { onTextMessage(text); };
    _socket->onDisconnected = [this] { onSocketDisconnected(); };
    // A connection that never opens ends in an error without a disconnection.
    _socket->onError = [this] {
        if (_state == State::Connecting || (_socket && _socket->isUnconnected()))
            onSocketDisconnected();
    };
    // Started before the socket opens, because a failure during that call runs teardown(), which
    // stops the timer; started afterwards, it would be left running.
    _connectTimer.start(_options.connectTimeout);
    _socket->open(engineUrl());
}

void SocketIoClient::close() {
    if (_state == State::Disconnected) return;
    // Noted now because teardown() changes the state. Closing while still Connecting emits neither
    // disconnected nor connectError.
    const bool wasConnected = _state == State::Connected;
    // The packet has to be sent before teardown(), which gives the socket up.
    if (wasConnected)
        sendPacket(Packet{.type = PacketType::Disconnect, .nsp = _options.nsp, .id = std::nullopt});
    teardown(QStringLiteral("the client closed the connection"));
    if (wasConnected) emit disconnected(DisconnectReason::ClientDisconnect);
}

void SocketIoClient::teardown(const QString& pendingMessage) {
    // Makes credentials still being fetched and reply functions still held by handlers
    // ineffective, since both compare this number.
    ++_generation;
    _connectTimer.stop();
    _pingTimer.stop();
    _engineOpen = false;
    _sessionId.clear();
    // A closing handshake when the socket is open, so what was queued before still goes out.
    if (_socket) _socket.release()->closeAndDiscard();
    const auto pending = std::exchange(_pending, {});
    for (const auto& ack : pending) {
        ack->settle({}, std::make_exception_ptr(SocketIoException(
                            SocketIoException::Kind::Disconnected,
                            QStringLiteral("%1: %2").arg(ack->event, pendingMessage))));
    }
    setState(State::Disconnected);
}

void SocketIoClient::failConnecting(const QString& message, const QJsonValue& data) {
    // One attempt reports at most one failure: when the socket signals an error and then a
    // disconnection, the second call finds the state already changed. endConnected() guards itself
    // in the same way.
    if (_state != State::Connecting) return;
    teardown(message);
    emit connectError(message, data);
}

void SocketIoClient::endConnected(DisconnectReason reason) {
    if (_state != State::Connected) return;
    teardown(reasonText(reason));
    emit disconnected(reason);
}

void SocketIoClient::onSocketDisconnected() {
    // Empty once teardown() has released the socket, so a late callback from it changes nothing.
    if (!_socket) return;
    // Both are read before failConnecting() or endConnected(), whose teardown gives the socket
    // away.
    const bool closedByPeer = _socket->closedByPeer();
    const QString detail = _socket->errorText();
    if (_state == State::Connecting) {
        failConnecting(QStringLiteral("the connection failed: %1").arg(detail));
        return;
    }
    if (_state == State::Connected && !closedByPeer)
        Logger::warning(QStringLiteral("Socket.IO: the connection ended: %1").arg(detail));
    endConnected(closedByPeer ? DisconnectReason::TransportClose
                              : DisconnectReason::TransportError);
}

void SocketIoClient::onTextMessage(const QString& text) {
    const std::optional<EnginePacket> engine = decodeEnginePacket(text);
    // A frame that cannot be decoded ends the connection; which signal tells of it depends on how
    // far the connection had come.
    const auto unreadable = [this] {
        if (_state == State::Connecting)
            failConnecting(QStringLiteral("parse error"));
        else
            endConnected(DisconnectReason::ParseError);
    };
    if (!engine) {
        unreadable();
        return;
    }
    switch (engine->type) {
        case EnginePacketType::Open:
            // A second Open packet on the same connection is ignored, so it cannot change the
            // intervals or send Connect twice.
            if (!_engineOpen) onEngineOpen(engine->data);
            return;
        case EnginePacketType::Close:
            if (_state == State::Connected)
                endConnected(DisconnectReason::TransportClose);
            else
                failConnecting(QStringLiteral("the server closed the connection"));
            return;
        case EnginePacketType::Ping:
            // In this protocol version the server pings and the client answers with the same data;
            // each ping also moves the deadline for the next one.
            sendEngine(EnginePacketType::Pong, engine->data);
            armPingDeadline();
            return;
        case EnginePacketType::Message: {
            // Messages are valid only after the Engine.IO handshake; an earlier one counts as a
            // parse error.
            if (!_engineOpen) {
                unreadable();
                return;
            }
            // A packet with binary attachments (its attachments follow in binary frames, which
            // are not read): this client takes none, so it is passed over, not a parse error.
            if (isBinaryPacket(engine->data)) return;
            const std::optional<Packet> packet = decodePacket(engine->data);
            if (!packet) {
                unreadable();
                return;
            }
            onPacket(*packet);
            return;
        }
        case EnginePacketType::Pong:
        case EnginePacketType::Upgrade:
        case EnginePacketType::Noop:
            return;
    }
}

void SocketIoClient::onEngineOpen(const QString& data) {
    const QJsonDocument document = QJsonDocument::fromJson(data.toUtf8());
    const QJsonObject handshake = document.object();
    _pingInterval = millisecondsOf(handshake, "pingInterval");
    _pingTimeout = millisecondsOf(handshake, "pingTimeout");
    // A missing maxPayload becomes 0, which the size checks in emitEvent() and emitWithAck() take
    // as no limit.
    _maxPayload = handshake.value(QLatin1String("maxPayload")).toInteger(0);
    // The sid is required but not kept: _sessionId comes later, from the answer to the namespace
    // Connect. A ping timeout of 0 is accepted, an interval of 0 is not.
    if (!document.isObject() || !handshake.value(QLatin1String("sid")).isString() ||
        _pingInterval.count() <= 0 || _pingTimeout.count() < 0) {
        failConnecting(QStringLiteral("parse error"));
        return;
    }
    _engineOpen = true;
    armPingDeadline();
    // The Engine.IO handshake alone does not join the namespace; the state stays Connecting until
    // the server answers this packet.
    sendConnect(_generation);
}

void SocketIoClient::sendConnect(int generation) {
    if (!_options.auth) {
        sendPacket(Packet{.type = PacketType::Connect, .nsp = _options.nsp, .id = std::nullopt});
        return;
    }
    // Checked before auth is called, so a refused URL does not even cause the credentials to be
    // fetched.
    if (!carriesCredentialsSafely(_options.url)) {
        failConnecting(QStringLiteral(
            "credentials are sent only over an encrypted connection or to this machine"));
        return;
    }
    startDetached(this, _options.auth(), QStringLiteral("Socket.IO handshake credentials"),
                  [this, generation](Outcome<QJsonObject> outcome) {
                      // The credentials may arrive after the connection has changed. If they were
                      // asked for in generation 5, a close() makes it 6 and a new open() 7, so
                      // they are dropped and the new connection fetches its own.
                      if (generation != _generation || _state != State::Connecting) return;
                      if (!outcome.ok()) {
                          failConnecting(QStringLiteral("the handshake credentials failed: %1")
                                             .arg(failureMessage(outcome.failure())));
                          return;
                      }
                      sendPacket(Packet{.type = PacketType::Connect,
                                        .nsp = _options.nsp,
                                        .id = std::nullopt,
                                        .data = std::move(outcome).value()});
                  });
}

void SocketIoClient::armPingDeadline() {
    // Restarts a running timer. With an interval of 25000 ms and a timeout of 20000 ms, the
    // connection is given up 45000 ms after the last ping.
    _pingTimer.start(_pingInterval + _pingTimeout);
}

void SocketIoClient::sendEngine(EnginePacketType type, const QString& data) {
    if (_socket) _socket->sendText(encodeEnginePacket(type, data));
}

void SocketIoClient::sendPacket(const Packet& packet) {
    sendEngine(EnginePacketType::Message, encodePacket(packet));
}

void SocketIoClient::onPacket(const Packet& packet) {
    // This client joins a single namespace; packets for others are dropped without ending the
    // connection.
    if (packet.nsp != _options.nsp) return;
    switch (packet.type) {
        case PacketType::Connect:
            if (_state != State::Connecting) return;
            _connectTimer.stop();
            _sessionId = packet.data.toObject().value(QLatin1String("sid")).toString();
            // The state is set before the signal, so a slot of connected may already emit events.
            setState(State::Connected);
            emit connected();
            return;
        case PacketType::ConnectError: {
            const QJsonObject error = packet.data.toObject();
            // The refusal may be a bare string or an object with "message" and "data"; for a bare
            // string the data passed on is undefined.
            const QString message = packet.data.isString()
                                        ? packet.data.toString()
                                        : error.value(QLatin1String("message")).toString();
            failConnecting(message, error.value(QLatin1String("data")));
            return;
        }
        case PacketType::Disconnect:
            if (_state == State::Connected)
                endConnected(DisconnectReason::ServerDisconnect);
            else
                failConnecting(QStringLiteral("the server closed the namespace"));
            return;
        case PacketType::Event: {
            if (_state != State::Connected) return;
            QJsonArray args = packet.data.toArray();
            // The first element is the event name; taking it out leaves the handler just the
            // arguments, so ["a", 1, 2] calls the handler of "a" with [1, 2].
            const QString event = args.takeAt(0).toString();
            const auto handler = _handlers.constFind(event);
            if (handler == _handlers.cend()) return;
            // Stays empty when the sender gave no id, that is, wants no reply; a handler must test
            // it before calling.
            Ack ack;
            if (packet.id) {
                // One reply, on the connection the event came on.
                auto replied = std::make_shared<bool>(false);
                // A handler may keep this function and call it later. It then does nothing if the
                // client is gone, a reply was already sent or the connection has since changed.
                ack = [self = QPointer<SocketIoClient>(this), generation = _generation,
                       id = *packet.id, replied](const QJsonArray& reply) {
                    if (!self || *replied || self->_generation != generation) return;
                    *replied = true;
                    self->sendPacket(Packet{.type = PacketType::Ack,
                                            .nsp = self->_options.nsp,
                                            .id = id,
                                            .data = reply});
                };
            }
            // A copy: the handler may replace itself.
            const Handler call = *handler;
            call(args, ack);
            return;
        }
        case PacketType::Ack: {
            // take() removes the entry, so an answer that comes after the timeout, or a second one
            // with the same id, finds nothing and is dropped.
            const std::shared_ptr<PendingAck> pending = _pending.take(*packet.id);
            if (pending) pending->settle(packet.data.toArray(), nullptr);
            return;
        }
        case PacketType::BinaryEvent:
        case PacketType::BinaryAck:
            return;
    }
}

void SocketIoClient::on(const QString& event, Handler handler) {
    // One handler per event: a second registration replaces the first. Handlers survive
    // teardown(), so they need not be registered again after a reconnection.
    _handlers.insert(event, std::move(handler));
}

void SocketIoClient::off(const QString& event) {
    _handlers.remove(event);
}

namespace {

// Builds the whole frame, with the event name in front of the arguments: "a" with [1, 2] becomes
// ["a", 1, 2]. An id asks the other side for an acknowledgement.
QString encodedEvent(const QString& nsp, std::optional<qint64> id, const QString& event,
                     const QJsonArray& args) {
    QJsonArray data{event};
    for (const QJsonValue& arg : args) data.append(arg);
    return encodeEnginePacket(
        EnginePacketType::Message,
        encodePacket(Packet{.type = PacketType::Event, .nsp = nsp, .id = id, .data = data}));
}

}  // namespace

void SocketIoClient::emitEvent(const QString& event, const QJsonArray& args) {
    if (_state != State::Connected)
        throw SocketIoException(SocketIoException::Kind::NotConnected,
                                QStringLiteral("%1: not connected").arg(event));
    const QString frame = encodedEvent(_options.nsp, std::nullopt, event, args);
    // The limit is compared with the UTF-8 size of the complete frame, not with its character
    // count: "é" counts as two bytes.
    if (_maxPayload > 0 && frame.toUtf8().size() > _maxPayload)
        throw SocketIoException(SocketIoException::Kind::TooLarge,
                                QStringLiteral("%1: the payload is too large").arg(event));
    _socket->sendText(frame);
}

QCoro::Task<QJsonArray> SocketIoClient::emitWithAck(QString event, QJsonArray args,
                                                    std::chrono::milliseconds timeout) {
    if (_state != State::Connected)
        throw SocketIoException(SocketIoException::Kind::NotConnected,
                                QStringLiteral("%1: not connected").arg(event));
    // Ids are never reset between connections, so an id from an earlier one is not used again. A
    // payload refused below as too large still uses one up.
    const qint64 id = _nextAckId++;
    const QString frame = encodedEvent(_options.nsp, id, event, args);
    if (_maxPayload > 0 && frame.toUtf8().size() > _maxPayload)
        throw SocketIoException(SocketIoException::Kind::TooLarge,
                                QStringLiteral("%1: the payload is too large").arg(event));
    auto pending = std::make_shared<PendingAck>();
    pending->event = event;
    pending->timer.setSingleShot(true);
    // The slot captures the id, not the shared pointer: the timer belongs to the PendingAck, and a
    // pointer held by its own timer would keep both alive.
    QObject::connect(&pending->timer, &QTimer::timeout, this, [this, id] {
        const std::shared_ptr<PendingAck> expired = _pending.take(id);
        if (!expired) return;
        expired->settle({}, std::make_exception_ptr(SocketIoException(
                                SocketIoException::Kind::Timeout,
                                QStringLiteral("%1 timed out").arg(expired->event))));
    });
    // Registered with its timer running before the frame is sent, so that an answer or a lost
    // connection during the send already finds the entry.
    _pending.insert(id, pending);
    pending->timer.start(timeout);
    _socket->sendText(frame);
    // When the call was settled during the send there is nothing to wait for, and waiting would
    // miss the resumption that has already happened. From here on only the local pointer is read,
    // not the client.
    if (!pending->done) co_await pending->waiters.wait();
    if (pending->failure) std::rethrow_exception(pending->failure);
    co_return pending->result;
}

}  // namespace kordavel::socket_io
