/*
 * Checks what the steps in the life of an order do to the stored stock figures: confirming,
 * changing lines, shipping, packaging and handing over. Each figure test gives a variant its
 * starting figures, stores an order, runs the step and reads the figures back from the database.
 * Confirming reserves for a sale and expects goods for a purchase; shipping and handing over later
 * use up those same figures. A sale that lacks stock is refused with an exception, while a release
 * or shipment that falls short is returned as an outcome.
 */
#include "tests/core/services/management/stock/stock_fixture.h"

using namespace kordavel;
using kordavel::test::await;
using kordavel::test::d;
using kordavel::test::StoredFigures;

namespace {

// The helpers read one stored figure as text. An empty optional means the column is still null,
// which the tests keep apart from "0": it shows that a figure was not written at all.
class OrderStockTest : public kordavel::test::StockFixture {
  protected:
    std::optional<QString> available(qint64 id) { return figures(id).available; }
    std::optional<QString> reserved(qint64 id) { return figures(id).reserved; }
    std::optional<QString> incoming(qint64 id) { return figures(id).incoming; }
};

// A sale that the stock cannot cover names every short product and reserves nothing, the
// covered products included.
TEST_F(OrderStockTest, AShortSaleThrowsTheShortagesAndReservesNothing) {
    const qint64 widget = stocked("3");
    const qint64 bolt = stocked("10");
    // The widget lacks 2 units while the bolt is well covered, so one shortage is expected. The
    // spaces around the description must be gone from the label and the message.
    const OrderModel sale =
        order(OrderType::sell, {{widget, "5", nullptr, "  Widget "}, {bolt, "2", nullptr, "Bolt"}});
    try {
        await(orders.onConfirm(sale));
        FAIL() << "no shortage";
    } catch (const InsufficientStockException& error) {
        ASSERT_EQ(error.shortages().size(), 1);
        EXPECT_EQ(error.shortages()[0].label(), "Widget");
        EXPECT_EQ(error.shortages()[0].needed(), d("5"));
        EXPECT_EQ(error.shortages()[0].available(), d("3"));
        EXPECT_EQ(error.message(), "Not enough stock: Widget (ordered 5, available 3)");
    }
    EXPECT_EQ(available(bolt), "10");
    EXPECT_EQ(reserved(bolt), std::nullopt);
    EXPECT_EQ(available(widget), "3");
}

// How a short product is named, and how its need adds up over its lines.
TEST_F(OrderStockTest, ShortagesSumTheLinesAndNameTheProduct) {
    struct Case {
        const char* name;
        QList<std::tuple<const char*, const char*, const char*>> lines;  // qty, cancelled, text
        const char* description;                                         // of the variant
        const char* expected;  // the message; empty: no shortage
    };
    // The variant has 4 available in each case. The need is summed over the lines less the
    // cancelled units: 5 + 1 = 6 is short, while 6 - 2 = 4 and 2 + 2 = 4 just fit. A blank
    // description falls back to the variant's, and without that to the product id.
    const Case cases[] = {
        {"blank descriptions use the variant's",
         {{"5", nullptr, "  "}, {"1", nullptr, ""}},
         "Red mug",
         "Not enough stock: Red mug (ordered 6, available 4)"},
        {"the later description wins",
         {{"3", nullptr, "First"}, {"3", nullptr, "Second"}},
         "Mug",
         "Not enough stock: Second (ordered 6, available 4)"},
        {"no description anywhere",
         {{"5", nullptr, ""}},
         nullptr,
         "Not enough stock: #%1 (ordered 5, available 4)"},
        {"cancelled units are not needed", {{"6", "2", "Mug"}}, "Mug", ""},
        {"exactly what is available", {{"2", nullptr, "Mug"}, {"2", nullptr, ""}}, "Mug", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const qint64 id =
            variant(catalogue(), {QStringLiteral("4")},
                    c.description ? std::optional(QString::fromUtf8(c.description)) : std::nullopt);
        QList<Line> lines;
        for (const auto& [quantity, cancelled, text] : c.lines)
            lines.append({id, quantity, cancelled, text});
        const OrderModel sale = order(OrderType::sell, lines);
        // Without a shortage the whole 4 must move from available to reserved.
        if (!*c.expected) {
            EXPECT_TRUE(await(orders.onConfirm(sale)).isEmpty());
            EXPECT_EQ(available(id), "0");
            EXPECT_EQ(reserved(id), "4");
            continue;
        }
        try {
            await(orders.onConfirm(sale));
            // Unlike FAIL, this records the failure without leaving the test, so the remaining
            // cases still run.
            ADD_FAILURE() << "no shortage";
        } catch (const InsufficientStockException& error) {
            // The id is known only once the variant is stored, so the table holds a placeholder
            // that is filled in here.
            EXPECT_EQ(error.message(), QString::fromUtf8(c.expected).arg(id));
        }
        EXPECT_EQ(available(id), "4");
    }
}

// A purchase expects its goods without looking at the stock; service lines and fully cancelled
// lines move nothing.
TEST_F(OrderStockTest, ConfirmingMovesOnlyStockProductsWithSomethingToMove) {
    const qint64 crate = stocked("0");
    const qint64 repair = variant(catalogue(QStringLiteral("service")), {QStringLiteral("0")});
    const qint64 cancelled = stocked("0");
    // Taken after the variants are stored, so that the difference below comes from the
    // confirmation alone: one journal row, for the crate.
    const qint64 deltas = count("\"StockDelta\"");
    const OrderModel purchase =
        order(OrderType::buy, {{crate, "10"}, {repair, "1"}, {cancelled, "2", "2"}});
    EXPECT_TRUE(await(orders.onConfirm(purchase)).isEmpty());
    EXPECT_EQ(incoming(crate), "10");
    EXPECT_EQ(incoming(repair), std::nullopt);
    EXPECT_EQ(incoming(cancelled), std::nullopt);
    EXPECT_EQ(count("\"StockDelta\""), deltas + 1);

    // Both products have 0 available, yet the sale passes: a service is not checked against the
    // stock, and the other line has nothing left after its cancelled unit.
    const OrderModel sale = order(OrderType::sell, {{repair, "3"}, {cancelled, "1", "1"}});
    EXPECT_TRUE(await(orders.onConfirm(sale)).isEmpty());
    EXPECT_EQ(reserved(repair), std::nullopt);
    EXPECT_EQ(reserved(cancelled), std::nullopt);
}

// The stored lines are compared with the new ones and the difference alone is moved, so lines that
// stay the same must leave the figures as they are.
TEST_F(OrderStockTest, ChangingAConfirmedOrderMovesTheDifference) {
    struct Case {
        const char* name;
        OrderType type;
        const char* before;
        const char* after;
        StoredFigures start;
        StoredFigures end;
        bool shortage;
    };
    // Takes the figures in the order available, reserved, expected.
    const auto f = [](const char* a, const char* r, const char* p) {
        return StoredFigures{QString::fromLatin1(a), QString::fromLatin1(r),
                             QString::fromLatin1(p)};
    };
    // The starting figures are those of an order already confirmed with the old quantity. A sale
    // going from 5 to 3 gives 2 back: reserved 5 becomes 3 and available 0 becomes 2. Going from 3
    // to 5 needs 2 more, which 1 available cannot cover. A purchase moves its expected figure
    // alone.
    const Case cases[] = {
        {"a sale goes down", OrderType::sell, "5", "3", f("0", "5", "0"), f("2", "3", "0"), false},
        {"a sale goes up within the stock", OrderType::sell, "3", "5", f("2", "3", "0"),
         f("0", "5", "0"), false},
        {"a sale goes up beyond the stock", OrderType::sell, "3", "5", f("1", "3", "0"),
         f("1", "3", "0"), true},
        {"the same lines again", OrderType::sell, "3", "3", f("0", "3", "0"), f("0", "3", "0"),
         false},
        {"a purchase goes up", OrderType::buy, "3", "5", f("0", "0", "3"), f("0", "0", "5"), false},
        {"a purchase goes down", OrderType::buy, "5", "1", f("0", "0", "5"), f("0", "0", "1"),
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const qint64 id = variant(catalogue(), c.start);
        const OrderModel stored = order(c.type, {{id, c.before}});
        const QList<OrderLineModel> newLines = {
            stored.orderLines()->first().copyWith({.quantity = d(c.after)})};
        if (c.shortage) {
            try {
                await(orders.onLinesChanged(stored, *stored.orderLines(), newLines));
                ADD_FAILURE() << "no shortage";
            } catch (const InsufficientStockException& error) {
                // The increase is what has to be available, not the new total.
                ASSERT_EQ(error.shortages().size(), 1);
                EXPECT_EQ(error.shortages()[0].needed(), d("2"));
                EXPECT_EQ(error.shortages()[0].available(), d("1"));
            }
        } else {
            EXPECT_TRUE(
                await(orders.onLinesChanged(stored, *stored.orderLines(), newLines)).isEmpty());
        }
        // Also reached after a shortage, where the end figures equal the start: a refused change
        // writes nothing.
        EXPECT_EQ(figures(id), c.end);
    }
}

// A product that left the order releases what it had reserved, and a release beyond what is
// reserved is handed back instead of being lost in the log.
TEST_F(OrderStockTest, AChangeReturnsTheReleasesThatFellShort) {
    // The order holds 3 mugs but just 1 is reserved, so releasing 3 falls short and comes back
    // with 1 held. That does not stop the change: the 4 cups that replace the mugs are still
    // reserved.
    const qint64 mug = variant(catalogue(), {QStringLiteral("0"), QStringLiteral("1")});
    const qint64 cup = stocked("4");
    const OrderModel stored = order(OrderType::sell, {{mug, "3"}});
    const QList<StockOutcome> short_ = await(orders.onLinesChanged(
        stored, *stored.orderLines(), {OrderLineModel({.productId = cup, .quantity = d("4")})}));
    ASSERT_EQ(short_.size(), 1);
    EXPECT_EQ(short_[0].request.productId, mug);
    EXPECT_EQ(short_[0].request.operation, StockOperation::releaseReserved);
    EXPECT_EQ(short_[0].held, d("1"));
    EXPECT_EQ(figures(cup), (StoredFigures{"0", "4", std::nullopt}));
}

// Two sales of the same last units confirmed at once: one reserves them, the other is short.
TEST_F(OrderStockTest, TwoConfirmationsOfTheLastUnitsAtOnceReserveOnce) {
    const qint64 last = stocked("5", "Last units");
    const OrderModel a = order(OrderType::sell, {{last, "4"}});
    const OrderModel b = order(OrderType::sell, {{last, "3"}});
    // Both confirmations are started before either is awaited, because a QCoro task begins running
    // when it is called. Awaiting the first before starting the second would no longer test them
    // against each other.
    QCoro::Task<QList<StockOutcome>> first = orders.onConfirm(a);
    QCoro::Task<QList<StockOutcome>> second = orders.onConfirm(b);
    int confirmed = 0;
    int short_ = 0;
    for (QCoro::Task<QList<StockOutcome>>* task : {&first, &second}) {
        try {
            EXPECT_TRUE(await(std::move(*task)).isEmpty());
            ++confirmed;
        } catch (const InsufficientStockException& error) {
            ++short_;
            EXPECT_EQ(error.shortages()[0].label(), "Last units");
        }
    }
    EXPECT_EQ(confirmed, 1);
    EXPECT_EQ(short_, 1);
    // 4 and 3 do not both fit into 5. The figures show that the confirmation started first won: 5
    // - 4 = 1 is left available and 4 are reserved.
    EXPECT_EQ(figures(last), (StoredFigures{"1", "4", std::nullopt}));
}

// What remains is what no sent or delivered delivery of the order's own direction carries.
TEST_F(OrderStockTest, ShippingTheRestCountsOnlySentAndDeliveredGoods) {
    const qint64 mug = variant(catalogue(), {QStringLiteral("1"), QStringLiteral("5")});
    const OrderModel sale = order(OrderType::sell, {{mug, "5"}});
    const qint64 line = *sale.orderLines()->first().id();
    // Of these four deliveries the sent one alone counts, which leaves 5 - 2 = 3. The pending and
    // cancelled ones have not moved goods out, and the last runs against the direction of a sale.
    delivery(*sale.id(), line, "2", DeliveryStatus::sent);
    delivery(*sale.id(), line, "1", DeliveryStatus::pending);
    delivery(*sale.id(), line, "1", DeliveryStatus::canceled);
    delivery(*sale.id(), line, "1", DeliveryStatus::done, DeliveryType::incoming);
    const ProductQuantities left = await(orders.remaining(sale));
    EXPECT_EQ(left.products(), QList<qint64>{mug});
    EXPECT_EQ(left.value(mug), d("3"));
    // The 3 units come out of the reserved figure, 5 - 3 = 2, and the available unit is left
    // alone.
    EXPECT_TRUE(await(orders.shipRemaining(sale)).isEmpty());
    EXPECT_EQ(figures(mug), (StoredFigures{"1", "2", std::nullopt}));

    // Fully delivered, so there is nothing to ship and the figures must stay as the first order
    // left them.
    const OrderModel done = order(OrderType::sell, {{mug, "2"}});
    delivery(*done.id(), *done.orderLines()->first().id(), "2", DeliveryStatus::done);
    EXPECT_TRUE(await(orders.remaining(done)).isEmpty());
    EXPECT_TRUE(await(orders.shipRemaining(done)).isEmpty());
    EXPECT_EQ(figures(mug), (StoredFigures{"1", "2", std::nullopt}));
}

// A till sale of goods that were never reserved nor available still ships; the part that was
// not in stock comes back to the caller.
TEST_F(OrderStockTest, ShippingBeyondTheStockIsReturnedToTheCaller) {
    // The 5 units take the 1 reserved, then the 1 available; the other 3 are shipped without stock
    // behind them and are reported as unrecorded.
    const qint64 mug = variant(catalogue(), {QStringLiteral("1"), QStringLiteral("1")});
    const OrderModel sale = order(OrderType::sell, {{mug, "5"}});
    const QList<StockOutcome> short_ = await(orders.shipRemaining(sale));
    ASSERT_EQ(short_.size(), 1);
    EXPECT_EQ(short_[0].unrecorded, d("3"));
    EXPECT_EQ(figures(mug), (StoredFigures{"0", "0", std::nullopt}));
}

// Packaging works line by line, not by product: the two mug lines get delivery lines of their own,
// and the service line gets none.
TEST_F(OrderStockTest, PackagingMakesOnePendingDeliveryOfWhatIsNotPackaged) {
    const qint64 mug = stocked("10");
    const qint64 repair = variant(catalogue(QStringLiteral("service")));
    const OrderModel sale = order(OrderType::sell, {{mug, "5", "1"}, {repair, "1"}, {mug, "2"}});
    const qint64 first = *sale.orderLines()->at(0).id();
    const qint64 third = *sale.orderLines()->at(2).id();
    // Unlike the remaining quantity above, packaging counts pending deliveries, even one without a
    // direction: the first line has 5 - 1 cancelled - 1 packaged = 3 left. The cancelled delivery
    // does not count, so the third line still needs its full 2.
    delivery(*sale.id(), first, "1", DeliveryStatus::pending, std::nullopt);
    delivery(*sale.id(), third, "2", DeliveryStatus::canceled);

    const std::optional<qint64> id = await(orders.package(sale, "DEL/4/2026"));
    ASSERT_TRUE(id);
    const SqlRows header = await(db().select(
        "SELECT \"Delivery_ref\" AS ref, \"DeliveryType\" AS type, \"state\" AS state FROM "
        "\"Delivery\" WHERE \"ID\" = ?",
        *id));
    EXPECT_EQ(header[0].value("ref").toString(), "DEL/4/2026");
    EXPECT_EQ(header[0].value("type").toString(), "outgoing");
    EXPECT_EQ(header[0].value("state").toString(), "pending");
    const SqlRows lines = await(db().select(
        "SELECT \"Order_Line_ID\" AS line, \"Quantity_To_Deliver\" AS q, \"state\" AS state "
        "FROM \"Delivery_line\" WHERE \"delivery_id\" = ? ORDER BY \"ID\"",
        *id));
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0].value("line").toLongLong(), first);
    EXPECT_EQ(lines[0].value("q").toString(), "3");
    EXPECT_EQ(lines[1].value("line").toLongLong(), third);
    EXPECT_EQ(lines[1].value("q").toString(), "2");
    EXPECT_EQ(lines[1].value("state").toString(), "pending");
    // Packaging prepares the goods without moving them, so the stock is as before.
    EXPECT_EQ(figures(mug).available, "10");

    // The first call packaged all that was left. A second one must return nothing and must not
    // store an empty delivery.
    const qint64 made = count("\"Delivery\"");
    EXPECT_FALSE(await(orders.package(sale, "DEL/5/2026")));
    EXPECT_EQ(count("\"Delivery\""), made);
}

// A purchase confirmed and handed over: its goods arrive, the delivery is done at once and
// the order is blocked.
TEST_F(OrderStockTest, HandingAPurchaseOverReceivesItsGoods) {
    const qint64 crate = stocked("2");
    const OrderModel purchase = order(OrderType::buy, {{crate, "10"}});
    await(orders.onConfirm(purchase));
    EXPECT_EQ(incoming(crate), "10");
    const std::optional<HandOverResult> result = await(orders.handOver(purchase, "DEL/1/2026"));
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->shortfalls.isEmpty());
    // The 10 expected units become stock: 2 + 10 = 12 available and 0 expected. Reserved stays
    // null, since a purchase does not touch it.
    EXPECT_EQ(figures(crate), (StoredFigures{"12", std::nullopt, "0"}));
    const SqlRows delivered = await(db().select(
        "SELECT d.\"DeliveryType\" AS type, d.\"state\" AS state, dl.\"state\" AS lineState "
        "FROM \"Delivery\" d JOIN \"Delivery_line\" dl ON dl.\"delivery_id\" = d.\"ID\" WHERE "
        "d.\"ID\" = ?",
        result->deliveryId));
    EXPECT_EQ(delivered[0].value("type").toString(), "incoming");
    EXPECT_EQ(delivered[0].value("state").toString(), "done");
    EXPECT_EQ(delivered[0].value("lineState").toString(), "done");
    EXPECT_EQ(await(db().select("SELECT \"Order_state\" AS s FROM \"Order\" WHERE \"ID\" = ?",
                                *purchase.id()))
                  .value(0)
                  .value("s")
                  .toString(),
              "blocked");
    // The same model is passed again, and a second hand-over must give no result instead of
    // receiving the goods twice.
    EXPECT_FALSE(await(orders.handOver(purchase, "DEL/2/2026")));
}

// A failure at any step of a hand-over leaves no delivery, no stock change and the order as
// it was.
TEST_F(OrderStockTest, AFailedHandOverLeavesNothing) {
    // Each round makes another step fail, with a variant and an order of its own. The later the
    // step, the more has already been written in the transaction and has to be undone.
    for (const char* step : {"add", "sent", "block", "stock"}) {
        SCOPED_TRACE(step);
        const qint64 mug = variant(catalogue(), {QStringLiteral("1"), QStringLiteral("4")});
        const OrderModel sale = order(OrderType::sell, {{mug, "4"}});
        deliveries.failing = QString::fromLatin1(step);
        invoices.failing = QString::fromLatin1(step) == "block";
        // Nothing in the loop lifts this again, so this step has to stay last. It also comes after
        // the variant and the order are stored, so that the hand-over is what meets the failure.
        if (QString::fromLatin1(step) == "stock") breakWrites("Product");
        const qint64 made = count("\"Delivery\"");
        EXPECT_ANY_THROW(await(orders.handOver(sale, "DEL/9/2026")));
        EXPECT_EQ(count("\"Delivery\""), made);
        EXPECT_EQ(figures(mug), (StoredFigures{"1", "4", std::nullopt}));
        EXPECT_EQ(await(db().select("SELECT \"Order_state\" AS s FROM \"Order\" WHERE \"ID\" = ?",
                                    *sale.id()))
                      .value(0)
                      .value("s")
                      .toString(),
                  "confirmed");
    }
}

// Inside the caller's transaction the reservations join it: its rollback takes them back.
TEST_F(OrderStockTest, AConfirmationJoinsTheCallersTransaction) {
    const qint64 mug = stocked("5");
    const OrderModel sale = order(OrderType::sell, {{mug, "2"}});
    EXPECT_THROW(
        await(db().transaction([&](Transaction& tx) -> QCoro::Task<void> {
            // With the transaction passed in, the reservation is written as part of it. The
            // exception thrown further down must therefore undo the reservation along with the
            // order's state.
            co_await orders.onConfirm(sale, tx);
            (co_await tx.update("UPDATE \"Order\" SET \"Order_state\" = 'confirmed'")).ignored();
            throw AppException("the order could not be stored");
        })),
        AppException);
    EXPECT_EQ(figures(mug), (StoredFigures{"5", std::nullopt, std::nullopt}));
    // The same call without the exception is committed, 5 - 2 = 3 available and 2 reserved. This
    // shows that the figures above were restored by the rollback and not simply left unwritten.
    await(db().transaction(
        [&](Transaction& tx) -> QCoro::Task<void> { co_await orders.onConfirm(sale, tx); }));
    EXPECT_EQ(figures(mug), (StoredFigures{"3", "2", std::nullopt}));
}

// These four steps start from the stored order and its deliveries, so an order that was never
// saved is refused with an exception and not treated as one with nothing left to deliver.
TEST_F(OrderStockTest, AnOrderWithoutIdIsACallerError) {
    const OrderModel unsaved({.orderType = OrderType::sell});
    EXPECT_THROW(await(orders.remaining(unsaved)), AppException);
    EXPECT_THROW(await(orders.shipRemaining(unsaved)), AppException);
    EXPECT_THROW(await(orders.package(unsaved, "DEL/1/2026")), AppException);
    EXPECT_THROW(await(orders.handOver(unsaved, "DEL/1/2026")), AppException);
}

}  // namespace
