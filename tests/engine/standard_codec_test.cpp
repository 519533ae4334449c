/*
 * Sends values of many kinds through the standard method codec and back, and feeds it hand-made
 * bytes that it has to refuse. The helpers build raw messages from a type byte, a 32-bit count
 * where the kind needs one, and the content. Refusal is checked on both decoding paths, as a call
 * through decodeMethodCall and as a reply through replyDecodes. The last test passes such a
 * message through a channel and expects an error reply without the handler being run.
 */
#include "engine/standard_codec.h"
#include "engine/binary_messenger.h"
#include "engine/method_channel.h"

#include <QtEndian>

#include <gtest/gtest.h>

using miranel::MethodResultFunctions;
using miranel::StandardMethodCodec;

namespace {

const StandardMethodCodec& codec() {
    return StandardMethodCodec::instance();
}

// Wire bytes written by hand, so that the decoder meets messages no encoder would produce.
constexpr char kNullByte = 0, kInt32Byte = 3, kStringByte = 7, kListByte = 9, kMapByte = 10;

// The byte order is fixed whatever the machine's own: u32(1) is 01 00 00 00.
QByteArray u32(quint32 value) {
    char bytes[4];
    qToLittleEndian(value, bytes);
    return QByteArray(bytes, 4);
}

// The length counts bytes, not characters. string("m") is six bytes: 07, then 01 00 00 00, then
// 6d.
QByteArray string(const QByteArray& text) {
    return kStringByte + u32(static_cast<quint32>(text.size())) + text;
}

// A call "m" whose arguments are lists nested `depth` deep around a null.
QByteArray nestedCall(int depth) {
    QByteArray message = string("m");
    const QByteArray level = kListByte + u32(1);
    // A level takes five bytes, one for the type and four for the count, so 30,000 levels need
    // 150,000 bytes besides the six of the name and the final null.
    message.reserve(message.size() + depth * level.size() + 1);
    for (int i = 0; i < depth; ++i) message += level;
    return message + kNullByte;
}

// Built from the inside out: depth 0 is a null value, and each round wraps the previous value in a
// list of one.
QVariant nestedValue(int depth) {
    QVariant value;
    for (int i = 0; i < depth; ++i) value = QVariantList{value};
    return value;
}

// Follows the first item of each list. value(0) gives a null QVariant for an empty list, so the
// loop ends there as well.
int depthOf(QVariant value) {
    int depth = 0;
    while (value.typeId() == QMetaType::QVariantList) {
        value = value.toList().value(0);
        ++depth;
    }
    return depth;
}

// Also checks that the return value and the callbacks agree: a valid reply must reach one of the
// three, a refused one none.
bool replyDecodes(const QByteArray& reply) {
    bool answered = false;
    MethodResultFunctions result(
        [&](const QVariant&) { answered = true; },
        [&](const QString&, const QString&, const QVariant&) { answered = true; },
        [&] { answered = true; });
    const bool valid = codec().decodeAndProcessResponseEnvelope(reply, result);
    EXPECT_EQ(valid, answered);
    return valid;
}

TEST(StandardMethodCodec, EveryKindOfValueComesBackAsItWasSent) {
    // The large numbers pick out the integer widths: -9'000'000'000'000 does not fit in 32 bits,
    // and 18'000'000'000'000'000'000 is beyond the signed 64-bit range.
    const QVariant values[] = {
        QVariant(),
        true,
        false,
        -7,
        qlonglong(-9'000'000'000'000),
        qulonglong(18'000'000'000'000'000'000ULL),
        0.1,
        QString(),
        QStringLiteral("Béjaïa — بجاية"),
        QByteArray("\x00\xff", 2),
        QVariantList{1, QVariantList{QStringLiteral("a"), QVariant()}, QVariantMap{}},
        QVariantMap{{"b", 2}, {"a", QVariantMap{{"x", 1.5}}}, {"", QVariant()}},
    };
    for (const QVariant& value : values) {
        const auto call = codec().decodeMethodCall(codec().encodeMethodCall({"echo", value}));
        ASSERT_TRUE(call) << value.typeName();
        EXPECT_EQ(call->method, "echo");
        // QVariant compares numbers of different types by value, so an int that came back as a
        // 64-bit integer would still pass the equality check below.
        EXPECT_EQ(call->arguments.typeId(), value.typeId()) << value.typeName();
        EXPECT_EQ(call->arguments, value) << value.typeName();
    }
    // Kept out of the loop because only the strings are compared here, not the type they come back
    // as.
    const auto list = codec().decodeMethodCall(
        codec().encodeMethodCall({"m", QStringList{QStringLiteral("x"), QStringLiteral("y")}}));
    ASSERT_TRUE(list);
    EXPECT_EQ(list->arguments.toStringList(), QStringList({"x", "y"}));
}

TEST(StandardMethodCodec, RefusesMessagesThatAreNotExactlyOneValidMessage) {
    const QByteArray valid = codec().encodeMethodCall({"m", QVariantList{1, "two"}});
    struct Case {
        const char* what;
        QByteArray message;
    };
    const Case cases[] = {
        {"a byte after the message", valid + kNullByte},
        {"the message cut short", valid.left(valid.size() - 1)},
        {"an unknown type id", string("m") + char(0x42)},
        {"the type id past the bound", string("m") + char(0xff)},
        {"a method that is not a string", kInt32Byte + u32(1) + kNullByte},
        {"a string longer than the message", string("m") + kStringByte + u32(0xffffffff)},
        {"a list counting more items than bytes", string("m") + kListByte + u32(0xffffffff)},
        {"a map counting more entries than bytes", string("m") + kMapByte + u32(0x7fffffff)},
        {"a map key that is not a string", string("m") + kMapByte + u32(1) + kNullByte + kNullByte},
        {"lists nested one past the bound", nestedCall(StandardMethodCodec::kMaxDepth + 1)},
        {"lists nested 30,000 deep", nestedCall(30'000)},
        {"an empty message", QByteArray()},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(codec().decodeMethodCall(c.message)) << c.what;
        // The same value in a reply envelope.
        const QByteArray reply = char(0) + c.message.mid(string("m").size());
        if (!c.message.isEmpty()) {
            EXPECT_FALSE(replyDecodes(reply)) << c.what;
        }
    }
    // The bound itself is still allowed; only kMaxDepth + 1 is refused above.
    const auto atTheBound = codec().decodeMethodCall(nestedCall(StandardMethodCodec::kMaxDepth));
    ASSERT_TRUE(atTheBound);
    EXPECT_EQ(depthOf(atTheBound->arguments), StandardMethodCodec::kMaxDepth);

    // The same error envelope is valid as it stands and refused with one byte more.
    EXPECT_TRUE(replyDecodes(codec().encodeErrorEnvelope("E", "m", QVariant())));
    EXPECT_FALSE(replyDecodes(codec().encodeErrorEnvelope("E", "m", QVariant()) + kNullByte));
    EXPECT_FALSE(replyDecodes(QByteArray(1, char(7))));
}

TEST(StandardMethodCodec, AValueNestedPastTheBoundIsRefusedByItsReceiver) {
    const int deepest = StandardMethodCodec::kMaxDepth;
    // Unlike nestedCall, these messages come from the encoder, so the bound is met with its own
    // output as well: kMaxDepth levels pass, one more fails as a call and as a reply.
    EXPECT_TRUE(codec().decodeMethodCall(codec().encodeMethodCall({"m", nestedValue(deepest)})));
    EXPECT_FALSE(
        codec().decodeMethodCall(codec().encodeMethodCall({"m", nestedValue(deepest + 1)})));
    EXPECT_FALSE(replyDecodes(codec().encodeSuccessEnvelope(nestedValue(deepest + 1))));
}

TEST(StandardMethodCodec, AChannelAnswersACraftedMessageWithAnError) {
    miranel::BinaryMessenger messenger;
    miranel::MethodChannel channel(&messenger, "deep");
    bool handled = false;
    channel.setMethodCallHandler([&](const miranel::MethodCall&, auto result) {
        handled = true;
        result->success();
    });
    QByteArray reply;
    messenger.send("deep", nestedCall(30'000), [&](const QByteArray& r) { reply = r; });
    EXPECT_FALSE(handled);
    QString code;
    MethodResultFunctions result(
        [](const QVariant&) {},
        [&](const QString& c, const QString&, const QVariant&) { code = c; }, [] {});
    // The reply must itself decode. An empty one would decode too, as "not implemented", but would
    // leave code empty and fail the comparison below.
    ASSERT_TRUE(codec().decodeAndProcessResponseEnvelope(reply, result));
    EXPECT_EQ(code, "bad_call");
}

}  // namespace
