/*
 * Declares two top-level routes, the reports hub and the page of generated documents. Both set
 * their page builder directly, without the coming-soon default. The hub needs only the screen
 * services, while the documents page also takes navigation callbacks and a holder of the current
 * company.
 */
#include "apps/core/reports/reports_hub.h"
#include "apps/core/router/app_router.h"
#include "apps/core/router/route_building.h"
#include "apps/core/screen_services/screen_services.h"
#include "core/components/images/current_company_holder.h"
#include "core/components/routing/page_navigation.h"

namespace kordavel {

using namespace routes;

// The reports hub and the generated documents.
QList<Route> reportRoutes() {
    Route reports{.pattern = QStringLiteral("/reports"),
                  .name = QStringLiteral("reports"),
                  .page = [](PageContext& context) { return new ReportsPage(context.services()); }};
    Route generated{.pattern = QStringLiteral("/documents"),
                    .name = QStringLiteral("generated_documents"),
                    .page = [](PageContext& context) {
                        ScreenServices& services = context.services();
                        // The holder is obtained from the context and not owned by the page, and
                        // the factory describes how to make it when it is needed.
                        auto& company = context.holder<CurrentCompanyHolder>([&] {
                            return new CurrentCompanyHolder(services.companies, services.bus);
                        });
                        return new DocumentsPage(services, navigationOf(context), company);
                    }};
    return {reports, generated};
}

}  // namespace kordavel
