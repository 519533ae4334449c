#include "apps/core/dashboard/dashboard_page.h"
#include "apps/core/router/app_router.h"
#include "apps/core/router/route_building.h"
#include "apps/core/screen_services/screen_services.h"
#include "core/components/routing/page_navigation.h"
#include "core/components/routing/quick_action_catalog.h"

#include <QPointer>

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
                      // The shell fills the catalogue of its quick actions; the phone's dashboard
                      // offers them.
                      auto& catalog = context.router().appHolder<QuickActionCatalog>(
                          [] { return new QuickActionCatalog(); });
                      QPointer<QuickActionCatalog> held(&catalog);
                      DashboardQuickActions quick = [held](bool goods) {
                          return held && held->offered ? held->offered(goods) : QList<QuickTile>();
                      };
                      return new DashboardPage(reports, services, navigationOf(context),
                                               std::move(quick));
                  }}};
}

}  // namespace kordavel
