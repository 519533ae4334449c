/*
 * Writes two draft orders, a confirmed order with a delivery and a quote, then takes a picture of
 * each in its editor, plus one of a new, unsaved purchase. The pages are opened through the app's
 * router by location, as in the running program. A helper prices the lines from the stored taxes,
 * and the same three lines serve the first order and the quote, so both show one total. The ids
 * returned by the services build the page locations and, at the end, the clean-up statements. The
 * rows must exist before the router opens a page, and the router is destroyed before they are
 * deleted.
 */
#include <memory>
#include "apps/core/router/app_router.h"
#include "apps/core/router/app_routes.h"
#include "core/models/business/line_totals.h"
#include "core/services/database/database_service.h"
#include "core/services/database/db_definition/app_database.h"
#include "core/services/management/current_context/current_context_service.h"
#include "core/services/management/delivery/delivery_service.h"
#include "core/services/management/invoice/invoice_service.h"
#include "core/services/management/product/product_service.h"
#include "core/services/management/quote/quote_service.h"
#include "tests/screenshots/shots.h"
#include "tests/support/async.h"
#include "tests/support/editor_seed.h"

using namespace kordavel;

namespace {

// Builds an order line whose totals follow from its quantity, price and taxes, so that the stored
// figures are the ones LineTotals gives and are not typed by hand. The taxes are read from the
// database by id, so they must be planted before this is called. Coffee at 3 x 250 comes to 750
// before tax.
OrderLineModel pricedLine(ScreenServices& s, qint64 product, const char* description,
                          const char* quantity, const char* price, QList<qint64> taxIds,
                          UnitOfMesure unit) {
    const QList<TaxModel> taxes = test::await(s.products.getTaxsByIds(taxIds));
    // Parsed from text, so the amounts never pass through a binary floating-point number.
    const Decimal q = Decimal::parse(QString::fromLatin1(quantity));
    const Decimal p = Decimal::parse(QString::fromLatin1(price));
    const LineTotals t = LineTotals::compute(q, p, Decimal(), taxes);
    return OrderLineModel({.productId = product,
                           .description = QString::fromUtf8(description),
                           .quantity = q,
                           .unitOfMesure = unit,
                           .unitPrice = p,
                           .taxIds = taxIds,
                           .totalAmount = t.totalAmount(),
                           .totalHT = t.totalHT(),
                           .totalTax = t.totalTax()});
}

}  // namespace

KORDAVEL_SCREENSHOT_SCENE("order-editor", 60) {
    ScreenServices& s = scene.services;
    // The company is set up, whatever the scenes before left: the editor is not the onboarding.
    s.context.setInitialized(true);
    // Must come before the lines, which need the planted product and tax ids.
    const test::EditorSeed seed = test::EditorSeed::plant(s.database.database());
    // Three different kinds of line: goods by weight, a product variant, and a service under
    // another tax. Before tax they come to 750, 2400 and 3000, or 6150 in all.
    const QList<OrderLineModel> lines{
        pricedLine(s, seed.coffee, "Café moulu", "3", "250", {seed.tva19}, UnitOfMesure::kg),
        pricedLine(s, seed.shirtRedXl, "T-shirt — Red · XL", "2", "1200", {seed.tva19},
                   UnitOfMesure::unit),
        pricedLine(s, seed.service, "Installation", "1", "3000", {seed.progressive},
                   UnitOfMesure::unit)};
    // Summed from the lines with their taxes, and used for both the order and the quote.
    Decimal total;
    for (const OrderLineModel& l : lines) total += l.totalAmount();
    // The fullest of the orders: all three lines, and an invoice address that differs from the
    // delivery address.
    const qint64 order =
        test::await(s.invoices.addOrder(OrderModel({.orderRef = QStringLiteral("CMD/41/2026"),
                                                    .partnerID = seed.customer,
                                                    .orderDate = s.seams.clock.now(),
                                                    .invoiceAddressID = seed.homeAddress,
                                                    .deliveryAddressID = seed.shopAddress,
                                                    .currencySymbol = QStringLiteral("DZD"),
                                                    .totalAmount = total,
                                                    .orderState = OrderStatus::draft,
                                                    .orderType = OrderType::sell,
                                                    .orderLines = lines})));
    // The foreign currency and its rate are set on this order alone, so its picture is the one
    // that shows them. It holds just the coffee line and has no addresses.
    const qint64 purchase =
        test::await(s.invoices.addOrder(OrderModel({.orderRef = QStringLiteral("CMD/42/2026"),
                                                    .partnerID = seed.supplier,
                                                    .orderDate = s.seams.clock.now(),
                                                    .currencySymbol = QStringLiteral("DZD"),
                                                    .totalAmount = lines[0].totalAmount(),
                                                    .orderState = OrderStatus::draft,
                                                    .orderType = OrderType::buy,
                                                    .orderLines = QList<OrderLineModel>{lines[0]},
                                                    .foreignCurrency = QStringLiteral("EUR"),
                                                    .exchangeRate = Decimal::parse(u"145.5")})));
    // A confirmed order with one delivery on its way: the deliveries card and the invoice flow.
    const qint64 confirmed = test::await(
        s.invoices.addOrder(OrderModel({.orderRef = QStringLiteral("CMD/43/2026"),
                                        .partnerID = seed.customer,
                                        .orderDate = s.seams.clock.now(),
                                        .invoiceAddressID = seed.homeAddress,
                                        .deliveryAddressID = seed.shopAddress,
                                        .currencySymbol = QStringLiteral("DZD"),
                                        .totalAmount = lines[0].totalAmount(),
                                        .orderState = OrderStatus::draft,
                                        .orderType = OrderType::sell,
                                        .orderLines = QList<OrderLineModel>{lines[0]}})));
    // The order is added as a draft and then confirmed by the service, so it goes through the same
    // step as a real one and is not simply written as confirmed.
    test::await(s.invoices.confirmOrder(confirmed));
    // Read back because the lines built above have no ids, and the delivery line below has to name
    // the stored one. The result is dereferenced at once: the order was added just before, so it
    // is there.
    const OrderModel stored = *test::await(s.invoices.getOrder(confirmed));
    // Sends 1 of the 3 ordered, so the order is only partly covered by its delivery.
    test::await(s.deliveries.addDelivery(DeliveryModel(
        {.deliveryRef = QStringLiteral("DEL/12/2026"),
         .deliveryDate = s.seams.clock.now(),
         .orderId = confirmed,
         .deliveryAddressID = seed.shopAddress,
         .state = DeliveryStatus::sent,
         .deliveryLines = {DeliveryLineModel({.orderLineID = stored.orderLines()->at(0).id(),
                                              .state = DeliveryStatus::sent,
                                              .quantityToDeliver = Decimal(1)})}})));
    // A quote line is a type of its own, so the fields are copied one by one. The totals are taken
    // over as they are and not computed again.
    QList<QuoteLineModel> quoteLines;
    for (const OrderLineModel& l : lines)
        quoteLines.append(QuoteLineModel({.productId = l.productId(),
                                          .description = l.description(),
                                          .quantity = l.quantity(),
                                          .unitOfMesure = l.unitOfMesure(),
                                          .unitPrice = l.unitPrice(),
                                          .taxIds = l.taxIds(),
                                          .totalAmount = l.totalAmount(),
                                          .totalHT = l.totalHT(),
                                          .totalTax = l.totalTax()}));
    // Valid for thirty days from the scene's clock, so the quote is still open in the picture
    // whatever the date is.
    const qint64 quote =
        test::await(s.quotes.save(QuoteModel({.partnerID = seed.customer,
                                              .quoteDate = s.seams.clock.now(),
                                              .validUntil = s.seams.clock.now().addDays(30),
                                              .currencySymbol = QStringLiteral("DZD"),
                                              .totalAmount = total,
                                              .quoteLines = quoteLines})));

    // Owned here so that it can be destroyed before the clean-up; the window's builder uses the
    // plain pointer.
    std::unique_ptr<AppRouter> owned(makeAppRouter(s, nullptr));
    AppRouter* router = owned.get();
    KordavelApp root([router] { return router->view(); });
    root.show();
    // The state names the picture and the location opens the page. The last entry has no id: it
    // opens an empty purchase from the query alone, so it leaves no row for the clean-up.
    const struct {
        QString state;
        QString location;
    } pages[] = {
        {QStringLiteral("order"), QStringLiteral("/mydocuments/order_edit/%1").arg(order)},
        {QStringLiteral("purchase"), QStringLiteral("/mydocuments/order_edit/%1").arg(purchase)},
        {QStringLiteral("confirmed"), QStringLiteral("/mydocuments/order_edit/%1").arg(confirmed)},
        {QStringLiteral("quote"), QStringLiteral("/mydocuments/quote_edit/%1").arg(quote)},
        {QStringLiteral("new-purchase"), QStringLiteral("/mydocuments/order_new?type=buy")}};
    for (const auto& p : pages) {
        // Leaves the editor between two documents. The first three locations differ only in their
        // id, and passing through another page makes each one open afresh.
        router->go(QStringLiteral("/dashboard"));
        router->go(p.location);
        // The page reads its document in the background: the picture waits for it.
        const auto loaded = [] {
            // One round may not be enough: when a read ends, the page can start another from its
            // result. Each round lets the background work end and then the window catch up.
            for (int i = 0; i < 4; ++i) {
                test::settleDetached(3000);
                shots::settle();
            }
        };
        // Run once before shoot for the page just opened, and handed to shoot for its own waits.
        loaded();
        shoot(root, scene, QStringLiteral("order-editor"), p.state, loaded);
    }
    // Closes the last page before its rows go, so that no editor is left open on a deleted
    // document.
    owned.reset();
    // Only this scene's documents go: a sale of an earlier scene still holds its orders.
    const QString orders = QStringLiteral("(%1, %2, %3)").arg(order).arg(purchase).arg(confirmed);
    // The delivery lines do not hold the order's id, so they are reached through the deliveries of
    // the three orders.
    const QString deliveries =
        QStringLiteral("(SELECT \"ID\" FROM \"Delivery\" WHERE \"Order_ID\" IN %1)").arg(orders);
    // The order of the statements matters. The delivery lines go first, because their subquery
    // reads the deliveries that the next statement removes, and in each pair the lines go before
    // their document. The planted products, partners and taxes are not touched here.
    for (const QString& statement :
         {QStringLiteral("DELETE FROM \"Delivery_line\" WHERE \"delivery_id\" IN ") + deliveries,
          QStringLiteral("DELETE FROM \"Delivery\" WHERE \"Order_ID\" IN ") + orders,
          QStringLiteral("DELETE FROM \"Quote_line\" WHERE \"Quote_ID\" = %1").arg(quote),
          QStringLiteral("DELETE FROM \"Quote\" WHERE \"ID\" = %1").arg(quote),
          QStringLiteral("DELETE FROM \"Order_line\" WHERE \"Order_ID\" IN ") + orders,
          QStringLiteral("DELETE FROM \"Order\" WHERE \"ID\" IN ") + orders})
        test::await(s.database.database().execute(statement));
}
