/*
 * Keeps one SocketIoClient for the signed-in account and turns its signals into bus events, log
 * lines and retries. connect() builds and wires the socket once; after that the same object is
 * reopened, either at once when the connection is lost or by the _reconnect timer, after a delay
 * that grows with _failures. A successful connection clears both and asks for a sync, and incoming
 * events pass through onEvent(), which checks the payload before it fires anything. request() uses
 * the same socket in the other direction and turns its exceptions into SocketUnavailable.
 * disconnect() drops the socket, so a later connect() builds a new one.
 */
#include "core/services/sync_service/realtime/realtime_sync_service_impl.h"

#include "core/services/api/token_source.h"
#include "core/services/bus_service/bus_service.h"
#include "core/services/bus_service/events/company_reset_event.h"
#include "core/services/bus_service/events/notification_received_event.h"
#include "core/services/bus_service/events/sync_changed_event.h"
#include "core/services/bus_service/events/sync_requested_event.h"
#include "core/services/config/config.h"
#include "core/services/sync_service/socket_io/socket_io_client.h"
#include "core/services/sync_service/socket_io/socket_io_exception.h"
#include "core/services/sync_service/transport/sync_exceptions.h"
#include "norvane_shared/helpers/logger/logger.h"

#include <QStringList>

#include <algorithm>

namespace kordavel {

using socket_io::SocketIoClient;
using socket_io::SocketIoException;

namespace {

// Converts to an integer and back to find whole numbers: 7.0 passes as 7, while 2.5 fails the
// comparison and gives nothing, as a string or a missing field does.
std::optional<qint64> realtimeInteger(const QJsonValue& value) {
    if (!value.isDouble()) return std::nullopt;
    const double number = value.toDouble();
    const qint64 integer = value.toInteger();
    if (static_cast<double>(integer) != number) return std::nullopt;
    return integer;
}

}  // namespace

// close() may emit disconnected; the slot made in connect() ignores that one, so dropping the
// socket does not reopen it.
void RealtimeSyncServiceImpl::SocketDeleter::operator()(SocketIoClient* socket) const {
    // The socket may be inside one of its own signals: it goes once that has returned.
    socket->close();
    socket->deleteLater();
}

RealtimeSyncServiceImpl::RealtimeSyncServiceImpl(TokenSource& tokens, BusService& bus,
                                                 RealtimeTimings timings)
    : _tokens(tokens), _bus(bus), _timings(std::move(timings)) {
    _reconnect.setSingleShot(true);
    QObject::connect(&_reconnect, &QTimer::timeout, &_reconnect, [this] {
        // Reopens the existing socket with its handlers and options; nothing happens when it is
        // gone or already connecting.
        if (_socket && _socket->state() == SocketIoClient::State::Disconnected) _socket->open();
    });
}

RealtimeSyncServiceImpl::~RealtimeSyncServiceImpl() = default;

std::chrono::milliseconds RealtimeSyncServiceImpl::backoffDelay(int failures,
                                                                std::chrono::milliseconds unit) {
    // The exponent is limited before the shift, so a long run of failures cannot overflow it. Four
    // or more give 1 << 4 = 16, which the next line cuts to 12.
    const int exponent = std::clamp(failures, 0, 4);
    const int units = std::clamp(1 << exponent, 1, 12);
    return unit * units;
}

bool RealtimeSyncServiceImpl::isConnected() const {
    return _socket && _socket->isConnected();
}

QCoro::Task<void> RealtimeSyncServiceImpl::connect() {
    const std::optional<QString> first = co_await _tokens.freshAccessToken(false);
    if (!first) co_return;
    const std::optional<QString> base = Config::backendWeb();
    // _socket is tested after the wait for the token: two overlapping calls can both get this far,
    // and the second then finds the socket of the first.
    if (!base || base->isEmpty() || _socket) co_return;

    SocketIoClient::Options options;
    options.url = QUrl(*base);
    options.connectTimeout = _timings.connectTimeout;
    TokenSource* tokens = &_tokens;
    const QString fallback = *first;
    // Called for each handshake, so a reconnection asks for a token again; the one fetched above
    // is used only when the source gives none.
    options.auth = [tokens, fallback]() -> QCoro::Task<QJsonObject> {
        const std::optional<QString> token = co_await tokens->freshAccessToken(false);
        co_return QJsonObject{{QStringLiteral("token"), token.value_or(fallback)}};
    };
    _socket.reset(new SocketIoClient(std::move(options)));
    SocketIoClient* socket = _socket.get();

    QObject::connect(socket, &SocketIoClient::connected, socket, [this] { onConnected(); });
    QObject::connect(
        socket, &SocketIoClient::connectError, socket,
        [this](const QString& message, const QJsonValue&) { onConnectError(message); });
    QObject::connect(socket, &SocketIoClient::disconnected, socket,
                     [this, socket](SocketIoClient::DisconnectReason reason) {
                         // While reset() runs the deleter _socket no longer holds this socket, and
                         // an intended close is also known by its reason; without these tests it
                         // would be reopened.
                         if (_socket.get() != socket) return;
                         if (reason == SocketIoClient::DisconnectReason::ClientDisconnect) return;
                         // The client is already in state Disconnected here, so open() below takes
                         // effect; if that attempt fails, connectError leads to scheduleRetry().
                         Logger::info(QStringLiteral("Realtime channel lost: ") +
                                      SocketIoClient::reasonText(reason));
                         // A server that closed the namespace is not asked again at once.
                         if (reason == SocketIoClient::DisconnectReason::ServerDisconnect)
                             scheduleRetry();
                         else
                             socket->open();
                     });
    const QStringList events{QStringLiteral("sync:changed"), QStringLiteral("company:reset"),
                             QStringLiteral("notification:new")};
    for (const QString& event : events) {
        // Only the first argument is passed on, and the Ack goes unused, so the server gets no
        // reply to these events.
        socket->on(event, [this, event](const QJsonArray& args, const SocketIoClient::Ack&) {
            onEvent(event, args.isEmpty() ? QJsonValue() : args.first());
        });
    }
    socket->open();
}

void RealtimeSyncServiceImpl::disconnect() {
    _reconnect.stop();
    _failures = 0;
    _socket.reset();
}

void RealtimeSyncServiceImpl::onConnected() {
    _failures = 0;
    _reconnect.stop();
    // Fired after a reconnection just as after the first connection.
    _bus.fireEvent(SyncRequestedEvent());
}

void RealtimeSyncServiceImpl::onConnectError(const QString& message) {
    Logger::warning(QStringLiteral("Realtime connection failed: ") + message);
    scheduleRetry();
}

void RealtimeSyncServiceImpl::scheduleRetry() {
    _reconnect.stop();
    // The delay is taken before the count goes up, so the first failure waits one unit and the
    // second two.
    const std::chrono::milliseconds delay = backoffDelay(_failures, _timings.backoffUnit);
    ++_failures;
    _reconnect.start(delay);
    if (_timings.onRetryScheduled) _timings.onRetryScheduled(delay);
}

void RealtimeSyncServiceImpl::onEvent(const QString& event, const QJsonValue& payload) {
    if (!payload.isObject()) return;
    const QJsonObject o = payload.toObject();
    if (event == QLatin1String("sync:changed")) {
        const QJsonValue table = o.value(QStringLiteral("table"));
        // latest_id must be a whole number for the message to count, but only the table name is
        // passed on.
        if (!table.isString() || !realtimeInteger(o.value(QStringLiteral("latest_id")))) return;
        _bus.fireEvent(SyncChangedEvent(table.toString()));
    } else if (event == QLatin1String("company:reset")) {
        const std::optional<qint64> company =
            realtimeInteger(o.value(QStringLiteral("company_id")));
        if (!company) return;
        // Unlike company_id, epoch is optional: when missing or not a whole number it is passed as
        // an empty optional.
        _bus.fireEvent(
            CompanyResetEvent(*company, realtimeInteger(o.value(QStringLiteral("epoch")))));
    } else if (event == QLatin1String("notification:new")) {
        std::optional<NotificationReceivedEvent> notification =
            NotificationReceivedEvent::fromMessage(payload);
        if (notification) _bus.fireEvent(std::move(*notification));
    }
}

QCoro::Task<QJsonValue> RealtimeSyncServiceImpl::request(QString event, QJsonObject payload) {
    if (!isConnected()) throw SocketUnavailable(QStringLiteral("not connected"));
    QJsonArray reply;
    std::optional<SocketIoException::Kind> failed;
    try {
        QJsonArray args;
        args.append(payload);
        reply = co_await _socket->emitWithAck(event, std::move(args), _timings.ackTimeout);
    } catch (const SocketIoException& error) {
        // Only the client's own exceptions are translated; others pass to the caller unchanged.
        failed = error.kind();
    }
    if (failed) {
        switch (*failed) {
            case SocketIoException::Kind::Timeout:
                throw SocketUnavailable(event + QStringLiteral(" timed out"));
            case SocketIoException::Kind::TooLarge:
                throw SocketUnavailable(event + QStringLiteral(" too large"));
            case SocketIoException::Kind::NotConnected:
            // A connection that ends while the answer is awaited arrives here too, so "not
            // connected" does not prove that the event was never sent.
            case SocketIoException::Kind::Disconnected:
                throw SocketUnavailable(QStringLiteral("not connected"));
        }
    }
    co_return reply.isEmpty() ? QJsonValue(QJsonValue::Null) : reply.first();
}

}  // namespace kordavel
