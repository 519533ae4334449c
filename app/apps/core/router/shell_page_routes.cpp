#include "apps/core/onboarding/onboarding_form.h"
#include "apps/core/router/app_router.h"
#include "apps/core/router/placeholder_pages.h"
#include "apps/core/router/route_building.h"
#include "core/components/routing/page_navigation.h"

namespace kordavel {

using namespace routes;

// The onboarding, the home page, the router's own pages and the developer pages.
QList<Route> shellPageRoutes() {
    Route onboarding{.pattern = QStringLiteral("/onboarding"),
                     .name = QStringLiteral("onboarding"),
                     .page = [](PageContext& context) {
                         auto& wizard = context.holder<OnboardingWizard>(
                             [&] { return new OnboardingWizard(context.services()); });
                         return new OnboardingForm(wizard, navigationOf(context));
                     }};
    Route noAccess{.pattern = QStringLiteral("/no-access"),
                   .name = QStringLiteral("no_access"),
                   .page = [](PageContext& context) { return noAccessPage(context.router()); }};
    Route notFound{.pattern = QStringLiteral("/notFound"),
                   .name = QStringLiteral("notFound"),
                   .page = [](PageContext& context) { return notFoundPage(context.router()); }};
    return {onboarding,
            plain(QStringLiteral("/home"), QStringLiteral("home")),
            noAccess,
            notFound,
            plain(QStringLiteral("/coming_soon"), QStringLiteral("coming_soon")),
            plain(QStringLiteral("/test"), QStringLiteral("test")),
            plain(QStringLiteral("/sql_parser"), QStringLiteral("sql_parser")),
            plain(QStringLiteral("/data_grid_demo"), QStringLiteral("data_grid_demo"))};
}

}  // namespace kordavel
