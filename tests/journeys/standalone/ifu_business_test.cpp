/*
 * Plays the year 2026 of a goods trader under the flat-rate regime and checks that the turnover
 * agrees in the dashboard banner, the declaration and the sales register. Eight sales go in
 * through the services and a ninth through the screens, together 6,800,000 against a threshold of
 * 8,000,000. The shared test clock is moved to the day of a sale before that sale is made. The
 * later checks rest on these sums: changing one sale's amount shifts the percentage, the tax and
 * the register's total.
 */
#include "apps/core/financials/presentation/ifu_register_report.h"
#include "core/models/business/line_totals.h"
#include "core/models/format/display_format.h"
#include "core/services/management/checkout/invoice_checkout.h"
#include "core/services/management/invoice/invoice_service.h"
#include "core/services/management/partner/partner_service.h"
#include "core/services/management/product/product_service.h"
#include "tests/journeys/standalone/journey_fixture.h"

using namespace kordavel;
using namespace kordavel::test;

namespace {

class IfuBusinessJourney : public JourneyFixture {
  protected:
    static QDateTime on(int month, int day) {
        return QDateTime(QDate(2026, month, day), QTime(10, 0), Qt::LocalTime);
    }
    // A sale of the year before the journey's own, on that day: an order of the product,
    // confirmed, invoiced and paid in cash. Through the services: the journey makes its own sale
    // through the screens, and a dozen more would make it long without showing anything new.
    void pastSale(const QDateTime& at, qint64 customer, qint64 product, const char* price) {
        // The clock stays at this day afterwards, so callers go through the dates in rising order
        // and set it again before they go on to another day.
        seams.clock.set(at);
        const Decimal amount = Decimal::parse(QString::fromLatin1(price));
        // The same totals fill the order and its single line, so the two agree.
        const LineTotals t = LineTotals::compute(Decimal(1), amount, Decimal(), {});
        // The reference is built from the month, CMD/P2/2026 for February, so it is distinct for
        // one sale a month; a second sale in the same month would repeat it.
        const qint64 id = await(services->invoices.addOrder(
            OrderModel({.orderRef = QStringLiteral("CMD/P%1/2026").arg(at.date().month()),
                        .partnerID = customer,
                        .orderDate = at,
                        .currencySymbol = QStringLiteral("DA"),
                        .totalAmount = t.totalAmount(),
                        .totalHT = t.totalHT(),
                        .paymentMode = PaymentMode::cash,
                        .orderState = OrderStatus::draft,
                        .orderType = OrderType::sell,
                        .orderLines = QList<OrderLineModel>{
                            OrderLineModel({.productId = product,
                                            .description = QStringLiteral("Sac de ciment"),
                                            .quantity = Decimal(1),
                                            .unitOfMesure = UnitOfMesure::unit,
                                            .unitPrice = amount,
                                            .totalAmount = t.totalAmount(),
                                            .totalHT = t.totalHT(),
                                            .totalTax = t.totalTax()})}})));
        await(services->invoices.confirmOrder(id));
        // The invoice that confirm returns replaces the one from create, so that pay is given the
        // confirmed state. The payment is for the full amount and carries the date of the sale.
        InvoiceModel invoice = await(services->invoiceCheckout.create(id));
        invoice = await(services->invoiceCheckout.confirm(invoice));
        await(services->invoiceCheckout.pay(invoice, amount, at, PaymentMode::cash));
    }
};

}  // namespace

// A trader under the flat-rate regime sells through the year; near the threshold the dashboard
// warns, and the declaration and the registers are printed.
TEST_F(IfuBusinessJourney, SalesAcrossTheYearBringTheThresholdBannerTheDeclarationAndRegisters) {
    // The clock starts in January, ahead of the first sale in February, so the dashboard is first
    // seen with no turnover.
    seams.clock.set(on(1, 5));
    openApp();
    ASSERT_NE(waitFor(QStringLiteral("onboarding_page")), nullptr);
    click(QStringLiteral("profile_card_store"));
    click(QStringLiteral("regime_card_ifu"));
    click(QStringLiteral("ifu_chip_goods"));
    click(QStringLiteral("main_button"));
    type(QStringLiteral("full_name_field"), QStringLiteral("Yacine Meziane"));
    type(QStringLiteral("company_name_field"), QStringLiteral("Matériaux Meziane"));
    tick(QStringLiteral("terms_check"));
    click(QStringLiteral("start_button"));
    ASSERT_TRUE(until([&] { return router().location().path() == "/dashboard"; }))
        << at().toStdString();
    // Far from the threshold: no banner.
    EXPECT_EQ(find(QStringLiteral("ifu_banner_tile")), nullptr);

    // The product, through its editor.
    navigate(QStringLiteral("nav.products_services"));
    click(QStringLiteral("list-action-plist.add"));
    type(QStringLiteral("productName"), QStringLiteral("Sac de ciment"));
    type(QStringLiteral("Buying Price"), QStringLiteral("1000"));
    type(QStringLiteral("Selling Price"), QStringLiteral("1200"));
    // A hundred pieces cover the nine that the journey sells, one in each sale.
    type(QStringLiteral("quantity"), QStringLiteral("100"));
    click(QStringLiteral("product_save"));
    ASSERT_TRUE(until([&] { return router().location().path() == "/products"; }))
        << at().toStdString();
    // Read back through the service, because pastSale works with the product's id.
    const auto catalogues = await(services->products.listProductCatalogs({}));
    ASSERT_EQ(catalogues.total(), 1);
    const qint64 product = *catalogues.items().first().products()->first().id();

    // Sales from February to September: 6,400,000 (see pastSale).
    const qint64 regular = await(services->partners.addPartner(
        PartnerModel({.partnerType = QList<PartnerType>{PartnerType::customer},
                      .firstName = QStringLiteral("Client"),
                      .lastName = QStringLiteral("régulier")})));
    // Both ends count, so months 2 to 9 give eight sales of 800,000. That price is set on the
    // order line itself, apart from the 1,200 of the catalogue.
    for (int month = 2; month <= 9; ++month) pastSale(on(month, 14), regular, product, "800000");

    // The October sale, through the screens: a new order for a new customer, confirmed,
    // invoiced and paid.
    seams.clock.set(on(10, 20));
    // The clock already stands at 20 October here, the date expected later in the register's row.
    navigate(QStringLiteral("nav.new_order"), QStringLiteral("nav.sales"));
    click(QStringLiteral("partner-new"));
    ASSERT_NE(waitFor(QStringLiteral("customer_form_dialog")), nullptr);
    type(QStringLiteral("customer_first_name"), QStringLiteral("Entreprise"));
    type(QStringLiteral("customer_last_name"), QStringLiteral("Bâtir"));
    click(QStringLiteral("customer_save"));
    ASSERT_TRUE(until([&] { return textOf("partner-name") == QStringLiteral("Entreprise Bâtir"); }))
        << textOf("partner-name").toStdString();
    click(QStringLiteral("add-row"));
    pickProduct(QStringLiteral("product-0"), QStringLiteral("ciment"));
    // One unit at the catalogue's 1,200. The thousands are parted by a narrow no-break space and
    // the currency by a no-break space, so plain spaces would not match.
    ASSERT_TRUE(until([&] { return textOf("summary-total") == "1\u202F200,00\u00A0DA"; }))
        << textOf("summary-total").toStdString();
    // type() first selects what the field holds, so 400000 replaces the catalogue price instead of
    // being added to it.
    type(QStringLiteral("price-0"), QStringLiteral("400000"));
    ASSERT_TRUE(until([&] { return textOf("summary-total") == "400\u202F000,00\u00A0DA"; }))
        << textOf("summary-total").toStdString();
    click(QStringLiteral("action-confirm"));
    // The same button creates the invoice, confirms it and opens the payment, and its caption
    // tells which step comes next. Waiting for the caption keeps a click from reaching the button
    // a step too early.
    ASSERT_TRUE(until([&] { return textOf("action-invoice") == translate("doc.add_invoice"); }));
    click(QStringLiteral("action-invoice"));
    ASSERT_TRUE(
        until([&] { return textOf("action-invoice") == translate("doc.confirm_invoice"); }));
    click(QStringLiteral("action-invoice"));
    ASSERT_TRUE(until([&] { return textOf("action-invoice") == translate("doc.record_payment"); }));
    click(QStringLiteral("action-invoice"));
    ASSERT_NE(waitFor(QStringLiteral("payment-dialog")), nullptr);
    // The order's whole total is paid, and the caption awaited below is the one for a paid
    // invoice.
    type(QStringLiteral("pay-amount"), QStringLiteral("400000"));
    click(QStringLiteral("pay-record"));
    ASSERT_TRUE(until([&] { return textOf("action-invoice") == translate("doc.paid"); }));

    // 6,800,000 of 8,000,000: the dashboard warns, and its banner opens the declaration.
    navigate(QStringLiteral("nav.dashboard"));
    ASSERT_NE(waitFor(QStringLiteral("ifu_banner_title")), nullptr);
    // 6,400,000 + 400,000 = 6,800,000, and 6,800,000 / 8,000,000 = 0.85. The banner gives the
    // percentage whole, the gauge on the declaration page with one decimal, 85.0.
    EXPECT_EQ(textOf("ifu_banner_title"), translate("ifu.banner_near", {{"percent", "85"}}));
    EXPECT_EQ(
        textOf("ifu_banner_detail"),
        translate("ifu.banner_near_detail", {{"turnover", display::money(Decimal(6800000))},
                                             {"threshold", display::money(Decimal(8000000))}}));
    click(QStringLiteral("ifu_banner_tile"));
    ASSERT_TRUE(until([&] { return at() == QStringLiteral("/financials/ifu"); }))
        << at().toStdString();
    // The figures are read once the due part is shown and the loading mark is gone, since the
    // address changes before that can be relied on.
    ASSERT_TRUE(until([&] { return find("ifu_due") && !find("fin_loading"); }));
    EXPECT_EQ(textOf("ifu_gauge_text"),
              translate("ifu.gauge", {{"turnover", display::money(Decimal(6800000))},
                                      {"threshold", display::money(Decimal(8000000))},
                                      {"percent", "85.0"}}));
    EXPECT_EQ(textOf("ifu_gauge_warning"), translate("ifu.warning_80"));
    EXPECT_EQ(textOf("ifu_rate"), "5 %");
    EXPECT_EQ(textOf("ifu_actual"), "6\u202F800\u202F000,00\u00A0DA");
    // The G12 bis on the year's turnover, at 5 %: 340,000.
    EXPECT_EQ(textOf("ifu_final"), "340\u202F000,00\u00A0DA");
    click(QStringLiteral("fin_export_pdf"));
    ASSERT_TRUE(until([&] { return seams.print.asked.size() == 1; }));
    EXPECT_EQ(seams.print.asked.last(), "ifu_2026.pdf");
    const QString declaration = printedText();
    // The extracted text is searched with plain spaces between the thousands, unlike the narrow
    // no-break spaces expected on screen.
    for (const char* figure : {"6 800 000", "340 000"})
        EXPECT_TRUE(declaration.contains(QLatin1String(figure))) << figure;

    // The sales register: nine sales and the total, printed.
    navigate(QStringLiteral("nav.ifu_register"), QStringLiteral("nav.accounting"));
    auto* view = waitFor(QStringLiteral("ifu_register_view"));
    ASSERT_NE(view, nullptr);
    // Found by its type, because the checks below read the rows from the report's model.
    IfuRegisterReport* report = root->findChild<IfuRegisterReport*>();
    ASSERT_NE(report, nullptr);
    ASSERT_TRUE(until([&] { return report->model()->rowCount() == 10; }))
        << report->model()->rowCount();
    // Rows count from 0 in the order of the dates: February to September are 0 to 7, October is 8
    // and the total is 9. Column 4 holds the amount in both rows read here.
    const QStringList october = report->model()->cells(8);
    EXPECT_EQ(october.at(1), "20/10/2026");
    EXPECT_EQ(october.at(3), "Entreprise Bâtir");
    EXPECT_EQ(october.at(4), "400\u202F000,00");
    EXPECT_EQ(report->model()->cells(9).at(4), "6\u202F800\u202F000,00");
    click(QStringLiteral("fin_export_pdf"));
    // The declaration was the first print, so the count must reach 2 before printedText reads the
    // register and not the declaration again.
    ASSERT_TRUE(until([&] { return seams.print.asked.size() == 2; }));
    const QString salesRegister = printedText();
    EXPECT_TRUE(salesRegister.contains(QStringLiteral("Entreprise Bâtir")))
        << salesRegister.toStdString();
    EXPECT_TRUE(salesRegister.contains(QStringLiteral("6 800 000,00")))
        << salesRegister.toStdString();
}
