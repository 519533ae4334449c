#pragma once

#include <QJsonValue>
#include <QString>

#include <optional>

// Text forms of the Engine.IO 4 and Socket.IO 5 packets carried in WebSocket text frames.
namespace kordavel::socket_io {

enum class EnginePacketType {
    Open = 0,
    Close = 1,
    Ping = 2,
    Pong = 3,
    Message = 4,
    Upgrade = 5,
    Noop = 6
};

struct EnginePacket {
    EnginePacketType type = EnginePacketType::Noop;
    QString data;
};

// One WebSocket frame carries exactly one Engine.IO packet: its type digit, then its data.
QString encodeEnginePacket(EnginePacketType type, const QString& data = {});
std::optional<EnginePacket> decodeEnginePacket(const QString& text);

enum class PacketType {
    Connect = 0,
    Disconnect = 1,
    Event = 2,
    Ack = 3,
    ConnectError = 4,
    BinaryEvent = 5,
    BinaryAck = 6
};

// One Socket.IO packet: "<type>[<namespace>,][<ack id>][<JSON payload>]". The payload is an
// object for Connect and ConnectError, an array for Event (its first element the event name) and
// Ack, and undefined when the packet has none.
struct Packet {
    PacketType type = PacketType::Event;
    QString nsp = QStringLiteral("/");
    std::optional<qint64> id;
    QJsonValue data = QJsonValue(QJsonValue::Undefined);

    bool operator==(const Packet&) const = default;
};

QString encodePacket(const Packet& packet);
// None when the text is not a well-formed packet of this client: a bad type, a namespace or id
// that does not parse, a payload of the wrong kind, or binary attachments (which it does not take).
std::optional<Packet> decodePacket(const QString& text);
// Whether the text is a BINARY_EVENT or BINARY_ACK packet ("5..." or "6...").
bool isBinaryPacket(const QString& text);

}  // namespace kordavel::socket_io
