/*
 * Turns Engine.IO and Socket.IO packets into text and back, keeping no state between calls. The
 * two layers nest: the data of an Engine.IO Message is the text that decodePacket() reads.
 * Decoding goes left to right through type digit, namespace, id and JSON, and gives nullopt at the
 * first part that does not fit. Encoding writes the same order but checks nothing, so its caller
 * must supply a payload that suits the type.
 */
#include "core/services/sync_service/socket_io/socket_io_packet.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace kordavel::socket_io {

namespace {

// Fifteen digits reach at most 999999999999999, so toLongLong() cannot overflow a qint64.
constexpr int kMaxAckIdDigits = 15;

std::optional<QJsonValue> parseJson(const QString& text) {
    // The payload is always an object or an array; a wrapper lets one parser take both.
    QJsonParseError error;
    const QJsonDocument document =
        QJsonDocument::fromJson(QStringLiteral("[%1]").arg(text).toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isArray()) return std::nullopt;
    const QJsonArray wrapper = document.array();
    // Text such as "{},{}" parses as two elements and blanks as none; neither is one payload.
    if (wrapper.size() != 1) return std::nullopt;
    return wrapper.at(0);
}

QString compact(const QJsonValue& value) {
    if (value.isObject())
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    if (value.isArray())
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    // Undefined and scalar values add no text, so a packet without a payload ends after its
    // namespace or id.
    return {};
}

bool payloadFits(PacketType type, const QJsonValue& data) {
    switch (type) {
        case PacketType::Connect:
            return data.isUndefined() || data.isObject();
        case PacketType::Disconnect:
            return data.isUndefined();
        case PacketType::ConnectError:
            return data.isObject() || data.isString();
        case PacketType::Event: {
            const QJsonArray args = data.toArray();
            return data.isArray() && !args.isEmpty() && args.at(0).isString();
        }
        case PacketType::Ack:
            return data.isArray();
        // These digits pass the range check in decodePacket() and are refused here.
        case PacketType::BinaryEvent:
        case PacketType::BinaryAck:
            return false;
    }
    return false;
}

}  // namespace

QString encodeEnginePacket(EnginePacketType type, const QString& data) {
    return QString::number(static_cast<int>(type)) + data;
}

std::optional<EnginePacket> decodeEnginePacket(const QString& text) {
    if (text.isEmpty()) return std::nullopt;
    const int digit = text.at(0).unicode() - '0';
    if (digit < 0 || digit > static_cast<int>(EnginePacketType::Noop)) return std::nullopt;
    return EnginePacket{static_cast<EnginePacketType>(digit), text.mid(1)};
}

QString encodePacket(const Packet& packet) {
    QString text = QString::number(static_cast<int>(packet.type));
    if (!packet.nsp.isEmpty() && packet.nsp != QLatin1String("/")) text += packet.nsp + u',';
    if (packet.id) text += QString::number(*packet.id);
    text += compact(packet.data);
    return text;
}

// decodePacket() gives nullopt for binary and malformed packets alike; this tells them apart.
bool isBinaryPacket(const QString& text) {
    if (text.isEmpty()) return false;
    const QChar type = text.at(0);
    return type == u'5' || type == u'6';
}

std::optional<Packet> decodePacket(const QString& text) {
    if (text.isEmpty()) return std::nullopt;
    const int digit = text.at(0).unicode() - '0';
    if (digit < 0 || digit > static_cast<int>(PacketType::BinaryAck)) return std::nullopt;
    Packet packet;
    packet.type = static_cast<PacketType>(digit);
    qsizetype at = 1;
    // In 2/chat,12["hi"] the comma is at 6, so the namespace is "/chat" and the id starts at 7.
    // Without a comma the namespace takes the rest of the text.
    if (at < text.size() && text.at(at) == u'/') {
        const qsizetype comma = text.indexOf(u',', at);
        packet.nsp = comma < 0 ? text.mid(at) : text.mid(at, comma - at);
        at = comma < 0 ? text.size() : comma + 1;
    }
    // isDigit() also accepts non-ASCII digits, hence the bound of 128.
    const qsizetype digitsStart = at;
    while (at < text.size() && text.at(at).isDigit() && text.at(at).unicode() < 128) ++at;
    if (at > digitsStart) {
        if (at - digitsStart > kMaxAckIdDigits) return std::nullopt;
        packet.id = text.mid(digitsStart, at - digitsStart).toLongLong();
        if (packet.type != PacketType::Event && packet.type != PacketType::Ack) return std::nullopt;
    }
    if (packet.type == PacketType::Ack && !packet.id) return std::nullopt;
    if (at < text.size()) {
        std::optional<QJsonValue> data = parseJson(text.mid(at));
        if (!data) return std::nullopt;
        packet.data = *data;
    }
    // A missing payload is still Undefined here, so "1" passes while a bare "2" is refused.
    if (!payloadFits(packet.type, packet.data)) return std::nullopt;
    return packet;
}

}  // namespace kordavel::socket_io
