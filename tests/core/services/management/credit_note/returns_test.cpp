/*
 * Checks what giving back an order, an invoice or a ticket does to stock figures, cancelled
 * quantities and deliveries. The tests store products with known figures and an order on them, add
 * deliveries or a sales document where the case needs one, make one call on the credit service and
 * read the results back from storage. A set of figures reads on the shelf, reserved, expected in.
 * Quantities not yet moved are released and recorded as cancelled on the order line, while moved
 * ones get a return delivery; a credited ticket instead puts its goods straight back on the shelf.
 */
#include "tests/core/services/management/credit_note/credit_fixture.h"

using namespace kordavel;
using namespace kordavel::test;

namespace {

// Dereferences the lines and the id unchecked, so the order must be stored already and have at
// least one line.
class OrderReturnsTest : public CreditFixture {
  protected:
    // The order's first line id.
    static qint64 firstLine(const OrderModel& order) { return *order.orderLines()->first().id(); }
};

// Taking a whole order back: what is open is released, what moved is expected back.
TEST_F(OrderReturnsTest, ReleasesWhatIsOpenAndExpectsBackWhatMoved) {
    struct Case {
        const char* name;
        OrderType type;
        // On the shelf, reserved, expected in. In the first case the 6 open units go from reserved
        // to the shelf (5 + 6 = 11, 6 - 6 = 0) and the 4 shipped ones become expected (0 + 4).
        StoredFigures before;
        // Deliveries of the line of 10 already made: (quantity, state, type).
        QList<std::tuple<const char*, DeliveryStatus, DeliveryType>> made;
        StoredFigures after;
        // The line's cancelled quantity as text, empty when nothing was still open.
        const char* cancelled;
        // One entry per delivery: reference, type and state, then the quantity and state of its
        // packages. Deliveries set up by the test have no reference, hence the leading space.
        QStringList deliveries;
        // Counts stock movements that were refused. A refusal leaves the figures as they were, yet
        // the cancelled quantity or the return delivery is still written.
        int shortfalls;
    };
    // Both done and sent count as moved, pending as still open. With no delivery at all the whole
    // 10 is open.
    const Case cases[] = {
        {"a sale of 10 with 4 shipped, 6 reserved and packaged",
         OrderType::sell,
         {"5", "6", "0"},
         {{"4", DeliveryStatus::done, DeliveryType::outgoing},
          {"6", DeliveryStatus::pending, DeliveryType::outgoing}},
         {"11", "0", "4"},
         "6",
         {" outgoing done: 4 done", " outgoing pending: 0 canceled",
          "RET-CMD/7/2026 incoming pending: 4 pending"},
         0},
        {"a sale not shipped at all",
         OrderType::sell,
         {"0", "10", "0"},
         {},
         {"10", "0", "0"},
         "10",
         {},
         0},
        {"a sale fully shipped",
         OrderType::sell,
         {"0", "0", "0"},
         {{"10", DeliveryStatus::sent, DeliveryType::outgoing}},
         {"0", "0", "10"},
         "",
         {" outgoing sent: 10 sent", "RET-CMD/7/2026 incoming pending: 10 pending"},
         0},
        {"a purchase received in full sends its goods back from the shelf",
         OrderType::buy,
         {"10", "0", "0"},
         {{"10", DeliveryStatus::done, DeliveryType::incoming}},
         {"0", "10", "0"},
         "",
         {" incoming done: 10 done", "RET-CMD/7/2026 outgoing pending: 10 pending"},
         0},
        {"a purchase not received stops expecting it",
         OrderType::buy,
         {"0", "0", "10"},
         {{"10", DeliveryStatus::pending, DeliveryType::incoming}},
         {"0", "0", "0"},
         "10",
         {" incoming pending: 0 canceled"},
         0},
        // Less reserved than the order claims: the release is refused and reported, the order
        // line still records what was cancelled.
        {"a sale whose reservation is gone",
         OrderType::sell,
         {"3", "2", "0"},
         {},
         {"3", "2", "0"},
         "10",
         {},
         1},
        // Shipping a purchase back needs the goods on the shelf.
        {"a purchase whose goods are no longer there",
         OrderType::buy,
         {"4", "0", "0"},
         {{"10", DeliveryStatus::done, DeliveryType::incoming}},
         {"4", "0", "0"},
         "",
         {" incoming done: 10 done", "RET-CMD/7/2026 outgoing pending: 10 pending"},
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new product and order for each case keep figures and deliveries from leaking into the
        // next one.
        const qint64 product = variant(catalogue(), c.before);
        const OrderModel order = storeOrder({.type = c.type}, {{product, "10", "100"}});
        for (const auto& [quantity, state, type] : c.made)
            delivery(*order.id(), firstLine(order), quantity, state, type);

        // The order object was built before the deliveries were stored, so the split between open
        // and moved has to come from the stored deliveries.
        const QList<StockOutcome> shortfalls =
            await(credits.releaseOrReturnOrder(order, QStringLiteral("CMD/7/2026")));

        EXPECT_EQ(figures(product), c.after);
        EXPECT_EQ(cancelledOf(firstLine(order)), QString::fromLatin1(c.cancelled));
        EXPECT_EQ(deliveriesOf(*order.id()), c.deliveries);
        // A wrong count ends the whole test, so later cases do not run, whereas the expectations
        // above let the loop go on.
        ASSERT_EQ(shortfalls.size(), c.shortfalls);
        for (const StockOutcome& outcome : shortfalls) EXPECT_FALSE(outcome.warning().isEmpty());
    }
}

TEST_F(OrderReturnsTest, LinesThatAreNotStockOrAlreadyCancelledChangeNothing) {
    // Both products start with 5 reserved so that a mistaken release would show, as 5 on the shelf
    // and 0 reserved.
    const qint64 service = variant(catalogue(QStringLiteral("service")), {"0", "5", "0"});
    const qint64 cancelled = variant(catalogue(), {"0", "5", "0"});
    const OrderModel order = storeOrder({}, {{service, "5", "50"}, {cancelled, "5", "50"}});
    const qint64 cancelledLine = *order.orderLines()->at(1).id();
    await(db().update("UPDATE \"Order_line\" SET \"Cancelled_quantity\" = '5' WHERE \"ID\" = ?",
                      cancelledLine))
        .ignored();

    // The order is read again because the object in memory predates the direct update of the
    // cancelled quantity.
    const QList<StockOutcome> shortfalls =
        await(credits.releaseOrReturnOrder(*await(sales.getOrder(*order.id())), "CMD/7/2026"));

    EXPECT_TRUE(shortfalls.isEmpty());
    EXPECT_EQ(figures(service), StoredFigures("0", "5", "0"));
    EXPECT_EQ(figures(cancelled), StoredFigures("0", "5", "0"));
    EXPECT_EQ(cancelledOf(*order.orderLines()->first().id()), QString());
    // Still 5: cancelling the line a second time would have raised it or moved stock.
    EXPECT_EQ(cancelledOf(cancelledLine), QStringLiteral("5"));
    EXPECT_TRUE(deliveriesOf(*order.id()).isEmpty());
}

// A partial credit releases from the open part first and cuts the newest packages of the line.
TEST_F(OrderReturnsTest, PartialCreditsReleaseFirstAndShareOneReturnDelivery) {
    const qint64 a = variant(catalogue(), {"0", "10", "0"});
    const qint64 b = variant(catalogue(), {"0", "0", "0"});
    const qint64 c = variant(catalogue(), {"0", "0", "0"});
    const OrderModel order = storeOrder({.mode = PaymentMode::check},
                                        {{a, "10", "100"}, {b, "5", "50"}, {c, "4", "40"}});
    const QList<OrderLineModel>& lines = *order.orderLines();
    // Creation order matters: the package of 4 is the newer one, so the cut has to start there and
    // leave the 6 alone.
    delivery(*order.id(), *lines[0].id(), "6", DeliveryStatus::pending);
    delivery(*order.id(), *lines[0].id(), "4", DeliveryStatus::pending);
    delivery(*order.id(), *lines[1].id(), "5", DeliveryStatus::done);
    delivery(*order.id(), *lines[2].id(), "4", DeliveryStatus::done);
    const qint64 invoice = storeInvoice(order);

    // Keyed by invoice line id, not order line id; each credit covers just part of its line.
    QHash<qint64, Decimal> quantities{{invoiceLine(invoice, 0), d("3")},
                                      {invoiceLine(invoice, 1), d("2")},
                                      {invoiceLine(invoice, 2), d("1")}};
    const CreditNoteResult credit =
        await(credits.creditInvoice(invoice, CreditRequest{.quantities = quantities}));

    EXPECT_TRUE(credit.shortfalls.isEmpty());
    // The 3 credited units were all still open: 0 + 3 on the shelf, 10 - 3 reserved.
    EXPECT_EQ(figures(a), StoredFigures("3", "7", "0"));
    // These 2 units had already shipped, so they are expected back and the shelf does not change
    // yet.
    EXPECT_EQ(figures(b), StoredFigures("0", "0", "2"));
    EXPECT_EQ(figures(c), StoredFigures("0", "0", "1"));
    EXPECT_EQ(cancelledOf(*lines[0].id()), QStringLiteral("3"));
    EXPECT_EQ(cancelledOf(*lines[1].id()), QString());
    // The newest package drops from 4 to 1, and the finished deliveries keep their quantities.
    // Both shipped lines come back in a single delivery, with one package per line.
    EXPECT_EQ(deliveriesOf(*order.id()),
              (QStringList{" outgoing pending: 6 pending", " outgoing pending: 1 pending",
                           " outgoing done: 5 done", " outgoing done: 4 done",
                           "RET-" + av(1) + " incoming pending: 2 pending, 1 pending"}));
}

TEST_F(OrderReturnsTest, ACreditedTicketPutsItsStockGoodsBackOnTheShelf) {
    const qint64 goods = variant(catalogue(), {"1", "0", "0"});
    const qint64 service = variant(catalogue(QStringLiteral("service")), {"0", "0", "0"});
    const OrderModel order = storeOrder({}, {{goods, "2", "20"}, {service, "1", "5"}});
    const qint64 ticket = storeTicket(order);

    const CreditNoteResult credit = await(credits.creditTicket(ticket));

    EXPECT_TRUE(credit.shortfalls.isEmpty());
    // The 2 units sold are added at once, 1 + 2 = 3, with nothing left as expected.
    EXPECT_EQ(figures(goods), StoredFigures("3", "0", "0"));
    EXPECT_EQ(figures(service), StoredFigures("0", "0", "0"));
    // No return delivery is awaited and no quantity counts as cancelled, since the goods are
    // already back.
    EXPECT_TRUE(deliveriesOf(*order.id()).isEmpty());
    EXPECT_EQ(cancelledOf(*order.orderLines()->first().id()), QString());
}

}  // namespace
