/*
 * Cancels orders, invoices and tickets through the cancellation service and checks what each
 * cancellation leaves in the database. A test stores its documents with the fixture's helpers,
 * calls the service, then reads states, stock figures, deliveries, entries and events back as
 * text. A confirmed or paid document is undone by a credit note, while a draft is only set aside.
 * The failure tests compare the message and check that no event was sent. The collected events
 * pile up within a test, so a test that checks a later step clears them first.
 */
#include "core/errors/app_exception.h"
#include "tests/core/services/management/credit_note/credit_fixture.h"

using namespace kordavel;
using namespace kordavel::test;

namespace {

class CancellationTest : public CreditFixture {
  protected:
    // Awaits the task and gives the message of the exception it ends with. A task that succeeds
    // gives an empty string, so comparing with an expected message also proves that the call
    // failed. The task is moved because a QCoro task cannot be copied.
    template <typename T>
    QString failureOf(QCoro::Task<T> task) {
        try {
            await(std::move(task));
        } catch (const std::exception& error) {
            return messageOf(error);
        }
        return {};
    }
    // Looks at the first credit note found, so it suits tests that hold at most one when they call
    // it. A credit note whose origin invoice is null counts as made from a ticket.
    QString originOfCreditNote() {
        const SqlRows rows = await(db().select(
            "SELECT \"Origin_invoice_ID\" AS i, \"Origin_ticket_ID\" AS t FROM \"Invoice\" WHERE "
            "\"Kind\" = 'creditNote'"));
        if (rows.isEmpty()) return QStringLiteral("none");
        if (!rows.first().value("i").isNull()) return QStringLiteral("invoice");
        return QStringLiteral("ticket");
    }
};

// An order is undone by the road its state and its documents give.
TEST_F(CancellationTest, AnOrderIsUndoneByItsStateAndItsDocuments) {
    struct Case {
        const char* name;
        OrderStatus state;
        // An empty optional here stores the order without a reference; in the next two fields it
        // means that no such document is stored at all.
        std::optional<QString> ref;
        std::optional<InvoiceStatus> invoice;
        std::optional<TicketStatus> ticket;
        const char* credited;  // the origin of the credit note made
        const char* invoiceAfter;
        const char* ticketAfter;
        // Available, held and still to come back, after the cancellation. Each case starts from 0,
        // 6, 0 with 4 of 10 units delivered. Releasing the 6 held units and expecting the 4
        // delivered ones back gives 6, 0, 4.
        StoredFigures figures;
        const char* returned;  // the reference of the return delivery, none: nullptr
        // The order state carried by the event. Without a credit note it is the state from before
        // the cancellation, such as "blocked"; after a credit note it is already "canceled".
        const char* eventState;
    };
    // A confirmed or paid invoice decides first: it is credited and a ticket beside it stays
    // confirmed. Without such an invoice a confirmed ticket is credited, and its 10 units become
    // available at once, which gives 10, 6, 0 and no return delivery. With neither, the order is
    // undone directly and a draft invoice is just cancelled. Draft and already cancelled orders
    // leave the stock at 0, 6, 0, though their pending delivery is cancelled too.
    const Case cases[] = {
        {"a confirmed order alone",
         OrderStatus::confirmed,
         QStringLiteral("CMD/7/2026"),
         std::nullopt,
         std::nullopt,
         "none",
         "",
         "",
         {"6", "0", "4"},
         "RET-CMD/7/2026",
         "confirmed"},
        {"a blocked order without reference",
         OrderStatus::blocked,
         std::nullopt,
         std::nullopt,
         std::nullopt,
         "none",
         "",
         "",
         {"6", "0", "4"},
         "RET-#{id}",
         "blocked"},
        {"a confirmed order with its draft invoice",
         OrderStatus::confirmed,
         QStringLiteral("CMD/7/2026"),
         InvoiceStatus::draft,
         std::nullopt,
         "none",
         "canceled",
         "",
         {"6", "0", "4"},
         "RET-CMD/7/2026",
         "confirmed"},
        {"a confirmed order with its ticket",
         OrderStatus::confirmed,
         QStringLiteral("CMD/7/2026"),
         std::nullopt,
         TicketStatus::confirmed,
         "ticket",
         "",
         "canceled",
         {"10", "6", "0"},
         nullptr,
         "canceled"},
        {"a confirmed order with a cancelled ticket",
         OrderStatus::confirmed,
         QStringLiteral("CMD/7/2026"),
         std::nullopt,
         TicketStatus::canceled,
         "none",
         "",
         "canceled",
         {"6", "0", "4"},
         "RET-CMD/7/2026",
         "confirmed"},
        {"a confirmed order with its paid invoice",
         OrderStatus::confirmed,
         QStringLiteral("CMD/7/2026"),
         InvoiceStatus::paid,
         std::nullopt,
         "invoice",
         "canceled",
         "",
         {"6", "0", "4"},
         "RET-{av}",
         "canceled"},
        {"a blocked order with its confirmed invoice and a ticket",
         OrderStatus::blocked,
         QStringLiteral("CMD/7/2026"),
         InvoiceStatus::confirmed,
         TicketStatus::confirmed,
         "invoice",
         "canceled",
         "confirmed",
         {"6", "0", "4"},
         "RET-{av}",
         "canceled"},
        {"a draft order with its draft invoice",
         OrderStatus::draft,
         QStringLiteral("CMD/7/2026"),
         InvoiceStatus::draft,
         std::nullopt,
         "none",
         "canceled",
         "",
         {"0", "6", "0"},
         nullptr,
         "draft"},
        {"a cancelled order",
         OrderStatus::canceled,
         QStringLiteral("CMD/7/2026"),
         std::nullopt,
         std::nullopt,
         "none",
         "",
         "",
         {"0", "6", "0"},
         nullptr,
         "canceled"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Payments and lines go before the invoices they point to. Emptying the invoices also
        // restarts the credit note numbers, so that av(1) holds in each case, and leaves
        // originOfCreditNote a single row to find.
        await(db().execute("DELETE FROM \"Payment\""));
        await(db().execute("DELETE FROM \"Invoice_line\""));
        await(db().execute("DELETE FROM \"Invoice\""));
        events.clear();
        const qint64 goods = variant(catalogue(), {"0", "6", "0"});
        // Payment by check adds no stamp duty, so the 100 paid below settles the invoice exactly.
        const OrderModel order = storeOrder(
            {.mode = PaymentMode::check, .state = c.state, .ref = c.ref}, {{goods, "10", "100"}});
        const qint64 line = *order.orderLines()->first().id();
        // The two deliveries split the 10 units: 4 have left the stock and 6 are still waiting,
        // matching the 6 held.
        delivery(*order.id(), line, "4", DeliveryStatus::done);
        delivery(*order.id(), line, "6", DeliveryStatus::pending);
        const std::optional<qint64> invoice =
            c.invoice ? std::optional(storeInvoice(order, *c.invoice)) : std::nullopt;
        // The short circuit matters: c.invoice may be dereferenced only when an invoice was
        // stored.
        if (invoice && *c.invoice == InvoiceStatus::paid) pay(*invoice, "100");
        const std::optional<qint64> ticket =
            c.ticket ? std::optional(storeTicket(order, *c.ticket)) : std::nullopt;

        const QList<StockOutcome> shortfalls = await(cancellations.cancelOrder(*order.id()));

        EXPECT_TRUE(shortfalls.isEmpty());
        EXPECT_EQ(orderState(*order.id()), QStringLiteral("canceled"));
        EXPECT_EQ(originOfCreditNote(), QString::fromLatin1(c.credited));
        // Without an invoice this compares a null QString with an empty one, which Qt treats as
        // equal.
        EXPECT_EQ(invoice ? invoiceState(*invoice) : QString(),
                  QString::fromLatin1(c.invoiceAfter));
        EXPECT_EQ(ticket ? ticketState(*ticket) : QString(), QString::fromLatin1(c.ticketAfter));
        EXPECT_EQ(figures(goods), c.figures);
        // Only the pending delivery is cancelled; the delivered one stays.
        QStringList expected{" outgoing done: 4 done", " outgoing canceled: 6 canceled"};
        // The return comes last because deliveries are listed by id and it is created during the
        // cancellation. Its reference is built from the credit note number, the order reference
        // or, failing that, the order id. The deliveries stored above have no reference, hence the
        // leading space in their texts.
        if (c.returned)
            expected << QString::fromLatin1(c.returned)
                                .replace("{id}", QString::number(*order.id()))
                                .replace("{av}", av(1)) +
                            " incoming pending: 4 pending";
        EXPECT_EQ(deliveriesOf(*order.id()), expected);
        EXPECT_EQ(deliveredEvents(),
                  QStringList{QStringLiteral("order %1 %2").arg(*order.id()).arg(c.eventState)});
    }
}

TEST_F(CancellationTest, AnOrderCancellationIsOneTransaction) {
    const qint64 goods = variant(catalogue(), {"0", "6", "0"});
    const OrderModel order = storeOrder({}, {{goods, "10", "100"}});
    const qint64 line = *order.orderLines()->first().id();
    const qint64 pending = delivery(*order.id(), line, "6", DeliveryStatus::pending);
    const qint64 invoice = storeInvoice(order);
    // The confirmed invoice sends the order down the credit note road, which has to write entry
    // lines. Making that insert fail shows that the delivery, stock, invoice and order changes
    // share its transaction, and that no event goes out for work that was undone.
    breakWrites(QStringLiteral("AccountMoveLine"), "INSERT");

    EXPECT_FALSE(failureOf(cancellations.cancelOrder(*order.id())).isEmpty());

    EXPECT_EQ(column("SELECT \"state\" AS v FROM \"Delivery\" WHERE \"ID\" = ?", pending),
              QStringLiteral("pending"));
    EXPECT_EQ(creditNoteCount(), 0);
    EXPECT_EQ(invoiceState(invoice), QStringLiteral("confirmed"));
    EXPECT_EQ(orderState(*order.id()), QStringLiteral("confirmed"));
    EXPECT_EQ(figures(goods), StoredFigures("0", "6", "0"));
    EXPECT_TRUE(deliveredEvents().isEmpty());
}

TEST_F(CancellationTest, AMissingOrderFailsAndWritesNothing) {
    // The text is compared word for word, so a new wording in the service has to be repeated here.
    EXPECT_EQ(failureOf(cancellations.cancelOrder(9999)),
              QStringLiteral("Failed to cancelled order: Exception: order with ID 9999 not found "
                             "for for cancellation."));
    EXPECT_TRUE(deliveredEvents().isEmpty());
    EXPECT_EQ(count("\"Order\""), 0);
}

TEST_F(CancellationTest, ReleasesThatFellShortComeBackToTheCaller) {
    // Only 1 unit is held for an order of 3, so the release falls short by 2.
    const qint64 goods = variant(catalogue(), {"5", "1", "0"});
    const OrderModel order = storeOrder({}, {{goods, "3", "30"}});

    const QList<StockOutcome> shortfalls = await(cancellations.cancelOrder(*order.id()));

    // A shortfall is reported, not thrown: the order is still cancelled and its line records all 3
    // units as cancelled.
    ASSERT_EQ(shortfalls.size(), 1);
    EXPECT_EQ(shortfalls.first().status, StockOutcome::Status::notEnough);
    EXPECT_EQ(shortfalls.first().held.toString(), QStringLiteral("1"));
    EXPECT_FALSE(shortfalls.first().warning().isEmpty());
    EXPECT_EQ(orderState(*order.id()), QStringLiteral("canceled"));
    EXPECT_EQ(cancelledOf(*order.orderLines()->first().id()), QStringLiteral("3"));
}

TEST_F(CancellationTest, AnInvoiceIsCreditedOrSetAside) {
    const OrderModel order = storeOrder({.mode = PaymentMode::check}, {{stocked("0"), "1", "100"}});
    const qint64 draft = storeInvoice(order, InvoiceStatus::draft);
    const qint64 canceled = storeInvoice(order, InvoiceStatus::canceled);
    // Storing an invoice posts no entry, so the sale is posted by hand. The source type and id tie
    // it to the cancelled invoice, which is how its reversal is found.
    AccountMoveModel sale(
        {.reference = QStringLiteral("INV/1/2026"),
         .journal = JournalEnum::VTE,
         .lines = {moveLine("411", "100", nullptr), moveLine("700", nullptr, "100")},
         .sourceType = QStringLiteral("INVOICE_SALE"),
         .sourceId = canceled});
    await(journal.addAccountMove(sale));

    await(cancellations.cancelInvoice(draft));
    EXPECT_EQ(invoiceState(draft), QStringLiteral("canceled"));
    EXPECT_TRUE(entry("INVOICE_SALE_CANCEL", draft).isEmpty());
    // The event carries the invoice as it was before the cancellation, hence "draft".
    EXPECT_EQ(deliveredEvents(), QStringList{QStringLiteral("invoice %1 draft").arg(draft)});

    // Cancelled again: the state is written again, the sale entry reversed, the event repeated.
    await(cancellations.cancelInvoice(canceled));
    await(cancellations.cancelInvoice(canceled));
    EXPECT_EQ(invoiceState(canceled), QStringLiteral("canceled"));
    // The reversal keeps the journal and reference of the sale and swaps the sides: 411 goes from
    // debit to credit.
    EXPECT_EQ(entry("INVOICE_SALE_CANCEL", canceled),
              (QStringList{"VTE INV/1/2026", "C 411 100", "D 700 100"}));
    // One sale and one reversal: the second cancellation posted nothing more.
    EXPECT_EQ(count("\"AccountMove\""), 2);
    // One event for the draft and two for the invoice cancelled twice.
    EXPECT_EQ(deliveredEvents().size(), 3);
    EXPECT_EQ(creditNoteCount(), 0);

    const qint64 paid = storeInvoice(order, InvoiceStatus::paid);
    pay(paid, "100");
    await(journal.addAccountMove(AccountMoveModel({.reference = QStringLiteral("INV/1/2026"),
                                                   .journal = JournalEnum::VTE,
                                                   .lines = sale.lines(),
                                                   .sourceType = QStringLiteral("INVOICE_SALE"),
                                                   .sourceId = paid})));
    events.clear();
    await(cancellations.cancelInvoice(paid));
    EXPECT_EQ(invoiceState(paid), QStringLiteral("canceled"));
    EXPECT_EQ(originOfCreditNote(), QStringLiteral("invoice"));
    const qint64 note = await(db().select("SELECT \"ID\" FROM \"Invoice\" WHERE \"Kind\" = "
                                          "'creditNote'"))
                            .value(0)
                            .value("ID")
                            .toLongLong();
    // No refund mode is asked for, so the refund follows the invoice's own mode, check, which
    // posts to BAQ and 511.
    EXPECT_EQ(entry("CREDIT_NOTE_REFUND", note),
              (QStringList{"BAQ " + av(1), "D 411 100", "C 511 100"}));
    // An invoice undone by a credit note sends no cancellation event; the list was cleared just
    // before the call.
    EXPECT_TRUE(deliveredEvents().isEmpty());
    // Its credit note reversed the sale: cancelling it again reverses nothing more.
    await(cancellations.cancelInvoice(paid));
    EXPECT_TRUE(entry("INVOICE_SALE_CANCEL", paid).isEmpty());
    EXPECT_EQ(deliveredEvents(), QStringList{QStringLiteral("invoice %1 canceled").arg(paid)});
    events.clear();

    // A credit note is never cancelled, whatever its state.
    EXPECT_EQ(failureOf(cancellations.cancelInvoice(note)),
              QStringLiteral("A credit note cannot be cancelled."));
    // As a draft, an ordinary invoice would simply be set aside. Here the refusal must come from
    // the kind, and the state must stay as this update left it.
    await(db().update("UPDATE \"Invoice\" SET \"Invoice_state\" = 'draft' WHERE \"ID\" = ?", note))
        .ignored();
    EXPECT_EQ(failureOf(cancellations.cancelInvoice(note)),
              QStringLiteral("A credit note cannot be cancelled."));
    EXPECT_EQ(invoiceState(note), QStringLiteral("draft"));

    EXPECT_EQ(failureOf(cancellations.cancelInvoice(9999)),
              QStringLiteral("Failed to cancelled invoice: Exception: invoice with ID 9999 not "
                             "found for cancellation."));
    EXPECT_TRUE(deliveredEvents().isEmpty());
}

TEST_F(CancellationTest, ATicketIsCreditedInFullOnce) {
    const qint64 goods = stocked("1");
    const OrderModel order = storeOrder({}, {{goods, "2", "1000"}});
    const qint64 ticket = storeTicket(order);

    // A missing ticket is refused with the bare message, whereas the second cancellation below
    // gets a prefix.
    EXPECT_EQ(failureOf(cancellations.cancelTicket(9999)),
              QStringLiteral("Ticket with ID 9999 not found for cancellation."));

    await(cancellations.cancelTicket(ticket));
    EXPECT_EQ(ticketState(ticket), QStringLiteral("canceled"));
    EXPECT_EQ(orderState(*order.id()), QStringLiteral("canceled"));
    EXPECT_EQ(originOfCreditNote(), QStringLiteral("ticket"));
    // The 1 unit in stock plus the 2 sold ones, available again without a return delivery.
    EXPECT_EQ(figures(goods).available, QStringLiteral("3"));
    EXPECT_EQ(deliveredEvents(), QStringList{QStringLiteral("ticket")});

    EXPECT_EQ(failureOf(cancellations.cancelTicket(ticket)),
              QStringLiteral("Failed to cancel Ticket: Exception: This ticket is already "
                             "cancelled."));
    // The refused second attempt adds neither a credit note nor an event.
    EXPECT_EQ(creditNoteCount(), 1);
    EXPECT_EQ(deliveredEvents(), QStringList{QStringLiteral("ticket")});
}

}  // namespace
