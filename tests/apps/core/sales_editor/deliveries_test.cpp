/*
 * Covers how an order's goods become deliveries: packing what is left, handing everything over at
 * once, and the delivery form's draft that creates or rewrites one delivery. Each test stores and
 * confirms an order through the services, loads it into the provider, acts, then reads the
 * deliveries back from the database. The delivery counter is compared before and after an action
 * to see whether a reference was taken.
 */
#include "tests/apps/core/sales_editor/editor_fixture.h"

#include "apps/core/sales_editor/delivery_form.h"
#include "core/services/management/delivery/delivery_service.h"

using namespace kordavel;
using namespace kordavel::test;

namespace {

class DeliveriesTest : public EditorFixture {
  protected:
    // Stores the order as a draft first, then confirms it through the service, and returns its id.
    qint64 confirmed(QList<OrderLineModel> lines, OrderType type = OrderType::sell) {
        const qint64 id = storedOrder(std::move(lines), type);
        await(services->invoices.confirmOrder(id));
        return id;
    }
    OrderModel order(qint64 id) { return *await(services->invoices.getOrder(id)); }
    // Takes the ids from the order's list and reads each delivery again by its id, keeping the
    // list's order. Cancelled deliveries are in it too.
    QList<DeliveryModel> deliveriesOf(qint64 id) {
        QList<DeliveryModel> full;
        for (const DeliveryModel& d :
             await(services->deliveries.getDeliveriesAndReturnsByOrderId(id)))
            full.append(*await(services->deliveries.getDelivery(*d.deliveryId())));
        return full;
    }
    // Reads the counter from the company context in use, so two calls around an action show
    // whether it moved.
    QString counter() { return context().context()->counter(DocumentCounter::delivery); }
};

}  // namespace

TEST_F(DeliveriesTest, ShippingPacksWhatIsLeftOfEachLineAndNeverAService) {
    // The coffee line has 10 - 2 - 5 = 3 left to ship; the cancelled 4 takes nothing away. The
    // service line must give no delivery line.
    const qint64 id = confirmed({line(seed.coffee, "10", "250"), line(seed.service, "1", "3000")});
    const OrderModel stored = order(id);
    const qint64 coffeeLine = *stored.orderLines()->at(0).id();
    // 2 cancelled, 5 already in a delivery, 4 in a cancelled one that does not count.
    await(db().execute("UPDATE \"Order_line\" SET \"Cancelled_quantity\" = '2' WHERE \"ID\" = ?",
                       coffeeLine));
    for (const char* quantity : {"5", "4"}) {
        const qint64 d = await(services->deliveries.addDelivery(DeliveryModel(
            {.deliveryRef = QStringLiteral("DEL/0/2026"),
             .deliveryDate = seams.clock.now(),
             .orderId = id,
             .state = DeliveryStatus::pending,
             .deliveryLines = {DeliveryLineModel({.orderLineID = coffeeLine,
                                                  .state = DeliveryStatus::pending,
                                                  .quantityToDeliver = dec(quantity)})}})));
        // Only the delivery of 4 is cancelled, and only once stored, so its line is still in the
        // database when the rest is worked out.
        if (QByteArray(quantity) == "4") await(services->deliveries.cancelDelivery(d));
    }
    const QString before = counter();

    // Loaded after the two deliveries are stored, so the provider's list holds 2 and reaches 3
    // with the new one.
    await(provider->loadData(id));
    ASSERT_TRUE(await(provider->addShippingToOrder(order(id))));
    const QList<DeliveryModel> after = deliveriesOf(id);
    // The pending 5, the cancelled 4 and the one just made.
    ASSERT_EQ(after.size(), 3);
    const DeliveryModel& made = after.last();
    ASSERT_EQ(made.deliveryLines().size(), 1);
    EXPECT_EQ(made.deliveryLines()[0].orderLineID(), coffeeLine);
    EXPECT_EQ(made.deliveryLines()[0].quantityToDeliver(), dec("3"));
    EXPECT_EQ(made.state(), DeliveryStatus::pending);
    EXPECT_EQ(made.type(), DeliveryType::outgoing);
    EXPECT_EQ(made.deliveryAddressID(), seed.homeAddress);
    // The next number after the references stored this year.
    EXPECT_EQ(made.deliveryRef(), "DEL/1/2026");
    EXPECT_NE(counter(), before);
    EXPECT_EQ(provider->state().deliveries().size(), 3);

    // Everything is packed now: nothing more, no reference taken.
    const QString packed = counter();
    EXPECT_FALSE(await(provider->addShippingToOrder(order(id))));
    EXPECT_EQ(deliveriesOf(id).size(), 3);
    EXPECT_EQ(counter(), packed);
}

TEST_F(DeliveriesTest, AHandOverDeliversAtOnceBlocksTheOrderAndNeedsSomethingLeft) {
    struct Case {
        OrderType type;
        DeliveryType delivery;
    };
    // A sale leaves the company and a purchase comes in, so the order's type decides the direction
    // of the delivery made.
    for (const Case c : {Case{OrderType::sell, DeliveryType::outgoing},
                         Case{OrderType::buy, DeliveryType::incoming}}) {
        const qint64 id = confirmed({line(seed.coffee, "2", "250")}, c.type);
        await(provider->loadData(id));
        ASSERT_TRUE(await(provider->handOverWithoutDelivery(order(id))));
        EXPECT_EQ(provider->state().orderState(), OrderStatus::blocked);
        // The state is checked in the provider and again in the stored order, so a change made in
        // memory alone would fail.
        EXPECT_EQ(order(id).orderState(), OrderStatus::blocked);
        const QList<DeliveryModel> made = deliveriesOf(id);
        ASSERT_EQ(made.size(), 1);
        EXPECT_EQ(made[0].state(), DeliveryStatus::done);
        EXPECT_EQ(made[0].type(), c.delivery);
        EXPECT_EQ(provider->state().deliveries().size(), 1);

        // Nothing left: no delivery, and the reference it would have taken is given back.
        const QString left = counter();
        EXPECT_FALSE(await(provider->handOverWithoutDelivery(order(id))));
        EXPECT_EQ(counter(), left);
        EXPECT_EQ(deliveriesOf(id).size(), 1);
    }
    // An order made only of services has nothing to ship.
    const qint64 services = confirmed({line(seed.service, "1", "3000")});
    EXPECT_FALSE(await(provider->addShippingToOrder(order(services))));
    EXPECT_FALSE(await(provider->handOverWithoutDelivery(order(services))));
}

TEST_F(DeliveriesTest, TheDeliveryFormsStateCreatesOnceThenRewritesTheSameDelivery) {
    const qint64 id = confirmed({line(seed.coffee, "2", "250")});
    await(provider->loadData(id));
    // The draft works on the provider given here, so the order is loaded into it first.
    OrderDeliveryDraft draft({*provider, services->deliveries, services->productStock,
                              services->context, services->database, seams.clock});
    await(draft.editMode(id));
    // No delivery is stored yet, so nothing is being edited and the first save creates one. That
    // save fills editing(), which makes the next save a rewrite.
    EXPECT_FALSE(draft.editing().has_value());
    draft.setDeliveryAddressID(seed.shopAddress);
    draft.setDeliveryDate(QDateTime(QDate(2026, 6, 20), QTime(9, 0)));
    await(draft.addOrEditNewDelivery());
    ASSERT_TRUE(draft.editing().has_value());
    QList<DeliveryModel> made = deliveriesOf(id);
    ASSERT_EQ(made.size(), 1);
    EXPECT_EQ(made[0].deliveryAddressID(), seed.shopAddress);
    // The fixture's clock stands at 15 June 2026, so the 20th can only come from the date set on
    // the draft.
    EXPECT_EQ(made[0].deliveryDate().date(), QDate(2026, 6, 20));
    EXPECT_EQ(made[0].deliveryLines().size(), 1);

    draft.setDeliveryAddressID(seed.homeAddress);
    await(draft.addOrEditNewDelivery());
    made = deliveriesOf(id);
    ASSERT_EQ(made.size(), 1);
    EXPECT_EQ(made[0].deliveryAddressID(), seed.homeAddress);
    // The rewrite changes the address but keeps the delivery's reference.
    EXPECT_EQ(made[0].deliveryRef(), draft.editing()->deliveryRef());

    // A second state of the same order finds the stored delivery and edits it.
    OrderDeliveryDraft again({*provider, services->deliveries, services->productStock,
                              services->context, services->database, seams.clock});
    await(again.editMode(id));
    // A fresh draft learns of the delivery from the stored data, since it shares no state with the
    // first one.
    ASSERT_TRUE(again.editing().has_value());
    EXPECT_EQ(again.deliveryAddressID(), seed.homeAddress);
}
