#pragma once

#include "apps/core/router/route.h"

#include <QList>
#include <QString>

#include <optional>

namespace kordavel {

class AccountingReportsProvider;
class AppRouter;
class PageContext;
class TaxDeclarationProviders;
class TamsiraFeesProvider;
struct PageNavigation;
struct ScreenServices;

// The pieces every area's route list is made of. Each area of the application keeps its routes
// in a file of its own here (`<area>_routes.cpp`), so that a new page touches its area's list only.
namespace routes {

// The page of a route that later work builds.
Route::PageBuilder comingSoon(const QString& name);
// A route with a placeholder page.
Route plain(const QString& path, const QString& name);
// A route whose own pattern is its name.
Route named(const QString& name);
// A route with one integer parameter (a location whose id is no number shows not-found).
Route withId(const QString& pattern, const QString& name, const QString& id);
// A route with one reference parameter (letters, digits, "-" and "_").
Route withReference(const QString& pattern, const QString& name, const QString& reference);
// A redirect of the exact path to a child.
Route::Redirect exactly(const QString& path, const QString& to);
// The router as a page may ask for it: moves by name and the permission of a route.
PageNavigation navigationOf(PageContext& context);

}  // namespace routes

// The areas' route lists, in the order the tree holds them.
QList<Route> tillRoutes();
QList<Route> shellPageRoutes();
QList<Route> partnerRoutes();
QList<Route> productRoutes();
QList<Route> dashboardRoutes();
QList<Route> settingRoutes();
QList<Route> documentRoutes();
// The marketplace fees that the invoice list and the dashboard's card watch, made once for the
// application's life.
TamsiraFeesProvider& tamsiraFeesProvider(AppRouter& router, ScreenServices& services);
QList<Route> deliveryRoutes();
// The delivery editor under an order ("delivery_edit", with "deliveryId" and "orderId").
Route::PageBuilder deliveryEditorPage();
QList<Route> notificationRoutes();
QList<Route> financialRoutes();
// The accounting reports and the IFU declarations of the whole run (the financial pages and the
// dashboard share them).
AccountingReportsProvider& accountingReportsOf(PageContext& context);
TaxDeclarationProviders& taxDeclarationsOf(PageContext& context);
// The children of "/financials" that the cash administration shows, first among them.
QList<Route> cashFinancialRoutes();
QList<Route> stockRoutes();
QList<Route> couponRoutes();
QList<Route> reportRoutes();

}  // namespace kordavel
