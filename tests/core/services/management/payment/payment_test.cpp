/*
 * Runs the payment service against a test database and checks the limit on what may still be paid,
 * the refusal texts, two additions in flight at once and the paged list. SetUp stores one partner
 * and one invoice, payment() builds models that point at them, and refusal() turns a failed
 * addPayment into its message. The amount due is an argument of addPayment, so a test picks it
 * freely without giving the invoice a total. Where a refusal matters, stored() shows whether a row
 * was written all the same.
 */
#include "core/services/localization/localization.h"
#include "core/services/localization/localization_service.h"
#include "core/services/management/payment/payment_service_impl.h"
#include "tests/core/services/database/database_fixture.h"
#include "tests/support/model_values.h"

#include <QTimeZone>

#include <gtest/gtest.h>

namespace kordavel::test {
namespace {

class PaymentTest : public DatabaseFixture {
  protected:
    void SetUp() override {
        DatabaseFixture::SetUp();
        // The language belongs to a shared instance, and the tests compare English texts unless
        // they switch it themselves, so it is set again before each test.
        Localization::instance().setLanguage(QStringLiteral("en"));
        await(LocalizationService::init());
        // The company name is blank rather than NULL: the list test expects "Nadia Ziani", so
        // blanks must count as no company name.
        partner = await(db().insert(
            "INSERT INTO \"Partner\" (\"CompanyName\", \"FirstName\", \"LastName\") VALUES "
            "('  ', 'Nadia', 'Ziani')"));
        invoice = invoiceRow("INV/1/2026");
    }
    // Writes the invoice without lines or total. The same reference may be inserted repeatedly, as
    // the limit test does with "INV/x".
    qint64 invoiceRow(const char* ref) {
        return await(
            db().insert("INSERT INTO \"Invoice\" (\"Invoice_ref\", \"Discount\", \"Payment_term\", "
                        "\"Payment_mode\", \"Invoice_state\") VALUES (?, '0', 'immediat', 'cash', "
                        "'confirmed')",
                        QString::fromLatin1(ref)));
    }
    // The day falls in February 2026 at noon UTC, which lets a test fix the list order by day;
    // without an explicit invoice the payment goes to the one from SetUp.
    PaymentModel payment(const char* amount, PaymentState state = PaymentState::confirmed,
                         int day = 1, std::optional<qint64> on = std::nullopt) {
        return PaymentModel({.partnerID = partner,
                             .invoiceID = on.value_or(invoice),
                             .amount = d(amount),
                             .state = state,
                             .paymentDate = QDateTime(QDate(2026, 2, day), QTime(12, 0), Qt::UTC),
                             .paymentMode = PaymentMode::cash});
    }
    // An empty string means the payment was accepted, and then its row is stored and counts
    // against the next attempt on that invoice.
    QString refusal(const char* due, PaymentModel p) {
        try {
            await(payments.addPayment(d(due), std::move(p)));
        } catch (const std::exception& error) {
            return messageOf(error);
        }
        return {};
    }
    qint64 stored() {
        return await(db().select("SELECT count(*) AS n FROM \"Payment\""))
            .value(0)
            .value("n")
            .toLongLong();
    }

    PaymentServiceImpl payments{service};
    qint64 partner = 0;
    qint64 invoice = 0;
};

TEST_F(PaymentTest, APaymentIsRefusedBeyondWhatIsStillDue) {
    struct Earlier {
        const char* amount;
        PaymentState state;
    };
    struct Case {
        const char* due;
        QList<Earlier> earlier;
        const char* amount;
        const char* refused;  // nullptr: accepted
    };
    const QList<Case> cases = {
        {"1000",
         {{"400", PaymentState::confirmed}, {"600", PaymentState::confirmed}},
         "0.01",
         "The payment of 0.01 exceeds the remaining balance of 0 (invoice total 1000, already "
         "paid 1000)."},
        {"1000", {{"400", PaymentState::canceled}}, "1000", nullptr},
        {"1000", {{"400", PaymentState::draft}}, "600", nullptr},
        {"1000",
         {{"400", PaymentState::draft}},
         "600.01",
         "The payment of 600.01 exceeds the remaining balance of 600 (invoice total 1000, "
         "already paid 400)."},
        {"100.50", {{"100.25", PaymentState::confirmed}}, "0.25", nullptr},
        {"100.50",
         {{"100.25", PaymentState::confirmed}},
         "0.26",
         "The payment of 0.26 exceeds the remaining balance of 0.25 (invoice total 100.5, "
         "already paid 100.25)."},
        {"50",
         {{"80", PaymentState::confirmed}},
         "1",
         "The payment of 1 exceeds the remaining balance of -30 (invoice total 50, already paid "
         "80)."},
        {"1980.45", {}, "1980.45", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.due) + " " + c.amount);
        // A new invoice for each case keeps the payments of earlier cases out of the sum.
        const qint64 on = invoiceRow("INV/x");
        // The huge due amount lets the earlier payments in whatever the case is about; with the
        // case's own 50, the payment of 80 could not be stored.
        for (const Earlier& e : c.earlier)
            await(payments.addPayment(d("1000000"), payment(e.amount, e.state, 1, on)));
        const qint64 before = stored();
        const QString failure = refusal(c.due, payment(c.amount, PaymentState::confirmed, 1, on));
        if (c.refused) {
            EXPECT_EQ(failure.toStdString(), c.refused);
            EXPECT_EQ(stored(), before);
        } else {
            EXPECT_EQ(failure.toStdString(), "");
            EXPECT_EQ(stored(), before + 1);
        }
    }
}

// One service instance yields all three texts, so the language must be looked up when the refusal
// is made, not when the service is built.
TEST_F(PaymentTest, TheRefusalIsWrittenInTheInterfaceLanguage) {
    await(payments.addPayment(d("1000"), payment("400")));
    const QList<std::pair<const char*, const char*>> texts = {
        {"en",
         "The payment of 700 exceeds the remaining balance of 600 (invoice total 1000, "
         "already paid 400)."},
        {"fr",
         "Le paiement de 700 dépasse le reste à payer de 600 (total de la facture 1000, "
         "déjà payé 400)."},
        // Each value isolated from the Arabic around it.
        {"ar",
         "الدفع بمبلغ \u2068700\u2069 يتجاوز الباقي \u2068600\u2069 (مجموع الفاتورة "
         "\u20681000\u2069، المدفوع \u2068400\u2069)."}};
    for (const auto& [language, text] : texts) {
        Localization::instance().setLanguage(QString::fromLatin1(language));
        EXPECT_EQ(refusal("1000", payment("700")), QString::fromUtf8(text)) << language;
    }
    // Tests outside this fixture do not pass through its SetUp and would otherwise inherit Arabic.
    Localization::instance().setLanguage(QStringLiteral("en"));
}

TEST_F(PaymentTest, WhatIsNotAPaymentIsRefusedBeforeAnyRead) {
    // Drops what SetUp logged, so an entry found at the end can only come from the refused calls.
    log.clear();
    PaymentModel noInvoice({.amount = Decimal(), .paymentDate = QDateTime::currentDateTimeUtc()});
    EXPECT_EQ(refusal("10", noInvoice), "Cannot add a payment without an invoiceID.");
    EXPECT_EQ(refusal("10", payment("0")), "Payment amount must be greater than zero.");
    EXPECT_EQ(refusal("10", payment("-5")), "Payment amount must be greater than zero.");
    EXPECT_TRUE(log.isEmpty()) << log.join('\n').toStdString();
}

TEST_F(PaymentTest, TheStoredPaymentComesBackWithItsIdAndEveryStateIsListed) {
    const PaymentModel first = await(payments.addPayment(d("100"), payment("30")));
    ASSERT_TRUE(first.id());
    EXPECT_EQ(first.amount(), d("30"));
    await(payments.addPayment(d("100"), payment("70", PaymentState::canceled)));
    const QList<PaymentModel> listed = await(payments.listPaymentsByInvoice(invoice));
    ASSERT_EQ(listed.size(), 2);
    EXPECT_EQ(listed[0].id(), first.id());
    EXPECT_EQ(listed[0].partnerID(), partner);
    EXPECT_EQ(listed[0].paymentDate(), first.paymentDate());
    EXPECT_EQ(listed[1].state(), PaymentState::canceled);
    // The list holds 30 confirmed and 70 cancelled; the sum leaves the cancelled one out itself,
    // so callers may pass an unfiltered list.
    EXPECT_EQ(PaymentServiceImpl::amountPaid(listed), d("30"));
}

// Either payment of 60 fits into 100, but both make 120. QCoro tasks start running when created,
// so both calls are under way before the first await; if reading the sum and inserting the row
// could interleave, both would see nothing paid and pass. Which of the two loses is left open.
TEST_F(PaymentTest, TwoPaymentsStartedTogetherCannotBothPassTheLimit) {
    QCoro::Task<PaymentModel> one = payments.addPayment(d("100"), payment("60"));
    QCoro::Task<PaymentModel> two = payments.addPayment(d("100"), payment("60"));
    int refused = 0;
    for (QCoro::Task<PaymentModel>* task : {&one, &two}) {
        try {
            await(std::move(*task));
        } catch (const std::exception&) {
            ++refused;
        }
    }
    EXPECT_EQ(refused, 1);
    EXPECT_EQ(stored(), 1);
}

TEST_F(PaymentTest, TheListPagesNewestFirstWithNamesAndReferences) {
    const Pagination<PaymentListEntry> empty = await(payments.listPayments(0, 10));
    EXPECT_TRUE(empty.items().isEmpty());
    EXPECT_EQ(empty.total(), 0);

    const qint64 a =
        *await(payments.addPayment(d("1000"), payment("1", PaymentState::confirmed, 3))).id();
    const qint64 b =
        *await(payments.addPayment(d("1000"), payment("2", PaymentState::canceled, 5))).id();
    const qint64 c =
        *await(payments.addPayment(d("1000"), payment("3", PaymentState::confirmed, 3))).id();
    // Rows of another device whose partner and invoice are not here.
    await(db().execute("PRAGMA foreign_keys = OFF"));
    // Partner and invoice 999 do not exist, hence the foreign keys are off for this insert. The
    // date is 11:00 UTC on the 4th, between the payments of the 3rd and the 5th.
    const qint64 orphan = await(db().insert(
        "INSERT INTO \"Payment\" (\"amount_payment\", \"State\", \"Partner_ID\", \"Invoice_ID\", "
        "\"Payment_date\", \"Payment_mode\") VALUES ('4', 'confirmed', 999, 999, "
        "'2026-02-04T12:00:00.000 +01:00', 'bank')"));
    await(db().execute("PRAGMA foreign_keys = ON"));

    // Pages count from 0. By date the order is b (5th), orphan (4th), then c and a (both 3rd), so
    // three entries fill page 0 and a is left for page 1.
    const Pagination<PaymentListEntry> first = await(payments.listPayments(0, 3));
    EXPECT_EQ(first.total(), 4);
    ASSERT_EQ(first.items().size(), 3);
    EXPECT_EQ(first.items()[0].payment.id(), b);  // cancelled payments are listed too
    EXPECT_EQ(first.items()[1].payment.id(), orphan);
    EXPECT_FALSE(first.items()[1].partnerName);
    EXPECT_FALSE(first.items()[1].invoiceRef);
    EXPECT_EQ(first.items()[2].payment.id(), c);  // same date: the higher id first
    EXPECT_EQ(first.items()[2].partnerName, "Nadia Ziani");
    EXPECT_EQ(first.items()[2].invoiceRef, "INV/1/2026");
    const Pagination<PaymentListEntry> second = await(payments.listPayments(1, 3));
    ASSERT_EQ(second.items().size(), 1);
    EXPECT_EQ(second.items()[0].payment.id(), a);
    EXPECT_EQ(second.page(), 1);
}

}  // namespace
}  // namespace kordavel::test
