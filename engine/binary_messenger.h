#pragma once

#include "engine/engine_export.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <functional>

namespace miranel {

using BinaryReply = std::function<void(const QByteArray& reply)>;
using BinaryMessageHandler = std::function<void(const QByteArray& message, BinaryReply reply)>;

// Carries messages between the application and the plug-ins by channel name. A message on a
// channel without a handler is answered with an empty reply ("not implemented").
class MIRANEL_ENGINE_EXPORT BinaryMessenger {
  public:
    void setMessageHandler(const QString& channel, BinaryMessageHandler handler);
    bool hasHandler(const QString& channel) const;
    void send(const QString& channel, const QByteArray& message, BinaryReply reply = {}) const;

  private:
    QHash<QString, BinaryMessageHandler> _handlers;
};

}  // namespace miranel
