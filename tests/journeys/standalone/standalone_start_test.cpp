/*
 * Plays one long scenario through the widgets, from onboarding to monthly declaration, and checks
 * what each stage leaves behind through the services, the database or the texts on screen. Every
 * stage builds on records made by the ones before, so the order of the blocks matters: the saved
 * product gives the ids used in the quote, the quote becomes the order, and the order carries the
 * delivery and the invoice. Clicks start work that finishes later, so the test waits with until or
 * waitFor before it relies on a result. The amounts follow from two T-shirts at 1500, which must
 * reach the invoice, the dashboard and the declaration as 3000.
 */
#include "core/helpers/enum_labels.h"
#include "core/services/management/delivery/delivery_service.h"
#include "core/services/management/invoice/invoice_service.h"
#include "core/services/management/partner/partner_service.h"
#include "core/services/management/product/product_service.h"
#include "tests/journeys/standalone/journey_fixture.h"

#include <QGroupBox>
#include <QListWidget>

using namespace kordavel;
using namespace kordavel::test;

namespace {

// Adds nothing to the fixture; it gives the journey a suite name of its own.
class StandaloneStartJourney : public JourneyFixture {};

}  // namespace

// A shop starts without an account and makes its first sale, from the onboarding to the
// month's declaration.
TEST_F(StandaloneStartJourney, FromTheOnboardingToTheFirstSaleInTheMonthsG50) {
    // The clock is set before the application opens, so the whole sale is dated in May 2026. The
    // declaration's month, checked at the very end, depends on this date.
    seams.clock.set(QDateTime(QDate(2026, 5, 12), QTime(9, 30), Qt::LocalTime));
    openApp();
    ASSERT_NE(waitFor(QStringLiteral("onboarding_page")), nullptr);
    EXPECT_EQ(router().location().path(), QStringLiteral("/onboarding"));

    // The onboarding, without an account: a goods business under the standard regime.
    click(QStringLiteral("profile_card_store"));
    click(QStringLiteral("regime_card_real"));
    click(QStringLiteral("main_button"));
    type(QStringLiteral("full_name_field"), QStringLiteral("Amina Benali"));
    type(QStringLiteral("company_name_field"), QStringLiteral("Atlas Textile"));
    tick(QStringLiteral("terms_check"));
    click(QStringLiteral("start_button"));
    // Creating the company ends with the move to the dashboard. The path at which the wait stopped
    // is printed on failure.
    ASSERT_TRUE(until([&] { return router().location().path() == "/dashboard"; }))
        << at().toStdString();
    EXPECT_TRUE(context().contextInitialized());

    // The first product: a T-shirt in two sizes, each with its price and stock.
    navigate(QStringLiteral("nav.products_services"));
    click(QStringLiteral("list-action-plist.add"));
    type(QStringLiteral("productName"), QStringLiteral("T-shirt coton"));
    auto* options = waitFor<QGroupBox>(QStringLiteral("product_options"));
    ASSERT_NE(options, nullptr);
    // A checkable group box toggles on Space while it has the focus. The check that follows proves
    // the options are open before their fields are typed into.
    options->setFocus();
    QTest::keyClick(options, Qt::Key_Space);
    settleWidgets();
    ASSERT_TRUE(options->isChecked());
    type(QStringLiteral("popt_option_name"), QStringLiteral("Taille"));
    // Return commits the option's name; its values then go into the field whose suffix is the
    // option's index, 0.
    QTest::keyClick(find<QLineEdit>(QStringLiteral("popt_option_name")), Qt::Key_Return);
    settleWidgets();
    // The order counts: M is added first and becomes value 0, L becomes value 1, and the
    // combinations below pick them by these indexes.
    for (const char* size : {"M", "L"}) {
        type(QStringLiteral("popt_value_0"), QString::fromLatin1(size));
        click(QStringLiteral("popt_add_value_0"));
    }
    // One combination to enter. The value is the index of the size within option 0; the figures
    // stay text because they are typed into fields.
    struct Variant {
        int value;
        const char* quantity;
        const char* buy;
        const char* sell;
    };
    // The two selling prices differ on purpose for the checks to come: a quote that took L instead
    // of M would show 1600, not 1500.
    for (const Variant& v : {Variant{0, "20", "800", "1500"}, Variant{1, "10", "850", "1600"}}) {
        click(QStringLiteral("product_choice_0_%1").arg(v.value));
        type(QStringLiteral("combination_quantity"), QString::fromLatin1(v.quantity));
        type(QStringLiteral("combination_buy_price"), QString::fromLatin1(v.buy));
        type(QStringLiteral("combination_sell_price"), QString::fromLatin1(v.sell));
        click(QStringLiteral("combination_add"));
    }
    click(QStringLiteral("product_save"));
    // The return to the list marks the end of the save, so the catalogue is read from the service
    // after it and not before.
    ASSERT_TRUE(until([&] { return router().location().path() == "/products"; }))
        << at().toStdString();
    const auto catalogues = await(services->products.listProductCatalogs({}));
    // The two sizes are two products under one catalogue. Both counts are fatal checks because the
    // ids of the first entries are dereferenced later.
    ASSERT_EQ(catalogues.total(), 1);
    ASSERT_EQ(catalogues.items().first().products()->size(), 2);

    // The first partner, a customer.
    navigate(QStringLiteral("nav.customers"), QStringLiteral("nav.sales"));
    click(QStringLiteral("list-action-partner.add"));
    ASSERT_NE(waitFor(QStringLiteral("add_partner_page")), nullptr);
    tick(QStringLiteral("partner_is_company_no"));
    type(QStringLiteral("partner_first_name"), QStringLiteral("Karim"));
    type(QStringLiteral("partner_last_name"), QStringLiteral("Haddad"));
    click(QStringLiteral("partner_more_details"));
    tick(QStringLiteral("partner_type_customer"));
    type(QStringLiteral("partner_city"), QStringLiteral("Oran"));
    choose(QStringLiteral("partner_country"), QStringLiteral("DZ"));
    click(QStringLiteral("partner_save"));
    // The page gives no other sign here that the save has ended, so the service is asked again
    // until the partner appears.
    ASSERT_TRUE(until([&] { return await(services->partners.listPartners(10)).total() == 1; }));

    // A quote for two T-shirts in M, turned into an order.
    navigate(QStringLiteral("nav.quotes"), QStringLiteral("nav.sales"));
    click(QStringLiteral("quote_new"));
    click(QStringLiteral("partner-choose"));
    auto* customers = waitFor<QListWidget>(QStringLiteral("customer_picker_list"));
    ASSERT_NE(customers, nullptr);
    // The picker can be on screen before its rows are loaded; item(0) would be null on an empty
    // list.
    ASSERT_TRUE(until([&] { return customers->count() == 1; }));
    // An item view takes its mouse events on the viewport, and visualItemRect is given in the
    // viewport's coordinates, so the two go together.
    QTest::mouseClick(customers->viewport(), Qt::LeftButton, {},
                      customers->visualItemRect(customers->item(0)).center());
    ASSERT_TRUE(until([&] { return textOf(QStringLiteral("partner-name")) == "Karim Haddad"; }))
        << textOf(QStringLiteral("partner-name")).toStdString();
    click(QStringLiteral("add-row"));
    // A lower-case beginning of the name is enough to find the product saved as "T-shirt coton".
    pickProduct(QStringLiteral("product-0"), QStringLiteral("t-sh"));
    // The widget for the variant is named after the row and the catalogue's id, while the choice
    // inside it is the product's id. The first product is M, the first combination added.
    const qint64 catalogue = *catalogues.items().first().id();
    const qint64 medium = *catalogues.items().first().products()->first().id();
    choose(QStringLiteral("variant-0-%1").arg(catalogue), medium);
    // One piece is the starting quantity: 1 x 1500. The thousands are parted by a narrow no-break
    // space and the currency by a no-break space, so ordinary spaces would not match.
    ASSERT_TRUE(until([&] { return textOf("summary-total") == "1\u202F500,00\u00A0DA"; }))
        << textOf("summary-total").toStdString();
    type(QStringLiteral("qty-0"), QStringLiteral("2"));
    // 2 x 1500 = 3000, which shows that the typed quantity is taken into the total.
    ASSERT_TRUE(until([&] { return textOf("summary-total") == "3\u202F000,00\u00A0DA"; }))
        << textOf("summary-total").toStdString();
    click(QStringLiteral("action-quote-to-order"));
    // The new order's id is not known yet, so the start of the path is compared and the id is read
    // from its last segment: "/mydocuments/order_edit/7" gives 7.
    ASSERT_TRUE(until([&] { return at().startsWith("/mydocuments/order_edit/"); }))
        << at().toStdString();
    const qint64 order = at().section(u'/', -1).toLongLong();
    std::optional<OrderModel> stored = await(services->invoices.getOrder(order));
    ASSERT_TRUE(stored);
    const QString orderRef = stored->orderRef().value_or(QString());
    EXPECT_EQ(stored->partnerID(), await(services->partners.listPartners(10)).items().first().id());
    // The order's page must have loaded its lines before its state is changed.
    ASSERT_TRUE(until([&] { return textOf("summary-total") == "3\u202F000,00\u00A0DA"; }));

    // The order confirmed, its delivery made, shipped and delivered.
    click(QStringLiteral("action-confirm"));
    ASSERT_TRUE(until([&] {
        return await(services->invoices.getOrder(order))->orderState() == OrderStatus::confirmed;
    }));
    click(QStringLiteral("detail-add-shipping"));
    QList<DeliveryModel> deliveries;
    // The list is filled by the last poll and stays in the outer variable, so the delivery's id
    // can be taken from it afterwards.
    ASSERT_TRUE(until([&] {
        deliveries = await(services->deliveries.getDeliveriesAndReturnsByOrderId(order));
        return deliveries.size() == 1;
    }));
    const qint64 delivery = *deliveries.first().deliveryId();
    click(QStringLiteral("delivery-link-%1").arg(delivery));
    click(QStringLiteral("delivery_ship"));
    click(QStringLiteral("delivery_mark_delivered"));
    // Shipping has to come before marking as delivered; the final state is what is awaited.
    ASSERT_TRUE(until([&] {
        return await(services->deliveries.getDelivery(delivery))->state() == DeliveryStatus::done;
    }));

    // Back at the order, opened from the sales orders: its invoice added, confirmed and paid by
    // cheque.
    navigate(QStringLiteral("nav.sales_orders"), QStringLiteral("nav.sales"));
    clickAction(QStringLiteral("open"), 0);
    ASSERT_TRUE(until([&] {
        return at() == QStringLiteral("/mydocuments/order_edit/%1").arg(order);
    })) << at().toStdString();
    click(QStringLiteral("action-invoice"));
    // One button carries the invoice through its stages, and its label tells which comes next:
    // add, confirm, record the payment, paid. Waiting for the new label between clicks keeps a
    // click from landing on the earlier stage.
    ASSERT_TRUE(
        until([&] { return textOf("action-invoice") == translate("doc.confirm_invoice"); }));
    click(QStringLiteral("action-invoice"));
    ASSERT_TRUE(until([&] { return textOf("action-invoice") == translate("doc.record_payment"); }));
    click(QStringLiteral("action-invoice"));
    ASSERT_NE(waitFor(QStringLiteral("payment-dialog")), nullptr);
    // The full total is paid, 2 x 1500, so the button can reach its paid label.
    type(QStringLiteral("pay-amount"), QStringLiteral("3000"));
    choose(QStringLiteral("pay-method"), QStringLiteral("check"));
    click(QStringLiteral("pay-record"));
    ASSERT_TRUE(until([&] { return textOf("action-invoice") == translate("doc.paid"); }));
    const std::optional<InvoiceModel> invoice =
        await(services->invoices.getInvoiceByOrderId(order));
    ASSERT_TRUE(invoice);
    EXPECT_EQ(invoice->invoiceStatus(), InvoiceStatus::paid);
    // One order, the quote's, of two T-shirts.
    EXPECT_EQ(await(db().select("SELECT count(*) FROM \"Order\"")).value(0).at(0).toInt(), 1);
    // The earlier copy dates from before the confirmation, so the order is read again.
    stored = await(services->invoices.getOrder(order));
    ASSERT_EQ(stored->orderLines()->size(), 1);
    EXPECT_EQ(stored->orderLines()->first().quantity(), Decimal(2));

    // The invoice printed from the invoice list.
    navigate(QStringLiteral("nav.invoices"), QStringLiteral("nav.sales"));
    clickAction(QStringLiteral("print"), 0);
    // Printing is caught by the seam, and the text can be read once a request has arrived there.
    ASSERT_TRUE(until([&] { return !seams.print.asked.isEmpty(); }));
    const QString printed = printedText();
    EXPECT_TRUE(printed.contains(invoice->invoiceRef())) << printed.toStdString();
    EXPECT_TRUE(printed.contains(QStringLiteral("Karim Haddad"))) << printed.toStdString();
    EXPECT_TRUE(printed.contains(QStringLiteral("T-shirt coton"))) << printed.toStdString();

    // The dashboard, the sales journal and the month's G50 show the sale: 3000 before tax.
    navigate(QStringLiteral("nav.dashboard"));
    ASSERT_TRUE(until([&] {
        return textsIn(QStringLiteral("stat_revenue"))
            .contains(QStringLiteral("3\u202F000,00\u00A0DA"));
    })) << textsIn(QStringLiteral("stat_revenue")).join('|').toStdString();
    navigate(QStringLiteral("nav.sales_journal"), QStringLiteral("nav.sales"));
    // On a string list, contains looks for a whole entry, so the reference and the name must each
    // be a complete text of the row. A failure prints the whole view, since the row itself may be
    // absent.
    ASSERT_TRUE(until([&] {
        const QStringList shown = textsIn(QStringLiteral("sj_row"));
        return shown.contains(orderRef) && shown.contains(QStringLiteral("Karim Haddad"));
    })) << textsIn(QStringLiteral("sales_journal_view")).join('|').toStdString();
    EXPECT_TRUE(textsIn(QStringLiteral("sj_row")).contains(label(PaymentMode::check)))
        << textsIn(QStringLiteral("sj_row")).join('|').toStdString();
    navigate(QStringLiteral("nav.g50"), QStringLiteral("nav.accounting"));
    // The comparison stops after the no-break space, so the currency that follows is left open.
    ASSERT_TRUE(until([&] { return textOf("g50_turnover").startsWith("3\u202F000,00\u00A0"); }))
        << textOf("g50_turnover").toStdString();
    EXPECT_TRUE(textOf("g50_month").endsWith(QStringLiteral("05/2026")))
        << textOf("g50_month").toStdString();
}
