/*
 * Builds the notification centre's route, reading from the query which notification to open and
 * handing it to the page with the shared notifier.
 */
#include "apps/core/notifications/notifications_notifier.h"
#include "apps/core/notifications/notifications_page.h"
#include "apps/core/router/app_router.h"
#include "apps/core/router/route_building.h"
#include "apps/core/screen_services/screen_services.h"

namespace kordavel {

// The notification centre; "open" names the notification to open once loaded (a decimal
// integer, else none).
QList<Route> notificationRoutes() {
    return {Route{.pattern = QStringLiteral("/notifications"),
                  .name = QStringLiteral("notifications"),
                  .page = [](PageContext& context) -> QWidget* {
                      ScreenServices& services = context.services();
                      // The delivery list uses this same holder, so both pages see one set of
                      // notifications.
                      auto& notifier = context.router().appHolder<NotificationsNotifier>(
                          [&services] { return makeNotificationsNotifier(services); });
                      std::optional<qint64> open;
                      bool ok = false;
                      // "open=42" gives 42. A missing or empty value, "abc", "12x" or a number too
                      // large for 64 bits clears `ok`; the 0 returned then is dropped, so it is
                      // not taken for notification 0.
                      const qint64 id = context.state()
                                            .query(QStringLiteral("open"))
                                            .value_or(QString())
                                            .toLongLong(&ok, 10);
                      if (ok) open = id;
                      return new NotificationsPage(notifier, context.router(), services.auth, open);
                  }}};
}

}  // namespace kordavel
