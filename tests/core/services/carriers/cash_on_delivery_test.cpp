/*
 * Checks how cash collected by a carrier becomes a payment, an invoice state and journal entries,
 * with real services working over a test database. A test usually creates an order together with
 * its sent delivery, adds an invoice or earlier payments by SQL where needed, calls
 * CashOnDelivery, then reads the tables back. The tracking number links the steps: it leads from
 * the shipment to the order and forms the payment reference "COD <tracking>", by which a repeated
 * recording is recognised. The last test needs no database and covers only the reading of the
 * platform's figures.
 */
#include "core/services/carriers/cash_on_delivery.h"
#include "core/services/bus_service/bus_service_impl.h"
#include "core/services/localization/localization.h"
#include "core/services/localization/localization_service.h"
#include "core/services/management/accounting/accounting_service_impl.h"
#include "core/services/management/current_context/current_context_service_impl.h"
#include "core/services/management/delivery/delivery_service_impl.h"
#include "core/services/management/file/file_service_imp.h"
#include "core/services/management/invoice/invoice_service_impl.h"
#include "core/services/management/partner/partner_service_impl.h"
#include "core/services/management/payment/payment_service_impl.h"
#include "core/services/management/product/product_stock_impl.h"
#include "core/services/management/resources/resources_service_imp.h"
#include "core/services/management/tax_service/tax_service_impl.h"
#include "core/services/secure_storage/memory_secure_storage.h"
#include "tests/core/services/database/database_fixture.h"
#include "tests/support/fixed_company.h"
#include "tests/support/model_values.h"
#include "tests/support/test_clock.h"

#include <QJsonDocument>

namespace kordavel::test {
namespace {

// The order, invoice, payment, partner, delivery and journal services over one database file.
class CashOnDeliveryTest : public DatabaseFixture {
  protected:
    // The base fixture opens the way to the database, so it runs first; language, context and
    // clock follow, before any service is used. The customer and product inserted here are the
    // rows that order() and the invoice and payment helpers refer to.
    void SetUp() override {
        DatabaseFixture::SetUp();
        Localization::instance().setLanguage(QStringLiteral("en"));
        await(LocalizationService::init());
        await(context.init());
        clock.set(QDateTime(QDate(2026, 3, 2), QTime(10, 0), Qt::UTC));
        customer = await(db().insert(
            "INSERT INTO \"Partner\" (\"FirstName\", \"LastName\") VALUES ('Nadia', 'Ziani')"));
        const qint64 catalog =
            await(db().insert("INSERT INTO \"ProductCatalog\" (\"Name\", \"Perishable\") VALUES "
                              "('Huile', 0)"));
        product =
            await(db().insert("INSERT INTO \"Product\" (\"BuyPrice\", \"SellPrice\", "
                              "\"ProductCatalog_ID\") VALUES ('400', '500', ?)",
                              catalog));
    }

    // With no field given this is a cash sale of 1000 shipped as DL42, so a test names only what
    // differs, as in order({.tracking = "LIV-OLD"}).
    struct NewOrder {
        const char* total = "1000";
        OrderType type = OrderType::sell;
        PaymentMode mode = PaymentMode::cash;
        const char* origin = nullptr;
        const char* tracking = "DL42";
    };
    // Returns the order's ID after writing both the order and its delivery. The single line is 2 x
    // 500 = 1000 without taxes, which matches the default total; a different total would be set on
    // the line and the order alike, but not on quantity or price.
    qint64 order(const NewOrder& o) {
        const QList<OrderLineModel> lines{OrderLineModel({.productId = product,
                                                          .description = "Huile",
                                                          .quantity = d("2"),
                                                          .unitPrice = d("500"),
                                                          .taxIds = QList<qint64>{},
                                                          .totalAmount = d(o.total),
                                                          .totalHT = d(o.total)})};
        const qint64 id = await(invoices.addOrder(
            OrderModel({.orderRef = "CMD/1/2026",
                        .partnerID = customer,
                        .orderDate = clock.now(),
                        .totalAmount = d(o.total),
                        .totalHT = d(o.total),
                        .paymentMode = o.mode,
                        .orderState = OrderStatus::confirmed,
                        .orderType = o.type,
                        .orderLines = lines,
                        .origin = o.origin ? std::optional<QString>(o.origin) : std::nullopt})));
        // Marketplace orders arrive by synchronisation, which writes their origin.
        if (o.origin)
            await(db().update("UPDATE \"Order\" SET \"Origin\" = ? WHERE \"ID\" = ?",
                              QString::fromLatin1(o.origin), id))
                .ignored();
        // The tracking number is stored on the delivery, not on the order, so without this row a
        // shipment could not be traced back to its order.
        await(
            db().insert("INSERT INTO \"Delivery\" (\"Delivery_ref\", \"Order_ID\", \"state\", "
                        "\"Tracking_ref\") VALUES ('LIV/1/2026', ?, 'sent', ?)",
                        id, QString::fromLatin1(o.tracking)));
        return id;
    }
    // Writes the row directly, so the invoice can start in any state, paid or canceled included,
    // without the service's steps and without a journal entry. The payment mode is cash whatever
    // the order's mode is.
    qint64 invoiceOf(qint64 orderId, const char* state = "confirmed") {
        return await(db().insert(
            "INSERT INTO \"Invoice\" (\"Invoice_ref\", \"Order_ID\", \"Partner_ID\", \"Discount\", "
            "\"Payment_term\", \"Payment_mode\", \"Invoice_state\") VALUES ('INV/9/2026', ?, ?, "
            "'0', 'immediat', 'cash', ?)",
            orderId, customer, QString::fromLatin1(state)));
    }
    // Inserting a payment this way leaves the invoice's state as it was: an invoice covered in
    // full by this helper still reads as confirmed. The state and reference can be chosen to
    // imitate canceled payments or a reference typed by hand.
    void paid(qint64 invoiceId, const char* amount, const char* state = "confirmed",
              const char* ref = "manual") {
        await(
            db().insert("INSERT INTO \"Payment\" (\"transaction_ref\", \"Partner_ID\", "
                        "\"Invoice_ID\", \"amount_payment\", \"State\", \"Payment_date\", "
                        "\"Payment_mode\") VALUES (?, ?, ?, ?, ?, '2026-03-01T10:00:00.000Z', "
                        "'cash')",
                        QString::fromLatin1(ref), customer, invoiceId, QString::fromLatin1(amount),
                        QString::fromLatin1(state)));
    }
    // Table and condition are pasted into the statement because a table name cannot be bound; the
    // default condition 1 holds for every row.
    qint64 count(const char* table, const char* where = "1") {
        return await(db().select(QStringLiteral("SELECT count(*) AS n FROM \"%1\" WHERE %2")
                                     .arg(QLatin1String(table), QLatin1String(where))))
            .value(0)
            .value("n")
            .toLongLong();
    }
    // "D 6241 150, C 53 150" for the entry of that source.
    QString entry(const char* source) {
        // Ordering by line ID keeps the lines in the order they were written, so the tests also
        // fix that the debit comes before the credit.
        const SqlRows rows = await(db().select(
            "SELECT l.\"Account\", l.\"Debit\", l.\"Credit\" FROM \"AccountMoveLine\" l JOIN "
            "\"AccountMove\" m ON m.\"ID\" = l.\"AccountMove_ID\" WHERE m.\"Source_type\" = ? "
            "ORDER BY l.\"ID\"",
            QString::fromLatin1(source)));
        QStringList text;
        for (const SqlRow& row : rows) {
            // An amount that cannot be read counts as zero, and zero sides are left out below, so
            // such a line is missing from the text and the comparison fails.
            const Decimal debit =
                Decimal::tryParse(row.value("Debit").toString()).value_or(Decimal());
            const Decimal credit =
                Decimal::tryParse(row.value("Credit").toString()).value_or(Decimal());
            if (!debit.isZero())
                text << "D " + row.value("Account").toString() + " " + debit.toString();
            if (!credit.isZero())
                text << "C " + row.value("Account").toString() + " " + credit.toString();
        }
        return text.join(", ");
    }
    // The amount to remit follows from the other two: cod("1200", "150") gives 1050.
    static CodInfo cod(const char* amount, const char* fee = "0") {
        return {.amount = d(amount),
                .deliveryFee = d(fee),
                .toRemit = d(amount) - d(fee),
                .currency = "DZD",
                .status = "SETTLED"};
    }

    // Members are built in the order they are declared, so each service must stand below the ones
    // passed to it; cash comes after all the services because it takes nearly all of them.
    ManualClock clock;
    BusServiceImpl bus;
    MemorySecureStorage storage;
    CurrentContextServiceImpl context{storage, clock};
    FixedCompany company;
    ResourcesServiceImpl resources{service};
    FilesServiceImpl files{service};
    ProductStockImpl stock{service};
    DeliveryServiceImpl deliveries{bus, service, resources};
    // The delivery service is passed as a function that returns it, so the invoice service gets it
    // by calling rather than as a direct argument.
    InvoiceServiceImpl invoices{bus, service, stock,
                                [this]() -> DeliveryService& { return deliveries; }};
    PaymentServiceImpl payments{service};
    PartnerServiceImpl partners{bus, service, files, resources};
    AccountingServiceImpl journal{service, clock, company};
    TaxServiceImpl taxes{service};
    CashOnDelivery cash{service, clock, invoices,   payments, partners,
                        journal, taxes, deliveries, context};
    qint64 customer = 0;
    qint64 product = 0;
};

// Records the same collection twice. The order is worth 1000 and the cash stamp duty adds 1%, so
// 1010 is due; of the 1200 collected only 1010 becomes a payment.
TEST_F(CashOnDeliveryTest, CollectedCashPaysTheInvoiceOnceWithTheDriversFee) {
    const qint64 id = order({});
    const std::optional<CodRecorded> first = await(cash.record(cod("1200", "150"), "DL42"));
    ASSERT_TRUE(first.has_value());
    ASSERT_TRUE(first->payment.has_value());
    ASSERT_TRUE(first->invoice.has_value());
    // Only what was left is paid (the total and its 1% cash stamp duty); the invoice made for
    // it is confirmed, then paid.
    EXPECT_EQ(first->payment->amount(), d("1010"));
    EXPECT_EQ(first->payment->transactionRef(), "COD DL42");
    EXPECT_EQ(first->payment->paymentMode(), PaymentMode::cash);
    EXPECT_EQ(first->invoice->invoiceStatus(), InvoiceStatus::paid);
    EXPECT_EQ(count("Invoice", "\"Invoice_state\" = 'paid'"), 1);
    EXPECT_EQ(await(invoices.getOrder(id))->orderState(), OrderStatus::blocked);
    // The two entries are separate: the payment moves the full 1010 from the customer's account to
    // cash, then the driver's 150 leaves cash as an expense. The fee does not reduce what the
    // customer has paid.
    EXPECT_EQ(entry("INVOICE_PAYMENT"), "D 53 1010, C 411 1010");
    EXPECT_EQ(entry("COD_DELIVERY_FEE"), "D 6241 150, C 53 150");
    const SqlRows fee = await(
        db().select("SELECT \"Reference\", \"Journal\", \"Source_id\" FROM \"AccountMove\" WHERE "
                    "\"Source_type\" = 'COD_DELIVERY_FEE'"));
    ASSERT_EQ(fee.size(), 1);
    EXPECT_EQ(fee[0].value("Reference").toString(), "COD DL42");
    EXPECT_EQ(fee[0].value("Journal").toString(), "ESP");
    // The fee entry points to the payment, not to the invoice or the order, so it can be found
    // again from the payment's ID.
    EXPECT_EQ(fee[0].value("Source_id").toLongLong(), *first->payment->id());
    EXPECT_EQ(count("AccountMove", "\"Source_type\" = 'INVOICE_SALE'"), 1);

    // The number of entries is taken before the second call, so that any entry added by the
    // repeat, whatever its source, shows up.
    const qint64 moves = count("AccountMove");
    const std::optional<CodRecorded> second = await(cash.record(cod("1200", "150"), "DL42"));
    ASSERT_TRUE(second.has_value() && second->payment.has_value());
    // A repeat returns the existing payment instead of nothing, so the caller cannot tell the two
    // calls apart by the payment.
    EXPECT_EQ(second->payment->id(), first->payment->id());
    EXPECT_EQ(count("Payment"), 1);
    EXPECT_EQ(count("Invoice"), 1);
    EXPECT_EQ(count("AccountMove"), moves);
    EXPECT_EQ(await(cash.amountToCollect(id)), d("0"));
}

// Each invoice is worth 1010 with the stamp duty, and the payment is min(collected, 1010 -
// earlier).
TEST_F(CashOnDeliveryTest, WhatIsPaidIsTheSmallerOfTheCollectedAndTheLeft) {
    struct Case {
        const char* collected;
        const char* fee;
        const char* earlier;  // a payment already on the invoice
        const char* payment;  // nullptr: none
        qint64 feeEntries;
        InvoiceStatus status;
    };
    // With 400 already paid, 610 is left: 500 collected is paid whole and leaves 110 open, while
    // 900 is cut to 610 and closes the invoice. Zero and negative collections pay nothing, and
    // neither does 300 when 1010 was paid before. In those three cases the invoice keeps its
    // confirmed state.
    const QList<Case> cases = {
        {"500", "100", "400", "500", 1, InvoiceStatus::partiallyPaid},
        {"900", "0", "400", "610", 0, InvoiceStatus::paid},
        {"0", "100", "400", nullptr, 0, InvoiceStatus::confirmed},
        {"-20", "100", "400", nullptr, 0, InvoiceStatus::confirmed},
        {"300", "50", "1010", nullptr, 0, InvoiceStatus::confirmed},
    };
    int n = 0;
    for (const Case& c : cases) {
        // Every case has its own tracking number, because that number finds the order and names
        // the payment; a shared one would make later cases look like repeats of the first.
        const QString tracking = QStringLiteral("DL%1").arg(++n);
        const QByteArray trackingText = tracking.toLatin1();
        const qint64 id = order({.tracking = trackingText.constData()});
        const qint64 invoice = invoiceOf(id);
        paid(invoice, c.earlier);
        const std::optional<CodRecorded> r = await(cash.record(cod(c.collected, c.fee), tracking));
        ASSERT_TRUE(r.has_value()) << c.collected;
        // A known shipment gives a result even when nothing is paid; only the payment inside it is
        // missing.
        EXPECT_EQ(r->payment.has_value(), c.payment != nullptr) << c.collected;
        if (c.payment) {
            EXPECT_EQ(r->payment->amount(), d(c.payment)) << c.collected;
        }
        EXPECT_EQ(count("Payment",
                        QStringLiteral("\"transaction_ref\" = 'COD %1'").arg(tracking).toLatin1()),
                  c.payment ? 1 : 0);
        EXPECT_EQ(
            count("Invoice", QStringLiteral("\"ID\" = %1 AND \"Invoice_state\" = '%2'")
                                 .arg(invoice)
                                 .arg(enumName(c.payment ? c.status : InvoiceStatus::confirmed))
                                 .toLatin1()),
            1)
            << c.collected;
    }
    // A fee is booked only along with a payment. Only the first case has both, a payment of 500
    // and a fee of 100: the second has a zero fee and the others have no payment.
    EXPECT_EQ(count("AccountMove", "\"Source_type\" = 'COD_DELIVERY_FEE'"), 1);
}

// A platform may report a shipment before its amount can be read. That early call must leave no
// payment and no invoice, or the later call with the real amount would be taken for a repeat.
TEST_F(CashOnDeliveryTest, AnUnreadableAmountNeverBlocksTheRealRecording) {
    order({});
    const std::optional<CodRecorded> empty =
        await(cash.record(*CodInfo::of(QJsonObject{{"amount", "n/a"}}), "DL42"));
    ASSERT_TRUE(empty.has_value());
    EXPECT_FALSE(empty->payment.has_value());
    EXPECT_EQ(count("Payment"), 0);
    EXPECT_EQ(count("Invoice"), 0);
    // A zero payment recorded by hand under the same reference does not count either.
    const qint64 invoice = invoiceOf(await(cash.orderOfShipment("DL42")).value());
    // This row carries the very reference that record() uses, but its amount is zero, so it must
    // not pass for the earlier recording. The 700 is below the 1010 due and is therefore paid
    // whole.
    paid(invoice, "0", "confirmed", "COD DL42");
    const std::optional<CodRecorded> real = await(cash.record(cod("700"), "DL42"));
    ASSERT_TRUE(real.has_value() && real->payment.has_value());
    EXPECT_EQ(real->payment->amount(), d("700"));
}

// The order here is shipped as DL42, so DL999 belongs to no delivery. That gives an empty result
// rather than an exception, and nothing is written; spaces around a tracking number make no
// difference to the lookup.
TEST_F(CashOnDeliveryTest, AShipmentWithoutLocalDeliveryRecordsNothing) {
    order({});
    EXPECT_EQ(await(cash.orderOfShipment("  DL42 ")), await(cash.orderOfShipment("DL42")));
    EXPECT_FALSE(await(cash.record(cod("500"), "DL999")).has_value());
    EXPECT_EQ(count("Invoice"), 0);
    EXPECT_EQ(count("Payment"), 0);
    EXPECT_EQ(count("AccountMove"), 0);
}

TEST_F(CashOnDeliveryTest, AFailedFeeEntryLeavesNothingOfTheRecording) {
    order({});
    // The trigger refuses just the fee's entry and lets the other writes pass. The empty tables
    // and the unblocked order afterwards therefore show that invoice, payment, entries and order
    // state are rolled back together.
    await(db().execute(
        "CREATE TRIGGER refuse_fee BEFORE INSERT ON \"AccountMove\" WHEN NEW.\"Source_type\" = "
        "'COD_DELIVERY_FEE' BEGIN SELECT RAISE(ABORT, 'fee refused'); END"));
    EXPECT_THROW(await(cash.record(cod("1000", "100"), "DL42")), std::exception);
    EXPECT_EQ(count("Invoice"), 0);
    EXPECT_EQ(count("Payment"), 0);
    EXPECT_EQ(count("AccountMove"), 0);
    EXPECT_EQ(count("Order", "\"Order_state\" = 'blocked'"), 0);
}

TEST_F(CashOnDeliveryTest, TheAmountToCollectIsWhatIsStillDue) {
    struct Case {
        NewOrder order;
        const char* invoiceState;  // nullptr: no invoice
        QList<QPair<const char*, const char*>> payments;
        const char* left;
    };
    // A sale without an invoice is due in full with the duty, 1010; a purchase and a paid or
    // canceled invoice leave nothing. A card order from the marketplace leaves nothing until it
    // has a confirmed invoice. Canceled payments are ignored, so 1010 - 400 = 610 despite the 300,
    // and an overpayment of 1200 gives 0, not -190.
    const QList<Case> cases = {
        {{}, nullptr, {}, "1010"},
        {{.type = OrderType::buy}, nullptr, {}, "0"},
        {{}, "paid", {}, "0"},
        {{}, "canceled", {}, "0"},
        {{.mode = PaymentMode::creditCard, .origin = "tamsira"}, nullptr, {}, "0"},
        {{.mode = PaymentMode::creditCard, .origin = "tamsira"}, "confirmed", {}, "1010"},
        {{}, "partiallyPaid", {{"400", "confirmed"}, {"300", "canceled"}}, "610"},
        {{}, "confirmed", {{"1200", "confirmed"}}, "0"},
    };
    for (const Case& c : cases) {
        // The orders all share the default tracking number, which does no harm here because the
        // amount is asked for by order ID.
        const qint64 id = order(c.order);
        if (c.invoiceState) {
            const qint64 invoice = invoiceOf(id, c.invoiceState);
            for (const auto& [amount, state] : c.payments) paid(invoice, amount, state);
        }
        EXPECT_EQ(await(cash.amountToCollect(id)), d(c.left))
            << c.left << " " << (c.invoiceState ? c.invoiceState : "no invoice") << " "
            << (c.order.origin ? c.order.origin : "");
    }
    // No order at all and an unknown order both count as nothing to collect, not as errors.
    EXPECT_EQ(await(cash.amountToCollect(std::nullopt)), d("0"));
    EXPECT_EQ(await(cash.amountToCollect(99999)), d("0"));
}

TEST_F(CashOnDeliveryTest, ThePlatformHasOneCarrierPartner) {
    const std::optional<qint64> made = await(cash.deliveryCarrierId());
    ASSERT_TRUE(made.has_value());
    // A second call must find the partner that the first one returned, otherwise every shipment
    // would add another.
    EXPECT_EQ(await(cash.deliveryCarrierId()), made);
    EXPECT_EQ(count("Partner", "\"CompanyName\" = 'Velkar'"), 1);

    // The stored name is changed to the carrier's other accepted name, with spaces around it. The
    // lookup still finds the same row and writes "Velkar" back, so no second partner appears and
    // the other name is gone.
    await(db().update("UPDATE \"Partner\" SET \"CompanyName\" = ' Delivery ' WHERE \"ID\" = ?",
                      *made))
        .ignored();
    EXPECT_EQ(await(cash.deliveryCarrierId()), made);
    EXPECT_EQ(count("Partner", "\"CompanyName\" = 'Velkar'"), 1);
    EXPECT_EQ(count("Partner", "\"CompanyName\" LIKE '%Delivery%'"), 0);
}

TEST_F(CashOnDeliveryTest, AnAttachedShipmentGoesOutByThePlatformsCarrier) {
    order({.tracking = "LIV-OLD"});
    // No condition is needed, since order() has written the only delivery in the table.
    const qint64 delivery =
        await(db().select("SELECT \"ID\" FROM \"Delivery\"")).value(0).value("ID").toLongLong();
    await(db().update("UPDATE \"Delivery\" SET \"Transport_cost\" = '350' WHERE \"ID\" = ?",
                      delivery))
        .ignored();
    // Without a cost the stored 350 stays; a given cost, as the 420 further down, replaces it. The
    // tracking number, the delivery method and the carrier partner are set by the call itself.
    await(cash.attachShipment(delivery, std::nullopt, "DL77"));
    const std::optional<DeliveryModel> attached = await(deliveries.getDelivery(delivery));
    ASSERT_TRUE(attached.has_value());
    EXPECT_EQ(attached->deliveryMethod(), DeliveryMethod::externalTransport);
    EXPECT_EQ(attached->trackingRef(), "DL77");
    EXPECT_EQ(attached->transportCost(), d("350"));
    EXPECT_EQ(attached->transportProviderID(), await(cash.deliveryCarrierId()));
    await(cash.attachShipment(delivery, d("420"), "DL78"));
    EXPECT_EQ(await(deliveries.getDelivery(delivery))->transportCost(), d("420"));
    await(cash.attachShipment(99999, d("1"), "DL1"));  // a missing delivery is no error
}

TEST(CodInfoReading, ThePlatformsFiguresReadAsDecimals) {
    const auto of = [](const char* json) {
        return CodInfo::of(QJsonDocument::fromJson(json).object());
    };
    // An amount may come as a number, as text, or as an object that holds its own currency; the
    // three fields here use one form each.
    const std::optional<CodInfo> full = of(
        R"({"amount": {"amount": "2500.50", "currency": "EUR"}, "delivery_fee": 300,
            "to_remit": "2200.5", "status": "SETTLED"})");
    ASSERT_TRUE(full.has_value());
    EXPECT_EQ(full->amount, d("2500.5"));
    EXPECT_EQ(full->deliveryFee, d("300"));
    EXPECT_EQ(full->toRemit, d("2200.5"));
    EXPECT_EQ(full->currency, "EUR");
    EXPECT_EQ(full->status, "SETTLED");
    // Null and unreadable figures become zero, the currency falls back to DZD and a missing status
    // to empty text.
    const std::optional<CodInfo> plain =
        of(R"({"amount": 1000, "delivery_fee": null, "to_remit": "x"})");
    EXPECT_EQ(plain->currency, "DZD");
    EXPECT_EQ(plain->status, "");
    EXPECT_EQ(plain->deliveryFee, d("0"));
    EXPECT_EQ(plain->toRemit, d("0"));
    // Only an object can be read; a text or a missing value gives no result, which differs from a
    // result with zero amounts.
    EXPECT_FALSE(CodInfo::of(QJsonValue("cod")).has_value());
    EXPECT_FALSE(CodInfo::of(QJsonValue()).has_value());
    // The reference is built from the number exactly as given: the leading space stays and gives
    // two spaces, so trimming is up to the caller.
    EXPECT_EQ(CashOnDelivery::paymentRef(" DL1"), "COD  DL1");
}

}  // namespace
}  // namespace kordavel::test
