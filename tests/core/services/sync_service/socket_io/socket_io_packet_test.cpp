/*
 * Checks the text codec of the Socket.IO client, which works in two layers. decodeEnginePacket
 * takes the first digit off a frame and leaves the rest as data; when that digit says message,
 * decodePacket reads the rest as type, namespace, acknowledgement id and JSON payload. The tests
 * walk tables of texts through these layers, turn accepted packets back into text, and expect an
 * empty optional for texts that must be refused.
 */
#include "core/services/sync_service/socket_io/socket_io_packet.h"

#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace kordavel::socket_io;

namespace {

// A default-built QJsonValue is null, which is a real JSON value, so a packet without a payload is
// expected as Undefined instead.
QJsonValue undefinedValue() {
    return QJsonValue(QJsonValue::Undefined);
}

}  // namespace

TEST(SocketIoPacketTest, ReadsEveryPacketKindTheServerSends) {
    struct Case {
        const char* text;
        Packet packet;
    };
    // In "4213[\"hello\"]" the first 4 is the engine's message type, 2 the event type and 13 the
    // acknowledgement id. "430[]" carries id 0, which must stay distinct from having no id.
    const QList<Case> cases = {
        {"40{\"sid\":\"abc\"}", {PacketType::Connect, "/", {}, QJsonObject{{"sid", "abc"}}}},
        {"40/admin,{\"sid\":\"x\"}",
         {PacketType::Connect, "/admin", {}, QJsonObject{{"sid", "x"}}}},
        {"41", {PacketType::Disconnect, "/", {}, undefinedValue()}},
        {"41/admin,", {PacketType::Disconnect, "/admin", {}, undefinedValue()}},
        {"42[\"hello\",1,{\"a\":null}]",
         {PacketType::Event, "/", {}, QJsonArray{"hello", 1, QJsonObject{{"a", QJsonValue()}}}}},
        {"4213[\"hello\"]", {PacketType::Event, "/", 13, QJsonArray{"hello"}}},
        {"42/admin,7[\"e\",\"\u00e9\u0639\"]",
         {PacketType::Event, "/admin", 7, QJsonArray{"e", QString::fromUtf8("\u00e9\u0639")}}},
        {"430[]", {PacketType::Ack, "/", 0, QJsonArray{}}},
        {"4312[\"bar\",true]", {PacketType::Ack, "/", 12, QJsonArray{"bar", true}}},
        {"44{\"message\":\"invalid_token\",\"data\":{\"reason\":\"r\"}}",
         {PacketType::ConnectError,
          "/",
          {},
          QJsonObject{{"message", "invalid_token"}, {"data", QJsonObject{{"reason", "r"}}}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::optional<EnginePacket> engine = decodeEnginePacket(QString::fromUtf8(c.text));
        ASSERT_TRUE(engine);
        EXPECT_EQ(engine->type, EnginePacketType::Message);
        const std::optional<Packet> packet = decodePacket(engine->data);
        ASSERT_TRUE(packet);
        EXPECT_EQ(*packet, c.packet);
        // What it reads it writes back in a form that reads the same.
        EXPECT_EQ(decodePacket(encodePacket(*packet)), packet);
        // QJsonObject keeps its keys sorted, so the CONNECT_ERROR text comes back with data before
        // message. Object payloads are therefore compared as packets only, the rest as exact text
        // too.
        if (!packet->data.isObject()) {
            EXPECT_EQ(encodePacket(*packet), engine->data);
        }
    }
}

TEST(SocketIoPacketTest, RefusesWhatIsNotAPacketOfThisClient) {
    const QList<const char*> texts = {
        "",              // nothing
        "7[\"x\"]",      // no such type
        "2[null]",       // an event must have the name first
        "2[]",           //
        "2[1,2]",        //
        "2{\"a\":1}",    // an event carries an array
        "3[\"x\"]",      // an acknowledgement needs its id
        "312{\"a\":1}",  // and an array
        "012{}",         // only events and acknowledgements carry ids
        "0[1]",          // CONNECT carries an object
        "1{}",           // DISCONNECT carries nothing
        "4",             // CONNECT_ERROR carries its reason
        "2[\"x\"",       // cut short
        "51-[\"x\",{\"_placeholder\":true,\"num\":0}]",  // binary attachments
        "2123456789012345678[\"x\"]",                    // an id that does not fit
    };
    // These texts go straight to decodePacket, so their first digit is the Socket.IO type, without
    // the engine's 4 before it.
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(decodePacket(QString::fromUtf8(text)));
    }
}

TEST(SocketIoPacketTest, EnginePacketsAreOneDigitThenTheirData) {
    struct Case {
        const char* text;
        std::optional<EnginePacketType> type;
        const char* data;
    };
    const QList<Case> cases = {
        {"0{\"sid\":\"s\"}", EnginePacketType::Open, "{\"sid\":\"s\"}"},
        {"1", EnginePacketType::Close, ""},
        {"2", EnginePacketType::Ping, ""},
        {"3probe", EnginePacketType::Pong, "probe"},
        {"6", EnginePacketType::Noop, ""},
        {"", std::nullopt, ""},
        {"9", std::nullopt, ""},
        {"x2", std::nullopt, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::optional<EnginePacket> packet = decodeEnginePacket(QString::fromUtf8(c.text));
        // Presence is compared first: a refused text leaves nothing to dereference, so the loop
        // moves on to the next case.
        ASSERT_EQ(packet.has_value(), c.type.has_value());
        if (!packet) continue;
        EXPECT_EQ(packet->type, *c.type);
        EXPECT_EQ(packet->data, QString::fromUtf8(c.data));
        EXPECT_EQ(encodeEnginePacket(packet->type, packet->data), QString::fromUtf8(c.text));
    }
}
