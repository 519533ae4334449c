/*
 * Checks the marketplace fee figures drawn from invoices in a test database, as overall totals and
 * as a breakdown per invoice. Tests seed orders, invoices and lines through the shared rows
 * helper, then run the two static queries and wait for the results. Commissions and delivery lines
 * feed one group of figures, while invoices on purchase orders of tamsira origin feed the deducted
 * and owed sums. SetUp stores one product first, because the seeded invoice lines refer to it.
 */
#include "core/services/management/marketplace_fees/tamsira_fees.h"
#include "core/services/database/db_definition/app_database.h"
#include "tests/core/services/database/database_fixture.h"
#include "tests/support/model_values.h"
#include "tests/support/sales_rows.h"

using namespace kordavel;
using kordavel::test::await;
using kordavel::test::d;
using Rows = kordavel::test::SalesRows;

namespace {

class TamsiraFeesTest : public kordavel::test::DatabaseFixture {
  protected:
    void SetUp() override {
        DatabaseFixture::SetUp();
        product = rows.product();
    }
    TamsiraFeeTotals totals() { return await(TamsiraFees::totals(db())); }
    QList<TamsiraFees::InvoiceFees> byInvoice() { return await(TamsiraFees::byInvoice(db())); }
    // The two defaults make an invoice count as the operator's: its order is a purchase and has
    // the tamsira origin. Changing either one keeps the invoice out of the owed sum.
    qint64 operatorInvoice(const QString& state, const QList<QString>& lines,
                           const QString& origin = QStringLiteral("tamsira"),
                           const QString& type = QStringLiteral("buy")) {
        const qint64 order = rows.order({.type = type, .origin = origin});
        const qint64 invoice = rows.invoice({.order = order, .state = state});
        for (const QString& total : lines) rows.invoiceLine(invoice, product, total, "Commission");
        return invoice;
    }

    Rows rows{db()};
    qint64 product = 0;
};

TEST_F(TamsiraFeesTest, NoMarketplaceActivityIsEmpty) {
    rows.invoiceLine(rows.invoice({}), product, "500", "Ordinary line");
    const TamsiraFeeTotals t = totals();
    EXPECT_EQ(t.commission, d("0"));
    EXPECT_EQ(t.invoiced(), d("0"));
    EXPECT_EQ(t.deliveryBilled, d("0"));
    EXPECT_EQ(t.invoiceCount, 0);
    EXPECT_TRUE(t.isEmpty());
    EXPECT_TRUE(byInvoice().isEmpty());
}

TEST_F(TamsiraFeesTest, CommissionsAndDeliveryFeesPerInvoiceAndInTotal) {
    const qint64 sale = rows.invoice({.commission = QString("150")});
    // Delivery lines are recognised by how their description starts, in upper or lower case: 300 +
    // 200 gives this sale 500, and Robe adds nothing.
    rows.invoiceLine(sale, product, "300", "Frais de livraison Tamsira - Alger");
    rows.invoiceLine(sale, product, "200", "FRAIS DE LIVRAISON TAMSIRA");
    rows.invoiceLine(sale, product, "1000", "Robe");
    // A canceled invoice gives neither its 70 commission nor its 40 delivery.
    const qint64 voided = rows.invoice({.state = "canceled", .commission = QString("70")});
    rows.invoiceLine(voided, product, "40", "Frais de livraison Tamsira");
    // A credit note adds its commission of 10, but its delivery line of 25 is left out.
    const qint64 credit = rows.invoice({.kind = "creditNote", .commission = QString("10")});
    rows.invoiceLine(credit, product, "25", "Frais de livraison Tamsira");
    const qint64 deliveryOnly = rows.invoice({.state = "paid"});
    rows.invoiceLine(deliveryOnly, product, "60", "Frais de livraison Tamsira");
    // Here the phrase is not at the start, and the next line lacks the word Tamsira, so delivery
    // stays at 60.
    rows.invoiceLine(deliveryOnly, product, "7", "Remise Frais de livraison Tamsira");
    rows.invoiceLine(deliveryOnly, product, "8", "Frais de livraison");
    operatorInvoice("paid", {"250"});

    const TamsiraFeeTotals t = totals();
    EXPECT_EQ(t.commission, d("160"));
    EXPECT_EQ(t.deliveryBilled, d("560"));
    EXPECT_EQ(t.invoiceCount, 3);  // the sale, the credit note's commission, the delivery-only
    EXPECT_EQ(t.invoicedDeducted, d("250"));
    EXPECT_FALSE(t.isEmpty());

    const QList<TamsiraFees::InvoiceFees> fees = byInvoice();
    ASSERT_EQ(fees.size(), 3);
    EXPECT_EQ(fees.at(0).invoiceId, sale);
    EXPECT_EQ(fees.at(0).fees.commission, d("150"));
    EXPECT_EQ(fees.at(0).fees.delivery, d("500"));
    EXPECT_EQ(fees.at(1).invoiceId, credit);
    EXPECT_EQ(fees.at(1).fees.commission, d("10"));
    EXPECT_EQ(fees.at(1).fees.delivery, d("0"));
    EXPECT_EQ(fees.at(2).invoiceId, deliveryOnly);
    EXPECT_EQ(fees.at(2).fees.commission, d("0"));
    EXPECT_EQ(fees.at(2).fees.delivery, d("60"));
}

TEST_F(TamsiraFeesTest, TheOperatorsInvoicesCountByStateAndNeverRaiseTheCount) {
    struct Case {
        const char* state;
        const char* deducted;
        const char* owed;
    };
    // The 600 + 400 = 1000 goes whole to one side: a partly paid invoice is still owed in full,
    // and a draft is owed too.
    const QList<Case> cases = {{"partiallyPaid", "0", "1000"},
                               {"paid", "1000", "0"},
                               {"confirmed", "0", "1000"},
                               {"draft", "0", "1000"},
                               {"canceled", "0", "0"}};
    for (const Case& c : cases) {
        // Both tables are emptied so that a round sums just its own rows. Orders of earlier rounds
        // stay, and without invoices they add nothing.
        await(db().execute("DELETE FROM \"Invoice_line\""));
        await(db().execute("DELETE FROM \"Invoice\""));
        operatorInvoice(c.state, {"600", "400"});
        // Not the operator's: a marketplace sale, another supplier.
        operatorInvoice("confirmed", {"11"}, "tamsira", "sell");
        operatorInvoice("confirmed", {"13"}, "local", "buy");
        const TamsiraFeeTotals t = totals();
        EXPECT_EQ(t.invoicedDeducted, d(c.deducted)) << c.state;
        EXPECT_EQ(t.invoicedOwed, d(c.owed)) << c.state;
        EXPECT_EQ(t.invoiceCount, 0) << c.state;
        // Owed or deducted money is enough to make the totals non-empty, even with an invoice
        // count of 0.
        EXPECT_EQ(t.isEmpty(), std::string(c.state) == "canceled") << c.state;
    }
}

}  // namespace
