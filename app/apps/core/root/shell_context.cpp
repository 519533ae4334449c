/*
 * Gathers references only: both holders are obtained from the router, so every copy of the context
 * reads the same notifications and the same company, and a context must not be used after the
 * router is gone.
 */
#include "apps/core/root/shell_context.h"

#include "apps/core/notifications/notifications_notifier.h"
#include "apps/core/router/app_router.h"
#include "apps/core/screen_services/screen_services.h"
#include "core/components/images/current_company_holder.h"

namespace kordavel {

ShellContext shellContext(AppRouter& router, ScreenServices& services) {
    auto& notifications = router.appHolder<NotificationsNotifier>(
        [&services] { return makeNotificationsNotifier(services); });
    auto& company = router.appHolder<CurrentCompanyHolder>(
        [&services] { return new CurrentCompanyHolder(services.companies, services.bus); });
    return ShellContext{router, services, notifications, company};
}

}  // namespace kordavel
