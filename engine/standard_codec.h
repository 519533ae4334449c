#pragma once

#include "engine/engine_export.h"
#include "engine/method_result.h"

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <optional>

namespace miranel {

struct MethodCall {
    QString method;
    QVariant arguments;
};

// The standard method codec: a call is a method name with arguments; a reply envelope is a
// success with a value or an error with code, message and details. An empty reply means the
// method is not implemented.
//
// Values are null, booleans, integers, doubles, strings, bytes, lists and string-keyed maps; any
// other value travels as its text. Decoding refuses, as an invalid message, a cut message, an
// unknown type, nesting deeper than kMaxDepth and bytes after the message, so a message from
// anywhere cannot exhaust the stack or the memory; a value nested deeper is sent so that its
// receiver refuses it.
class MIRANEL_ENGINE_EXPORT StandardMethodCodec {
  public:
    static constexpr int kMaxDepth = 128;

    static const StandardMethodCodec& instance();

    QByteArray encodeMethodCall(const MethodCall& call) const;
    std::optional<MethodCall> decodeMethodCall(const QByteArray& message) const;

    QByteArray encodeSuccessEnvelope(const QVariant& value) const;
    QByteArray encodeErrorEnvelope(const QString& code, const QString& message,
                                   const QVariant& details) const;

    // Hands the decoded reply to the result. False when the reply is not a valid envelope.
    bool decodeAndProcessResponseEnvelope(const QByteArray& reply, MethodResult& result) const;
};

}  // namespace miranel
