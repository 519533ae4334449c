/*
 * Builds the dashboard's route, whose page draws on holders shared through the router rather than
 * on holders of its own page entry. The reports and tax holders are the same ones the financial
 * pages ask for. The quick actions and the tax banner are handed over as functions, run when the
 * dashboard calls them.
 */
#include "apps/core/dashboard/dashboard_page.h"
#include "apps/core/financials/presentation/ifu_report.h"
#include "apps/core/router/app_router.h"
#include "apps/core/router/route_building.h"
#include "apps/core/screen_services/screen_services.h"
#include "core/components/images/current_company_holder.h"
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
                      AccountingReportsProvider& reports = accountingReportsOf(context);
                      AppRouter& router = context.router();
                      auto& company = router.appHolder<CurrentCompanyHolder>([&services] {
                          return new CurrentCompanyHolder(services.companies, services.bus);
                      });
                      // The shell fills the catalogue of its quick actions; the phone's dashboard
                      // offers them.
                      auto& catalog = context.router().appHolder<QuickActionCatalog>(
                          [] { return new QuickActionCatalog(); });
                      // The catalogue is watched, since the function may be called later than this
                      // build. While the catalogue is gone, or its `offered` function is not yet
                      // set, the dashboard gets an empty list.
                      QPointer<QuickActionCatalog> held(&catalog);
                      DashboardQuickActions quick = [held](bool goods) {
                          return held && held->offered ? held->offered(goods) : QList<QuickTile>();
                      };
                      TaxDeclarationProviders& taxes = taxDeclarationsOf(context);
                      // The captured names are local references, so the lambda reaches the
                      // holders, the services and the router themselves, not this call's locals.
                      // Those objects must outlive the dashboard, which may ask for the banner
                      // after this builder returns.
                      const auto banner = [&company, &taxes, &services, &router]() -> QWidget* {
                          return new IfuThresholdBanner(company, taxes, services.seams.clock,
                                                        [&router] { router.goNamed("ifu"); });
                      };
                      return new DashboardPage(reports, services, navigationOf(context),
                                               std::move(quick), nullptr, banner);
                  }}};
}

}  // namespace kordavel
