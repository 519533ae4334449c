#include "apps/core/dashboard/dashboard_page.h"
#include "apps/core/router/app_router.h"
#include "apps/core/router/route_building.h"
#include "apps/core/screen_services/screen_services.h"
#include "core/components/routing/page_navigation.h"

namespace kordavel {

using namespace routes;

QList<Route> dashboardRoutes() {
    return {Route{.pattern = QStringLiteral("/dashboard"),
                  .name = QStringLiteral("dashboard"),
                  .page = [](PageContext& context) {
                      ScreenServices& services = context.services();
                      auto& reports = context.holder<AccountingReportsProvider>([&] {
                          return new AccountingReportsProvider(services.accounting, services.bus);
                      });
                      return new DashboardPage(reports, services, navigationOf(context));
                  }}};
}

}  // namespace kordavel
