// Shipping, delivering, cancelling and returning deliveries: their stock effects, stock moves,
// reverse deliveries and numbers, each in one transaction.
#include "core/models/errors/model_errors.h"
#include "core/services/management/current_context/current_context_service.h"
#include "tests/apps/core/delivery/delivery_fixture.h"

namespace kordavel::test {
namespace {

class DeliveryLifeCycleTest : public DeliveryFixture {
  protected:
    // Counts only moves recorded against this delivery; moves recorded against a reverse delivery
    // would not show here.
    int stockMoves(qint64 delivery) {
        return await(
                   db().select("SELECT COUNT(*) AS n FROM \"StockMove\" WHERE \"Delivery_ID\" = ?",
                               delivery))
            .value(0)
            .value("n")
            .toInt();
    }
    // The service call gives deliveries and returns together, so the "RET/" prefix picks out the
    // returns. Each is read again through stored() for its full content, and the service's order
    // is kept.
    QList<DeliveryModel> returnsOf(qint64 orderId) {
        QList<DeliveryModel> found;
        for (const DeliveryModel& d :
             await(services->deliveries.getDeliveriesAndReturnsByOrderId(orderId)))
            if (d.deliveryRef().startsWith("RET/")) found.append(stored(*d.deliveryId()));
        return found;
    }
    // Compared before and after an action to show whether a return number was used up.
    QString returnCounter() { return context().context()->lastDeliveryReturnNumber; }
};

// Coffee has 40 available and 2 reserved. Shipping 3 takes the 2 reserved first and 1 from
// available, leaving 0 and 39. The 5 shirts are covered by their reservation alone.
TEST_F(DeliveryLifeCycleTest, ShippingMovesReservedStockFirstOnceAndBlocksTheOrder) {
    setLevels(seed.coffee, "40", "2", "0");
    setLevels(seed.shirtRedXl, "5", "5", "0");
    const auto sale = order(OrderType::sell, {{seed.coffee, "3"}, {seed.shirtRedXl, "5"}});
    const qint64 id = delivery(sale, DeliveryStatus::pending, DeliveryType::outgoing, {"3", "5"});
    // The list is loaded while the delivery is still pending, so finding it sent later proves that
    // shipping reloaded it.
    await(provider().fetchDelivery(0, 10, DeliveryType::outgoing));
    provider().setType(DeliveryType::outgoing);
    await(provider().sentDelivery(stored(id)));

    EXPECT_EQ(stored(id).state(), DeliveryStatus::sent);
    const Levels coffee = levels(seed.coffee);
    EXPECT_EQ(coffee.reserved, "0");
    EXPECT_EQ(coffee.available, "39") << "2 from reserved, 1 from available";
    EXPECT_EQ(levels(seed.shirtRedXl).reserved, "0");
    // One move for each of the two delivery lines, even though coffee drew on both reserved and
    // available stock.
    EXPECT_EQ(stockMoves(id), 2);
    EXPECT_EQ(count("SELECT COUNT(*) FROM \"StockMove\" WHERE \"Direction\" <> 'directionOut'"), 0);
    EXPECT_EQ(
        await(db().select("SELECT \"Order_state\" AS s FROM \"Order\" WHERE \"ID\" = ?", sale.id))
            .value(0)
            .value("s")
            .toString(),
        "blocked");
    EXPECT_EQ(provider().state().deliveryList.first().state(), DeliveryStatus::sent)
        << "the list is reloaded";

    // Shipping it again changes nothing.
    await(provider().sentDelivery(stored(id)));
    EXPECT_EQ(stockMoves(id), 2);
    EXPECT_EQ(levels(seed.coffee).available, "39");
}

// Receiving 6 turns the expected stock into real stock: available goes from 10 to 16 and incoming
// from 6 to 0.
TEST_F(DeliveryLifeCycleTest, AnIncomingDeliveryReceivesAndALineWithoutOrderLineMovesNothing) {
    setLevels(seed.coffee, "10", "0", "6");
    const auto buy = order(OrderType::buy, {{seed.coffee, "6"}});
    const qint64 id = delivery(buy, DeliveryStatus::pending, DeliveryType::incoming, {"6"});
    const DeliveryModel withLoose = stored(id);
    QList<DeliveryLineModel> lines = withLoose.deliveryLines();
    // This line names no order line and so leads to no product. Were its 4 pieces counted, a
    // second move or a different level would show below.
    lines.append(DeliveryLineModel(
        {.deliveryId = id, .state = DeliveryStatus::pending, .quantityToDeliver = Decimal(4)}));
    await(services->deliveries.updateDelivery(withLoose.copyWith({.deliveryLines = lines})));
    await(provider().sentDelivery(stored(id)));
    EXPECT_EQ(levels(seed.coffee).available, "16");
    EXPECT_EQ(levels(seed.coffee).incoming, "0");
    EXPECT_EQ(stockMoves(id), 1);
    await(provider().markDelivered(stored(id)));
    EXPECT_EQ(stored(id).state(), DeliveryStatus::done);
    EXPECT_EQ(levels(seed.coffee).available, "16") << "delivering moves no stock";
    // Unlike shipping twice, which passes quietly, marking a finished delivery as delivered again
    // is an error.
    EXPECT_THROW(await(provider().markDelivered(stored(id))), std::exception);
}

// Nothing has left the stock yet, so both levels stay as they were and no reverse delivery is
// made. The cancellation must reach the line as well as the delivery.
TEST_F(DeliveryLifeCycleTest, CancellingAPendingDeliveryKeepsTheReservation) {
    setLevels(seed.coffee, "40", "5", "0");
    const auto sale = order(OrderType::sell, {{seed.coffee, "5"}});
    const qint64 id = delivery(sale, DeliveryStatus::pending, DeliveryType::outgoing, {"5"});
    await(provider().cancelDelivery(id));
    const DeliveryModel d = stored(id);
    EXPECT_EQ(d.state(), DeliveryStatus::canceled);
    EXPECT_EQ(d.deliveryLines().first().state(), DeliveryStatus::canceled);
    EXPECT_EQ(levels(seed.coffee).reserved, "5");
    EXPECT_EQ(levels(seed.coffee).available, "40");
    EXPECT_TRUE(returnsOf(sale.id).isEmpty());
}

TEST_F(DeliveryLifeCycleTest, CancellingADeliveredDeliveryBringsItBackWithAReverseDelivery) {
    setLevels(seed.coffee, "35", "0", "0");
    const auto sale = order(OrderType::sell, {{seed.coffee, "5"}});
    // The reference is given explicitly so that the return's reference, which ends with it, can be
    // checked.
    const qint64 id =
        delivery(sale, DeliveryStatus::done, DeliveryType::outgoing, {"5"}, "DEL/12/2026");
    QList<qint64> reloaded;
    provider().setOrderDeliveriesReload([&reloaded](qint64 o) { reloaded << o; });
    await(provider().cancelDelivery(id));

    const DeliveryModel d = stored(id);
    // The delivery itself stays done, since it did take place; the return shows only on its line.
    EXPECT_EQ(d.state(), DeliveryStatus::done);
    EXPECT_EQ(d.deliveryLines().first().state(), DeliveryStatus::returned);
    EXPECT_EQ(d.deliveryLines().first().quantityToReturned(), Decimal(5));
    // The 5 pieces are expected, not yet available: the reverse delivery is still pending and has
    // to be received first.
    EXPECT_EQ(levels(seed.coffee).incoming, "5");
    // The return's move is recorded against the original delivery. That delivery was stored as
    // done without being shipped by the provider, so this is its only move.
    EXPECT_EQ(stockMoves(id), 1);
    const QList<DeliveryModel> returns = returnsOf(sale.id);
    ASSERT_EQ(returns.size(), 1);
    EXPECT_TRUE(returns.first().deliveryRef().startsWith("RET/"));
    EXPECT_TRUE(returns.first().deliveryRef().endsWith("/DEL/12/2026"))
        << returns.first().deliveryRef().toStdString();
    EXPECT_EQ(returns.first().type(), DeliveryType::incoming);
    EXPECT_EQ(returns.first().state(), DeliveryStatus::pending);
    EXPECT_EQ(returns.first().deliveryLines().first().quantityToDeliver(), Decimal(5));
    // The callback ran exactly once, with the order's id and not the delivery's.
    EXPECT_EQ(reloaded, QList<qint64>{sale.id});

    // Everything came back: nothing is left to cancel, so no empty return and no number.
    const QString counter = returnCounter();
    await(provider().cancelDelivery(id));
    EXPECT_EQ(returnsOf(sale.id).size(), 1);
    EXPECT_EQ(returnCounter(), counter);
}

TEST_F(DeliveryLifeCycleTest, PartialReturnsAddUpAndRefuseMoreThanIsLeft) {
    setLevels(seed.coffee, "35", "0", "0");
    const auto sale = order(OrderType::sell, {{seed.coffee, "5"}});
    const qint64 id = delivery(sale, DeliveryStatus::done, DeliveryType::outgoing, {"5"});
    // This id serves the refused requests and the first accepted one. It holds that long because
    // refused requests leave the line as it is.
    const qint64 line = *stored(id).deliveryLines().first().id();

    // 6 of 5, 0 and -1 change nothing.
    for (const char* asked : {"6", "0", "-1"}) {
        // Quantities out of range are ignored without an exception, so the stored state is what
        // shows the refusal.
        await(provider().cancelDeliveryLinesWithQuantities(
            id, {{line, Decimal::parse(QString::fromLatin1(asked))}}));
        EXPECT_EQ(stored(id).deliveryLines().first().state(), DeliveryStatus::done) << asked;
    }
    EXPECT_TRUE(returnsOf(sale.id).isEmpty());

    // 2 of 5 come back, so the line is only partly returned and 3 can still be returned.
    await(provider().cancelDeliveryLinesWithQuantities(id, {{line, Decimal(2)}}));
    DeliveryLineModel now = stored(id).deliveryLines().first();
    EXPECT_EQ(now.state(), DeliveryStatus::partiallyReturned);
    EXPECT_EQ(now.quantityToReturned(), Decimal(2));
    EXPECT_EQ(levels(seed.coffee).incoming, "2");
    ASSERT_EQ(returnsOf(sale.id).size(), 1);
    EXPECT_EQ(returnsOf(sale.id).first().deliveryLines().first().quantityToDeliver(), Decimal(2));

    // The whole cancel of a partly returned delivery brings back the 3 left.
    await(provider().cancelDelivery(id));
    now = stored(id).deliveryLines().first();
    EXPECT_EQ(now.state(), DeliveryStatus::returned);
    // The returned quantity adds up over both calls, 2 + 3 = 5, while the second reverse delivery
    // carries only its own 3.
    EXPECT_EQ(now.quantityToReturned(), Decimal(5));
    EXPECT_EQ(levels(seed.coffee).incoming, "5");
    const QList<DeliveryModel> returns = returnsOf(sale.id);
    ASSERT_EQ(returns.size(), 2);
    EXPECT_EQ(returns.last().deliveryLines().first().quantityToDeliver(), Decimal(3));
}

// Before shipping, cancelling pieces only lowers what is to be delivered: 5 - 2 = 3, with the
// delivery still pending and no stock moved.
TEST_F(DeliveryLifeCycleTest, CancellingLinesOfAPendingDeliveryReducesThemWithoutAReturn) {
    const auto sale = order(OrderType::sell, {{seed.coffee, "5"}});
    const qint64 id = delivery(sale, DeliveryStatus::pending, DeliveryType::outgoing, {"5"});
    const qint64 line = *stored(id).deliveryLines().first().id();
    await(provider().cancelDeliveryLinesWithQuantities(id, {{line, Decimal(2)}}));
    EXPECT_EQ(stored(id).deliveryLines().first().quantityToDeliver(), Decimal(3));
    EXPECT_EQ(stored(id).state(), DeliveryStatus::pending);
    EXPECT_EQ(stockMoves(id), 0);
    // The id is read again because saving a delivery can store its lines under new ids, and an
    // outdated id is refused.
    const qint64 rest = *stored(id).deliveryLines().first().id();
    // Taking away all 3 that remain cancels the line, and with its only line cancelled the
    // delivery is cancelled too.
    await(provider().cancelDeliveryLinesWithQuantities(id, {{rest, Decimal(3)}}));
    EXPECT_EQ(stored(id).deliveryLines().first().state(), DeliveryStatus::canceled);
    EXPECT_EQ(stored(id).state(), DeliveryStatus::canceled);
    EXPECT_TRUE(returnsOf(sale.id).isEmpty());
}

// Checks that a return is all or nothing: the line's state, the incoming level, the stock move and
// the number must all be as before when a later step fails.
TEST_F(DeliveryLifeCycleTest, AReturnThatFailsPartWayLeavesNothingAndTakesNoNumber) {
    setLevels(seed.coffee, "35", "0", "0");
    const auto sale = order(OrderType::sell, {{seed.coffee, "5"}});
    const qint64 id = delivery(sale, DeliveryStatus::done, DeliveryType::outgoing, {"5"});
    const QString counter = returnCounter();
    // The reverse delivery cannot be stored: the last step fails.
    await(db().execute(
        "CREATE TEMP TRIGGER no_returns BEFORE INSERT ON \"Delivery\" "
        "WHEN NEW.\"Delivery_ref\" LIKE 'RET/%' BEGIN SELECT RAISE(ABORT, 'disk full'); END"));
    EXPECT_THROW(await(provider().cancelDelivery(id)), std::exception);
    EXPECT_EQ(stored(id).deliveryLines().first().state(), DeliveryStatus::done);
    EXPECT_EQ(levels(seed.coffee).incoming, "0");
    EXPECT_EQ(stockMoves(id), 0);
    EXPECT_EQ(returnCounter(), counter);
    await(db().execute("DROP TRIGGER no_returns"));
    // The same cancel now succeeds, which shows that the failed try left the delivery fully
    // returnable.
    await(provider().cancelDelivery(id));
    ASSERT_EQ(returnsOf(sale.id).size(), 1);
}

TEST_F(DeliveryLifeCycleTest, WithNothingLeftToBringBackNoEmptyReturnIsMadeNorNumberTaken) {
    setLevels(seed.coffee, "35", "0", "0");
    const auto sale = order(OrderType::sell, {{seed.coffee, "5"}});
    const qint64 id = delivery(sale, DeliveryStatus::done, DeliveryType::outgoing, {"5"});
    // Kept from before the cancel on purpose, to be used as an outdated id further down.
    const qint64 line = *stored(id).deliveryLines().first().id();
    await(provider().cancelDelivery(id));
    ASSERT_EQ(returnsOf(sale.id).size(), 1);
    const QString counter = returnCounter();
    // Everything came back: a second cancel, whole or by line, finds nothing to return. The
    // line read before the first cancel was stored again since: asked by that id, it is refused.
    await(provider().cancelDelivery(id));
    const qint64 current = *stored(id).deliveryLines().first().id();
    await(provider().cancelDeliveryLinesWithQuantities(id, {{current, Decimal(1)}}));
    // The next check means something only if the line really got a new id, so the test stops here
    // otherwise.
    ASSERT_NE(current, line);
    // An id that the delivery no longer has is an error, whereas a current line with nothing left
    // is passed over quietly, as just above.
    EXPECT_THROW(await(provider().cancelDeliveryLinesWithQuantities(id, {{line, Decimal(1)}})),
                 StateError);
    EXPECT_EQ(returnsOf(sale.id).size(), 1);
    EXPECT_EQ(returnCounter(), counter);
    // Still 5 from the first cancel; a repeated return would have raised it further.
    EXPECT_EQ(levels(seed.coffee).incoming, "5");
    EXPECT_EQ(stored(id).deliveryLines().first().state(), DeliveryStatus::returned);
}

TEST_F(DeliveryLifeCycleTest, TheNewDeliveryOfAnOrderTakesItsNumberWhenStored) {
    const auto sale = order(OrderType::sell, {{seed.coffee, "2"}, {seed.shirtRedXl, "1"}});
    await(provider().addOrEditNewDelivery(sale.id));
    // A copy of the state, so the reference and id of the first save remain at hand for comparison
    // after the second.
    const DeliveryState s = provider().state();
    ASSERT_TRUE(s.id.has_value());
    EXPECT_TRUE(s.isEditMode);
    EXPECT_TRUE(s.deliveryRef.startsWith("DEL/")) << s.deliveryRef.toStdString();
    const DeliveryModel d = stored(*s.id);
    EXPECT_EQ(d.deliveryRef(), s.deliveryRef);
    EXPECT_EQ(d.type(), DeliveryType::outgoing);
    EXPECT_EQ(d.deliveryAddressID(), seed.homeAddress);
    // One delivery line for each of the two order lines, in a sale that gives an outgoing delivery
    // to the customer's address.
    EXPECT_EQ(d.deliveryLines().size(), 2);
    EXPECT_EQ(d.deliveryLines().first().state(), DeliveryStatus::pending);
    // Saved again: fresh pending lines for the order's quantities, the same reference.
    await(provider().addOrEditNewDelivery(sale.id));
    EXPECT_EQ(stored(*s.id).deliveryRef(), s.deliveryRef);
    // The second call updated the delivery whose id the provider holds; adding another would make
    // this 2.
    EXPECT_EQ(count("SELECT COUNT(*) FROM \"Delivery\""), 1);
}

// The selection mixes a pending, a done and a canceled delivery, so one call meets both ways of
// cancelling and the case to skip.
TEST_F(DeliveryLifeCycleTest, CancellingTheSelectionSkipsWhatIsAlreadyCancelled) {
    setLevels(seed.coffee, "35", "0", "0");
    const auto sale = order(OrderType::sell, {{seed.coffee, "1"}});
    delivery(sale, DeliveryStatus::pending, DeliveryType::outgoing, {"1"});
    delivery(sale, DeliveryStatus::done, DeliveryType::outgoing, {"1"});
    const qint64 gone = delivery(sale, DeliveryStatus::canceled, DeliveryType::outgoing, {"1"});
    provider().setType(DeliveryType::outgoing);
    await(provider().fetchDelivery(0, 10, DeliveryType::outgoing));
    QList<DeliveryModel> selected = provider().state().deliveryList;
    // Added by hand so that the canceled delivery is in the selection whether or not the fetched
    // list includes it.
    selected.append(stored(gone));
    provider().setDeliverySelectedList(selected);
    // The result counts only deliveries that were really cancelled: the pending one and the done
    // one, not the one already canceled. The selection is empty afterwards, including the skipped
    // entry.
    EXPECT_EQ(await(provider().cancelSelected()), 2);
    EXPECT_TRUE(provider().state().deliverySelectedList.isEmpty());
}

}  // namespace
}  // namespace kordavel::test
