/*
 * Runs the order part of the sales service against a database and compares what a call reports
 * with what the tables hold afterwards. A typical test stocks a product, adds an order through the
 * service, changes, confirms or deletes it, then reads back with stored(), figures(), count() or
 * plain SQL. Stock figures, deliveries and invoices are checked beside the order because a change
 * of lines can reach them too. Refused and failed calls are followed by checks that the earlier
 * state is still there, and the deletion tests also compare the events that reached the bus.
 */
#include "tests/core/services/management/invoice/sales_fixture.h"

#include <gtest/gtest.h>

namespace kordavel::test {
namespace {

// GoogleTest builds a new object for each test, so the service, the bus and the collected events
// start afresh; the class only gives these tests their suite name.
class OrdersTest : public SalesFixture {};

// Lets the deletion finish inside the caller's transaction and throws only afterwards, so the
// failure belongs to the outer work and not to the delete. The service and the transaction are
// held by reference across the suspension, so both must outlive the task.
QCoro::Task<void> deleteThenFail(InvoiceService& sales, qint64 id, Transaction& tx) {
    co_await sales.deleteOrder(id, tx);
    throw AppException("later step failed");
}

// An order given only a type and an empty list of lines must still be storable, and the raw
// columns are read so that the model's own defaults cannot hide what was written.
TEST_F(OrdersTest, AddStoresTheColumnsWithTheirDefaultsAndReadsEmptyTotalsAsZero) {
    const qint64 bare = await(sales.addOrder(
        OrderModel({.orderType = OrderType::sell, .orderLines = QList<OrderLineModel>{}})));
    const SqlRows rows = await(db().select(
        "SELECT \"Order_ref\" AS ref, \"CurrencySymbol\" AS cur, \"Order_state\" AS state, "
        "\"Remote_ID\" AS remote, \"Origin\" AS origin, \"No_stamp_duty\" AS stamp FROM "
        "\"Order\" WHERE \"ID\" = ?",
        bare));
    EXPECT_EQ(rows.value(0).value("ref").toString(), "");
    // toString() gives an empty string for NULL as well, so this second check is what proves that
    // a missing reference is stored as empty text.
    EXPECT_TRUE(rows.value(0).value("ref").isValid() && !rows.value(0).value("ref").isNull());
    EXPECT_EQ(rows.value(0).value("cur").toString(), "");
    EXPECT_EQ(rows.value(0).value("state").toString(), "draft");
    // Unlike the reference, these two stay NULL: a locally made order has no remote ID and no
    // origin. Deletion depends on the latter, as a draft with an origin is refused.
    EXPECT_TRUE(rows.value(0).value("remote").isNull());
    EXPECT_TRUE(rows.value(0).value("origin").isNull());
    EXPECT_EQ(rows.value(0).value("stamp").toLongLong(), 0);
    EXPECT_EQ(count("\"Order_line\""), 0);
    const OrderModel read = stored(bare);
    // The list is present but empty, which is different from an absent list; the check also guards
    // the dereference on the next line.
    ASSERT_TRUE(read.orderLines());
    EXPECT_TRUE(read.orderLines()->isEmpty());
    EXPECT_FALSE(read.partnerData());

    // Totals written empty by another device read as 0.
    const qint64 empty = await(db().insert(
        "INSERT INTO \"Order\" (\"Order_state\", \"OrderType\") VALUES ('draft', 'buy')"));
    const OrderModel zero = stored(empty);
    for (const Decimal& total :
         {zero.discount(), zero.totalAmount(), zero.totalHT(), zero.totalTax()})
        EXPECT_EQ(total, d("0"));
    // Going 100 past the last inserted ID reaches no row, and a missing order is reported as an
    // empty optional, not as an exception.
    EXPECT_FALSE(await(sales.getOrder(empty + 100)));
}

TEST_F(OrdersTest, AddStoresTheLinesAndReadsThemBackWithTheirIds) {
    const qint64 product = stocked("10");
    // The amounts agree with each other: 2.5 × 120 = 300, less 5 percent gives 285, and with no
    // taxes both totals are the same. The cancelled 0.5 does not lower them.
    OrderLineModel line({.productId = product,
                         .description = "Sugar",
                         .quantity = d("2.5"),
                         .discount = d("5"),
                         .unitOfMesure = UnitOfMesure::kg,
                         .unitPrice = d("120"),
                         .taxIds = QList<qint64>{},
                         .totalAmount = d("285"),
                         .totalHT = d("285"),
                         .totalTax = d("0"),
                         .cancelledQuantity = d("0.5")});
    // The same line is passed twice, so the size check below shows that equal lines are kept as
    // separate rows and not merged.
    const qint64 id = await(sales.addOrder(OrderModel({.orderRef = "CMD/4/2026",
                                                       .currencySymbol = "DA",
                                                       .totalAmount = d("285"),
                                                       .paymentMode = PaymentMode::check,
                                                       .orderType = OrderType::sell,
                                                       .orderLines = QList{line, line},
                                                       .noStampDuty = true})));
    const OrderModel read = stored(id);
    EXPECT_EQ(read.orderRef(), "CMD/4/2026");
    EXPECT_EQ(read.paymentMode(), PaymentMode::check);
    EXPECT_TRUE(read.noStampDuty());
    ASSERT_EQ(read.orderLines()->size(), 2);
    const OrderLineModel& first = read.orderLines()->first();
    // The model passed in had neither a line ID nor an order ID; both are filled in from the
    // stored row.
    EXPECT_TRUE(first.id());
    EXPECT_EQ(first.orderId(), id);
    EXPECT_EQ(first.quantity(), d("2.5"));
    EXPECT_EQ(first.unitOfMesure(), UnitOfMesure::kg);
    EXPECT_EQ(first.cancelledQuantity(), d("0.5"));
    // The single line read leaves the unit, the price and the taxes out.
    const std::optional<OrderLineModel> alone = await(sales.getOrderLine(*first.id()));
    ASSERT_TRUE(alone);
    EXPECT_EQ(alone->description(), "Sugar");
    EXPECT_EQ(alone->totalAmount(), d("285"));
    EXPECT_FALSE(alone->unitOfMesure());
    EXPECT_FALSE(alone->unitPrice());
    EXPECT_FALSE(await(sales.getOrderLine(*first.id() + 100)));
}

// Follows one order through its states and checks the stock after each step. Of 10 in stock, the
// first figure is what remains free and the second what the order has reserved, so the two add up
// to 10 throughout.
TEST_F(OrdersTest, ASaleLivesFromDraftToBlockedWithItsReservations) {
    const qint64 sugar = stocked("10", "Sugar");
    const qint64 id = await(sales.addOrder(newOrder(OrderType::sell, {{sugar, "4"}})));
    // A draft reserves nothing, so all 10 are still free after the order is added.
    EXPECT_EQ(figures(sugar), StoredFigures("10"));

    await(sales.confirmOrder(id));
    EXPECT_EQ(stateOf(id), "confirmed");
    EXPECT_EQ(figures(sugar), StoredFigures("6", "4"));
    // A second confirmation reserves nothing again.
    await(sales.confirmOrder(id));
    EXPECT_EQ(figures(sugar), StoredFigures("6", "4"));

    // Lines of a confirmed sale move the reservation by the difference.
    OrderModel more = newOrder(OrderType::sell, {{sugar, "7"}});
    await(sales.updateOrder(OrderModel({.id = id,
                                        .orderRef = "CMD/1/2026",
                                        .orderState = OrderStatus::confirmed,
                                        .orderLines = more.orderLines()})));
    // Going from 4 to 7 takes only the difference of 3: free stock falls from 6 to 3 and the
    // reservation rises from 4 to 7. Reserving the full 7 again would have failed with 6 free.
    EXPECT_EQ(figures(sugar), StoredFigures("3", "7"));
    // The new list replaces the old one and is not appended to it, so a single line remains.
    ASSERT_EQ(stored(id).orderLines()->size(), 1);
    EXPECT_EQ(stored(id).orderLines()->first().quantity(), d("7"));

    // Beyond the stock: refused before anything is written.
    const OrderModel tooMuch({.id = id,
                              .orderRef = "CMD/9/2026",
                              .orderState = OrderStatus::confirmed,
                              .orderLines = linesOf({{sugar, "11"}})});
    // The order's own reservation counts as available to it, so the limit is 3 + 7 = 10, and 11 is
    // one too many.
    EXPECT_THROW(await(sales.updateOrder(tooMuch)), InsufficientStockException);
    EXPECT_EQ(figures(sugar), StoredFigures("3", "7"));
    // The refused change also carried a new reference, so the old one shows that the header was
    // not written ahead of the stock check.
    EXPECT_EQ(stored(id).orderRef(), "CMD/1/2026");
    EXPECT_EQ(stored(id).orderLines()->first().quantity(), d("7"));

    // The question and the action must agree: where canDeleteOrder() says no, deleteOrder() fails
    // with a message naming the ID.
    EXPECT_FALSE(await(sales.canDeleteOrder(id)));
    EXPECT_EQ(failureOf(sales.deleteOrder(id)),
              QStringLiteral("Can't delete order with ID: %1").arg(id));
    await(sales.blockOrder(id));
    EXPECT_EQ(stateOf(id), "blocked");
    await(sales.blockOrder(id + 100));  // a missing order is no error
    // Blocking an unknown ID must not create a row either; the one order is still the only one.
    EXPECT_EQ(count("\"Order\""), 1);
}

// Selling needs stock at confirmation, buying does not, and a draft of either size can be written
// without looking at stock.
TEST_F(OrdersTest, ConfirmationFollowsTheKindOfOrderAndAShortageLeavesADraft) {
    const qint64 flour = stocked("3", "Flour");
    // Adding a sale of 5 with only 3 in stock is accepted; the shortage matters first when the
    // order is confirmed.
    const qint64 sale = await(sales.addOrder(newOrder(OrderType::sell, {{flour, "5"}})));
    EXPECT_THROW(await(sales.confirmOrder(sale)), InsufficientStockException);
    EXPECT_EQ(stateOf(sale), "draft");
    EXPECT_EQ(figures(flour), StoredFigures("3"));

    const qint64 purchase = await(sales.addOrder(newOrder(OrderType::buy, {{flour, "5"}})));
    await(sales.confirmOrder(purchase));
    EXPECT_EQ(stateOf(purchase), "confirmed");
    // The purchase leaves the free stock at 3 and reserves nothing; its 5 appear in the third
    // figure only.
    EXPECT_EQ(figures(flour), StoredFigures("3", std::nullopt, "5"));

    // A draft never touches stock when its lines change.
    await(sales.updateOrder(OrderModel(
        {.id = sale, .orderType = OrderType::sell, .orderLines = linesOf({{flour, "50"}})})));
    // The draft sale now asks for 50 against 3 in stock, yet the update passes and the figures
    // keep the values left by the purchase.
    EXPECT_EQ(figures(flour), StoredFigures("3", std::nullopt, "5"));
}

// An empty list of lines in an update means "leave the lines alone", not "remove them". The
// header, in contrast, is written from the model as given, so a caller must pass the values it
// wants to keep.
TEST_F(OrdersTest, UpdateWithoutLinesKeepsTheLinesAndRewritesTheHeader) {
    const qint64 product = stocked("10");
    const qint64 id =
        await(sales.addOrder(newOrder(OrderType::sell, {{product, "1"}, {product, "2"}})));
    const QList<OrderLineModel> before = *stored(id).orderLines();
    await(sales.updateOrder(OrderModel({.id = id,
                                        .currencySymbol = "EUR",
                                        .totalAmount = d("42"),
                                        .orderState = OrderStatus::draft,
                                        .orderLines = QList<OrderLineModel>{},
                                        .foreignCurrency = "EUR",
                                        .exchangeRate = d("145.5")})));
    const OrderModel after = stored(id);
    EXPECT_EQ(after.orderRef(), "");  // an absent reference empties the column
    EXPECT_EQ(after.totalAmount(), d("42"));
    EXPECT_EQ(after.exchangeRate(), d("145.5"));
    EXPECT_EQ(after.orderType(), OrderType::sell);  // never rewritten
    ASSERT_EQ(after.orderLines()->size(), 2);
    // The same line ID as before shows that the rows were left in place and not deleted and
    // inserted again with equal content.
    EXPECT_EQ(after.orderLines()->first().id(), before.first().id());

    // A missing order fails the update, unlike blockOrder(). The text of the inner exception is
    // kept behind the prefix that updateOrder() puts in front.
    EXPECT_EQ(failureOf(sales.updateOrder(OrderModel({.id = id + 100}))),
              QStringLiteral("Failed to update order: Exception: Order with ID %1 not found.")
                  .arg(id + 100));
}

// Replacing the lines of an order gives them new IDs, so documents that refer to the old lines
// have to follow. The pending delivery and the draft invoice receive copies of the new lines,
// while the cancelled delivery only loses its old one.
TEST_F(OrdersTest, NewLinesAreCopiedToThePendingDeliveryAndTheDraftInvoice) {
    const qint64 product = stocked("10");
    const qint64 id = await(sales.addOrder(newOrder(OrderType::sell, {{product, "1"}})));
    const qint64 oldLine = *stored(id).orderLines()->first().id();
    // Both deliveries start with a copy of the same order line and differ only in state, so what
    // happens to them afterwards depends on that state.
    const qint64 cancelled = delivery(id, oldLine, "1", DeliveryStatus::canceled);
    const qint64 pending = delivery(id, oldLine, "1", DeliveryStatus::pending);
    const qint64 invoice = invoiceRow(id, "draft");
    // invoiceRow() writes only the header, so the invoice line that refers to the old order line
    // is inserted by hand.
    await(
        db().insert("INSERT INTO \"Invoice_line\" (\"invoice_ID\", \"Order_line_ID\", "
                    "\"Product_ID\", \"Description\", \"Quantity\", \"Discount\", "
                    "\"Total_amount\", \"UnitOfMesure\", \"Unit_price\") VALUES (?, ?, ?, 'Old', "
                    "'1', '0', '10', 'unit', '10')",
                    invoice, oldLine, product));

    await(sales.updateOrder(OrderModel(
        {.id = id,
         .orderType = OrderType::sell,
         .orderLines = linesOf({{product, "2", "A", "20"}, {product, "3", "B", "30"}})})));

    const QList<OrderLineModel> lines = *stored(id).orderLines();
    ASSERT_EQ(lines.size(), 2);
    const SqlRows onDelivery =
        await(db().select("SELECT \"delivery_id\" AS d, \"Order_Line_ID\" AS line, \"state\" AS s, "
                          "\"Quantity_To_Deliver\" AS q FROM \"Delivery_line\" ORDER BY \"ID\""));
    ASSERT_EQ(onDelivery.size(), 2);  // the old lines' copies are gone, the cancelled one's too
    // Delivery rows are sorted by ID and compared by position with the order lines, so the copies
    // must also be made in the order of the lines. The ID of the cancelled delivery is printed on
    // failure to show whether a copy went there.
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(onDelivery[i].value("d").toLongLong(), pending) << cancelled;
        EXPECT_EQ(onDelivery[i].value("line").toLongLong(), *lines[i].id());
        EXPECT_EQ(onDelivery[i].value("s").toString(), "pending");
        // The quantity is parsed before it is compared, so the check is on the number and not on
        // how its text is written.
        EXPECT_EQ(Decimal::parse(onDelivery[i].value("q").toString()), lines[i].quantity());
    }
    const std::optional<InvoiceModel> billed = await(sales.getInvoice(invoice));
    ASSERT_TRUE(billed);
    ASSERT_EQ(billed->invoiceLines()->size(), 2);
    EXPECT_EQ(billed->invoiceLines()->at(1).description(), "B");
    EXPECT_EQ(billed->invoiceLines()->at(1).orderLineID(), lines[1].id());
    // The invoice total follows from the copied lines, 20 + 30 = 50; the old line's 10 no longer
    // counts.
    EXPECT_EQ(billed->totalAmount(), d("50"));
}

// Once goods have left or an invoice is confirmed, the lines are what those documents were based
// on, so an update that brings new lines is refused as a whole.
TEST_F(OrdersTest, LinesOfAnOrderShippedOrBilledAreNotReplaced) {
    struct Case {
        const char* what;
        // An empty optional or a null pointer means that no such document is made, so each case
        // has exactly one reason to be refused.
        std::optional<DeliveryStatus> delivery;
        const char* invoice;
    };
    const QList<Case> cases = {{"sent delivery", DeliveryStatus::sent, nullptr},
                               {"delivered", DeliveryStatus::done, nullptr},
                               {"returned", DeliveryStatus::partiallyReturned, nullptr},
                               {"confirmed invoice", std::nullopt, "confirmed"},
                               {"paid invoice", std::nullopt, "paid"}};
    const qint64 product = stocked("100");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each round makes a new order that stays a draft, so the refusal comes from its delivery
        // or invoice and not from its own state.
        const qint64 id = await(sales.addOrder(newOrder(OrderType::sell, {{product, "1"}})));
        const qint64 line = *stored(id).orderLines()->first().id();
        if (c.delivery) delivery(id, line, "1", *c.delivery);
        if (c.invoice) invoiceRow(id, c.invoice);
        // The reference changes together with the lines, so the checks below can tell whether the
        // header was written in spite of the refusal.
        const QString failure = failureOf(sales.updateOrder(OrderModel(
            {.id = id, .orderRef = "changed", .orderLines = linesOf({{product, "5"}})})));
        EXPECT_EQ(failure, QStringLiteral("The lines of order %1 cannot be replaced: goods of it "
                                          "were sent or its invoice is confirmed.")
                               .arg(id));
        const OrderModel after = stored(id);
        EXPECT_EQ(after.orderRef(), "CMD/1/2026");
        ASSERT_EQ(after.orderLines()->size(), 1);
        EXPECT_EQ(after.orderLines()->first().id(), line);
    }
}

// A credit note reckons with the order as it was credited: an order that has one, named by the
// credit note's header or by its lines, is not changed at all, and none of its lines go.
TEST_F(OrdersTest, ACreditNoteKeepsItsOrderAndItsLines) {
    const qint64 product = stocked("100");
    // An invoice line naming the order line, as a credit note (or an invoice) writes it.
    const auto creditLine = [this, product](qint64 invoice, qint64 orderLine) {
        await(
            db().insert("INSERT INTO \"Invoice_line\" (\"Description\", \"Quantity\", "
                        "\"Discount\", \"Total_amount\", \"UnitOfMesure\", \"Unit_price\", "
                        "\"invoice_ID\", \"Order_line_ID\", \"Product_ID\") VALUES ('line', "
                        "'1', '0', '10', 'unit', '10', ?, ?, ?)",
                        invoice, orderLine, product));
    };
    const auto creditLines = [this](qint64 creditNote) {
        return count(QStringLiteral("\"Invoice_line\" WHERE \"invoice_ID\" = %1").arg(creditNote));
    };

    struct Case {
        const char* what;
        bool withLines;
    };
    // The second case passes no lines at all. That would be allowed for an order with a sent
    // delivery only if the header could change; with a credit note even the header is closed.
    const Case cases[] = {{"new lines", true}, {"the header alone", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const qint64 id = await(sales.addOrder(newOrder(OrderType::sell, {{product, "1"}})));
        const qint64 line = *stored(id).orderLines()->first().id();
        // The invoice is cancelled, not confirmed, so the refusal has to come from the credit note
        // and the message below must name it.
        invoiceRow(id, "canceled");
        const qint64 credit = invoiceRow(id, "confirmed", "creditNote", "AV/1/2026");
        creditLine(credit, line);
        std::optional<QList<OrderLineModel>> lines;
        if (c.withLines) lines = linesOf({{product, "5"}});
        const OrderModel change({.id = id, .orderRef = "changed", .orderLines = lines});
        EXPECT_EQ(
            failureOf(sales.updateOrder(change)),
            QStringLiteral("Order %1 cannot be changed: a credit note was made on it.").arg(id));
        const OrderModel after = stored(id);
        EXPECT_EQ(after.orderRef(), "CMD/1/2026");
        EXPECT_EQ(after.orderLines()->first().id(), line);
        // The credit note's line must survive as well, since it refers to the order line by ID.
        EXPECT_EQ(creditLines(credit), 1);
    }

    // A credit note stored under no order (as another device may send it) is found by its lines:
    // the order is kept, and so are the lines of the credit note and of the draft invoice.
    const qint64 id = await(sales.addOrder(newOrder(OrderType::sell, {{product, "1"}})));
    const qint64 line = *stored(id).orderLines()->first().id();
    // The lines of a draft invoice are normally replaced along with those of the order, so its
    // untouched line below shows that the refusal came before any such copying.
    const qint64 draft = invoiceRow(id, "draft");
    creditLine(draft, line);
    // No order ID is given here, so the order line named by the credit note's line is the only
    // link back to the order.
    const qint64 loose = await(db().insert(
        "INSERT INTO \"Invoice\" (\"Invoice_ref\", \"Discount\", \"Payment_term\", "
        "\"Payment_mode\", \"Invoice_state\", \"Kind\") VALUES ('AV/2/2026', '0', 'immediat', "
        "'cash', 'confirmed', 'creditNote')"));
    creditLine(loose, line);
    EXPECT_EQ(failureOf(sales.updateOrder(
                  OrderModel({.id = id, .orderLines = linesOf({{product, "2"}})}))),
              QStringLiteral("Order %1 cannot be changed: a credit note was made on it.").arg(id));
    EXPECT_EQ(stored(id).orderLines()->first().id(), line);
    EXPECT_EQ(creditLines(loose), 1);
    EXPECT_EQ(creditLines(draft), 1);
}

// The failure is provoked in the middle of the update, after the checks have passed, to show that
// the stock, the header, the lines and the delivery copies are undone together.
TEST_F(OrdersTest, AFailingLineInsertLeavesTheOrderAndItsLinesAsTheyWere) {
    const qint64 product = stocked("10");
    const qint64 id = await(sales.addOrder(newOrder(OrderType::sell, {{product, "2"}})));
    await(sales.confirmOrder(id));
    const qint64 line = *stored(id).orderLines()->first().id();
    const qint64 pending = delivery(id, line, "2", DeliveryStatus::pending);
    // This has to come after addOrder(), which inserts into the same table and would fail too.
    breakWrites("Order_line", "INSERT");

    // Five are within reach, 2 reserved and 8 free, so the stock check lets the update through and
    // the broken insert is what stops it.
    const QString failure =
        failureOf(sales.updateOrder(OrderModel({.id = id,
                                                .orderRef = "CMD/7/2026",
                                                .orderState = OrderStatus::confirmed,
                                                .orderLines = linesOf({{product, "5"}})})));
    // Only the prefix and the cause are compared, because the text between them comes from the
    // database layer.
    EXPECT_TRUE(failure.startsWith("Failed to update order: ")) << failure.toStdString();
    EXPECT_TRUE(failure.contains("disk full")) << failure.toStdString();
    const OrderModel after = stored(id);
    EXPECT_EQ(after.orderRef(), "CMD/1/2026");
    ASSERT_EQ(after.orderLines()->size(), 1);
    EXPECT_EQ(after.orderLines()->first().id(), line);
    EXPECT_EQ(after.orderLines()->first().quantity(), d("2"));
    EXPECT_EQ(figures(product), StoredFigures("8", "2"));  // the reservation rolled back too
    // The delivery still has its copy of the old line, so its removal was rolled back as well.
    EXPECT_EQ(await(db().select("SELECT count(*) AS n FROM \"Delivery_line\" WHERE "
                                "\"delivery_id\" = ?",
                                pending))
                  .value(0)
                  .value("n")
                  .toLongLong(),
              1);
}

// Deletion needs a stored order that is a draft and has no origin. Each ID in the loop misses one
// of these conditions, and the message is the same for all three.
TEST_F(OrdersTest, DeleteIsRefusedUnlessTheOrderIsAnOwnDraft) {
    const qint64 product = stocked("10");
    const qint64 confirmed = await(sales.addOrder(newOrder(OrderType::sell, {{product, "1"}})));
    await(sales.confirmOrder(confirmed));
    const qint64 market = await(sales.addOrder(newOrder(OrderType::sell, {{product, "1"}})));
    // The order is still a draft here; setting the origin is the only thing that makes it differ
    // from one that may be deleted.
    await(db().update("UPDATE \"Order\" SET \"Origin\" = 'tamsira' WHERE \"ID\" = ?", market))
        .ignored();
    for (const qint64 id : {confirmed, market, market + 100}) {
        EXPECT_FALSE(await(sales.canDeleteOrder(id)));
        EXPECT_EQ(failureOf(sales.deleteOrder(id)),
                  QStringLiteral("Can't delete order with ID: %1").arg(id));
    }
    // Two orders with one line each were added, so both counts must still be 2, and a refused
    // deletion must not announce anything either.
    EXPECT_EQ(count("\"Order\""), 2);
    EXPECT_EQ(count("\"Order_line\""), 2);
    EXPECT_TRUE(deliveredEvents().isEmpty());
}

// Events are compared as a complete, ordered list: the lines in their stored order, then the order
// itself. An extra event, or one about the order that is kept, would fail the test.
TEST_F(OrdersTest, DeleteRemovesTheLinesThenTheOrderAndTellsTheBusAfterwards) {
    const qint64 product = stocked("10");
    const qint64 id =
        await(sales.addOrder(newOrder(OrderType::sell, {{product, "1"}, {product, "2"}})));
    // Read before the deletion, because the IDs expected in the events cannot be looked up once
    // the rows are gone.
    const QList<OrderLineModel> lines = *stored(id).orderLines();
    const qint64 kept =
        await(sales.addOrder(newOrder(OrderType::sell, {{product, "1"}}, "CMD/2/2026")));
    EXPECT_TRUE(await(sales.canDeleteOrder(id)));
    await(sales.deleteOrder(id));
    EXPECT_FALSE(await(sales.getOrder(id)));
    EXPECT_EQ(stored(kept).orderLines()->size(), 1);
    EXPECT_EQ(deliveredEvents(), QStringList({QStringLiteral("order line %1").arg(*lines[0].id()),
                                              QStringLiteral("order line %1").arg(*lines[1].id()),
                                              QStringLiteral("order %1 CMD/1/2026").arg(id)}));
}

// A deletion is only final when the outermost transaction commits, so events must wait for that
// and be dropped when it rolls back.
TEST_F(OrdersTest, DeleteInsideAnOuterTransactionThatRollsBackTellsNobody) {
    const qint64 product = stocked("10");
    const qint64 id = await(sales.addOrder(newOrder(OrderType::sell, {{product, "1"}})));
    // The lambda is not a coroutine itself; it only starts deleteThenFail(), whose parameters hold
    // the copied ID and the references. Nothing then depends on the lambda's captures after it has
    // returned.
    EXPECT_ANY_THROW(await(
        db().transaction([this, id](Transaction& tx) { return deleteThenFail(sales, id, tx); })));
    EXPECT_TRUE(await(sales.getOrder(id)));
    // deliveredEvents() runs the event loop first, so an event still waiting in the queue would
    // show up here.
    EXPECT_TRUE(deliveredEvents().isEmpty());
}

}  // namespace
}  // namespace kordavel::test
