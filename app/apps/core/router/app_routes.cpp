#include "apps/core/router/app_routes.h"

#include "apps/core/cash/till/till_page.h"
#include "apps/core/dashboard/dashboard_page.h"
#include "apps/core/my_documents/application/sales_journal_state.h"
#include "apps/core/my_documents/presentation/sales_journal_page.h"
#include "apps/core/notifications/notifications_notifier.h"
#include "apps/core/notifications/notifications_page.h"
#include "apps/core/onboarding/onboarding_form.h"
#include "apps/core/product/editor/product_editor_page.h"
#include "apps/core/product/list/product_list_page.h"
#include "apps/core/product/state/product_provider.h"
#include "apps/core/reports/reports_hub.h"
#include "apps/core/router/app_redirects.h"
#include "apps/core/router/app_router.h"
#include "apps/core/router/placeholder_pages.h"
#include "apps/core/router/route_permissions.h"
#include "apps/core/sales_editor/editor_page.h"
#include "apps/core/sales_editor/invoice_provider.h"
#include "apps/core/sales_editor/order_provider.h"
#include "apps/core/sales_editor/partner_block.h"
#include "apps/core/sales_editor/tax_provider.h"
#include "apps/core/screen_services/screen_services.h"
#include "core/components/images/current_company_holder.h"
#include "core/services/database/database_service.h"
#include "core/services/management/cash/cash_app_state.h"
#include "core/services/management/current_context/current_context_service.h"

#include <QPointer>

namespace kordavel {

namespace {

// The page of a route that later work builds.
Route::PageBuilder comingSoon(const QString& name) {
    return [name](PageContext& context) { return comingSoonPage(context.router(), name); };
}

Route plain(const QString& path, const QString& name) {
    return Route{.pattern = path, .name = name, .page = comingSoon(name)};
}

// The router as a page may ask for it: moves by name and the permission of a route.
PageNavigation navigationOf(PageContext& context) {
    AppRouter& router = context.router();
    PermissionService& permissions = context.services().permissions;
    return {
        .goNamed = [&router](const QString& name) { router.goNamed(name); },
        .canOpen = [&permissions](const QString& name) { return canOpenRoute(permissions, name); }};
}

// A route whose own pattern is its name.
Route named(const QString& name) {
    return plain(name, name);
}

Route withId(const QString& pattern, const QString& name, const QString& id) {
    Route route = plain(pattern, name);
    route.integerParams = {id};
    return route;
}

Route withReference(const QString& pattern, const QString& name, const QString& reference) {
    Route route = plain(pattern, name);
    route.referenceParams = {reference};
    return route;
}

// A redirect of the exact path to a child.
Route::Redirect exactly(const QString& path, const QString& to) {
    return [path, to](const RouteState& state) -> std::optional<QString> {
        if (state.path == path) return to;
        return std::nullopt;
    };
}

// The notification centre; "open" names the notification to open once loaded (a decimal
// integer, else none).
Route notificationsRoute() {
    return Route{.pattern = QStringLiteral("/notifications"),
                 .name = QStringLiteral("notifications"),
                 .page = [](PageContext& context) -> QWidget* {
                     ScreenServices& services = context.services();
                     auto& notifier = context.router().appHolder<NotificationsNotifier>(
                         [&services] { return makeNotificationsNotifier(services); });
                     std::optional<qint64> open;
                     bool ok = false;
                     const qint64 id = context.state()
                                           .query(QStringLiteral("open"))
                                           .value_or(QString())
                                           .toLongLong(&ok, 10);
                     if (ok) open = id;
                     return new NotificationsPage(notifier, context.router(), services.auth, open);
                 }};
}

// The moves the product pages make, through this router.
ProductNavigation productNavigation(AppRouter& router) {
    QPointer<AppRouter> guard(&router);
    return {.goNamed =
                [guard](const QString& name, const ProductNavigation::Params& params,
                        const ProductNavigation::Params& query) {
                    if (guard) guard->goNamed(name, params, query);
                },
            .back =
                [guard] {
                    if (guard) guard->pop();
                }};
}

Route::PageBuilder productListPage() {
    return [](PageContext& context) -> QWidget* {
        ProductProvider& provider = productProvider(context.router(), context.services());
        auto& holder =
            context.holder<ProductListHolder>([&] { return new ProductListHolder(provider); });
        return new ProductListPage(holder, provider, productNavigation(context.router()),
                                   context.services());
    };
}

Route::PageBuilder productEditorPage() {
    return [](PageContext& context) -> QWidget* {
        ProductProvider& provider = productProvider(context.router(), context.services());
        return new ProductEditorPage(provider, productNavigation(context.router()),
                                     context.services(),
                                     context.state().intParam(QStringLiteral("productCatalogId")));
    };
}

QList<Route> tillRoutes() {
    QList<Route> routes;
    for (const char* path :
         {"/till", "/till/transfer", "/till/takeover", "/till/close", "/till/admin"}) {
        Route route{.pattern = QString::fromLatin1(path),
                    .page = comingSoon(QString::fromLatin1(path).mid(1).replace(u'/', u'_'))};
        route.outsideShell = true;
        routes.append(route);
    }
    routes[0].page = [](PageContext& c) -> QWidget* {
        return new TillPage(c.services(), c.router());
    };
    routes[4].page = [](PageContext& c) { return backToAdminPage(c.services(), c.router()); };
    return routes;
}

// The sales document editor over the holders of its page entry.
Route::PageBuilder documentEditor(std::function<std::optional<qint64>(const RouteState&)> id,
                                  std::function<std::optional<OrderType>(const RouteState&)> type,
                                  bool quote) {
    return [id, type, quote](PageContext& c) -> QWidget* {
        ScreenServices& s = c.services();
        auto& editor = c.holder<OrderProvider>([&] {
            return new OrderProvider(EditorServices{s.invoices, s.quotes, s.deliveries, s.context,
                                                    s.products, s.database, s.seams.clock});
        });
        auto& taxes = c.holder<TaxProvider>([&] { return new TaxProvider(s.companies, s.taxes); });
        auto& invoices = c.holder<InvoiceProvider>(
            [&] { return new InvoiceProvider(s.invoices, s.invoiceCheckout, editor); });
        auto& partners =
            c.holder<ListPartnerPicker>([&] { return new ListPartnerPicker(s.partners); });
        AppRouter* router = &c.router();
        return new EditOrderPageView(
            EditorPageContext{s, editor, taxes, invoices, partners,
                              [router](const QString& name, const QMap<QString, QString>& params) {
                                  router->goNamed(name, params);
                              }},
            id(c.state()), type(c.state()), quote);
    };
}

QList<Route> documentRoutes() {
    Route orderEdit = withId(QStringLiteral("/order_edit/:orderId"), QStringLiteral("order_edit"),
                             QStringLiteral("orderId"));
    Route deliveryEdit = withId(QStringLiteral("delivery_edit/:deliveryId"),
                                QStringLiteral("delivery_edit"), QStringLiteral("deliveryId"));
    deliveryEdit.integerParams.append(QStringLiteral("orderId"));
    orderEdit.children = {deliveryEdit};
    orderEdit.page = documentEditor(
        [](const RouteState& state) { return state.intParam(QStringLiteral("orderId")); },
        [](const RouteState&) { return std::optional<OrderType>(); }, false);
    Route orderNew = plain(QStringLiteral("/order_new"), QStringLiteral("order_new"));
    orderNew.page = documentEditor(
        [](const RouteState&) { return std::optional<qint64>(); },
        [](const RouteState& state) {
            return std::optional<OrderType>(
                state.query(QStringLiteral("type")) == QStringLiteral("buy") ? OrderType::buy
                                                                             : OrderType::sell);
        },
        false);
    orderNew.identity = [](const RouteState& state) {
        return QStringLiteral("newOrder_") +
               state.query(QStringLiteral("type")).value_or(QString());
    };
    Route quoteEdit = withId(QStringLiteral("/quote_edit/:quoteId"), QStringLiteral("quote_edit"),
                             QStringLiteral("quoteId"));
    quoteEdit.page = documentEditor(
        [](const RouteState& state) { return state.intParam(QStringLiteral("quoteId")); },
        [](const RouteState&) { return std::optional<OrderType>(); }, true);
    quoteEdit.identity = [](const RouteState& state) {
        return QStringLiteral("quote_") + state.param(QStringLiteral("quoteId"));
    };
    Route quoteNew = plain(QStringLiteral("/quote_new"), QStringLiteral("quote_new"));
    quoteNew.identity = [](const RouteState&) { return QStringLiteral("newQuote"); };
    quoteNew.page =
        documentEditor([](const RouteState&) { return std::optional<qint64>(); },
                       [](const RouteState&) { return std::optional<OrderType>(); }, true);
    Route salesJournal = plain(QStringLiteral("/sales_journal"), QStringLiteral("sales_journal"));
    salesJournal.page = [](PageContext& c) -> QWidget* {
        ScreenServices& services = c.services();
        auto& holder = c.holder<SalesJournalHolder>([&] {
            return new SalesJournalHolder(services.database.database(), services.orderProgress,
                                          services.seams.clock);
        });
        QPointer<AppRouter> router(&c.router());
        return new SalesJournalPage(holder, services, [router](qint64 orderId) {
            if (router)
                router->goNamed(QStringLiteral("order_edit"),
                                {{QStringLiteral("orderId"), QString::number(orderId)}});
        });
    };
    return {plain(QStringLiteral("/orders"), QStringLiteral("orders")),
            salesJournal,
            plain(QStringLiteral("/ventes"), QStringLiteral("ventes")),
            plain(QStringLiteral("/achats"), QStringLiteral("achats")),
            orderEdit,
            orderNew,
            plain(QStringLiteral("/quotes"), QStringLiteral("quotes")),
            quoteNew,
            quoteEdit,
            plain(QStringLiteral("/invoices"), QStringLiteral("invoices")),
            plain(QStringLiteral("/tickets"), QStringLiteral("tickets"))};
}

QList<Route> shellRoutes() {
    QList<Route> routes;
    Route onboarding{.pattern = QStringLiteral("/onboarding"),
                     .name = QStringLiteral("onboarding"),
                     .page = [](PageContext& context) {
                         auto& wizard = context.holder<OnboardingWizard>(
                             [&] { return new OnboardingWizard(context.services()); });
                         return new OnboardingForm(wizard, navigationOf(context));
                     }};
    routes << onboarding << plain(QStringLiteral("/home"), QStringLiteral("home"));
    Route noAccess{.pattern = QStringLiteral("/no-access"),
                   .name = QStringLiteral("no_access"),
                   .page = [](PageContext& context) { return noAccessPage(context.router()); }};
    Route notFound{.pattern = QStringLiteral("/notFound"),
                   .name = QStringLiteral("notFound"),
                   .page = [](PageContext& context) { return notFoundPage(context.router()); }};
    routes << noAccess << notFound
           << plain(QStringLiteral("/coming_soon"), QStringLiteral("coming_soon"))
           << plain(QStringLiteral("/test"), QStringLiteral("test"))
           << plain(QStringLiteral("/sql_parser"), QStringLiteral("sql_parser"))
           << plain(QStringLiteral("/data_grid_demo"), QStringLiteral("data_grid_demo"));

    Route partners = plain(QStringLiteral("/partner"), QStringLiteral("partners"));
    partners.children = {plain(QStringLiteral("/addpartner"), QStringLiteral("addpartner"))};
    routes << partners << plain(QStringLiteral("/clients"), QStringLiteral("clients"))
           << plain(QStringLiteral("/suppliers"), QStringLiteral("suppliers"));

    Route products = plain(QStringLiteral("/products"), QStringLiteral("products"));
    products.page = productListPage();
    Route addProduct = plain(QStringLiteral("/addproductWithoutOption"),
                             QStringLiteral("addproductWithoutOption"));
    addProduct.page = productEditorPage();
    addProduct.identity = [](const RouteState&) { return QStringLiteral("newProduct"); };
    Route editProduct = withId(QStringLiteral("/product_edit/:productCatalogId"),
                               QStringLiteral("product_edit"), QStringLiteral("productCatalogId"));
    editProduct.page = productEditorPage();
    products.children = {addProduct, editProduct};
    Route dashboard{.pattern = QStringLiteral("/dashboard"),
                    .name = QStringLiteral("dashboard"),
                    .page = [](PageContext& context) {
                        ScreenServices& services = context.services();
                        auto& reports = context.holder<AccountingReportsProvider>([&] {
                            return new AccountingReportsProvider(services.accounting, services.bus);
                        });
                        return new DashboardPage(reports, services, navigationOf(context));
                    }};
    routes << products << dashboard;

    // The settings page keeps its identity across its sections.
    Route setting = plain(QStringLiteral("/setting"), QStringLiteral("setting"));
    setting.identity = [](const RouteState&) { return QStringLiteral("setting"); };
    setting.redirect = [](const RouteState& state) -> std::optional<QString> {
        const QString tab = state.query(QStringLiteral("tab")).value_or(QString());
        if (state.path != QLatin1String("/setting") || tab.isEmpty()) return std::nullopt;
        // The tab is a text of the location: one segment, encoded; a section that is not a
        // reference then shows the not-found page.
        return QStringLiteral("/setting/") + QString::fromLatin1(QUrl::toPercentEncoding(tab));
    };
    Route section = withReference(QStringLiteral("/setting/:section"),
                                  QStringLiteral("setting_section"), QStringLiteral("section"));
    section.identity = setting.identity;
    routes << setting << section
           << plain(QStringLiteral("/users_permissions"), QStringLiteral("users_permissions"))
           << withReference(QStringLiteral("/link-accountant/:code"),
                            QStringLiteral("link_accountant"), QStringLiteral("code"))
           << withReference(QStringLiteral("/payments/:paymentRef"),
                            QStringLiteral("seller_payment"), QStringLiteral("paymentRef"));

    Route documents = plain(QStringLiteral("/mydocuments"), QStringLiteral("mydocuments"));
    documents.children = documentRoutes();
    routes << documents
           << withReference(QStringLiteral("/delivery/:deliveryType"), QStringLiteral("delivery"),
                            QStringLiteral("deliveryType"))
           << notificationsRoute();

    Route financials = plain(QStringLiteral("/financials"), QStringLiteral("financials"));
    financials.redirect =
        exactly(QStringLiteral("/financials"), QStringLiteral("/financials/accounting"));
    for (const char* name :
         {"cash_dashboard", "cash_journal", "cash_history", "payments", "accounting",
          "journal_general", "balance_generale", "financial_statements", "g50", "ifu",
          "ifu_register", "working_capital"})
        financials.children.append(named(QString::fromLatin1(name)));
    routes << financials;

    Route stock = plain(QStringLiteral("/stock_transformations"),
                        QStringLiteral("stock_transformations_root"));
    stock.redirect = exactly(QStringLiteral("/stock_transformations"),
                             QStringLiteral("/stock_transformations/list"));
    stock.children = {plain(QStringLiteral("list"), QStringLiteral("stock_transformations")),
                      plain(QStringLiteral("new"), QStringLiteral("new_stock_transformation")),
                      plain(QStringLiteral("recipes"), QStringLiteral("stock_recipes")),
                      plain(QStringLiteral("status"), QStringLiteral("stock_status")),
                      plain(QStringLiteral("adjustments"), QStringLiteral("stock_adjustments"))};
    routes << stock;

    Route coupons = plain(QStringLiteral("/coupons"), QStringLiteral("coupons"));
    coupons.children = {withId(QStringLiteral(":couponId"), QStringLiteral("coupon_detail"),
                               QStringLiteral("couponId"))};
    Route reports{.pattern = QStringLiteral("/reports"),
                  .name = QStringLiteral("reports"),
                  .page = [](PageContext& context) { return new ReportsPage(context.services()); }};
    Route generated{.pattern = QStringLiteral("/documents"),
                    .name = QStringLiteral("generated_documents"),
                    .page = [](PageContext& context) {
                        ScreenServices& services = context.services();
                        auto& company = context.holder<CurrentCompanyHolder>([&] {
                            return new CurrentCompanyHolder(services.companies, services.bus);
                        });
                        return new DocumentsPage(services, navigationOf(context), company);
                    }};
    routes << coupons << reports << generated;
    return routes;
}

}  // namespace

QList<Route> appRoutes() {
    QList<Route> routes = tillRoutes();
    routes.append(shellRoutes());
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
