/*
 * Declares the routes for onboarding, home, the router's own message pages and the developer
 * tools. The set of routes is the same in every build: without the developer define, the three
 * tool routes show the not-found page, and their headers are not included. State reaches the pages
 * from two places, holders taken from the page context and holders taken from the router for the
 * life of the application.
 */
#include "apps/core/home/home_page.h"
#include "apps/core/onboarding/onboarding_form.h"
#include "apps/core/router/app_router.h"
#include "apps/core/router/placeholder_pages.h"
#include "apps/core/router/route_building.h"
#include "apps/core/screen_services/screen_services.h"
#include "core/components/routing/page_navigation.h"
#include "core/services/permissions/permission_service.h"

#ifdef KORDAVEL_DEVELOPER_PAGES
#include "apps/core/developer/developer_screens.h"
#include "apps/core/developer/test_bench.h"
#include "apps/core/sql_query/sql_query_page.h"
#endif

namespace kordavel {

using namespace routes;

// The onboarding, the home page, the router's own pages and the developer pages.
QList<Route> shellPageRoutes() {
    Route onboarding{.pattern = QStringLiteral("/onboarding"),
                     .name = QStringLiteral("onboarding"),
                     .page = [](PageContext& context) {
                         // The wizard comes from the context's holders and not from the form, so
                         // its state does not hang on the form widget.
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
    Route home{.pattern = QStringLiteral("/home"),
               .name = QStringLiteral("home"),
               .page = [](PageContext& context) {
                   // The router is taken as a pointer so that the button callback can copy it and
                   // use it after this builder has returned.
                   AppRouter* router = &context.router();
                   // The search's holder lives as long as the screens.
                   auto& search = router->appHolder<HomeSearchProvider>(
                       [&] { return new HomeSearchProvider(context.services().products); });
                   return new HomePage(search,
                                       [router] { router->goNamed(QStringLiteral("dashboard")); });
               }};
    // This local hides the comingSoon builder from the routes namespace, so that builder cannot be
    // called by its short name further down.
    Route comingSoon{.pattern = QStringLiteral("/coming_soon"),
                     .name = QStringLiteral("coming_soon"),
                     .page = [](PageContext& context) {
                         // The name "page" gives the widget the object name "coming_soon_page".
                         return comingSoonPage(context.router(), QStringLiteral("page"));
                     }};
    // The developer pages exist only in a build that asks for them; elsewhere nothing is there.
    Route sqlParser{.pattern = QStringLiteral("/sql_parser"),
                    .name = QStringLiteral("sql_parser"),
                    .page = [](PageContext& context) -> QWidget* {
#ifdef KORDAVEL_DEVELOPER_PAGES
                        ScreenServices& s = context.services();
                        // The console state is held by the router, so it outlasts the page and is
                        // found again on the next visit.
                        auto& console = context.router().appHolder<SqlParserProvider>(
                            [&] { return new SqlParserProvider(s.database, s.bus); });
                        // No role carries this key: only the unrestricted owner holds it.
                        return new SqlQueryPage(console, s.permissions.hasPermission(
                                                             QStringLiteral("developer.console")));
#else
                        return notFoundPage(context.router());
#endif
                    }};
    Route testBench{.pattern = QStringLiteral("/test"),
                    .name = QStringLiteral("test"),
                    .page = [](PageContext& context) -> QWidget* {
#ifdef KORDAVEL_DEVELOPER_PAGES
                        // Services and router are taken as pointers because the dialog factory
                        // below copies the services pointer and may run long after this builder.
                        ScreenServices* s = &context.services();
                        AppRouter* router = &context.router();
                        auto& bench =
                            router->appHolder<TestProvider>([&] { return new TestProvider(*s); });
                        // The onboarding form in a dialog, with a wizard of its own.
                        PageNavigation navigation = navigationOf(context);
                        // The captures are by value: navigation is a local and would dangle if it
                        // were held by reference.
                        return new TestPage(bench, *s, [s, navigation]() -> QWidget* {
                            auto* wizard = new OnboardingWizard(*s);
                            auto* form = new OnboardingForm(*wizard, navigation);
                            // The form needs the wizard at construction, so the wizard is made
                            // first without a parent and handed over afterwards. From then on
                            // deleting the form deletes the wizard too, after the form's own
                            // destructor body has run.
                            wizard->setParent(form);
                            return form;
                        });
#else
                        return notFoundPage(context.router());
#endif
                    }};
    Route dataGridDemo{.pattern = QStringLiteral("/data_grid_demo"),
                       .name = QStringLiteral("data_grid_demo"),
                       .page = [](PageContext& context) -> QWidget* {
#ifdef KORDAVEL_DEVELOPER_PAGES
                           (void)context;
                           // The demo takes nothing from the context, which is used only in the
                           // other branch.
                           return new DataGridDemo();
#else
                           return notFoundPage(context.router());
#endif
                       }};
    // The list order differs from the order of declaration above, so a new route has to be added
    // here as well as declared.
    return {onboarding, home, noAccess, notFound, comingSoon, testBench, sqlParser, dataGridDemo};
}

}  // namespace kordavel
