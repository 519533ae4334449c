#pragma once

#include "core/models/notification/app_notification.h"
#include "core/services/bus_service/events/bus_event.h"

#include <QJsonValue>

#include <optional>

namespace kordavel {

// A notification of the company's feed arrived live, over the realtime channel.
class NotificationReceivedEvent : public BusEvent {
  public:
    explicit NotificationReceivedEvent(AppNotification notification)
        : _notification(std::move(notification)) {}
    const AppNotification& notification() const { return _notification; }

    // The event of a "notification:new" message; none when its payload is not a notification.
    static std::optional<NotificationReceivedEvent> fromMessage(const QJsonValue& payload);

  private:
    AppNotification _notification;
};

}  // namespace kordavel
