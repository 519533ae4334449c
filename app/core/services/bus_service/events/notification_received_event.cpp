/*
 * Turns a message payload into an event or none: a payload that is not an object is dropped
 * silently, one refused with an AppException is dropped with a warning, and other exceptions reach
 * the caller.
 */
#include "core/services/bus_service/events/notification_received_event.h"

#include "core/errors/app_exception.h"
#include "norvane_shared/helpers/logger/logger.h"

namespace kordavel {

std::optional<NotificationReceivedEvent> NotificationReceivedEvent::fromMessage(
    const QJsonValue& payload) {
    if (!payload.isObject()) return std::nullopt;
    try {
        return NotificationReceivedEvent(AppNotification::fromJson(payload.toObject()));
    } catch (const AppException& error) {
        Logger::warning(QStringLiteral("A notification that cannot be read is dropped: ") +
                        error.detail());
        return std::nullopt;
    }
}

}  // namespace kordavel
