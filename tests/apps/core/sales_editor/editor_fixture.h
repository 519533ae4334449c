/*
 * Sets up what the sales editor tests share: a fixed clock, a seeded catalogue, a company context
 * with known counters and an order provider over the fixture's services. Helpers build priced
 * order lines and then either store a whole order through the invoice service or enter lines into
 * a provider step by step as the grid does. Both ways take their totals from LineTotals, so stored
 * and edited orders can be compared. SetUp makes the provider last and TearDown drops it first.
 */
#pragma once

#include "apps/core/sales_editor/order_provider.h"
#include "apps/core/sales_editor/tax_provider.h"
#include "core/models/business/line_totals.h"
#include "core/services/management/cancellation/cancellation_service.h"
#include "core/services/management/company/company_service.h"
#include "core/services/management/current_context/company_context.h"
#include "core/services/management/invoice/invoice_service.h"
#include "core/services/management/partner/partner_service.h"
#include "core/services/management/product/product_service.h"
#include "core/services/management/quote/quote_service.h"
#include "core/services/management/tax_service/tax_service.h"
#include "tests/support/editor_seed.h"
#include "tests/support/screen_fixture.h"

#include <memory>

namespace kordavel::test {

// Takes the decimal point, as in "12.5", whatever the language on screen.
inline Decimal dec(const char* text) {
    return Decimal::parse(QString::fromLatin1(text));
}

// The editor's holders over the real services on a real database file, with the seeded
// catalogue and a company context whose next order is CMD/7/2026.
class EditorFixture : public ScreenFixture {
  protected:
    void SetUp() override {
        ScreenFixture::SetUp();
        // Fixed so that tests can expect exact values, such as 2026 in a reference or 2026-06-15
        // in a form.
        seams.clock.set(QDateTime(QDate(2026, 6, 15), QTime(10, 30), Qt::LocalTime));
        seed = EditorSeed::plant(db());
        // A reference to the live context: the counters and defaults are changed in place, then
        // save() stores them before the provider is made.
        CompanyContext& c = *context().context();
        c.counter(DocumentCounter::order) = QStringLiteral("CMD/7/2026");
        c.counter(DocumentCounter::quote) = QStringLiteral("DV/3/2026");
        c.preferredCurrency = QStringLiteral("DZD");
        c.paymentMode = PaymentMode::check;
        c.paymentTerm = PaymentTerm::immediat;
        await(context().save());
        provider = makeProvider();
    }
    void TearDown() override {
        // The provider works on the base fixture's services, so it goes before they are torn down.
        provider.reset();
        ScreenFixture::TearDown();
    }

    EditorServices editorServices() {
        return EditorServices{services->invoices, services->quotes,      services->deliveries,
                              services->context,  services->products,    services->database,
                              seams.clock,        services->productStock};
    }
    std::unique_ptr<OrderProvider> makeProvider() {
        return std::make_unique<OrderProvider>(editorServices());
    }

    // A line of `quantity` of a variant at `price`, with its taxes, priced as the grid prices it.
    OrderLineModel line(qint64 product, const char* quantity, const char* price,
                        QList<qint64> taxIds = {}, const char* discount = "0") {
        const QList<TaxModel> taxes =
            taxIds.isEmpty() ? QList<TaxModel>() : await(services->products.getTaxsByIds(taxIds));
        const LineTotals t = LineTotals::compute(dec(quantity), dec(price), dec(discount), taxes);
        return OrderLineModel({.productId = product,
                               .description = QStringLiteral("Line"),
                               .quantity = dec(quantity),
                               .discount = dec(discount),
                               .unitOfMesure = UnitOfMesure::unit,
                               .unitPrice = dec(price),
                               .taxIds = taxIds,
                               .totalAmount = t.totalAmount(),
                               .totalHT = t.totalHT(),
                               .totalTax = t.totalTax()});
    }
    // A draft sale order stored as the editor stores it; its id.
    qint64 storedOrder(QList<OrderLineModel> lines, OrderType type = OrderType::sell,
                       std::optional<QString> origin = std::nullopt) {
        // Summed before the lines are moved into the order below; afterwards the list must not be
        // read. The total is that of the lines alone, with no discount on the whole order.
        Decimal total;
        for (const OrderLineModel& l : lines) total += l.totalAmount();
        const qint64 id =
            await(services->invoices.addOrder(OrderModel({.orderRef = QStringLiteral("CMD/1/2026"),
                                                          .partnerID = seed.customer,
                                                          .orderDate = seams.clock.now(),
                                                          .currencySymbol = QStringLiteral("DZD"),
                                                          .totalAmount = total,
                                                          .orderState = OrderStatus::draft,
                                                          .orderType = type,
                                                          .orderLines = std::move(lines),
                                                          .origin = origin})));
        // The order service stores no origin: a marketplace order arrives by synchronisation.
        if (origin)
            await(
                db().execute("UPDATE \"Order\" SET \"Origin\" = ? WHERE \"ID\" = ?", *origin, id));
        return id;
    }
    // The grid's steps for a new line of a variant: an empty row, then the product and its price.
    void addLine(OrderProvider& p, qint64 product, const char* quantity, const char* price,
                 QList<qint64> taxIds = {}) {
        p.addOrderLine(
            OrderLineModel({.unitOfMesure = UnitOfMesure::unit, .unitPrice = Decimal()}));
        p.addDisplayOrderLines(OrderLineDisplayDto::empty());
        // The order line and its display row were both just appended, so the last index names the
        // same line in both lists. Leaving one out would shift them apart.
        const qsizetype index = p.state().orderLines().size() - 1;
        const QList<TaxModel> taxes =
            taxIds.isEmpty() ? QList<TaxModel>() : await(services->products.getTaxsByIds(taxIds));
        p.updateOrderLine(index, {.prodId = product,
                                  .quantity = dec(quantity),
                                  .taxOptions = taxes,
                                  .unitPrice = dec(price)});
        // Comes after the update, because priceLine reads the quantity and the taxes back from the
        // display row.
        priceLine(p, index, price);
    }
    // The grid's recomputation of one line, then of the summary.
    void priceLine(OrderProvider& p, qsizetype index, const char* price) {
        const OrderLineDisplayDto& row = *p.state().displayOrderLines()[index];
        const LineTotals t =
            LineTotals::compute(row.quantity(), dec(price), row.discountPer(), row.taxSelected());
        p.updateOrderLine(index, {.discount = row.discountPer(),
                                  .totalAmount = t.totalAmount(),
                                  .totalHT = t.totalHT(),
                                  .totalTax = t.totalTax(),
                                  .unitPrice = dec(price)});
        // Last, so that the summary is worked out from the line's new totals.
        p.initializeInfoCard();
    }
    int rows(const char* table) {
        // A table name cannot be bound as a parameter, so it is put into the text between quotes;
        // callers pass a plain table name.
        return await(db().select(QStringLiteral("SELECT COUNT(*) AS n FROM \"%1\"")
                                     .arg(QLatin1String(table))))
            .value(0)
            .value("n")
            .toInt();
    }

    EditorSeed seed;
    std::unique_ptr<OrderProvider> provider;
};

}  // namespace kordavel::test
