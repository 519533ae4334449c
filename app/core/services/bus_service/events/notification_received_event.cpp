#include "core/services/bus_service/events/notification_received_event.h"

#include "core/errors/app_exception.h"

namespace kordavel {

std::optional<NotificationReceivedEvent> NotificationReceivedEvent::fromMessage(
    const QJsonValue& payload) {
    if (!payload.isObject()) return std::nullopt;
    try {
        return NotificationReceivedEvent(AppNotification::fromJson(payload.toObject()));
    } catch (const AppException&) {
        return std::nullopt;
    }
}

}  // namespace kordavel
