/*
 * Builds the cash administration's three pages behind a KordavelCashGate. The route's builder
 * returns the gate, not the page; the page comes from the callback given to the gate, which
 * receives the CashActor and hands it to the page's constructor. A page is thus never built here
 * without an actor.
 */
#include "apps/core/cash/kordavel/kordavel_cash_gate.h"
#include "apps/core/cash/pages/cash_dashboard_page.h"
#include "apps/core/cash/pages/cash_journal_page.h"
#include "apps/core/cash/pages/cash_reports_page.h"
#include "apps/core/router/app_router.h"
#include "apps/core/router/route_building.h"
#include "apps/core/screen_services/screen_services.h"
#include "core/services/management/current_context/company_context.h"
#include "core/services/management/current_context/current_context_service.h"

namespace kordavel {

using namespace routes;

namespace {

// A page behind the cash gate, with the read-only fallback.
Route gated(const QString& name,
            std::function<QWidget*(ScreenServices&, RouterLocation&, const CashActor&)> page) {
    Route route = named(name);
    route.page = [page](PageContext& c) -> QWidget* {
        // The callback takes the services and the router as pointers rather than the context, so
        // it does not depend on `c` living past this call. Both must outlive the gate.
        ScreenServices* services = &c.services();
        RouterLocation* router = &c.router();
        return new KordavelCashGate(*services, false, [services, router, page](const CashActor& a) {
            return page(*services, *router, a);
        });
    };
    return route;
}

}  // namespace

// The cash administration's pages under "/financials".
QList<Route> cashFinancialRoutes() {
    return {gated(QStringLiteral("cash_dashboard"),
                  [](ScreenServices& s, RouterLocation&, const CashActor& a) -> QWidget* {
                      return new CashDashboardPage(s, a);
                  }),
            gated(QStringLiteral("cash_journal"),
                  [](ScreenServices& s, RouterLocation& r, const CashActor& a) -> QWidget* {
                      return new CashJournalPage(s, r, a);
                  }),
            gated(QStringLiteral("cash_history"),
                  [](ScreenServices& s, RouterLocation& r, const CashActor& a) -> QWidget* {
                      // The name is read when the gate asks for the page, not when the routes are
                      // built. Without a company context, or with one that has no name, the page
                      // gets an empty string.
                      const CompanyContext* context = s.context.context();
                      const QString company =
                          context ? context->companyName.value_or(QString()) : QString();
                      return new CashReportsPage(s, r, a, company);
                  })};
}

}  // namespace kordavel
