/*
 * Builds the route subtree under /stock_transformations: a parent that redirects to its list and
 * five child pages. Each child's builder takes the screen services from the PageContext, obtains
 * its holder or form through c.holder with a factory, and passes both to a page function along
 * with a new StockNavigation. The navigation callbacks reach the router through a guarded pointer,
 * so a page can move between screens without knowing AppRouter.
 */
#include "apps/core/router/app_router.h"
#include "apps/core/router/route_building.h"
#include "apps/core/screen_services/screen_services.h"
#include "apps/core/stock_transformation/stock_adjustments_view.h"
#include "apps/core/stock_transformation/stock_pages.h"
#include "apps/core/stock_transformation/stock_recipes_view.h"
#include "apps/core/stock_transformation/stock_status_view.h"
#include "apps/core/stock_transformation/stock_transformation_form.h"
#include "apps/core/stock_transformation/stock_transformations_list.h"

#include <QPointer>

namespace kordavel {

using namespace routes;

namespace {

// Each callback captures the QPointer by value, not the router reference. A callback that outlives
// the router then finds a null guard and does nothing instead of using a dangling reference.
StockNavigation stockNavigation(AppRouter& router) {
    QPointer<AppRouter> guard(&router);
    return {.goNamed =
                [guard](const QString& name) {
                    if (guard) guard->goNamed(name);
                },
            .openForm =
                [guard] {
                    // This is a full path, not a route name, so it has to stay in step with the
                    // parent path and the "new" child in stockRoutes().
                    if (guard) guard->push(QStringLiteral("/stock_transformations/new"));
                },
            .back =
                [guard] {
                    if (guard) guard->pop();
                }};
}

// Adds a page builder to what plain() makes of a path and a name. The children below pass paths
// without a leading slash, such as "list", because they sit under the parent's path.
Route stockPage(const QString& path, const QString& name, Route::PageBuilder page) {
    Route route = plain(path, name);
    route.page = std::move(page);
    return route;
}

}  // namespace

QList<Route> stockRoutes() {
    Route stock = plain(QStringLiteral("/stock_transformations"),
                        QStringLiteral("stock_transformations_root"));
    // The parent gets no page builder here, so the bare path has to lead somewhere: it is sent to
    // the "list" child, and the target must change if that child's path does.
    stock.redirect = exactly(QStringLiteral("/stock_transformations"),
                             QStringLiteral("/stock_transformations/list"));
    stock.children = {
        stockPage(QStringLiteral("list"), QStringLiteral("stock_transformations"),
                  [](PageContext& c) {
                      ScreenServices& s = c.services();
                      // The factory captures the local s by reference, so it may run only during
                      // this call. The new object is handed over as a raw pointer and nothing here
                      // deletes it.
                      auto& holder = c.holder<StockTransformationsHolder>([&] {
                          return new StockTransformationsHolder(s.stockTransformations, s.auth,
                                                                s.context);
                      });
                      return stockTransformationsListPage(holder, s, stockNavigation(c.router()));
                  }),
        stockPage(QStringLiteral("new"), QStringLiteral("new_stock_transformation"),
                  [](PageContext& c) {
                      ScreenServices& s = c.services();
                      // The form takes the place of a holder and is obtained in the same way, so
                      // the page function gets a reference to an object kept through the context.
                      auto& form = c.holder<StockTransformationForm>([&] {
                          return new StockTransformationForm(s.products, s.stockTransformations);
                      });
                      return stockTransformationFormPage(form, s, stockNavigation(c.router()));
                  }),
        stockPage(QStringLiteral("recipes"), QStringLiteral("stock_recipes"),
                  [](PageContext& c) {
                      ScreenServices& s = c.services();
                      auto& holder = c.holder<StockRecipesHolder>([&] {
                          return new StockRecipesHolder(s.stockTransformations, s.products);
                      });
                      return stockRecipesPage(holder, s, stockNavigation(c.router()));
                  }),
        stockPage(QStringLiteral("status"), QStringLiteral("stock_status"),
                  [](PageContext& c) {
                      ScreenServices& s = c.services();
                      auto& holder = c.holder<StockStatusHolder>(
                          [&] { return new StockStatusHolder(s.products); });
                      return stockStatusPage(holder, s, stockNavigation(c.router()));
                  }),
        stockPage(QStringLiteral("adjustments"), QStringLiteral("stock_adjustments"),
                  [](PageContext& c) {
                      ScreenServices& s = c.services();
                      auto& holder = c.holder<StockAdjustmentsHolder>([&] {
                          return new StockAdjustmentsHolder(s.stockAdjustments, s.auth, s.context);
                      });
                      return stockAdjustmentsPage(holder, s, stockNavigation(c.router()));
                  })};
    // The children travel inside the parent, so the list has a single entry.
    return {stock};
}

}  // namespace kordavel
