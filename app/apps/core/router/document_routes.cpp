/*
 * Builds "/mydocuments" and its child routes: the order and quote editors, the lists and the sales
 * journal. The four editor routes share one builder, documentEditor, and differ in how they read
 * the id and type from the route state and in the quote flag. Editor and journal state belongs to
 * the page entry and goes with it, while the order, invoice and ticket lists keep theirs in the
 * router for the application's life. Routes are put together as values, so a child is finished
 * before it is copied into its parent.
 */
#include "apps/core/my_documents/application/invoice_list_provider.h"
#include "apps/core/my_documents/application/order_list_holder.h"
#include "apps/core/my_documents/application/sales_journal_state.h"
#include "apps/core/my_documents/application/ticket_list_provider.h"
#include "apps/core/my_documents/componenets/quote_list_view.h"
#include "apps/core/my_documents/componenets/tamsira_fees_widgets.h"
#include "apps/core/my_documents/presentation/invoice_list_page.h"
#include "apps/core/my_documents/presentation/my_documents_page.h"
#include "apps/core/my_documents/presentation/order_list_page.h"
#include "apps/core/my_documents/presentation/sales_journal_page.h"
#include "apps/core/my_documents/presentation/ticket_list_page.h"
#include "apps/core/partners/customer/customer_screens.h"
#include "apps/core/router/app_router.h"
#include "apps/core/router/route_building.h"
#include "apps/core/sales_editor/delivery_form.h"
#include "apps/core/sales_editor/editor_page.h"
#include "apps/core/sales_editor/invoice_provider.h"
#include "apps/core/sales_editor/order_provider.h"
#include "apps/core/sales_editor/partner_block.h"
#include "apps/core/sales_editor/tax_provider.h"
#include "apps/core/screen_services/screen_services.h"
#include "core/services/database/database_service.h"

#include <QPointer>

namespace kordavel {

using namespace routes;

namespace {

// The sales document editor over the holders of its page entry.
Route::PageBuilder documentEditor(std::function<std::optional<qint64>(const RouteState&)> id,
                                  std::function<std::optional<OrderType>(const RouteState&)> type,
                                  bool quote) {
    // `id` and `type` are functions, not values, because the builder is made once with the route
    // tree, while the location is known only when a page is built. They are run against the
    // current state at the end of each build.
    return [id, type, quote](PageContext& c) -> QWidget* {
        ScreenServices& s = c.services();
        // The page entry looks its holders up by type and makes one only when it is missing. A
        // page built again under the same entry, after a theme change for example, therefore finds
        // the document being edited as it was. The capturing lambdas run at once or not at all, so
        // their references to locals are sound.
        auto& editor = c.holder<OrderProvider>([&] {
            return new OrderProvider(EditorServices{s.invoices, s.quotes, s.deliveries, s.context,
                                                    s.products, s.database, s.seams.clock,
                                                    s.productStock});
        });
        auto& taxes = c.holder<TaxProvider>([&] { return new TaxProvider(s.companies, s.taxes); });
        // The invoice holder and the delivery draft below are built over `editor`, so the editor
        // must be asked for first; all of them then work on the same document.
        auto& invoices = c.holder<InvoiceProvider>(
            [&] { return new InvoiceProvider(s.invoices, s.invoiceCheckout, editor); });
        auto& partners =
            c.holder<CustomerPartnerPicker>([&] { return new CustomerPartnerPicker(s); });
        auto& delivery = c.holder<OrderDeliveryDraft>([&] {
            return new OrderDeliveryDraft(DeliveryDraftServices{
                editor, s.deliveries, s.productStock, s.context, s.database, s.seams.clock});
        });
        AppRouter* router = &c.router();
        return new EditOrderPageView(
            EditorPageContext{s, editor, taxes, invoices, partners,
                              [router](const QString& name, const QMap<QString, QString>& params) {
                                  router->goNamed(name, params);
                              },
                              delivery, CreditNoteOpener(),
                              ownerInjection(s.workingCapital, s.seams.clock)},
            id(c.state()), type(c.state()), quote);
    };
}

// The sale or purchase order list over the application's order list holder.
Route orderList(const QString& path, const QString& name, std::optional<OrderType> type) {
    Route route = plain(path, name);
    route.page = [type](PageContext& c) -> QWidget* {
        ScreenServices& s = c.services();
        // "/orders", "/ventes" and "/achats" share this one holder; what tells the three pages
        // apart is the `type` handed to each page.
        auto& holder =
            c.router().appHolder<OrderListHolder>([&] { return new OrderListHolder(s); });
        return new OrderListPage(holder, s, c.router(), type);
    };
    return route;
}

}  // namespace

// The marketplace fees the invoice list and the dashboard show, for the application's life.
TamsiraFeesProvider& tamsiraFeesProvider(AppRouter& router, ScreenServices& services) {
    // Looked up by type in the router, so callers that pass the same router share one provider.
    // The services are used only to make it.
    return router.appHolder<TamsiraFeesProvider>(
        [&] { return new TamsiraFeesProvider(services.database.database()); });
}

// "/mydocuments" and its pages: the editor, the lists and the sales journal.
QList<Route> documentRoutes() {
    Route orderEdit = withId(QStringLiteral("/order_edit/:orderId"), QStringLiteral("order_edit"),
                             QStringLiteral("orderId"));
    Route deliveryEdit = withId(QStringLiteral("delivery_edit/:deliveryId"),
                                QStringLiteral("delivery_edit"), QStringLiteral("deliveryId"));
    // The order's id is in this location too, through the parent route, so it must be a number
    // just as the delivery's id must. The editor page itself does not read it.
    deliveryEdit.integerParams.append(QStringLiteral("orderId"));
    deliveryEdit.page = deliveryEditorPage();
    // The child is copied here: its integer parameters and page builder have to be set already, as
    // a later change to `deliveryEdit` would not reach the tree.
    orderEdit.children = {deliveryEdit};
    // An existing order is opened by its id alone; the type stays empty, as the address does not
    // carry it.
    orderEdit.page = documentEditor(
        [](const RouteState& state) { return state.intParam(QStringLiteral("orderId")); },
        [](const RouteState&) { return std::optional<OrderType>(); }, false);
    Route orderNew = plain(QStringLiteral("/order_new"), QStringLiteral("order_new"));
    orderNew.page = documentEditor(
        [](const RouteState&) { return std::optional<qint64>(); },
        [](const RouteState& state) {
            // Only the exact value "buy" starts a purchase. "/order_new?type=buy" gives
            // OrderType::buy, while "/order_new", an empty type or an unknown one gives
            // OrderType::sell.
            return std::optional<OrderType>(
                state.query(QStringLiteral("type")) == QStringLiteral("buy") ? OrderType::buy
                                                                             : OrderType::sell);
        },
        false);
    // A new order has no id to tell it by, so the type serves: "newOrder_buy" and "newOrder_sell"
    // are separate entries, and a purchase being written never turns up in the sale's editor.
    // Without a type the identity is plain "newOrder_".
    orderNew.identity = [](const RouteState& state) {
        return QStringLiteral("newOrder_") +
               state.query(QStringLiteral("type")).value_or(QString());
    };
    Route quoteEdit = withId(QStringLiteral("/quote_edit/:quoteId"), QStringLiteral("quote_edit"),
                             QStringLiteral("quoteId"));
    // The quote's id travels in the same argument as an order's id, a bare number. The final
    // `true` is what tells the editor that it is a quote.
    quoteEdit.page = documentEditor(
        [](const RouteState& state) { return state.intParam(QStringLiteral("quoteId")); },
        [](const RouteState&) { return std::optional<OrderType>(); }, true);
    // Quote 7 is "quote_7" and quote 8 is "quote_8", so going from one to the other does not reuse
    // the first one's editor holders.
    quoteEdit.identity = [](const RouteState& state) {
        return QStringLiteral("quote_") + state.param(QStringLiteral("quoteId"));
    };
    Route quoteNew = plain(QStringLiteral("/quote_new"), QStringLiteral("quote_new"));
    // The fixed identity means that navigating here again while the page is up keeps its entry,
    // and with it the quote being written.
    quoteNew.identity = [](const RouteState&) { return QStringLiteral("newQuote"); };
    quoteNew.page =
        documentEditor([](const RouteState&) { return std::optional<qint64>(); },
                       [](const RouteState&) { return std::optional<OrderType>(); }, true);
    Route salesJournal = plain(QStringLiteral("/sales_journal"), QStringLiteral("sales_journal"));
    salesJournal.page = [](PageContext& c) -> QWidget* {
        ScreenServices& services = c.services();
        // Held by the page entry, unlike the lists' holders: the journal's state is dropped when
        // the router lets the page go.
        auto& holder = c.holder<SalesJournalHolder>([&] {
            return new SalesJournalHolder(services.database.database(), services.orderProgress,
                                          services.seams.clock);
        });
        // The page keeps the callback, so the router is watched; a click after it has gone does
        // nothing.
        QPointer<AppRouter> router(&c.router());
        return new SalesJournalPage(holder, services, [router](qint64 orderId) {
            if (router)
                router->goNamed(QStringLiteral("order_edit"),
                                {{QStringLiteral("orderId"), QString::number(orderId)}});
        });
    };
    Route quotes = plain(QStringLiteral("/quotes"), QStringLiteral("quotes"));
    quotes.page = [](PageContext& c) -> QWidget* {
        return new QuoteListPage(c.services(), c.router());
    };
    Route invoices = plain(QStringLiteral("/invoices"), QStringLiteral("invoices"));
    invoices.page = [](PageContext& c) -> QWidget* {
        ScreenServices& s = c.services();
        // The invoice holder is built over the fees provider, so this one has to exist first. Both
        // are kept by the router and remain when the page is closed.
        TamsiraFeesProvider& fees = tamsiraFeesProvider(c.router(), s);
        auto& holder = c.router().appHolder<InvoiceListProvider>(
            [&] { return new InvoiceListProvider(s, fees); });
        return new InvoiceListPage(holder, s, c.router());
    };
    Route tickets = plain(QStringLiteral("/tickets"), QStringLiteral("tickets"));
    tickets.page = [](PageContext& c) -> QWidget* {
        ScreenServices& s = c.services();
        auto& holder =
            c.router().appHolder<TicketListProvider>([&] { return new TicketListProvider(s); });
        return new TicketListPage(holder, s, c.router());
    };
    Route documents = plain(QStringLiteral("/mydocuments"), QStringLiteral("mydocuments"));
    documents.page = [](PageContext&) -> QWidget* { return new MyDocumentsPage; };
    // "orders" lists the sales, as "ventes" does.
    documents.children = {
        orderList(QStringLiteral("/orders"), QStringLiteral("orders"), std::nullopt),
        salesJournal,
        orderList(QStringLiteral("/ventes"), QStringLiteral("ventes"), OrderType::sell),
        orderList(QStringLiteral("/achats"), QStringLiteral("achats"), OrderType::buy),
        orderEdit,
        orderNew,
        quotes,
        quoteNew,
        quoteEdit,
        invoices,
        tickets};
    return {documents};
}

}  // namespace kordavel
