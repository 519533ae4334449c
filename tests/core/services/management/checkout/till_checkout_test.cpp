/*
 * Runs the till's checkouts against a real test database and compares what they leave there:
 * documents, journal entries, stock figures and the next number of each series. TillCheckoutTest
 * stores one customer and two articles, and its sell() sends the same cart down one of three roads
 * and reports the outcome as one line of text. The table-driven tests put sales, numbers and stock
 * back before a case, since the expected references are absolute. The refusal tests take a
 * snapshot first and compare it after the exception. A last test, without the fixture, covers the
 * text of a cart line.
 */
#include "core/errors/app_exception.h"
#include "core/models/errors/model_errors.h"
#include "core/services/localization/localization.h"
#include "tests/core/services/management/checkout/checkout_fixture.h"

#include <variant>

using namespace kordavel;
using namespace kordavel::test;

namespace {

// Picks the checkout that sell() calls: checkout, checkoutForCustomer or checkoutForDelivery.
enum class Road { anonymous, customer, delivery };

// Shared ground of the tests: a customer, a taxed and an untaxed article with known stock, and
// helpers that sell them and reset their stock. Expected figures throughout are worked out from
// the prices and quantities set here, so a change in SetUp or cart() moves nearly every expected
// amount.
class TillCheckoutTest : public CheckoutFixture {
  protected:
    // The fixture's own SetUp comes first because the lines after it already query the database.
    // The VAT id must be read before the oil is stored, as the article carries it.
    void SetUp() override {
        CheckoutFixture::SetUp();
        vat = taxId("TVA_19");
        customer = await(db().insert(
            "INSERT INTO \"Partner\" (\"CompanyName\", \"PartnerType\") VALUES ('Sonatrach', "
            "'customer')"));
        // Stock is 10 and 5, and one cart takes 2 and 1, which gives the 8 and 4 the tests look
        // for. setStock() calls in the tests repeat these same starting figures.
        taxed = article({.name = "Olive oil", .price = "100", .available = "10", .taxes = {vat}});
        plain = article({.name = "Bread", .price = "50", .available = "5", .taxes = {}});
    }
    // Two litres of oil at 100 with VAT and one bread at 50 without: 250 net, 38 VAT.
    QList<TicketCartLine> cart() {
        return {TicketCartLine(*taxed, d("2")), TicketCartLine(*plain, d("1"))};
    }
    // The road's result in one line: references, states and the amount.
    QString sell(Road road, PaymentMode mode, bool stampDuty) {
        // The states are looked up by document id once the checkout has returned, so the text
        // shows what was stored and not only what the call handed back.
        switch (road) {
            case Road::anonymous: {
                const TicketModel t = await(till.checkout(cart(), mode, stampDuty));
                return QStringLiteral("ticket %1 %2 order %3")
                    .arg(t.ticketRef(), ticketState(*t.id()), orderState(t.orderId()));
            }
            case Road::customer: {
                const InvoicedSale s =
                    await(till.checkoutForCustomer(cart(), customer, mode, stampDuty));
                return QStringLiteral("invoice %1 %2 paid %3 order %4")
                    .arg(s.invoice.invoiceRef(), enumName(s.invoice.invoiceStatus()),
                         s.payment.amount().toString(), orderState(*s.invoice.orderID()));
            }
            // The payment mode is not passed on, since this road takes none: a case's mode has no
            // effect here. The amount shown is the one to collect on delivery, and the deliveries
            // of the order are added to the text.
            case Road::delivery: {
                const DeliveredSale s =
                    await(till.checkoutForDelivery(cart(), std::nullopt, customer, stampDuty));
                return QStringLiteral("invoice %1 %2 collect %3 order %4 %5")
                    .arg(s.invoice.invoiceRef(), enumName(s.invoice.invoiceStatus()),
                         s.amount.toString(), orderState(*s.invoice.orderID()),
                         deliveriesOf(*s.invoice.orderID()).join(QStringLiteral("; ")));
            }
        }
        // Not reached while the switch returns for each enumerator; it gives the function a value
        // on the path the compiler still sees after the switch.
        return {};
    }

    // Writes the available and the reserved quantity together. A delivery case ends with 2
    // reserved, and without the reset to 0 the next delivery case would find 4.
    void setStock(qint64 product, const char* available) {
        await(
            db().execute("UPDATE \"Product\" SET \"Quantity\" = ?, \"reservedQuantity\" = "
                         "'0' WHERE \"ID\" = ?",
                         QString::fromLatin1(available), product));
    }

    // Ids given by the database, valid only after SetUp.
    qint64 vat = 0;
    qint64 customer = 0;
    // Optional so that the members can exist before SetUp stores the articles; the tests
    // dereference them without a check.
    std::optional<ProductModel> taxed;
    std::optional<ProductModel> plain;
};

// Each road stores its documents, moves the stock and posts exactly the entries of its kind,
// with the stamp duty of a cash payment, under both regimes.
TEST_F(TillCheckoutTest, EachRoadPostsItsEntriesUnderBothRegimes) {
    // One sale and all it should leave behind. The fields are filled by position in the table
    // below, so their order here matters.
    struct Case {
        const char* name;
        Road road;
        TaxRegime regime;
        PaymentMode mode;
        bool stampDuty;
        // Compared whole with the line sell() builds, so a change of wording there must be made
        // here too.
        const char* result;
        // Each entry is a heading (kind, journal, document reference) followed by its debit and
        // credit lines, in the order journalText() gives them. The list is joined with the same
        // separator before comparing.
        QStringList journal;
        StoredFigures oil;  // available, reserved after the sale
        // The number the next document would take, not the last one used: a sale that made
        // TCK/8/2026 leaves TCK/9/2026.
        Counters after;
    };
    // An anonymous sale uses one order number and one ticket number; the invoice and delivery
    // series stay where they were.
    const Counters anonymousNext{"CMD/6/2026", "INV/3/2026", "TCK/9/2026", "DEL/2/2026"};
    // The goods of a known customer's sale leave on a delivery of their own.
    const Counters invoicedNext{"CMD/6/2026", "INV/4/2026", "TCK/8/2026", "DEL/3/2026"};
    // Equal to invoicedNext because this road also takes one order, one invoice and one delivery
    // number. The two sales differ in the state of the delivery, not in the numbers used.
    const Counters deliveredNext{"CMD/6/2026", "INV/4/2026", "TCK/8/2026", "DEL/3/2026"};
    // Under the real regime the cart is 250 + 38 = 288, and a cash duty of 1% adds 2.88, hence
    // 290.88. Under the flat rate there is no VAT, so the duty is 1% of 250 and the total 252.5.
    // Within each entry debits equal credits: 250 + 38 + 2.88 = 290.88. The delivery cases expect
    // no payment entry, as the money is still to be collected, and keep 2 litres reserved, as the
    // goods have not left.
    const Case cases[] = {
        {"anonymous cash sale owes stamp duty on the total",
         Road::anonymous,
         TaxRegime::real,
         PaymentMode::cash,
         true,
         "ticket TCK/8/2026 confirmed order blocked",
         {"TICKET_SALE VTE TCK/8/2026", "D 411 290.88", "C 700 250", "C 4457 38", "C 44575 2.88",
          "TICKET_PAYMENT ESP TCK/8/2026", "D 53 290.88", "C 411 290.88"},
         {"8", "0"},
         anonymousNext},
        {"anonymous cash sale under the flat rate has no VAT",
         Road::anonymous,
         TaxRegime::ifu,
         PaymentMode::cash,
         true,
         "ticket TCK/8/2026 confirmed order blocked",
         {"TICKET_SALE VTE TCK/8/2026", "D 411 252.5", "C 700 250", "C 44575 2.5",
          "TICKET_PAYMENT ESP TCK/8/2026", "D 53 252.5", "C 411 252.5"},
         {"8", "0"},
         anonymousNext},
        {"the till's stamp-duty setting off",
         Road::anonymous,
         TaxRegime::real,
         PaymentMode::cash,
         false,
         "ticket TCK/8/2026 confirmed order blocked",
         {"TICKET_SALE VTE TCK/8/2026", "D 411 288", "C 700 250", "C 4457 38",
          "TICKET_PAYMENT ESP TCK/8/2026", "D 53 288", "C 411 288"},
         {"8", "0"},
         anonymousNext},
        {"a cheque owes no stamp duty",
         Road::anonymous,
         TaxRegime::real,
         PaymentMode::check,
         true,
         "ticket TCK/8/2026 confirmed order blocked",
         {"TICKET_SALE VTE TCK/8/2026", "D 411 288", "C 700 250", "C 4457 38",
          "TICKET_PAYMENT BAQ TCK/8/2026", "D 511 288", "C 411 288"},
         {"8", "0"},
         anonymousNext},
        {"known customer paying cash",
         Road::customer,
         TaxRegime::real,
         PaymentMode::cash,
         true,
         "invoice INV/3/2026 paid paid 290.88 order blocked",
         {"INVOICE_SALE VTE INV/3/2026", "D 411 290.88", "C 700 250", "C 4457 38", "C 44575 2.88",
          "INVOICE_PAYMENT ESP INV/3/2026", "D 53 290.88", "C 411 290.88"},
         {"8", "0"},
         invoicedNext},
        {"known customer paying by card under the flat rate",
         Road::customer,
         TaxRegime::ifu,
         PaymentMode::creditCard,
         true,
         "invoice INV/3/2026 paid paid 250 order blocked",
         {"INVOICE_SALE VTE INV/3/2026", "D 411 250", "C 700 250", "INVOICE_PAYMENT BAQ INV/3/2026",
          "D 512 250", "C 411 250"},
         {"8", "0"},
         invoicedNext},
        {"sale to deliver collects cash with its stamp duty",
         Road::delivery,
         TaxRegime::real,
         PaymentMode::cash,
         true,
         "invoice INV/3/2026 confirmed collect 290.88 order blocked DEL/2/2026 outgoing pending: "
         "2 pending, 1 pending",
         {"INVOICE_SALE VTE INV/3/2026", "D 411 290.88", "C 700 250", "C 4457 38", "C 44575 2.88"},
         {"8", "2"},
         deliveredNext},
        {"sale to deliver under the flat rate",
         Road::delivery,
         TaxRegime::ifu,
         PaymentMode::cash,
         true,
         "invoice INV/3/2026 confirmed collect 252.5 order blocked DEL/2/2026 outgoing pending: "
         "2 pending, 1 pending",
         {"INVOICE_SALE VTE INV/3/2026", "D 411 252.5", "C 700 250", "C 44575 2.5"},
         {"8", "2"},
         deliveredNext},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case names the same references, such as TCK/8/2026, so the documents of the case
        // before must go and the counters return to their start before anything is sold.
        clearSales();
        resetCounters();
        setStock(*taxed->id(), "10");
        setStock(*plain->id(), "5");
        // Set before the sale because the regime decides whether VAT is charged.
        setRegime(c.regime);

        EXPECT_EQ(sell(c.road, c.mode, c.stampDuty), QString::fromUtf8(c.result));
        EXPECT_EQ(journalText(), c.journal.join(QStringLiteral(" | ")));
        // Only the available and reserved figures are carried into the comparison; any further
        // figure held by StoredFigures is left out of it.
        const StoredFigures oil = figures(*taxed->id());
        EXPECT_EQ(StoredFigures(oil.available, oil.reserved), c.oil);
        EXPECT_EQ(counters(), c.after);
        // The numbers are read by two helpers and both must give the same answer after the sale.
        EXPECT_EQ(savedCounters(), c.after);
    }
}

// A write refused in the middle of a road (an entry line, the delivery) leaves nothing of the
// sale: no document, no entry, no reservation, and every number it took is given back.
TEST_F(TillCheckoutTest, AFailureMidRoadLeavesNothingOfTheSale) {
    // A sale and the insert that will be refused during it.
    struct Case {
        const char* name;
        Road road;
        PaymentMode mode;
        // Table on which the trigger is set.
        const char* table;
        // SQL condition put after WHEN, tested on the row about to be inserted; "1" holds for any
        // row and so refuses the first insert.
        const char* when;
    };
    // The accounts choose how far the sale gets. 700 is credited by the sale entry, so that entry
    // fails; 53 is debited only by a cash payment entry, so the sale entry has been written by
    // then. This is why those cases must pay in cash.
    const Case cases[] = {
        {"the ticket's payment entry", Road::anonymous, PaymentMode::cash, "AccountMoveLine",
         "NEW.\"Account\" = '53'"},
        {"the ticket's sale entry", Road::anonymous, PaymentMode::check, "AccountMoveLine",
         "NEW.\"Account\" = '700'"},
        {"the invoice's payment entry", Road::customer, PaymentMode::cash, "AccountMoveLine",
         "NEW.\"Account\" = '53'"},
        {"the pending delivery", Road::delivery, PaymentMode::cash, "Delivery", "1"},
    };
    // Taken once, before the loop: after each failure the database must be back at this same
    // point, so failures cannot add up unnoticed.
    const Counters before = counters();
    const QString nothing = written();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // RAISE(ABORT) undoes only the refused statement in SQLite and leaves earlier ones of the
        // transaction in place. Finding nothing afterwards therefore shows that the checkout
        // itself rolled back the rest. The names go into the text with arg() because a trigger's
        // table and condition cannot be bound as parameters.
        await(db().execute(QStringLiteral("CREATE TEMP TRIGGER refuse BEFORE INSERT ON \"%1\" "
                                          "WHEN %2 BEGIN SELECT RAISE(ABORT, 'ledger locked'); "
                                          "END")
                               .arg(QLatin1String(c.table), QLatin1String(c.when))));
        try {
            sell(c.road, c.mode, true);
            // ADD_FAILURE records the failure without leaving the test, so the trigger is still
            // dropped below.
            ADD_FAILURE() << "the sale went through";
        } catch (const std::exception& error) {
            // Checks that the sale failed for the trigger's reason and not for another one; the
            // text may be surrounded by more words, so it is searched for and not compared whole.
            EXPECT_TRUE(messageOf(error).contains(QStringLiteral("ledger locked")))
                << messageOf(error).toStdString();
        }
        EXPECT_EQ(written(), nothing);
        // Available is back at its starting figure and nothing stays reserved, although the sale
        // had asked for 2.
        EXPECT_EQ(figures(*taxed->id()), StoredFigures(QStringLiteral("10")));
        EXPECT_EQ(figures(*plain->id()), StoredFigures(QStringLiteral("5")));
        EXPECT_EQ(counters(), before);
        EXPECT_EQ(savedCounters(), before);
        // The next case creates a trigger of the same name, which would fail while this one
        // exists, and the sale after the loop would be refused too.
        await(db().execute("DROP TRIGGER temp.refuse"));
    }
    // The numbers the failures gave back are the next sale's.
    const TicketModel ticket = await(till.checkout(cart(), PaymentMode::cash, true));
    // Four sales have failed by now, yet this ticket and its order carry the first numbers of
    // their series in this test.
    EXPECT_EQ(ticket.ticketRef(), QStringLiteral("TCK/8/2026"));
    EXPECT_EQ(column("SELECT \"Order_ref\" AS v FROM \"Order\" WHERE \"ID\" = ?", ticket.orderId()),
              QStringLiteral("CMD/5/2026"));
}

// Sales in a row take consecutive numbers; refusals before anything is written take none.
TEST_F(TillCheckoutTest, NumbersFollowEachOtherAndRefusalsTakeNone) {
    // Cash and cheque sales draw on the same ticket series, so the second follows the first
    // whatever the payment.
    const TicketModel first = await(till.checkout(cart(), PaymentMode::cash, true));
    const TicketModel second = await(till.checkout(cart(), PaymentMode::check, true));
    EXPECT_EQ(first.ticketRef(), QStringLiteral("TCK/8/2026"));
    EXPECT_EQ(second.ticketRef(), QStringLiteral("TCK/9/2026"));
    // Also the reference for the end of the test: the refusals below must leave the counters
    // exactly here.
    const Counters after = counters();
    EXPECT_EQ(after.ticket, QStringLiteral("TCK/10/2026"));

    const QString stored = written();
    // Turns the outcome of a call into text to compare. A call that goes through yields "no
    // failure", which matches no expected message, so a missing refusal is reported by the
    // comparison.
    const auto refusal = [](const std::function<void()>& call) -> QString {
        try {
            call();
        } catch (const std::exception& error) {
            return messageOf(error);
        }
        return QStringLiteral("no failure");
    };
    // An empty cart, and a cart asking more than the stock holds.
    EXPECT_EQ(refusal([&] { await(till.checkout({}, PaymentMode::cash, true)); }),
              QStringLiteral("empty cart"));
    EXPECT_EQ(
        refusal([&] { await(till.checkoutForCustomer({}, customer, PaymentMode::cash, true)); }),
        QStringLiteral("empty cart"));
    // Two carts have each taken one bread of the 5, which leaves 3: asking for 4 is one too many.
    const QList<TicketCartLine> tooMuch{TicketCartLine(*plain, d("4"))};
    try {
        // Caught by its own type to read the shortages; another exception would escape the try and
        // fail the test. The single short line gives a single shortage.
        await(till.checkout(tooMuch, PaymentMode::cash, true));
        ADD_FAILURE() << "sold more than the stock";
    } catch (const InsufficientStockException& shortage) {
        EXPECT_EQ(shortage.shortages().size(), 1);
    }
    // Holds for the three refusals together, as no snapshot is taken between them.
    EXPECT_EQ(written(), stored);
    EXPECT_EQ(counters(), after);
}

// The ticket is only for an order without customer; an order already confirmed is not
// confirmed (nor reserved) again.
TEST_F(TillCheckoutTest, FinalizeRefusesACustomerAndKeepsAConfirmedOrder) {
    const OrderModel withCustomer =
        storeOrder({.state = OrderStatus::draft}, {{*plain->id(), "1", "50"}});
    // The order is stored without a customer and given one directly in the table, so that the till
    // meets an order it did not make.
    await(db().execute("UPDATE \"Order\" SET \"Partner_ID\" = ? WHERE \"ID\" = ?", customer,
                       *withCustomer.id()));
    const QString before = written();
    try {
        await(till.finalize(*withCustomer.id(), QDateTime::currentDateTime(), PaymentMode::cash));
        ADD_FAILURE() << "a ticket for a known customer";
    } catch (const StateError& refusal) {
        // The message is already translated text here, unlike the bare keys compared in the
        // billing test below. The second check is needed because a missing translation that came
        // back as its key would satisfy the first.
        EXPECT_EQ(refusal.message(), translate(QStringLiteral("ticket.known_customer")));
        EXPECT_NE(refusal.message(), QStringLiteral("ticket.known_customer"));
    }
    EXPECT_EQ(written(), before);
    EXPECT_EQ(orderState(*withCustomer.id()), QStringLiteral("draft"));
    // The refusal came without a ticket number being used up, so the ticket made further down is
    // still TCK/8/2026.
    EXPECT_EQ(counters().ticket, QStringLiteral("TCK/8/2026"));

    // Confirmed elsewhere: its reservation is the one shipped.
    const OrderModel open = storeOrder({.state = OrderStatus::draft}, {{*taxed->id(), "3", "357"}});
    // Confirming moves 3 of the 10 from available to reserved.
    await(sales.confirmOrder(*open.id()));
    EXPECT_EQ(figures(*taxed->id()), StoredFigures(QStringLiteral("7"), QStringLiteral("3")));
    const TicketModel ticket =
        await(till.finalize(*open.id(), QDateTime::currentDateTime(), PaymentMode::cash));
    // Shipping empties the reservation and leaves available at 7. Had finalize reserved the goods
    // a second time, available would have dropped to 4.
    EXPECT_EQ(figures(*taxed->id()), StoredFigures(QStringLiteral("7"), QStringLiteral("0")));
    EXPECT_EQ(ticketState(*ticket.id()), QStringLiteral("confirmed"));
    EXPECT_EQ(orderState(*open.id()), QStringLiteral("blocked"));
    // The order's 357 is 3 x 100 plus 19% VAT; the cash duty of 1% adds 3.57, giving 360.57.
    EXPECT_EQ(entry("TICKET_PAYMENT", *ticket.id()),
              (QStringList{"ESP TCK/8/2026", "D 53 360.57", "C 411 360.57"}));
}

// A sale to a known customer leaves the counter on a delivery sent and delivered at once, so
// that its credit note takes the goods back as a return: another order's reservation of the same
// product is never released, and the goods are expected back on a return delivery.
TEST_F(TillCheckoutTest, ACreditOfACounterSaleTakesItsGoodsBackAsAReturn) {
    // Another order's 3 litres are reserved first, so that a credit which wrongly released a
    // reservation would show in the figures.
    const OrderModel other =
        storeOrder({.state = OrderStatus::draft}, {{*taxed->id(), "3", "357"}});
    await(sales.confirmOrder(*other.id()));
    EXPECT_EQ(figures(*taxed->id()), StoredFigures(QStringLiteral("7"), QStringLiteral("3")));

    const InvoicedSale sale =
        await(till.checkoutForCustomer(cart(), customer, PaymentMode::cash, true));
    const qint64 orderId = *sale.invoice.orderID();
    // The counter sale's own delivery is already done, line by line, when the checkout returns.
    EXPECT_EQ(deliveriesOf(orderId), (QStringList{"DEL/2/2026 outgoing done: 2 done, 1 done"}));
    // The 2 litres sold come out of available, 7 - 2 = 5, and the other order's 3 stay reserved.
    EXPECT_EQ(figures(*taxed->id()), StoredFigures(QStringLiteral("5"), QStringLiteral("3")));
    EXPECT_EQ(figures(*plain->id()), StoredFigures(QStringLiteral("4"), QStringLiteral("0")));
    EXPECT_EQ(counters().delivery, QStringLiteral("DEL/3/2026"));

    const CreditNoteResult credit = await(credits.creditInvoice(*sale.invoice.id()));
    // The whole amount of the sale is refunded, not only its goods.
    EXPECT_EQ(credit.refund, sale.amount);
    // The other order keeps its 3 reserved; the 2 sold come back through the return.
    EXPECT_EQ(figures(*taxed->id()),
              StoredFigures(QStringLiteral("5"), QStringLiteral("3"), QStringLiteral("2")));
    // The third figure is what is expected back. Available stays at 4, not 5, because the return
    // is still pending.
    EXPECT_EQ(figures(*plain->id()),
              StoredFigures(QStringLiteral("4"), QStringLiteral("0"), QStringLiteral("1")));
    // The return takes its reference from the credit note, with RET- before it, and stands beside
    // the finished delivery, which is left as it was.
    EXPECT_EQ(deliveriesOf(orderId),
              (QStringList{"DEL/2/2026 outgoing done: 2 done, 1 done",
                           "RET-" + credit.reference + " incoming pending: 2 pending, 1 pending"}));
    EXPECT_EQ(cancelledOf(*await(sales.getOrder(orderId))->orderLines()->first().id()), QString());
    EXPECT_EQ(orderState(orderId), QStringLiteral("canceled"));
}

// An order is billed once: by its ticket or by its invoice. The invoice checkout refuses an
// order with a ticket that is not cancelled, the ticket an order with such an invoice; neither
// writes anything nor takes a number.
TEST_F(TillCheckoutTest, AnOrderIsBilledByATicketOrByAnInvoiceNotBoth) {
    // Which document the order already has, and which one is then asked for.
    enum class Existing { ticket, invoice };
    enum class Then { invoiceIt, ticketIt };
    struct Case {
        const char* name;
        Existing existing;
        // Must hold the status type of the document named by existing: std::get throws
        // std::bad_variant_access on the other one.
        std::variant<TicketStatus, InvoiceStatus> state;
        Then then;
        const char* refusal;  // none: the document is made
    };
    // Only a cancelled document frees the order. A draft invoice blocks the ticket just as a
    // confirmed or paid one does.
    const Case cases[] = {
        {"a ticket refuses the invoice", Existing::ticket, TicketStatus::confirmed, Then::invoiceIt,
         "checkout.already_ticketed"},
        {"a cancelled ticket lets the order be invoiced", Existing::ticket, TicketStatus::canceled,
         Then::invoiceIt, nullptr},
        {"a confirmed invoice refuses the ticket", Existing::invoice, InvoiceStatus::confirmed,
         Then::ticketIt, "checkout.already_invoiced"},
        {"a paid invoice refuses the ticket", Existing::invoice, InvoiceStatus::paid,
         Then::ticketIt, "checkout.already_invoiced"},
        {"a draft invoice refuses the ticket", Existing::invoice, InvoiceStatus::draft,
         Then::ticketIt, "checkout.already_invoiced"},
        {"a cancelled invoice lets the order be ticketed", Existing::invoice,
         InvoiceStatus::canceled, Then::ticketIt, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clearSales();
        resetCounters();
        // The cases that go through may use up bread, so each one starts again from 5.
        setStock(*plain->id(), "5");
        const OrderModel order =
            storeOrder({.state = OrderStatus::draft}, {{*plain->id(), "1", "50"}});
        // The first document is stored directly in the wanted state, which lets the table cover
        // states such as canceled without playing the steps that lead there.
        if (c.existing == Existing::ticket)
            storeTicket(order, std::get<TicketStatus>(c.state));
        else
            storeInvoice(order, std::get<InvoiceStatus>(c.state));
        // Taken after the first document is stored, so that only the writes of the call under test
        // could make a difference.
        const QString before = written();
        const Counters numbers = counters();
        try {
            if (c.then == Then::invoiceIt)
                await(invoiceCheckout.create(*order.id()));
            else
                await(till.finalize(*order.id(), QDateTime::currentDateTime(), PaymentMode::cash));
            // Reached only when the call did not throw, which is right just for the cases that
            // name no refusal.
            EXPECT_EQ(c.refusal, nullptr) << "the order was billed twice";
        } catch (const StateError& refusal) {
            // An assertion and not an expectation: when no refusal was planned there is no key to
            // compare with, so the test stops here and prints the message received.
            ASSERT_NE(c.refusal, nullptr) << refusal.message().toStdString();
            EXPECT_EQ(refusal.message(), QString::fromLatin1(c.refusal));
            // The exception carries the key itself. A translation that still begins with
            // "checkout." would mean that the user is shown that key.
            EXPECT_FALSE(translate(refusal.message()).startsWith(QStringLiteral("checkout.")));
            EXPECT_EQ(written(), before);
            EXPECT_EQ(counters(), numbers);
            // The order is still a draft and reserves nothing, so a refusal must leave all 5
            // available.
            EXPECT_EQ(figures(*plain->id()),
                      StoredFigures(QStringLiteral("5"), QStringLiteral("0")));
        }
    }

    // A till sale's own order cannot be invoiced afterwards.
    clearSales();
    const TicketModel ticket = await(till.checkout(cart(), PaymentMode::cash, true));
    // The refused invoice must add no entry to those the till sale has just posted.
    const QString journal = journalText();
    try {
        await(invoiceCheckout.create(ticket.orderId()));
        ADD_FAILURE() << "a till sale invoiced";
    } catch (const StateError& refusal) {
        EXPECT_EQ(refusal.message(), QStringLiteral("checkout.already_ticketed"));
    }
    EXPECT_EQ(journalText(), journal);
}

// A cart of services only leaves nothing to package: no delivery, no delivery number.
TEST_F(TillCheckoutTest, ADeliveryOfServicesOnlyTakesNoDeliveryNumber) {
    // None is available, yet 2 are sold below: the stock of a service does not limit its sale.
    const ProductModel service = article(
        {.name = "Assembly", .price = "30", .available = "0", .type = ProductType::service});
    const QList<TicketCartLine> services{TicketCartLine(service, d("2"))};
    const DeliveredSale sale =
        await(till.checkoutForDelivery(services, std::nullopt, customer, true));
    // The result has no delivery id, so callers of this road must allow for its absence.
    EXPECT_EQ(sale.deliveryId, std::nullopt);
    // 2 x 30 = 60 without VAT, plus the 1% stamp duty of 0.6.
    EXPECT_EQ(sale.amount, d("60.6"));
    EXPECT_EQ(enumName(sale.invoice.invoiceStatus()), QStringLiteral("confirmed"));
    EXPECT_EQ(count(QStringLiteral("\"Delivery\"")), 0);
    // The order and invoice numbers move on while the delivery number stays at DEL/2/2026.
    EXPECT_EQ(counters(), (Counters{"CMD/6/2026", "INV/4/2026", "TCK/8/2026", "DEL/2/2026"}));
    EXPECT_EQ(savedCounters().delivery, QStringLiteral("DEL/2/2026"));
}

// The cart is priced with its catalogues' taxes, none under the flat rate or without a
// catalogue; a catalogue without unit sells by the unit.
TEST_F(TillCheckoutTest, PricesLinesWithTheCatalogueTaxesOfTheRegime) {
    // Stored with VAT but no unit: its lines are expected to read "unit" all the same.
    const ProductModel noUnit =
        article({.name = "Soap", .price = "12.5", .taxes = {vat}, .unit = std::nullopt});
    // Built in memory with the bread's id but without a catalogue. The expected 1.5 x 3 = 4.5
    // shows that the price comes from the model in the cart and not from the 50 stored for that
    // id.
    const ProductModel loose(
        {.id = *plain->id(), .description = QStringLiteral("Loose"), .sellPrice = d("3")});
    const QList<TicketCartLine> basket{TicketCartLine(noUnit, d("3")),
                                       TicketCartLine(loose, d("1.5"))};
    // A regime and the priced lines it should give, each line written as text.
    struct Case {
        const char* name;
        std::optional<TaxRegime> regime;  // none: no company row
        QStringList lines;                // description unit taxes ht tax total
        const char* total;
    };
    // The id is given by the database, so the expected text can only be put together at run time.
    const QString vatText = QString::number(vat);
    // Soap is 3 x 12.5 = 37.5; 19% of it is 7.125, rounded to 7.13, so the line is 44.63 and the
    // cart 44.63 + 4.5 = 49.13. Without VAT it is 37.5 + 4.5 = 42. A missing company record prices
    // as the real regime does.
    const Case cases[] = {
        {"real regime",
         TaxRegime::real,
         {"Soap unit [" + vatText + "] 37.5 7.13 44.63", "Loose unit [] 4.5 0 4.5"},
         "49.13"},
        {"flat rate",
         TaxRegime::ifu,
         {"Soap unit [] 37.5 0 37.5", "Loose unit [] 4.5 0 4.5"},
         "42"},
        {"no company record",
         std::nullopt,
         {"Soap unit [" + vatText + "] 37.5 7.13 44.63", "Loose unit [] 4.5 0 4.5"},
         "49.13"},
    };
    // The case without a company deletes the row and comes last, so no other case runs without it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.regime)
            setRegime(*c.regime);
        else
            await(db().execute("DELETE FROM \"Company\""));
        // No payment mode is given, and the expected totals hold no stamp duty: pricing gives the
        // amount before it.
        const PricedCart priced = await(till.price(basket));
        QStringList lines;
        for (const OrderLineModel& line : priced.lines) {
            QStringList taxIds;
            // A line with no tax list and one with an empty list read the same, as empty brackets.
            for (qint64 id : line.taxIds().value_or(QList<qint64>())) taxIds << QString::number(id);
            lines << QStringLiteral("%1 %2 [%3] %4 %5 %6")
                         .arg(line.description(), enumName(*line.unitOfMesure()), taxIds.join(u','),
                              line.totalHT().toString(), line.totalTax().toString(),
                              line.totalAmount().toString());
        }
        EXPECT_EQ(lines, c.lines);
        EXPECT_EQ(priced.total, d(c.total));
    }
}

// Checks which text a cart line shows. The catalogue's name wins over the product's own
// description, and the chosen values are added only when the catalogue has options and they are
// not switched off. Without a catalogue the description is used, or an empty text when there is
// none.
TEST(TicketCartLineTest, DescribesAVariantByItsCatalogueAndOptions) {
    // The two flags are separate on purpose: options fills the list, withoutOptions switches it
    // off, so a catalogue can hold options that must not show.
    const auto catalogue = [](std::optional<QString> name, bool withoutOptions, bool options) {
        QList<ProductOptionPtr> list;
        if (options)
            list.append(
                std::make_shared<TextProductOption>(QStringLiteral("Size"), QStringList{"S", "M"}));
        return std::make_shared<const ProductCatalogModel>(ProductCatalogModel::Fields{
            .name = std::move(name), .withoutOptions = withoutOptions, .options = list});
    };
    const QList<ProductOptionValue> chosen{
        ProductOptionValue(QStringLiteral("Size"), QStringLiteral("M"))};
    struct Case {
        const char* name;
        std::shared_ptr<const ProductCatalogModel> catalogue;
        std::optional<QList<ProductOptionValue>> values;
        std::optional<QString> description;
        QString expected;
    };
    // Most cases carry the description "Blue", so that it would show up if it were used in place
    // of the catalogue's name. With no catalogue the chosen "M" is dropped. A catalogue without a
    // name leaves its place empty, so the text begins with the space before the dash.
    const Case cases[] = {
        {"a chosen option", catalogue(QStringLiteral("Shirt"), false, true), chosen,
         QStringLiteral("Blue"), QStringLiteral("Shirt \u2014 M")},
        {"a catalogue without options", catalogue(QStringLiteral("Shirt"), false, false), chosen,
         QStringLiteral("Blue"), QStringLiteral("Shirt")},
        {"options switched off", catalogue(QStringLiteral("Shirt"), true, true), chosen,
         QStringLiteral("Blue"), QStringLiteral("Shirt")},
        {"options on a catalogue without name", catalogue(std::nullopt, false, true), chosen,
         QStringLiteral("Blue"), QStringLiteral(" \u2014 M")},
        {"no catalogue", nullptr, chosen, QStringLiteral("Blue"), QStringLiteral("Blue")},
        {"nothing to say", nullptr, std::nullopt, std::nullopt, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ProductModel variant({.id = 1,
                                    .description = c.description,
                                    .productCatalog = c.catalogue,
                                    .optionsValues = c.values});
        // QString compares a null and an empty text as equal, so the last case accepts either.
        EXPECT_EQ(TicketCartLine(variant, d("1")).description(), c.expected);
    }
}

}  // namespace
