/*
 * Binds method calls and their answers to raw channel messages through the codec. On the receiving
 * side a handler gets the decoded call with a ReplyResult that encodes whichever outcome it picks;
 * on the calling side the reply is decoded into the caller's MethodResult. Both lambdas hold the
 * codec pointer and not the channel, so the codec must outlive them.
 */
#include "engine/method_channel.h"

#include <QDebug>

namespace miranel {

namespace {

// Turns the handler's answer into a reply envelope; an answer that never comes is sent as
// "not implemented" when the result is dropped, so the caller is never left waiting.
class ReplyResult : public MethodResult {
  public:
    ReplyResult(BinaryReply reply, const StandardMethodCodec* codec)
        : _reply(std::move(reply)), _codec(codec) {}
    // The reply is still set only when nothing was answered, because send() empties it.
    ~ReplyResult() override {
        if (_reply) _reply({});
    }

  protected:
    void successInternal(const QVariant& value) override {
        send(_codec->encodeSuccessEnvelope(value));
    }
    void errorInternal(const QString& code, const QString& message,
                       const QVariant& details) override {
        send(_codec->encodeErrorEnvelope(code, message, details));
    }
    void notImplementedInternal() override { send({}); }

  private:
    void send(const QByteArray& envelope) {
        if (!_reply) {
            qWarning("miranel: a method call was answered twice; the second answer is dropped");
            return;
        }
        // Emptied before the call, so a nested second answer is caught above and the destructor
        // stays silent.
        auto reply = std::move(_reply);
        _reply = nullptr;
        reply(envelope);
    }

    BinaryReply _reply;
    const StandardMethodCodec* _codec;
};

}  // namespace

MethodChannel::MethodChannel(BinaryMessenger* messenger, QString name,
                             const StandardMethodCodec* codec)
    : _messenger(messenger), _name(std::move(name)), _codec(codec) {}

void MethodChannel::setMethodCallHandler(MethodCallHandler handler) const {
    if (!handler) {
        _messenger->setMessageHandler(_name, {});
        return;
    }
    const StandardMethodCodec* codec = _codec;
    _messenger->setMessageHandler(
        _name, [handler = std::move(handler), codec](const QByteArray& message, BinaryReply reply) {
            auto result = std::make_unique<ReplyResult>(std::move(reply), codec);
            auto call = codec->decodeMethodCall(message);
            if (!call) {
                // The handler never sees a malformed message; the caller receives an error
                // envelope instead.
                result->error("bad_call", "The message is not a method call.");
                return;
            }
            handler(*call, std::move(result));
        });
}

void MethodChannel::invokeMethod(const QString& method, const QVariant& arguments,
                                 std::unique_ptr<MethodResult> result) const {
    const StandardMethodCodec* codec = _codec;
    // std::function needs a copyable lambda, which a captured unique_ptr would prevent.
    std::shared_ptr<MethodResult> shared(std::move(result));
    _messenger->send(_name, codec->encodeMethodCall({method, arguments}),
                     [shared, codec](const QByteArray& reply) {
                         // A null result marks a call whose answer nobody wants.
                         if (!shared) return;
                         if (!codec->decodeAndProcessResponseEnvelope(reply, *shared))
                             shared->error("bad_reply", "The reply is not a valid envelope.");
                     });
}

}  // namespace miranel
