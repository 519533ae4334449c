#include "engine/standard_codec.h"

#include <QDataStream>
#include <QIODevice>

namespace miranel {

namespace {

constexpr quint8 kSuccess = 0;
constexpr quint8 kError = 1;
constexpr auto kStreamVersion = QDataStream::Qt_6_4;

}  // namespace

const StandardMethodCodec& StandardMethodCodec::instance() {
    static const StandardMethodCodec codec;
    return codec;
}

QByteArray StandardMethodCodec::encodeMethodCall(const MethodCall& call) const {
    QByteArray out;
    QDataStream stream(&out, QIODevice::WriteOnly);
    stream.setVersion(kStreamVersion);
    stream << call.method.toUtf8() << call.arguments;
    return out;
}

std::optional<MethodCall> StandardMethodCodec::decodeMethodCall(const QByteArray& message) const {
    QDataStream stream(message);
    stream.setVersion(kStreamVersion);
    QByteArray method;
    QVariant arguments;
    stream >> method >> arguments;
    if (stream.status() != QDataStream::Ok) return std::nullopt;
    return MethodCall{QString::fromUtf8(method), arguments};
}

QByteArray StandardMethodCodec::encodeSuccessEnvelope(const QVariant& value) const {
    QByteArray out;
    QDataStream stream(&out, QIODevice::WriteOnly);
    stream.setVersion(kStreamVersion);
    stream << kSuccess << value;
    return out;
}

QByteArray StandardMethodCodec::encodeErrorEnvelope(const QString& code, const QString& message,
                                                    const QVariant& details) const {
    QByteArray out;
    QDataStream stream(&out, QIODevice::WriteOnly);
    stream.setVersion(kStreamVersion);
    stream << kError << code << message << details;
    return out;
}

bool StandardMethodCodec::decodeAndProcessResponseEnvelope(const QByteArray& reply,
                                                           MethodResult& result) const {
    if (reply.isEmpty()) {
        result.notImplemented();
        return true;
    }
    QDataStream stream(reply);
    stream.setVersion(kStreamVersion);
    quint8 kind = 0xff;
    stream >> kind;
    if (kind == kSuccess) {
        QVariant value;
        stream >> value;
        if (stream.status() != QDataStream::Ok) return false;
        result.success(value);
        return true;
    }
    if (kind == kError) {
        QString code, message;
        QVariant details;
        stream >> code >> message >> details;
        if (stream.status() != QDataStream::Ok) return false;
        result.error(code, message, details);
        return true;
    }
    return false;
}

}  // namespace miranel
