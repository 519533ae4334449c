#include "apps/core/router/app_routes.h"

#include "apps/core/router/app_redirects.h"
#include "apps/core/router/app_router.h"
#include "apps/core/router/placeholder_pages.h"
#include "apps/core/router/route_building.h"
#include "apps/core/screen_services/screen_services.h"
#include "core/services/management/cash/cash_app_state.h"
#include "core/services/management/current_context/current_context_service.h"

#include <QPointer>

namespace kordavel {

QList<Route> appRoutes() {
    QList<Route> routes = tillRoutes();
    routes << shellPageRoutes() << partnerRoutes() << productRoutes() << dashboardRoutes()
           << settingRoutes() << documentRoutes() << deliveryRoutes() << notificationRoutes()
           << financialRoutes() << stockRoutes() << couponRoutes() << reportRoutes();
    return routes;
}

AppRouter* makeAppRouter(ScreenServices& services, QObject* parent) {
    AppRedirects redirects(services.context, services.cash, services.permissions);
    auto* router = new AppRouter(
        appRoutes(), services,
        [redirects](const QString& path, const std::optional<QString>& name) {
            return redirects(path, name);
        },
        {.notFound = [](PageContext& context) { return notFoundPage(context.router()); },
         .error = [](AppRouter& r) { return errorSheet(r); }},
        parent);
    // The chain runs again whenever the cash state notifies (a station put into till mode). The
    // listener outlives a router that goes first, as nothing: the cash state may be gone by then.
    QPointer<AppRouter> guard = router;
    services.cash.addListener([guard] {
        if (guard) guard->refresh();
    });
    router->go(services.context.contextInitialized() ? QStringLiteral("/dashboard")
                                                     : QStringLiteral("/onboarding"));
    return router;
}

}  // namespace kordavel
