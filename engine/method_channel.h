#pragma once

#include "engine/binary_messenger.h"
#include "engine/engine_export.h"
#include "engine/method_result.h"
#include "engine/standard_codec.h"

#include <memory>

namespace miranel {

using MethodCallHandler =
    std::function<void(const MethodCall& call, std::unique_ptr<MethodResult> result)>;

// A named method channel over a messenger with the standard codec. The channel object may be
// dropped once its handler is installed: the handler stays on the messenger under the name.
class MIRANEL_ENGINE_EXPORT MethodChannel {
  public:
    MethodChannel(BinaryMessenger* messenger, QString name,
                  const StandardMethodCodec* codec = &StandardMethodCodec::instance());

    const QString& name() const { return _name; }
    void setMethodCallHandler(MethodCallHandler handler) const;
    void invokeMethod(const QString& method, const QVariant& arguments,
                      std::unique_ptr<MethodResult> result) const;

  private:
    BinaryMessenger* _messenger;
    QString _name;
    const StandardMethodCodec* _codec;
};

}  // namespace miranel
