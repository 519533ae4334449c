/*
 * Checks how method calls and their answers pass through the standard codec, and how they travel
 * between MethodChannel objects that share a messenger. recordInto turns the three possible
 * answers (success, error, not implemented) into an Outcome that the tests compare. The channel
 * tests read that outcome right after invokeMethod, so they rely on the answer arriving within the
 * call.
 */
#include "engine/method_channel.h"
#include "engine/standard_codec.h"

#include <gtest/gtest.h>

using miranel::MethodResultFunctions;

namespace {

// kind names the callback that ran last and is empty while none has. value holds the result of a
// success or the details of an error.
struct Outcome {
    QString kind;
    QVariant value;
    QString code, message;
};

// The callbacks keep a reference to outcome, so it must outlive the returned object. Success and
// error replace the whole outcome, while "notImplemented" sets only kind and leaves the other
// fields as they were.
std::unique_ptr<MethodResultFunctions> recordInto(Outcome& outcome) {
    return std::make_unique<MethodResultFunctions>(
        [&](const QVariant& v) {
            outcome = {"success", v, {}, {}};
        },
        [&](const QString& code, const QString& message, const QVariant& details) {
            outcome = {"error", details, code, message};
        },
        [&] { outcome.kind = "notImplemented"; });
}

}  // namespace

TEST(StandardMethodCodec, CarriesQtValuesBothWays) {
    const auto& codec = miranel::StandardMethodCodec::instance();
    const QVariantMap arguments{
        {"name", "Béjaïa"}, {"count", 3}, {"list", QVariantList{1.5, true}}};
    const auto call = codec.decodeMethodCall(codec.encodeMethodCall({"doIt", arguments}));
    ASSERT_TRUE(call);
    EXPECT_EQ(call->method, "doIt");
    EXPECT_EQ(call->arguments.toMap(), arguments);
    // A call starts with its method name as a string, so a lone byte 1 cannot be one.
    EXPECT_FALSE(codec.decodeMethodCall(QByteArray("\x01", 1)));

    Outcome outcome;
    EXPECT_TRUE(codec.decodeAndProcessResponseEnvelope(codec.encodeSuccessEnvelope(42),
                                                       *recordInto(outcome)));
    EXPECT_EQ(outcome.kind, "success");
    EXPECT_EQ(outcome.value.toInt(), 42);
    EXPECT_TRUE(codec.decodeAndProcessResponseEnvelope(
        codec.encodeErrorEnvelope("E1", "went wrong", "more"), *recordInto(outcome)));
    EXPECT_EQ(outcome.kind, "error");
    EXPECT_EQ(outcome.code, "E1");
    EXPECT_EQ(outcome.message, "went wrong");
    // An empty envelope is a valid answer meaning "not implemented", whereas the unknown leading
    // byte 7 below makes the decoder return false.
    EXPECT_TRUE(codec.decodeAndProcessResponseEnvelope({}, *recordInto(outcome)));
    EXPECT_EQ(outcome.kind, "notImplemented");
    EXPECT_FALSE(
        codec.decodeAndProcessResponseEnvelope(QByteArray("\x07", 1), *recordInto(outcome)));
}

TEST(MethodChannel, AnswersNotImplementedWhenNobodyAnswers) {
    miranel::BinaryMessenger messenger;
    miranel::MethodChannel channel(&messenger, "nobody");
    Outcome outcome;
    channel.invokeMethod("anything", {}, recordInto(outcome));
    EXPECT_EQ(outcome.kind, "notImplemented");

    // A handler that drops its result without answering still answers the caller.
    miranel::MethodChannel silent(&messenger, "silent");
    silent.setMethodCallHandler([](const miranel::MethodCall&, auto) {});
    // Reset, so that the second "notImplemented" cannot be left over from the first call.
    outcome = {};
    silent.invokeMethod("anything", {}, recordInto(outcome));
    EXPECT_EQ(outcome.kind, "notImplemented");
}

TEST(MethodChannel, TheHandlerOutlivesTheChannelObject) {
    miranel::BinaryMessenger messenger;
    {
        miranel::MethodChannel channel(&messenger, "echo");
        channel.setMethodCallHandler([](const miranel::MethodCall& call, auto result) {
            if (call.method == "fail")
                result->error("bad", "refused");
            else
                result->success(call.arguments);
        });
    }
    // A different object with the same name on the same messenger reaches the handler, which shows
    // that it is kept with the messenger and not with the channel that set it.
    miranel::MethodChannel caller(&messenger, "echo");
    Outcome outcome;
    caller.invokeMethod("echo", "hello", recordInto(outcome));
    EXPECT_EQ(outcome.kind, "success");
    EXPECT_EQ(outcome.value.toString(), "hello");
    caller.invokeMethod("fail", {}, recordInto(outcome));
    EXPECT_EQ(outcome.kind, "error");
    EXPECT_EQ(outcome.message, "refused");
}
