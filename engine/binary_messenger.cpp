/*
 * Stores one handler for each channel name and calls it directly inside send(); setting a handler
 * replaces the earlier one, and an empty handler removes it.
 */
#include "engine/binary_messenger.h"

namespace miranel {

void BinaryMessenger::setMessageHandler(const QString& channel, BinaryMessageHandler handler) {
    if (handler)
        _handlers.insert(channel, std::move(handler));
    else
        _handlers.remove(channel);
}

bool BinaryMessenger::hasHandler(const QString& channel) const {
    return _handlers.contains(channel);
}

void BinaryMessenger::send(const QString& channel, const QByteArray& message,
                           BinaryReply reply) const {
    // Gives the handler a reply it can call without testing, even when the sender wants no answer.
    BinaryReply safeReply = reply ? std::move(reply) : BinaryReply([](const QByteArray&) {});
    auto it = _handlers.constFind(channel);
    if (it == _handlers.constEnd()) {
        safeReply({});
        return;
    }
    // A copy, so that a handler may replace itself while it runs.
    BinaryMessageHandler handler = it.value();
    handler(message, std::move(safeReply));
}

}  // namespace miranel
