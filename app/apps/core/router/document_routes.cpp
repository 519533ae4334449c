#include "apps/core/my_documents/application/sales_journal_state.h"
#include "apps/core/my_documents/presentation/sales_journal_page.h"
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
    return [id, type, quote](PageContext& c) -> QWidget* {
        ScreenServices& s = c.services();
        auto& editor = c.holder<OrderProvider>([&] {
            return new OrderProvider(EditorServices{s.invoices, s.quotes, s.deliveries, s.context,
                                                    s.products, s.database, s.seams.clock,
                                                    s.productStock});
        });
        auto& taxes = c.holder<TaxProvider>([&] { return new TaxProvider(s.companies, s.taxes); });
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

}  // namespace

// "/mydocuments" and its pages: the editor, the lists and the sales journal.
QList<Route> documentRoutes() {
    Route orderEdit = withId(QStringLiteral("/order_edit/:orderId"), QStringLiteral("order_edit"),
                             QStringLiteral("orderId"));
    Route deliveryEdit = withId(QStringLiteral("delivery_edit/:deliveryId"),
                                QStringLiteral("delivery_edit"), QStringLiteral("deliveryId"));
    deliveryEdit.integerParams.append(QStringLiteral("orderId"));
    deliveryEdit.page = deliveryEditorPage();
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
    Route documents = plain(QStringLiteral("/mydocuments"), QStringLiteral("mydocuments"));
    documents.children = {plain(QStringLiteral("/orders"), QStringLiteral("orders")),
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
    return {documents};
}

}  // namespace kordavel
