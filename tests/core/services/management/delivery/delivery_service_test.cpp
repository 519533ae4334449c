/*
 * Checks how single deliveries are stored, changed and looked up, down to the columns behind them.
 * A typical test stores an order and its order lines, adds deliveries through the service, runs
 * one operation, and then reads the result both as a model and as raw column values, since the
 * model alone does not show every difference between NULL and a stored value. Failures are
 * provoked by unknown ids, by wrong states, or by breakWrites, which makes writes to a table fail
 * and so shows what is rolled back. Refusals are compared by their text, so a change of wording in
 * the service breaks these tests.
 */
#include "tests/core/services/management/delivery/delivery_fixture.h"

using namespace kordavel;
using kordavel::test::await;
using kordavel::test::d;
using ::testing::AllOf;
using ::testing::EndsWith;
using ::testing::StartsWith;

namespace {

class DeliveryServiceTest : public kordavel::test::DeliveryFixture {};

// A delivery with every header field and lines of every shape is read back as stored; the
// fields left out stay NULL and the reference of none is the empty text.
TEST_F(DeliveryServiceTest, AddStoresTheHeaderAndLinesAsGivenAndGetReadsThemBack) {
    const qint64 order = storedOrder();
    const qint64 orderLine = anyOrderLine(order);
    const qint64 provider = carrier();
    const QDateTime when(QDate(2026, 3, 4), QTime(9, 30), Qt::UTC);
    // Every optional header field gets a value, and the two lines are opposites: the first sets
    // all its quantities and the returned flag, the second has only a quantity of 3 and no order
    // line. The address id 77 names no stored address, so it must come back as an id without an
    // address.
    const qint64 id =
        add(DeliveryModel({.deliveryRef = QStringLiteral("DEL/4/2026"),
                           .deliveryDate = when,
                           .orderId = order,
                           .deliveryAddressID = 77,
                           .state = DeliveryStatus::pending,
                           .type = DeliveryType::incoming,
                           .deliveryLines = {DeliveryLineModel({.orderLineID = orderLine,
                                                                .state = DeliveryStatus::pending,
                                                                .delivredQuantity = d("0.5"),
                                                                .quantityToDeliver = d("2.125"),
                                                                .quantityToReturned = d("1"),
                                                                .returned = true}),
                                             line(std::nullopt, "3")},
                           .deliveryMethod = DeliveryMethod::externalTransport,
                           .transportProviderID = provider,
                           .transportCost = d("450.50"),
                           .weight = d("1.25"),
                           .trackingRef = QStringLiteral("YAL-1"),
                           .driverName = QStringLiteral("Samir"),
                           .driverPhone = QStringLiteral("0550")}));

    const std::optional<DeliveryModel> read = await(deliveries.getDelivery(id));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->deliveryRef(), QStringLiteral("DEL/4/2026"));
    EXPECT_EQ(read->deliveryDate(), when);
    EXPECT_EQ(read->orderId(), order);
    EXPECT_EQ(read->deliveryAddressID(), 77);
    EXPECT_FALSE(read->deliveryAddress());
    EXPECT_EQ(read->state(), DeliveryStatus::pending);
    EXPECT_EQ(read->type(), DeliveryType::incoming);
    EXPECT_EQ(read->deliveryMethod(), DeliveryMethod::externalTransport);
    EXPECT_EQ(read->transportProviderID(), provider);
    // Written as 450.50 and compared with 450.5: the amounts are equal as decimals, whatever their
    // trailing zeros.
    EXPECT_EQ(read->transportCost(), d("450.5"));
    EXPECT_EQ(read->weight(), d("1.25"));
    EXPECT_EQ(read->trackingRef(), QStringLiteral("YAL-1"));
    EXPECT_EQ(read->driverName(), QStringLiteral("Samir"));
    EXPECT_EQ(read->driverPhone(), QStringLiteral("0550"));
    // Stops the test here if a line is missing, because at(0) and at(1) below need both. The lines
    // are expected in the order in which they were given.
    ASSERT_EQ(read->deliveryLines().size(), 2);
    const DeliveryLineModel& first = read->deliveryLines().at(0);
    EXPECT_EQ(first.deliveryId(), id);
    EXPECT_EQ(first.orderLineID(), orderLine);
    EXPECT_EQ(first.delivredQuantity(), d("0.5"));
    EXPECT_EQ(first.quantityToDeliver(), d("2.125"));
    EXPECT_EQ(first.quantityToReturned(), d("1"));
    EXPECT_EQ(first.returned(), true);
    const DeliveryLineModel& second = read->deliveryLines().at(1);
    EXPECT_FALSE(second.orderLineID());
    EXPECT_FALSE(second.delivredQuantity());
    EXPECT_FALSE(second.quantityToReturned());
    // Read from the column itself, because a stored false would differ from NULL here.
    EXPECT_EQ(stored("Delivery_line", "Returned", *second.id()), std::nullopt);

    // A bare model: the empty reference, the draft state, nothing else written.
    const qint64 bare = add(DeliveryModel({.deliveryRef = QString(), .orderId = order}));
    // The value must be present and empty: a NULL column would give no value at all, which is not
    // equal to an empty QString.
    EXPECT_EQ(stored("Delivery", "Delivery_ref", bare), QString());
    EXPECT_EQ(stored("Delivery", "state", bare), QStringLiteral("draft"));
    EXPECT_EQ(stored("Delivery", "DeliveryType", bare), QStringLiteral("outgoing"));
    for (const char* column :
         {"Delivery_date", "Delivery_address_ID", "Delivery_method", "Transport_provider_ID",
          "Transport_cost", "Weight", "Tracking_ref", "Driver_name", "Driver_phone", "Remote_ID"})
        EXPECT_EQ(stored("Delivery", column, bare), std::nullopt) << column;
    EXPECT_TRUE(await(deliveries.getDelivery(bare))->deliveryLines().isEmpty());

    // No delivery has this id. Reading it gives an empty result, whereas the operations that
    // change a delivery throw for an unknown id.
    EXPECT_FALSE(await(deliveries.getDelivery(id + 100)));
}

// A line that cannot be stored takes its header with it: a failed add leaves no delivery, a
// failed update leaves the header and the old lines as they were.
TEST_F(DeliveryServiceTest, HeaderAndLinesAreWrittenTogetherOrNotAtAll) {
    const qint64 order = storedOrder();
    const qint64 orderLine = anyOrderLine(order);
    const qint64 id = add(delivery(order, {line(orderLine, "2")}));
    // Must follow the first add, which still has to insert its line. From here on every insert
    // into Delivery_line fails, while the Delivery table can still be written.
    breakWrites("Delivery_line", "INSERT");

    EXPECT_THAT(failureOf([&] { add(delivery(order, {line(orderLine, "1")})); }).toStdString(),
                AllOf(StartsWith("Failed to add delivery: "), EndsWith("disk full")));
    // The one delivery left is the first one, so the header of the failed add has not survived.
    EXPECT_EQ(await(db().select("SELECT COUNT(*) AS n FROM \"Delivery\"")).first().value("n"), 1);

    // Reference, state and quantity all differ from what is stored, so any part of the update that
    // was kept would show in the checks below.
    const DeliveryModel changed = delivery(order, {line(orderLine, "5")}, DeliveryStatus::sent)
                                      .copyWith({.deliveryRef = QStringLiteral("DEL/9/2026")});
    EXPECT_THAT(failureOf([&] {
                    await(deliveries.updateDelivery(
                        DeliveryModel({.deliveryId = id,
                                       .deliveryRef = changed.deliveryRef(),
                                       .orderId = order,
                                       .state = DeliveryStatus::sent,
                                       .deliveryLines = changed.deliveryLines()})));
                }).toStdString(),
                AllOf(StartsWith("Failed to update delivery: "), EndsWith("disk full")));
    // The old reference and state are still there, although writing the header alone would have
    // succeeded.
    EXPECT_EQ(stored("Delivery", "Delivery_ref", id), QStringLiteral("DEL/1/2026"));
    EXPECT_EQ(stored("Delivery", "state", id), QStringLiteral("pending"));
    const std::optional<DeliveryModel> kept = await(deliveries.getDelivery(id));
    // The old line must survive with its quantity of 2: replacing lines removes the old ones, and
    // that removal has to be undone together with the rest.
    ASSERT_EQ(kept->deliveryLines().size(), 1);
    EXPECT_EQ(kept->deliveryLines().first().quantityToDeliver(), d("2"));
}

TEST_F(DeliveryServiceTest, UpdateRewritesSetFieldsAndReplacesLinesOnlyWhenGiven) {
    const qint64 order = storedOrder();
    const qint64 orderLine = anyOrderLine(order);
    const qint64 provider = carrier();
    const qint64 id = add(
        delivery(order, {line(orderLine, "2"), line(orderLine, "1")})
            .copyWith({.trackingRef = QStringLiteral("YAL-1"), .transportProviderID = provider}));
    // Kept to compare line ids later: an unchanged id means the line was left alone, a higher one
    // means it was inserted anew.
    const QList<DeliveryLineModel> before = await(deliveries.getDelivery(id))->deliveryLines();

    // No lines: the stored lines stay; unset fields stay; the state is the model's.
    await(deliveries.updateDelivery(DeliveryModel({.deliveryId = id,
                                                   .deliveryRef = QStringLiteral("DEL/2/2026"),
                                                   .orderId = order,
                                                   .state = DeliveryStatus::partiallyReturned})));
    std::optional<DeliveryModel> read = await(deliveries.getDelivery(id));
    EXPECT_EQ(read->deliveryRef(), QStringLiteral("DEL/2/2026"));
    EXPECT_EQ(read->state(), DeliveryStatus::partiallyReturned);
    EXPECT_EQ(read->transportProviderID(), provider);
    EXPECT_EQ(read->trackingRef(), QStringLiteral("YAL-1"));
    ASSERT_EQ(read->deliveryLines().size(), 2);
    // The same id shows that the line was not deleted and written again with equal content.
    EXPECT_EQ(read->deliveryLines().at(0).id(), before.at(0).id());

    // Lines: the old ones are gone and the new ones have new ids.
    await(deliveries.updateDelivery(
        read->copyWith({.deliveryLines = QList<DeliveryLineModel>{line(orderLine, "7")}})));
    read = await(deliveries.getDelivery(id));
    ASSERT_EQ(read->deliveryLines().size(), 1);
    EXPECT_EQ(read->deliveryLines().first().quantityToDeliver(), d("7"));
    // The new id lies above that of the last old line, so the replacement did not reuse a row.
    EXPECT_GT(*read->deliveryLines().first().id(), *before.at(1).id());
    // Counts the whole table and not just this delivery's lines, so old lines left behind without
    // a delivery would be noticed too.
    EXPECT_EQ(await(db().select("SELECT COUNT(*) AS n FROM \"Delivery_line\"")).first().value("n"),
              1);

    // The fixture's plain delivery carries no id, so there is no row to update. The refusal is
    // wrapped in the same prefix as a storage failure.
    EXPECT_EQ(failureOf([&] { await(deliveries.updateDelivery(delivery(order))); }),
              QStringLiteral("Failed to update delivery: Exception: delivery without id"));
    // A delivery that is not stored is reported, not passed over as a success.
    EXPECT_EQ(
        failureOf([&] {
            await(deliveries.updateDelivery(DeliveryModel({.deliveryId = 999, .orderId = order})));
        }),
        QStringLiteral("Failed to update delivery: Exception: Delivery with ID 999 not found."));
}

// Sending, delivering and cancelling, with the states each accepts and the texts of refusals.
TEST_F(DeliveryServiceTest, SendDeliverAndCancelMoveHeaderAndLines) {
    const qint64 order = storedOrder();
    const qint64 orderLine = anyOrderLine(order);
    const qint64 id = add(delivery(order, {line(orderLine, "2"), line(orderLine, "1.5")}));

    // Not sent yet: nothing changes.
    EXPECT_EQ(failureOf([&] { await(deliveries.markDelivered(id)); }),
              QStringLiteral("Delivery %1 is not in the sent state.").arg(id));
    EXPECT_EQ(stored("Delivery", "state", id), QStringLiteral("pending"));
    // The refused call must leave the lines alone as well as the header.
    EXPECT_EQ(lineStates(id), QStringList({"pending", "pending"}));

    await(deliveries.sentDelivery(id));
    std::optional<DeliveryModel> read = await(deliveries.getDelivery(id));
    EXPECT_EQ(read->state(), DeliveryStatus::sent);
    for (const DeliveryLineModel& l : read->deliveryLines()) {
        EXPECT_EQ(l.state(), DeliveryStatus::sent);
        // Sending records the planned quantity as the delivered one: the first line gets 2 and the
        // second 1.5.
        EXPECT_EQ(l.delivredQuantity(), l.quantityToDeliver());
    }

    // A line cancelled meanwhile stays cancelled.
    await(db().update("UPDATE \"Delivery_line\" SET \"state\" = 'canceled' WHERE \"ID\" = ?",
                      *read->deliveryLines().at(1).id()))
        .ignored();
    // Only the line that is still sent moves to done. Setting every line to done would revive the
    // one cancelled above.
    await(deliveries.markDelivered(id));
    EXPECT_EQ(stored("Delivery", "state", id), QStringLiteral("done"));
    EXPECT_EQ(lineStates(id), QStringList({"done", "canceled"}));
    // The delivery is done by now, so a second call is refused in the same way as a call before
    // sending. Delivering is accepted once.
    EXPECT_EQ(failureOf([&] { await(deliveries.markDelivered(id)); }),
              QStringLiteral("Delivery %1 is not in the sent state.").arg(id));

    // Without lines, sending sets the header; an unknown id is refused.
    const qint64 empty = add(delivery(order));
    // With no lines to update, success has to be judged by the header and not by the number of
    // lines changed.
    await(deliveries.sentDelivery(empty));
    EXPECT_EQ(stored("Delivery", "state", empty), QStringLiteral("sent"));
    EXPECT_EQ(failureOf([&] { await(deliveries.sentDelivery(999)); }),
              QStringLiteral(
                  "Failed to sent delivery: Exception: delivery with ID 999 not found for sent."));
    // An unknown id gets the same text as a wrong state, and without the "Failed to" prefix that
    // sending and cancelling add.
    EXPECT_EQ(failureOf([&] { await(deliveries.markDelivered(999)); }),
              QStringLiteral("Delivery 999 is not in the sent state."));

    // Cancelling: header and every line, one event each time a delivery was there.
    await(deliveries.cancelDelivery(id));
    // Cancelling is accepted even for a delivery that is already done, and it also overwrites the
    // line that had reached done.
    EXPECT_EQ(stored("Delivery", "state", id), QStringLiteral("canceled"));
    EXPECT_EQ(lineStates(id), QStringList({"canceled", "canceled"}));
    // One event for the delivery, although it has two lines.
    EXPECT_EQ(cancelledEvents(), 1);
    // A delivery without lines can be cancelled too and fires its own event, even though the text
    // of the refusal below speaks of lines.
    await(deliveries.cancelDelivery(empty));
    EXPECT_EQ(cancelledEvents(), 2);
    EXPECT_EQ(failureOf([&] { await(deliveries.cancelDelivery(999)); }),
              QStringLiteral("Failed to cancelled delivery: Exception: delivery(lines) with ID 999 "
                             "not found for cancellation."));
    // The refused cancellation has added no event, so the count stays at 2.
    EXPECT_EQ(cancelledEvents(), 2);
}

// A cancellation that cannot write its lines leaves the header as it was and tells nobody.
TEST_F(DeliveryServiceTest, AFailedCancellationChangesNothingAndFiresNothing) {
    const qint64 order = storedOrder();
    const qint64 id = add(delivery(order, {line(anyOrderLine(order), "2")}));
    // Comes after the add so that the delivery is stored intact. Only updates of lines fail from
    // here on, so writing the header's canceled state could succeed on its own and must be undone.
    breakWrites("Delivery_line", "UPDATE");
    EXPECT_THAT(failureOf([&] { await(deliveries.cancelDelivery(id)); }).toStdString(),
                AllOf(StartsWith("Failed to cancelled delivery: "), EndsWith("disk full")));
    EXPECT_EQ(stored("Delivery", "state", id), QStringLiteral("pending"));
    // An event here would tell listeners of a cancellation that was rolled back.
    EXPECT_EQ(cancelledEvents(), 0);
}

TEST_F(DeliveryServiceTest, ParcelWeightIsStoredOnlyAboveZeroAndForgettingKeepsTheCarrier) {
    const qint64 order = storedOrder();
    const qint64 provider = carrier();
    // All the carrier fields are filled, so that forgetting the shipment below can be seen to
    // clear some of them and keep others.
    const qint64 id =
        add(delivery(order).copyWith({.deliveryMethod = DeliveryMethod::externalTransport,
                                      .driverName = QStringLiteral("Samir"),
                                      .driverPhone = QStringLiteral("0550"),
                                      .state = DeliveryStatus::sent,
                                      .trackingRef = QStringLiteral("YAL-1"),
                                      .transportCost = d("400"),
                                      .transportProviderID = provider}));
    struct Case {
        std::optional<const char*> weight;
        std::optional<QString> stored;
    };
    // The order of the cases matters, as all of them write to the same delivery: 0 follows a
    // stored 2.5 and -1 follows a stored 0.001, so an expected NULL shows that the old weight was
    // cleared and not merely left unwritten.
    const Case cases[] = {{"2.5", QStringLiteral("2.5")},
                          {"0", std::nullopt},
                          {"0.001", QStringLiteral("0.001")},
                          {"-1", std::nullopt},
                          {std::nullopt, std::nullopt}};
    for (const Case& c : cases) {
        await(
            deliveries.setParcelWeight(id, c.weight ? std::optional(d(*c.weight)) : std::nullopt));
        EXPECT_EQ(stored("Delivery", "Weight", id), c.stored) << c.weight.value_or("none");
    }
    // Leaves a weight of 3 in place, so that the check after forgetting can tell a kept weight
    // from a missing one.
    await(deliveries.setParcelWeight(id, d("3")));
    await(deliveries.forgetCarrierShipment(id));
    // A delivery that is not stored is reported, not passed over as a success.
    EXPECT_EQ(failureOf([&] { await(deliveries.setParcelWeight(999, d("3"))); }),
              QStringLiteral("Delivery with ID 999 not found."));
    EXPECT_EQ(failureOf([&] { await(deliveries.forgetCarrierShipment(999)); }),
              QStringLiteral("Delivery with ID 999 not found."));
    const std::optional<DeliveryModel> read = await(deliveries.getDelivery(id));
    // Forgetting clears what belongs to the one shipment: cost, tracking reference and driver. The
    // carrier, the delivery method, the weight and the state stay.
    EXPECT_FALSE(read->transportCost());
    EXPECT_FALSE(read->trackingRef());
    EXPECT_FALSE(read->driverName());
    EXPECT_FALSE(read->driverPhone());
    EXPECT_EQ(read->transportProviderID(), provider);
    EXPECT_EQ(read->deliveryMethod(), DeliveryMethod::externalTransport);
    EXPECT_EQ(read->weight(), d("3"));
    EXPECT_EQ(read->state(), DeliveryStatus::sent);
}

// What the order's deliveries of a type carry per order line, summed exactly.
TEST_F(DeliveryServiceTest, PackagedQuantitiesCountLiveDeliveriesOfTheType) {
    const qint64 order = storedOrder();
    const qint64 other = storedOrder("CMD/2/2026");
    const qint64 a = anyOrderLine(order);
    const qint64 b = anyOrderLine(order);
    // The third line has no order line, so its 9 can be counted under no key and must not appear
    // in the result.
    add(delivery(order, {line(a, "0.1"), line(b, "1"), line(std::nullopt, "9")}));
    // The line is cancelled but its delivery is sent, and the 0.2 still counts: the header's state
    // decides, not the line's. The next delivery is the reverse case, a cancelled header whose 5
    // is left out.
    add(delivery(order, {line(a, "0.2", DeliveryStatus::canceled)}, DeliveryStatus::sent));
    add(delivery(order, {line(a, "5")}, DeliveryStatus::canceled));
    add(delivery(order, {line(b, "4")}, DeliveryStatus::pending, DeliveryType::incoming));
    add(delivery(other, {line(anyOrderLine(other), "8")}));
    // A delivery whose type is NULL counts as outgoing, so its 0.7 belongs to the sum for the
    // first order line.
    const qint64 untyped = add(delivery(order, {line(a, "0.7")}));
    await(db().update("UPDATE \"Delivery\" SET \"DeliveryType\" = NULL WHERE \"ID\" = ?", untyped))
        .ignored();

    const QHash<qint64, Decimal> outgoing =
        await(deliveries.packagedQuantitiesByOrderLine(order, DeliveryType::outgoing));
    // The first order line sums to 0.1 + 0.2 + 0.7 = 1. The second has only its 1, because its 4
    // is on an incoming delivery. The 8 belongs to another order.
    EXPECT_EQ(outgoing.size(), 2);
    EXPECT_EQ(outgoing.value(a), d("1"));
    EXPECT_EQ(outgoing.value(b), d("1"));
    const QHash<qint64, Decimal> incoming =
        await(deliveries.packagedQuantitiesByOrderLine(order, DeliveryType::incoming));
    // The delivery with a NULL type must not show up here as well, or the first order line would
    // have an entry.
    EXPECT_EQ(incoming.size(), 1);
    EXPECT_EQ(incoming.value(b), d("4"));
    EXPECT_TRUE(
        await(deliveries.packagedQuantitiesByOrderLine(order, DeliveryType::internal)).isEmpty());
}

// The order's delivery is its own first live one, with its own lines only; returns and
// cancelled deliveries come after it, and every header is listed.
TEST_F(DeliveryServiceTest, TheDeliveryOfAnOrderIsItsFirstLiveOneAndAllAreListed) {
    const qint64 order = storedOrder();
    const qint64 orderLine = anyOrderLine(order);
    EXPECT_FALSE(await(deliveries.getDeliveryByOrderId(order)));
    EXPECT_TRUE(await(deliveries.getDeliveriesAndReturnsByOrderId(order)).isEmpty());

    // While the order has nothing better, its cancelled delivery is returned instead of nothing.
    const qint64 cancelled = add(delivery(order, {line(orderLine, "1")}, DeliveryStatus::canceled));
    EXPECT_EQ(await(deliveries.getDeliveryByOrderId(order))->deliveryId(), cancelled);

    // A return stored before the delivery it returns still comes after it.
    const qint64 back = add(delivery(order, {line(orderLine, "1"), line(orderLine, "2")},
                                     DeliveryStatus::pending, DeliveryType::incoming)
                                .copyWith({.deliveryRef = QStringLiteral("RET-AV/1/2026")}));
    // The live return does not displace the cancelled delivery: being outgoing weighs more than
    // being live.
    EXPECT_EQ(await(deliveries.getDeliveryByOrderId(order))->deliveryId(), cancelled);
    const qint64 shipped = add(delivery(order,
                                        {DeliveryLineModel({.orderLineID = orderLine,
                                                            .state = DeliveryStatus::done,
                                                            .quantityToDeliver = d("3"),
                                                            .quantityToReturned = d("1"),
                                                            .returned = true})},
                                        DeliveryStatus::done));

    const std::optional<DeliveryModel> found = await(deliveries.getDeliveryByOrderId(order));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->deliveryId(), shipped);
    // One line only: the cancelled delivery's line and the return's two belong to the same order
    // and must not be mixed in.
    ASSERT_EQ(found->deliveryLines().size(), 1);
    EXPECT_EQ(found->deliveryLines().first().quantityToDeliver(), d("3"));
    // This lookup leaves the return fields of a line unset, although the line was stored with 1
    // and true. Code that needs to know about returns has to ask deliveryHasReturnedLine, as
    // below.
    EXPECT_FALSE(found->deliveryLines().first().quantityToReturned());
    EXPECT_FALSE(found->deliveryLines().first().returned());

    QList<qint64> ids;
    for (const DeliveryModel& header : await(deliveries.getDeliveriesAndReturnsByOrderId(order))) {
        ids.append(*header.deliveryId());
        // The list carries headers only: the lines are left empty even for the return, which has
        // two.
        EXPECT_TRUE(header.deliveryLines().isEmpty());
    }
    // All three come in storage order, with no preference for the live delivery.
    EXPECT_EQ(ids, QList<qint64>({cancelled, back, shipped}));

    // True needs a line with the flag set. Being an incoming delivery is not enough, and a
    // delivery without lines or an unknown id gives false instead of an error.
    EXPECT_TRUE(await(deliveries.deliveryHasReturnedLine(shipped)));
    EXPECT_FALSE(await(deliveries.deliveryHasReturnedLine(back)));
    EXPECT_FALSE(await(deliveries.deliveryHasReturnedLine(add(delivery(order)))));
    EXPECT_FALSE(await(deliveries.deliveryHasReturnedLine(999)));
}

}  // namespace
