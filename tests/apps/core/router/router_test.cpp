/*
 * Checks routing from the route table up to the pages on show: joined paths, guards, redirects,
 * refused parameters, the life of page entries and the error sheet. The plain tests call free
 * functions, while the RouterTest cases mostly start the application's router in a window, move it
 * with go(), push() and pop(), and read back the location and widgets. Company and permission
 * state is usually prepared before start(), because the first location is already resolved there.
 * The redirect-limit and holder tests build routers over small route tables of their own.
 */
#include "apps/core/router/app_redirects.h"
#include "apps/core/router/page_entry.h"
#include "apps/core/router/permission_gate.h"
#include "apps/core/router/placeholder_pages.h"
#include "apps/core/router/route_permissions.h"
#include "core/services/bus_service/events/permissions_changed_event.h"
#include "core/services/management/cash/cash_app_state.h"
#include "tests/apps/core/router/router_fixture.h"

#include <QLabel>
#include <QPushButton>
#include <QSet>

using namespace kordavel;
using namespace kordavel::test;

namespace {

// Walks the route tree depth first, joining each pattern to its parent's path, so "/mydocuments"
// and "/orders" give "/mydocuments/orders". A route without a name is not recorded, but its
// children are still visited.
void collect(const QList<Route>& routes, const QString& parent, QMap<QString, QString>& named,
             QStringList& duplicates) {
    for (const Route& route : routes) {
        const QString path = joinRoutePath(parent, route.pattern);
        if (!route.name.isEmpty()) {
            // Must be asked before the insert: QMap::insert replaces the value of an existing key,
            // so a repeated name would otherwise vanish without trace and leave just the later
            // path.
            if (named.contains(route.name)) duplicates << route.name;
            named.insert(route.name, path);
        }
        collect(route.children, path, named, duplicates);
    }
}

class RouterTest : public RouterFixture {};

}  // namespace

TEST(RouteTree, NamesAreUniqueJoinedPathsAreRelativeAndTheTableNamesRoutes) {
    QMap<QString, QString> named;
    QStringList duplicates;
    collect(appRoutes(), QString(), named, duplicates);
    EXPECT_TRUE(duplicates.isEmpty()) << duplicates.join(", ").toStdString();
    const QMap<QString, QString> paths = {
        {"addpartner", "/partner/addpartner"},
        {"product_edit", "/products/product_edit/:productCatalogId"},
        {"orders", "/mydocuments/orders"},
        {"delivery_edit", "/mydocuments/order_edit/:orderId/delivery_edit/:deliveryId"},
        {"payments", "/financials/payments"},
        {"seller_payment", "/payments/:paymentRef"},
        {"stock_transformations", "/stock_transformations/list"},
        {"coupon_detail", "/coupons/:couponId"},
        {"generated_documents", "/documents"},
    };
    // An unknown name yields an empty string from value(), so a missing route fails here as well
    // as a wrong path.
    for (auto it = paths.cbegin(); it != paths.cend(); ++it)
        EXPECT_EQ(named.value(it.key()), it.value()) << it.key().toStdString();
    // 45 guarded names, 14 permissions, each name a route.
    EXPECT_EQ(routePermissions().size(), 45);
    // The map's values are the permissions. Several routes share one, and the set folds the
    // repeats.
    EXPECT_EQ(QSet<QString>(routePermissions().cbegin(), routePermissions().cend()).size(), 14);
    // An entry whose name belongs to no route would guard nothing.
    for (const QString& name : routePermissions().keys())
        EXPECT_TRUE(named.contains(name)) << name.toStdString();
    // A name absent from the table counts as open, so these must stay out of it. They include the
    // pages a refused member still has to reach, such as no_access itself.
    for (const char* open :
         {"onboarding", "home", "no_access", "notFound", "setting", "setting_section",
          "users_permissions", "link_accountant", "seller_payment", "notifications"})
        EXPECT_FALSE(routePermissions().contains(open)) << open;
    EXPECT_EQ(joinRoutePath("/mydocuments", "/orders"), "/mydocuments/orders");
    // Doubled and trailing slashes are dropped: "/a//" and "b/" join to "/a/b".
    EXPECT_EQ(joinRoutePath("/a//", "b/"), "/a/b");
}

TEST(TillModeRedirect, ATillStaysOnTheTillAndAnAdministrationLeavesIt) {
    struct Case {
        StationMode mode;
        const char* path;
        // A null pointer stands for no redirect and is compared with std::nullopt below.
        const char* to;
    };
    // "/tillage" begins with the same letters as "/till" but is a different segment, so a bare
    // prefix test would wrongly leave a till there. "/till/close" is really beneath "/till" and
    // stays.
    for (const Case& c : {Case{StationMode::till, "/mydocuments/invoices", "/till"},
                          Case{StationMode::till, "/till/close", nullptr},
                          Case{StationMode::till, "/till/takeover", nullptr},
                          Case{StationMode::till, "/tillage", "/till"},
                          Case{StationMode::admin, "/till/admin", "/dashboard"},
                          Case{StationMode::admin, "/till", "/dashboard"},
                          Case{StationMode::admin, "/dashboard", nullptr}}) {
        const auto to = tillModeRedirect(c.mode, QString::fromLatin1(c.path));
        EXPECT_EQ(to, c.to ? std::optional<QString>(QString::fromLatin1(c.to)) : std::nullopt)
            << c.path;
    }
}

// There is no initializeCompany() here, and that alone keeps the router at the onboarding.
// "/till/admin" ends there too, not on the dashboard as it does once the company is set up.
TEST_F(RouterTest, BeforeTheCompanyIsSetUpEveryLocationGoesToTheOnboarding) {
    start();
    EXPECT_EQ(at(), "/onboarding");
    for (const char* location : {"/mydocuments/invoices", "/till", "/", "/till/admin"})
        EXPECT_EQ(go(location), "/onboarding") << location;
    EXPECT_NE(shown<QWidget>(window, "onboarding_page"), nullptr);
}

TEST_F(RouterTest, TheRedirectChainOfAnInitialisedCompany) {
    initializeCompany();
    start();
    EXPECT_EQ(at(), "/dashboard");
    struct Case {
        const char* location;
        const char* endsAt;
        // How many redirects are followed before the location settles.
        int redirects;
    };
    // Only a filled tab is turned into a section: "/setting?tab=company" takes one redirect to
    // "/setting/company", while the empty "?tab=" stays as written with none.
    const Case cases[] = {
        {"/", "/dashboard", 1},
        {"/no-access", "/no-access", 0},
        {"/till/admin", "/dashboard", 1},
        {"/setting?tab=company", "/setting/company", 1},
        {"/setting?tab=", "/setting?tab=", 0},
        {"/financials", "/financials/accounting", 1},
        {"/stock_transformations", "/stock_transformations/list", 1},
        {"/payments/REF-1", "/payments/REF-1", 0},
        {"/onboarding", "/dashboard", 1},
        {"/onboarding?step=2", "/dashboard", 1},
        {"/notifications?open=x", "/notifications?open=x", 0},
    };
    for (const Case& c : cases) {
        // resolve() gives the outcome and the redirect count, which go() does not return; both
        // must agree on the final location.
        const AppRouter::Resolution r = router->resolve(QUrl(QString::fromLatin1(c.location)));
        EXPECT_EQ(r.outcome, AppRouter::Outcome::page) << c.location;
        EXPECT_EQ(r.location.toString(), QString::fromLatin1(c.endsAt)) << c.location;
        EXPECT_EQ(r.redirects, c.redirects) << c.location;
        EXPECT_EQ(go(c.location), QString::fromLatin1(c.endsAt)) << c.location;
    }
    // The last case left the router on /notifications, so its page must be the one on show.
    EXPECT_NE(shown<QWidget>(window, "notifications_page"), nullptr);
}

TEST_F(RouterTest, GuardsAskThePermissionServiceAsItStands) {
    initializeCompany();
    struct Case {
        const char* location;
        const char* standalone;
        const char* unknownMember;
        const char* invoicesAndStock;
    };
    // "/" shows redirect and guard working together: it leads to "/dashboard", whose guard then
    // sends a member without the permission on to "/no-access". The payment, settings and
    // users_permissions locations end the same whoever asks, because their routes carry no guard.
    const Case cases[] = {
        {"/", "/dashboard", "/no-access", "/no-access"},
        {"/mydocuments/invoices", "/mydocuments/invoices", "/no-access", "/mydocuments/invoices"},
        {"/mydocuments/orders", "/mydocuments/orders", "/no-access", "/no-access"},
        // Only the deepest route counts: the delivery editor needs manage_stock, not order_edit's.
        {"/mydocuments/order_edit/5/delivery_edit/7", "/mydocuments/order_edit/5/delivery_edit/7",
         "/no-access", "/mydocuments/order_edit/5/delivery_edit/7"},
        {"/mydocuments/order_edit/5", "/mydocuments/order_edit/5", "/no-access", "/no-access"},
        {"/financials/payments", "/financials/payments", "/no-access", "/no-access"},
        {"/payments/REF", "/payments/REF", "/payments/REF", "/payments/REF"},
        {"/setting/company", "/setting/company", "/setting/company", "/setting/company"},
        {"/users_permissions", "/users_permissions", "/users_permissions", "/users_permissions"},
    };
    // A device working alone: no company was ever bound, every route opens.
    start();
    for (const Case& c : cases) EXPECT_EQ(go(c.location), c.standalone) << c.location;
    // start() overwrites both pointers and TearDown deletes only the pair they hold at the end, so
    // the first pair has to go here.
    delete router.data();
    delete window.data();

    // A member of company 7 whose set is not known: refused every guarded route.
    context().setSelectedCompanyId(7);
    start();
    for (const Case& c : cases) EXPECT_EQ(go(c.location), c.unknownMember) << c.location;
    // The location was compared above; this also proves that the page for it is on show.
    go("/mydocuments/invoices");
    EXPECT_NE(shown<QWidget>(window, "no_access_page"), nullptr);
}

TEST_F(RouterTest, TheLastKnownSetHoldsOfflineAndAnOwnerOpensEverything) {
    initializeCompany();
    // Also selects company 7, the company the stored set is written for. It comes before start(),
    // which lets the service read the set before the router is made.
    storePermissions({"view_invoices", "manage_stock"});
    start();
    EXPECT_EQ(go("/mydocuments/invoices"), "/mydocuments/invoices");
    EXPECT_EQ(go("/mydocuments/orders"), "/no-access");
    EXPECT_EQ(go("/mydocuments/order_edit/5/delivery_edit/7"),
              "/mydocuments/order_edit/5/delivery_edit/7");
    EXPECT_EQ(go("/financials/payments"), "/no-access");
    // The dashboard is in the table and its permission is not among the two stored keys. The three
    // calls after it pass because no name, an empty name and an unknown name are all unguarded.
    EXPECT_FALSE(canOpenRoute(services->permissions, QStringLiteral("dashboard")));
    EXPECT_TRUE(canOpenRoute(services->permissions, std::nullopt));
    EXPECT_TRUE(canOpenRoute(services->permissions, QStringLiteral("")));
    EXPECT_TRUE(canOpenRoute(services->permissions, QStringLiteral("no_such_route")));
}

TEST_F(RouterTest, AnOwnerOpensEveryRoute) {
    initializeCompany();
    // The key list is empty, so access can come only from the unrestricted flag.
    storePermissions({}, true);
    start();
    for (const QString& name : routePermissions().keys())
        EXPECT_TRUE(canOpenRoute(services->permissions, name)) << name.toStdString();
    EXPECT_EQ(go("/financials/working_capital"), "/financials/working_capital");
}

TEST_F(RouterTest, ALocationThatMatchesNothingShowsTheErrorSheetOverThePage) {
    initializeCompany();
    start();
    go("/mydocuments/orders");
    // Kept for comparison: a location without a match must leave this very widget in place beneath
    // the sheet, not a rebuilt copy.
    QWidget* under = router->currentPage();
    // The location does change to the unmatched one, although the page does not. Closing the sheet
    // brings back "/mydocuments/orders".
    EXPECT_EQ(go("/mydocuments/nowhere"), "/mydocuments/nowhere");
    EXPECT_TRUE(router->errorShown());
    auto* sheet = shown<QWidget>(window, "error_sheet");
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(shown<QLabel>(window, "error_sheet_title")->text(), "Erreur");
    // The page stays under the sheet; "Go back" closes it.
    EXPECT_EQ(router->currentPage(), under);
    auto* back = shown<QPushButton>(window, "error_sheet_button");
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->text(), "Retour");
    QTest::mouseClick(back, Qt::LeftButton);
    settleWidgets();
    EXPECT_FALSE(router->errorShown());
    EXPECT_EQ(at(), "/mydocuments/orders");
    EXPECT_EQ(shown<QWidget>(window, "error_sheet"), nullptr);
    // Escape closes it too.
    go("/x/y/z");
    sheet = shown<QWidget>(window, "error_sheet");
    ASSERT_NE(sheet, nullptr);
    // The key goes straight to the sheet, so the sheet itself has to handle Escape.
    sheet->setFocus();
    QTest::keyClick(sheet, Qt::Key_Escape);
    settleWidgets();
    EXPECT_FALSE(router->errorShown());
}

TEST_F(RouterTest, IdsThatAreNoNumbersAndReferencesOfOtherCharactersGiveTheNotFoundPage) {
    initializeCompany();
    start();
    // Each of these fits a route's pattern but carries a value its parameter refuses, which is why
    // the not-found page appears and not the error sheet. The ids include letters, an exponent, a
    // minus sign and a number too large for 64 bits. In the references and the tab, %2F stands for
    // a slash and %20 for a space.
    for (const char* location :
         {"/mydocuments/order_edit/abc", "/mydocuments/quote_edit/1e3", "/coupons/abc",
          "/products/product_edit/-4", "/mydocuments/order_edit/5/delivery_edit/x",
          "/payments/REF%2F..%2Fadmin", "/link-accountant/a%20b", "/setting?tab=a%2Fb",
          "/mydocuments/order_edit/99999999999999999999"}) {
        router->go(QString::fromLatin1(location));
        settleWidgets();
        EXPECT_FALSE(router->errorShown()) << location;
        EXPECT_NE(shown<QWidget>(window, "not_found_page"), nullptr) << location;
        // Here the not-found page is the current page itself, unlike the error sheet, which lies
        // over the page before it.
        EXPECT_EQ(router->currentPage()->objectName(), "not_found_page") << location;
    }
    go("/mydocuments/order_edit/12");
    // The text "12" from the path is handed out as a number.
    EXPECT_EQ(router->currentEntry()->state().intParam("orderId"), 12);
    // The order editor opens on the id.
    EXPECT_EQ(router->currentPage()->objectName(), "order-editor");
}

TEST_F(RouterTest, NamedLocationsEncodeTheirParametersAndRefuseWhatIsNoReference) {
    initializeCompany();
    start();
    struct Case {
        const char* name;
        QMap<QString, QString> params;
        QMap<QString, QString> query;
        const char* location;  // nullptr: refused
    };
    // Parameters are checked before a location is built: a slash, dots, an empty value, a missing
    // value or a space inside an id is refused outright instead of being encoded. Query values are
    // free text and are encoded.
    const Case cases[] = {
        {"seller_payment", {{"paymentRef", "REF-1_a"}}, {}, "/payments/REF-1_a"},
        {"seller_payment", {{"paymentRef", "../admin"}}, {}, nullptr},
        {"seller_payment", {{"paymentRef", "a/b"}}, {}, nullptr},
        {"seller_payment", {{"paymentRef", ""}}, {}, nullptr},
        {"seller_payment", {}, {}, nullptr},
        {"order_edit", {{"orderId", "12"}}, {}, "/mydocuments/order_edit/12"},
        {"order_edit", {{"orderId", "1 2"}}, {}, nullptr},
        {"delivery_edit",
         {{"orderId", "5"}, {"deliveryId", "7"}},
         {},
         "/mydocuments/order_edit/5/delivery_edit/7"},
        {"notifications", {}, {{"open", "5&tab=x"}}, "/notifications?open=5%26tab%3Dx"},
        {"no_such_route", {}, {}, nullptr},
    };
    for (const Case& c : cases) {
        const auto location = router->locationFor(QString::fromLatin1(c.name), c.params, c.query);
        if (!c.location) {
            EXPECT_FALSE(location) << c.name;
            continue;
        }
        ASSERT_TRUE(location) << c.name;
        // Compared fully encoded, because the & and = inside the value must appear as %26 and %3D;
        // left bare they would start a second parameter named tab.
        EXPECT_EQ(location->toString(QUrl::FullyEncoded), QString::fromLatin1(c.location))
            << c.name;
    }
    // A refused goNamed() returns false and must leave the router where it was.
    const QString before = at();
    EXPECT_FALSE(router->goNamed("seller_payment", {{"paymentRef", "x?y"}}));
    EXPECT_EQ(at(), before);
    EXPECT_TRUE(router->goNamed("notifications", {}, {{"open", "5&tab=x"}}));
    settleWidgets();
    // Completes the round trip: the encoded value comes back whole as "5&tab=x".
    EXPECT_EQ(router->currentEntry()->state().query("open"), "5&tab=x");
}

TEST_F(RouterTest, APageIsKeptWhileItsIdentityIsAndBuiltAfreshWhenItChanges) {
    initializeCompany();
    start();
    go("/mydocuments/order_edit/5");
    // A QPointer turns null when its widget is deleted, so isNull() below proves that the old page
    // was destroyed and not merely hidden.
    QPointer<QWidget> five = router->currentPage();
    go("/mydocuments/order_edit/6");
    settleWidgets();
    EXPECT_TRUE(five.isNull());
    QPointer<QWidget> six = router->currentPage();
    // The settings page keeps its identity across its sections.
    go("/setting/company");
    QPointer<PageEntry> settings = router->currentEntry();
    QPointer<QWidget> settingsPage = router->currentPage();
    // Moving from company to taxes must reach the open page as exactly one stateChanged, with the
    // same entry and the same widget.
    int changes = 0;
    QObject::connect(settings, &PageEntry::stateChanged, [&changes] { ++changes; });
    go("/setting/taxes");
    EXPECT_EQ(router->currentEntry(), settings.data());
    EXPECT_EQ(router->currentPage(), settingsPage.data());
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(settings->state().param("section"), "taxes");
    // The old form with a tab is redirected to "/setting/numbering" and still lands in the open
    // settings page.
    go("/setting?tab=numbering");
    EXPECT_EQ(at(), "/setting/numbering");
    EXPECT_EQ(router->currentPage(), settingsPage.data());
    // A new order of each type is a page of its own.
    go("/mydocuments/order_new?type=buy");
    // The path is the same for both types, so the query has to be part of the page's identity;
    // otherwise the purchase page would be kept for a sale.
    QPointer<QWidget> purchase = router->currentPage();
    go("/mydocuments/order_new?type=sell");
    settleWidgets();
    EXPECT_TRUE(purchase.isNull());
}

TEST_F(RouterTest, APushedPageLeavesThePageUnderItUntilItIsPopped) {
    initializeCompany();
    start();
    // A plain pointer is enough, because push() keeps the dashboard alive beneath the new page.
    QWidget* dashboard = router->currentPage();
    router->push("/mydocuments/orders");
    settleWidgets();
    EXPECT_EQ(at(), "/mydocuments/orders");
    EXPECT_TRUE(router->canPop());
    // Hidden, not destroyed: pop() below brings the same widget back.
    EXPECT_FALSE(dashboard->isVisible());
    router->pop();
    settleWidgets();
    EXPECT_EQ(at(), "/dashboard");
    EXPECT_EQ(router->currentPage(), dashboard);
    EXPECT_TRUE(dashboard->isVisible());
    // "Go back" on a page that replaced the location goes to the start.
    go("/notFound");
    // go() replaced the location and left no page beneath it, so going back falls to the start,
    // which is the dashboard for this company.
    QTest::mouseClick(shown<QPushButton>(window, "not_found_page_button"), Qt::LeftButton);
    settleWidgets();
    EXPECT_EQ(at(), "/dashboard");
    // A nested page that replaced the location goes back to its parent route.
    go("/products/addproductWithoutOption");
    // Nothing was pushed here either, but the route has a parent, so pop() goes to "/products"
    // instead of the start.
    router->pop();
    settleWidgets();
    EXPECT_EQ(at(), "/products");
}

TEST_F(RouterTest, TheChainRunsAgainWhenTheCashStateChanges) {
    initializeCompany();
    await(services->cash.init());
    start();
    go("/mydocuments/invoices");
    // Written straight to the database with no call to the router, so the move to the till must
    // come from the router following the cash state.
    await(db().execute("UPDATE \"cash_station\" SET \"mode\" = 'till'"));
    // The change arrives through the event loop, so the location is polled for up to three
    // seconds.
    ASSERT_TRUE(QTest::qWaitFor([this] { return at() == "/till"; }, 3000)) << at().toStdString();
    // Back to administration: a till location ends on the dashboard.
    go("/till/admin");
    // Allowed while the station is a till. The same location becomes a wrong one once the mode is
    // admin, which makes the second move visible.
    EXPECT_EQ(at(), "/till/admin");
    await(db().execute("UPDATE \"cash_station\" SET \"mode\" = 'admin'"));
    ASSERT_TRUE(QTest::qWaitFor([this] { return at() == "/dashboard"; }, 3000))
        << at().toStdString();
}

namespace {

// Routes whose redirects form a chain of `steps` ("/r0" -> "/r1" -> ...), and a loop.
QList<Route> chain(int steps) {
    QList<Route> routes;
    // Eight routes exist whatever the number of steps, so the end of the chain, "/r5" or "/r6", is
    // a real page and a failure can come only from the number of redirects.
    for (int i = 0; i <= 7; ++i) {
        Route route{.pattern = QStringLiteral("/r%1").arg(i),
                    .name = QStringLiteral("r%1").arg(i),
                    .page = [i](PageContext&) {
                        auto* page = new QLabel(QString::number(i));
                        page->setObjectName(QStringLiteral("r%1").arg(i));
                        return page;
                    }};
        // With five steps, "/r0" to "/r4" each pass on to the next and "/r5" shows its page, which
        // makes five redirects. With six, "/r5" passes on as well.
        if (i < steps)
            route.redirect = [i](const RouteState&) -> std::optional<QString> {
                return QStringLiteral("/r%1").arg(i + 1);
            };
        routes.append(route);
    }
    // These two point at each other and have no page, so only the limit on redirects can end the
    // walk.
    routes.append(
        Route{.pattern = "/a", .redirect = [](const RouteState&) -> std::optional<QString> {
                  return QStringLiteral("/b");
              }});
    routes.append(
        Route{.pattern = "/b", .redirect = [](const RouteState&) -> std::optional<QString> {
                  return QStringLiteral("/a");
              }});
    return routes;
}

}  // namespace

TEST_F(RouterTest, FiveRedirectsFollowEachOtherAndASixthShowsTheErrorSheet) {
    for (int steps : {5, 6}) {
        // A router with its own table takes its not-found page and error sheet as callbacks.
        AppRouter own(chain(steps), *services, {},
                      {.notFound = [](PageContext& c) { return notFoundPage(c.router()); },
                       .error = [](AppRouter& r) { return errorSheet(r); }});
        own.view()->resize(400, 300);
        own.view()->show();
        own.go("/r0");
        if (steps == 5) {
            EXPECT_FALSE(own.errorShown());
            EXPECT_EQ(own.location().toString(), "/r5");
            EXPECT_EQ(own.currentPage()->objectName(), "r5");
        } else {
            EXPECT_TRUE(own.errorShown());
            // Names the reason, since errorShown() alone would also be true for a location without
            // a match.
            EXPECT_EQ(own.resolve(QUrl("/r0")).outcome, AppRouter::Outcome::tooManyRedirects);
        }
        // In the five-step pass no sheet was up before this call, so there it is the loop that
        // raises it.
        own.go("/a");
        EXPECT_TRUE(own.errorShown());
    }
}

TEST_F(RouterTest, HoldersLiveInThePageEntryAboveThePage) {
    // A QObject, so that the QPointer below can tell when it is destroyed.
    struct Holder : QObject {
        QString typed;
    };
    QPointer<Holder> held;
    int builds = 0;
    QList<Route> routes = {
        Route{.pattern = "/things/:id",
              .name = "thing",
              .page =
                  [&](PageContext& context) {
                      ++builds;
                      // The factory runs if the page entry has no Holder yet; after that the
                      // entry's own object is returned.
                      held = &context.holder<Holder>([] { return new Holder; });
                      return new QLabel("thing");
                  },
              .identity = [](const RouteState&) { return QStringLiteral("thing"); }},
        Route{.pattern = "/other", .name = "other"}};
    AppRouter own(routes, *services, {}, {});
    own.go("/things/1");
    ASSERT_FALSE(held.isNull());
    held->typed = "CMD/1";
    // The route's identity is the constant "thing", so another id keeps the entry and its page.
    // The builder does not run again and the typed text survives.
    own.go("/things/2");
    EXPECT_EQ(builds, 1);
    EXPECT_EQ(held->typed, "CMD/1");
    // This factory would give an empty Holder, so getting "CMD/1" back shows that the existing one
    // was returned.
    EXPECT_EQ(own.currentEntry()->holder<Holder>([] { return new Holder; }).typed, "CMD/1");
    own.go("/other");
    settleWidgets();
    // Leaving for a route with another identity ends the entry, and its holder goes with it.
    EXPECT_TRUE(held.isNull());
}

TEST_F(RouterTest, WritesInsideAnOpenPageFollowThePermissionServiceAsItStands) {
    initializeCompany();
    QPushButton alone("save");
    alone.setToolTip("Save the company");
    PermissionGate standalone(services->permissions, services->bus, nullptr);
    // guard() applies the permissions at once: the state is checked directly afterwards, with no
    // turn of the event loop.
    standalone.guard(&alone, "manage_company_settings");
    // A device working alone writes.
    EXPECT_TRUE(alone.isEnabled());
    // A permitted control keeps its own tooltip; a refused one has it replaced by the reason.
    EXPECT_EQ(alone.toolTip(), "Save the company");

    // A member whose set is not known does not, and is told why.
    context().setSelectedCompanyId(7);
    QPushButton member("save");
    PermissionGate gate(services->permissions, services->bus, nullptr);
    gate.guard(&member, "manage_company_settings");
    // Company 7 is selected but no permission set was stored for it, and an unknown set counts as
    // a refusal.
    EXPECT_FALSE(gate.allows("manage_company_settings"));
    EXPECT_FALSE(member.isEnabled());
    EXPECT_EQ(member.toolTip(), translate("page.not_allowed"));
    // A change of the permissions re-applies every control (here: the first one too).
    standalone.apply();
    EXPECT_FALSE(alone.isEnabled());
    // The event makes the gate ask again, and the set is still unknown, so the answer must stay a
    // refusal.
    services->bus.fireEvent(PermissionsChangedEvent());
    settleWidgets();
    EXPECT_FALSE(member.isEnabled());
}

// Every list says what it lists above its actions; the order list follows its sales and
// purchases switch.
TEST_F(RouterTest, EachDocumentListOpensUnderItsTitle) {
    initializeCompany();
    // Unrestricted, so no guard sends a list to "/no-access" before its title can be read.
    storePermissions({}, true);
    start();
    struct Case {
        const char* location;
        const char* title;
    };
    for (const Case& c :
         {Case{"/mydocuments/ventes", "nav.sales_orders"},
          Case{"/mydocuments/achats", "nav.purchase_orders"},
          Case{"/mydocuments/invoices", "nav.invoices"},
          Case{"/mydocuments/tickets", "nav.tickets"}, Case{"/mydocuments/quotes", "quote.title"},
          Case{"/delivery/outgoing", "nav.shipments"},
          Case{"/delivery/incoming", "nav.receipts"}}) {
        SCOPED_TRACE(c.location);
        ASSERT_EQ(go(QString::fromLatin1(c.location)), QString::fromLatin1(c.location));
        QLabel* title = nullptr;
        // The title may appear some time after go() returns. The pointer from the successful poll
        // is kept and read below.
        ASSERT_TRUE(waitUntil([&] {
            title = shown<QLabel>(window, QStringLiteral("list_page_title"));
            return title != nullptr;
        }));
        // Compared through the translation key, so the check does not depend on the wording of one
        // language.
        EXPECT_EQ(title->text(), translate(QString::fromLatin1(c.title)));
    }
    go(QStringLiteral("/mydocuments/ventes"));
    auto* buy = shown<QPushButton>(window, QStringLiteral("order_type_buy"));
    ASSERT_NE(buy, nullptr);
    QTest::mouseClick(buy, Qt::LeftButton);
    // The label is looked up afresh in each poll and may be absent for a moment, hence the null
    // check before its text is read.
    EXPECT_TRUE(waitUntil([&] {
        QLabel* title = shown<QLabel>(window, QStringLiteral("list_page_title"));
        return title && title->text() == translate(QStringLiteral("nav.purchase_orders"));
    }));
}
