#include "core/errors/app_exception.h"
#include "core/models/errors/model_errors.h"
#include "core/services/localization/localization.h"
#include "tests/core/services/management/checkout/checkout_fixture.h"

using namespace kordavel;
using namespace kordavel::test;

namespace {

class InvoiceCheckoutTest : public CheckoutFixture {
  protected:
    void SetUp() override {
        CheckoutFixture::SetUp();
        vat = taxId("TVA_19");
        first = stocked("10", "First");
        second = stocked("10", "Second");
        third = stocked("10", "Third");
    }
    // An order of 100 + 19 VAT, 50 and 30 (199 in all).
    OrderModel threeLines(SoldOrder header = {}) {
        return storeOrder(
            header, {{first, "1", "119", "100", {vat}}, {second, "1", "50"}, {third, "2", "30"}});
    }
    QString failureOf(const std::function<void()>& call) {
        try {
            call();
        } catch (const std::exception& error) {
            return messageOf(error);
        }
        return QStringLiteral("no failure");
    }
    QStringList paymentsOf(qint64 invoiceId) {
        QStringList text;
        for (const PaymentModel& p : await(payments.listPaymentsByInvoice(invoiceId)))
            text << QStringLiteral("%1 %2").arg(p.amount().toString(), enumName(p.paymentMode()));
        return text;
    }

    qint64 vat = 0;
    qint64 first = 0;
    qint64 second = 0;
    qint64 third = 0;
};

// The draft invoice bills every line of its order under the next number, once per order.
TEST_F(InvoiceCheckoutTest, CreatesOneDraftInvoicePerOrder) {
    const OrderModel order = threeLines();
    const QDateTime on(QDate(2026, 6, 1), QTime(9, 30));
    const InvoiceModel invoice = await(invoiceCheckout.create(*order.id(), on));
    EXPECT_EQ(invoice.invoiceRef(), QStringLiteral("INV/3/2026"));
    EXPECT_EQ(invoice.invoiceStatus(), InvoiceStatus::draft);
    EXPECT_EQ(invoice.invoiceDate(), on);
    EXPECT_EQ(invoice.paymentMode(), PaymentMode::cash);
    EXPECT_EQ(invoice.paymentTerm(), PaymentTerm::immediat);
    const std::optional<InvoiceModel> stored = await(sales.getInvoice(*invoice.id()));
    ASSERT_TRUE(stored);
    QList<std::optional<qint64>> billed;
    for (const InvoiceLineModel& line : stored->invoiceLines().value_or(QList<InvoiceLineModel>()))
        billed.append(line.orderLineID());
    QList<std::optional<qint64>> ordered;
    for (const OrderLineModel& line : *order.orderLines()) ordered.append(line.id());
    EXPECT_EQ(billed, ordered);
    EXPECT_EQ(counters().invoice, QStringLiteral("INV/4/2026"));

    // A second invoice of the same order is refused and takes no number.
    const QString before = written();
    try {
        await(invoiceCheckout.create(*order.id()));
        ADD_FAILURE() << "a second invoice";
    } catch (const StateError& refusal) {
        // The refusal keeps its key; its text is the key's in the current language.
        EXPECT_EQ(refusal.key(), QStringLiteral("checkout.already_invoiced"));
        EXPECT_EQ(refusal.message(), translate(QStringLiteral("checkout.already_invoiced")));
    }
    EXPECT_FALSE(translate(QStringLiteral("checkout.already_invoiced"))
                     .startsWith(QStringLiteral("checkout.")));
    EXPECT_EQ(written(), before);
    EXPECT_EQ(counters().invoice, QStringLiteral("INV/4/2026"));

    // Once that invoice is cancelled, the order may be invoiced again.
    await(sales.updateInvoiceStatus(*invoice.id(), InvoiceStatus::canceled));
    EXPECT_EQ(await(invoiceCheckout.create(*order.id())).invoiceRef(),
              QStringLiteral("INV/4/2026"));

    EXPECT_EQ(failureOf([&] { await(invoiceCheckout.create(999)); }),
              QStringLiteral("Order not found: 999"));
}

// A create whose insert fails, and a confirmation whose posting is refused, leave nothing and
// give their numbers back.
TEST_F(InvoiceCheckoutTest, FailedStepsTakeNoNumber) {
    const OrderModel order = threeLines();
    breakWrites(QStringLiteral("Invoice"), "INSERT");
    EXPECT_TRUE(failureOf([&] {
                    await(invoiceCheckout.create(*order.id()));
                }).startsWith(QStringLiteral("Failed to add invoice: ")));
    EXPECT_EQ(counters().invoice, QStringLiteral("INV/3/2026"));
    EXPECT_EQ(savedCounters().invoice, QStringLiteral("INV/3/2026"));
    await(db().execute("DROP TRIGGER temp.break_Invoice"));

    const InvoiceModel invoice = await(invoiceCheckout.create(*order.id()));
    EXPECT_EQ(invoice.invoiceRef(), QStringLiteral("INV/3/2026"));
    breakWrites(QStringLiteral("AccountMoveLine"), "INSERT");
    EXPECT_TRUE(failureOf([&] { await(invoiceCheckout.confirm(invoice)); }).contains("disk full"));
    EXPECT_EQ(invoiceState(*invoice.id()), QStringLiteral("draft"));
    EXPECT_EQ(orderState(*order.id()), QStringLiteral("confirmed"));
    EXPECT_EQ(count(QStringLiteral("\"AccountMove\"")), 0);
}

// Confirming posts the sale once and blocks the order; an order without type posts nothing.
TEST_F(InvoiceCheckoutTest, ConfirmPostsTheSaleOnceAndBlocksTheOrder) {
    const OrderModel order = threeLines();
    const InvoiceModel invoice = await(invoiceCheckout.create(*order.id()));
    const InvoiceModel confirmed = await(invoiceCheckout.confirm(invoice));
    EXPECT_EQ(confirmed.invoiceStatus(), InvoiceStatus::confirmed);
    await(invoiceCheckout.confirm(invoice));
    EXPECT_EQ(journalText(), QStringList({"INVOICE_SALE VTE INV/3/2026", "D 411 200.99",
                                          "C 700 180", "C 4457 19", "C 44575 1.99"})
                                 .join(QStringLiteral(" | ")));
    EXPECT_EQ(invoiceState(*invoice.id()), QStringLiteral("confirmed"));
    EXPECT_EQ(orderState(*order.id()), QStringLiteral("blocked"));

    const OrderModel untyped = threeLines();
    await(
        db().execute("UPDATE \"Order\" SET \"OrderType\" = NULL WHERE \"ID\" = ?", *untyped.id()));
    const InvoiceModel other = await(invoiceCheckout.create(*untyped.id()));
    await(invoiceCheckout.confirm(other));
    EXPECT_EQ(count(QStringLiteral("\"AccountMove\"")), 1);
    EXPECT_EQ(invoiceState(*other.id()), QStringLiteral("confirmed"));
    EXPECT_EQ(orderState(*untyped.id()), QStringLiteral("blocked"));
}

// Paying a draft confirms it; the payments move it to partly paid, then paid; a payment beyond
// what remains is refused with nothing of it written, the confirmation staying.
TEST_F(InvoiceCheckoutTest, PaymentsMoveTheInvoiceToPaid) {
    const OrderModel order = threeLines({.mode = PaymentMode::check});
    const InvoiceModel draft = await(invoiceCheckout.create(*order.id()));
    const QDateTime on(QDate(2026, 6, 2), QTime(15, 0));

    const InvoicePayment half = await(
        invoiceCheckout.pay(draft, d("99.5"), on, PaymentMode::check, QStringLiteral("CHQ 1")));
    EXPECT_EQ(half.invoice.invoiceStatus(), InvoiceStatus::partiallyPaid);
    EXPECT_EQ(half.payment.transactionRef(), QStringLiteral("CHQ 1"));
    EXPECT_EQ(invoiceState(*draft.id()), QStringLiteral("partiallyPaid"));
    EXPECT_EQ(orderState(*order.id()), QStringLiteral("blocked"));

    const QString before = written();
    EXPECT_TRUE(failureOf([&] {
                    await(invoiceCheckout.pay(half.invoice, d("100"), on, PaymentMode::check));
                }).contains(QStringLiteral("exceeds the remaining balance of 99.5")));
    EXPECT_EQ(written(), before);

    const InvoicePayment rest =
        await(invoiceCheckout.pay(half.invoice, d("99.5"), on, PaymentMode::bank));
    EXPECT_EQ(rest.invoice.invoiceStatus(), InvoiceStatus::paid);
    EXPECT_EQ(invoiceState(*draft.id()), QStringLiteral("paid"));
    EXPECT_EQ(paymentsOf(*draft.id()), (QStringList{"99.5 check", "99.5 bank"}));
    EXPECT_EQ(journalText(),
              QStringList({"INVOICE_SALE VTE INV/3/2026", "D 411 199", "C 700 180", "C 4457 19",
                           "INVOICE_PAYMENT BAQ INV/3/2026", "D 511 99.5", "C 411 99.5",
                           "INVOICE_PAYMENT BAQ INV/3/2026", "D 512 99.5", "C 411 99.5"})
                  .join(QStringLiteral(" | ")));

    // Refused on a draft: the payment goes, the confirmation stays.
    const OrderModel another = threeLines({.mode = PaymentMode::check});
    const InvoiceModel other = await(invoiceCheckout.create(*another.id()));
    EXPECT_NE(
        failureOf([&] { await(invoiceCheckout.pay(other, d("500"), on, PaymentMode::check)); }),
        QStringLiteral("no failure"));
    EXPECT_EQ(invoiceState(*other.id()), QStringLiteral("confirmed"));
    EXPECT_TRUE(paymentsOf(*other.id()).isEmpty());

    // An invoice never stored is refused as the payment service refuses it.
    EXPECT_EQ(failureOf([&] {
                  await(invoiceCheckout.pay(InvoiceModel({}), d("1"), on, PaymentMode::cash));
              }),
              QStringLiteral("Cannot add a payment without an invoiceID."));
}

// What is due: the order's total, with the stamp duty only for a cash invoice of an order that
// owes it.
TEST_F(InvoiceCheckoutTest, AmountDueCarriesStampDutyOnlyForCash) {
    struct Case {
        const char* name;
        PaymentMode mode;
        bool noStampDuty;
        const char* due;
    };
    const Case cases[] = {
        {"cash", PaymentMode::cash, false, "200.99"},
        {"cash without stamp duty", PaymentMode::cash, true, "199"},
        {"bank transfer", PaymentMode::virement, false, "199"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const OrderModel order = threeLines({.mode = c.mode, .noStampDuty = c.noStampDuty});
        const InvoiceModel invoice = await(invoiceCheckout.create(*order.id()));
        const QDateTime now = QDateTime::currentDateTime();
        const Decimal due = d(c.due);
        // A cent too much is refused; the amount due pays it in full.
        EXPECT_NE(
            failureOf([&] { await(invoiceCheckout.pay(invoice, due + d("0.01"), now, c.mode)); }),
            QStringLiteral("no failure"));
        EXPECT_EQ(await(invoiceCheckout.pay(invoice, due, now, c.mode)).invoice.invoiceStatus(),
                  InvoiceStatus::paid);
    }
}

}  // namespace
