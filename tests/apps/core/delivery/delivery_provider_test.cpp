// The delivery holder: its state, the list fetch and its reload, the editor's loads and saves.
#include "apps/core/delivery/application/delivery_provider.h"
#include "core/services/bus_service/bus_service.h"
#include "core/services/bus_service/events/data_changed_event.h"
#include "core/services/localization/localization.h"
#include "tests/apps/core/delivery/delivery_fixture.h"

#include <QTest>

namespace kordavel::test {
namespace {

// The class adds nothing to DeliveryFixture and only gives the suite its own name. The provider,
// the seeded products and the helpers that store orders and deliveries come from the fixture.
class DeliveryProviderTest : public DeliveryFixture {};

TEST_F(DeliveryProviderTest, AFreshHolderIsEmpty) {
    const DeliveryState& s = provider().state();
    EXPECT_TRUE(s.deliveryList.isEmpty());
    EXPECT_EQ(s.deliveryListpageSize, 0);
    EXPECT_FALSE(s.type.has_value());
    EXPECT_FALSE(s.isEditMode);
    EXPECT_EQ(s, DeliveryState{});
    // Only the start of the text is compared. A missing id prints as null, while an empty
    // reference prints as nothing before its comma.
    EXPECT_TRUE(s.toString().startsWith("DeliveryState(id: null, deliveryRef: , remoteID: "));
}

TEST_F(DeliveryProviderTest, FetchesOneTypeWithoutCancelledOnesAndFiltersByDate) {
    const auto sale = order(OrderType::sell, {{seed.coffee, "2"}});
    const auto buy = order(OrderType::buy, {{seed.coffee, "3"}});
    // Of the three rows, one differs from the first by its status and the other by its type, so a
    // fetch that ignored either condition would return two.
    delivery(sale, DeliveryStatus::pending, DeliveryType::outgoing, {"2"}, "DEL/1/2026");
    delivery(sale, DeliveryStatus::canceled, DeliveryType::outgoing, {"2"}, "DEL/2/2026");
    delivery(buy, DeliveryStatus::pending, DeliveryType::incoming, {"3"}, "DEL/3/2026");
    await(provider().fetchDelivery(0, 10, DeliveryType::outgoing));
    ASSERT_EQ(provider().state().deliveryList.size(), 1);
    EXPECT_EQ(provider().state().deliveryList.first().deliveryRef(), "DEL/1/2026");
    // The total follows the same conditions as the page: three stored, less one cancelled and one
    // incoming, leaves 1.
    EXPECT_EQ(provider().state().deliveryListTotalCount, 1);
    EXPECT_EQ(provider().state().deliveryListpageSize, 10);

    // "dd/MM/yyyy" at local midnight; the first filter of a name counts.
    await(provider().fetchDelivery(0, 10, DeliveryType::outgoing,
                                   {{"date", "10/03/2026"}, {"date", "01/01/2020"}}));
    EXPECT_EQ(provider().state().deliveryList.size(), 1);
    await(provider().fetchDelivery(0, 10, DeliveryType::outgoing, {{"date", "05/03/2025"}}));
    EXPECT_TRUE(provider().state().deliveryList.isEmpty());
    // Another form fails and keeps the page.
    const auto before = provider().state().deliveryList.size();
    // The refused form comes out of await as an exception, not as an empty result. The size taken
    // just before is what the list must still have afterwards.
    EXPECT_THROW(
        await(provider().fetchDelivery(0, 10, DeliveryType::outgoing, {{"date", "2026-03-10"}})),
        std::exception);
    EXPECT_EQ(provider().state().deliveryList.size(), before);
}

TEST_F(DeliveryProviderTest, DataChangesRepeatTheLastFetchOnceAfterABurst) {
    const auto sale = order(OrderType::sell, {{seed.coffee, "2"}});
    // Before any fetch a change reloads nothing.
    services->bus.fireEvent(DataChangedEvent({"delivery"}));
    // Past the quiet time, with everything it started run to its end.
    timer.advance(400);
    // Work still running would raise the counter later, so it has to finish before the 0 is read.
    ASSERT_TRUE(test::settleDetached());
    EXPECT_EQ(provider().fetches(), 0);
    // The size 25 is used only here. Finding it again after the reload shows that the reload
    // repeated these arguments.
    await(provider().fetchDelivery(0, 25, DeliveryType::outgoing));
    ASSERT_EQ(provider().fetches(), 1);
    // Stored after the fetch, so only a reload can bring this row into the list.
    delivery(sale, DeliveryStatus::pending, DeliveryType::outgoing, {"2"});
    // The three events come 5 apart, well inside the quiet time, and have to merge into one
    // reload. They name the line table, which counts as a change to the list as well.
    for (int i = 0; i < 3; ++i) {
        services->bus.fireEvent(DataChangedEvent({"delivery_line"}));
        timer.advance(5);
    }
    services->bus.fireEvent(DataChangedEvent({"product"}));
    ASSERT_TRUE(settleQuietUntil([&] { return provider().fetches() >= 2; }));
    // Reaching 2 does not rule out a third fetch still waiting on the timer, so the quiet time
    // passes once more before the exact count is checked.
    timer.advance(400);
    ASSERT_TRUE(test::settleDetached());
    EXPECT_EQ(provider().fetches(), 2) << "one reload for the burst, none for another table";
    EXPECT_EQ(provider().state().deliveryList.size(), 1);
    EXPECT_EQ(provider().state().deliveryListpageSize, 25);
}

TEST_F(DeliveryProviderTest, ThePageChangesWhileTheTicksStay) {
    const auto sale = order(OrderType::sell, {{seed.coffee, "1"}});
    for (int i = 0; i < 3; ++i)
        delivery(sale, DeliveryStatus::pending, DeliveryType::outgoing, {"1"});
    await(provider().fetchDelivery(0, 2, DeliveryType::outgoing));
    // The ticked row is on page 0 and not on the page fetched next, so the selection must not be
    // rebuilt from the visible rows.
    provider().setDeliverySelectedList({provider().state().deliveryList.first()});
    await(provider().fetchDelivery(1, 2, DeliveryType::outgoing));
    // Three rows at two to a page leave 3 - 2 = 1 on page 1; pages count from 0.
    EXPECT_EQ(provider().state().deliveryList.size(), 1);
    EXPECT_EQ(provider().state().deliverySelectedList.size(), 1);
    EXPECT_EQ(provider().state().deliveryListIndex, 1);
}

TEST_F(DeliveryProviderTest, LoadingAnEditAndSavingIt) {
    const auto sale = order(OrderType::sell, {{seed.coffee, "2"}});
    // An order without delivery changes nothing.
    await(provider().editMode(sale.id));
    EXPECT_FALSE(provider().state().isEditMode);
    const qint64 id =
        delivery(sale, DeliveryStatus::pending, DeliveryType::outgoing, {"2"}, {}, "DL123");
    await(provider().editMode(sale.id));
    EXPECT_TRUE(provider().state().isEditMode);
    EXPECT_EQ(provider().state().trackingRef, "DL123");
    EXPECT_EQ(provider().state().deliveryLines.size(), 1);

    // A delivery without reference or lines clears what the state held.
    provider().loadForEdit(DeliveryModel({.deliveryId = 77, .orderId = sale.id}));
    // The state held DL123 and one line from the load above, so empty values in the model must
    // overwrite it and not be skipped. The test stores no delivery 77: the state comes from the
    // model passed in.
    EXPECT_FALSE(provider().state().trackingRef.has_value());
    EXPECT_TRUE(provider().state().deliveryLines.isEmpty());
    EXPECT_EQ(provider().state().id, 77);

    // Brings back the stored delivery, since the previous load left the state on id 77 with no
    // lines.
    provider().loadForEdit(stored(id));
    provider().setTransportCost(Decimal(450));
    provider().setWeight(Decimal(0));
    // The weight of 3 is written after the state took its 0, so the row and the model passed to
    // the save both hold 3. Only an explicit clearing can remove it.
    await(services->deliveries.setParcelWeight(id, Decimal(3)));
    await(provider().editDelivery(stored(id)));
    const DeliveryModel saved = stored(id);
    EXPECT_EQ(saved.transportCost(), Decimal(450));
    EXPECT_FALSE(saved.weight().has_value()) << "a weight of 0 clears the stored one";
    EXPECT_EQ(saved.trackingRef(), "DL123");
    EXPECT_EQ(saved.deliveryLines().size(), 1);
}

TEST_F(DeliveryProviderTest, FingerprintsAndLineLabels) {
    const DeliveryModel undated({.deliveryId = 1, .orderId = 1});
    EXPECT_EQ(DeliveryProvider::fingerprintOf(undated).split('|').value(1), "null");
    EXPECT_EQ(DeliveryProvider::fingerprintOf(undated).split('|').size(), 9);
    provider().loadForEdit(undated);
    // Right after a load the state and its model must give the same fingerprint, or an untouched
    // delivery would look edited.
    EXPECT_EQ(provider().editedFingerprint(), DeliveryProvider::fingerprintOf(undated));

    // Two lines on one order line give one label; no descriptions give "Product #<id>".
    await(
        db().update("UPDATE \"Product\" SET \"Description\" = NULL WHERE \"ID\" = ?", seed.coffee))
        .ignored();
    const auto sale = order(OrderType::sell, {{seed.coffee, "2"}, {seed.shirtRedXl, "1"}});
    // The second line gets a description of its own, which is then its label; the first has none
    // left to use.
    await(db().update(
              "UPDATE \"Order_line\" SET \"Description\" = 'T-shirt rouge XL' WHERE \"ID\" = ?",
              sale.lines[1]))
        .ignored();
    const DeliveryModel d({.orderId = sale.id,
                           .deliveryLines = {DeliveryLineModel({.orderLineID = sale.lines[0]}),
                                             DeliveryLineModel({.orderLineID = sale.lines[0]}),
                                             DeliveryLineModel({.orderLineID = sale.lines[1]}),
                                             DeliveryLineModel({.orderLineID = 9999})}});
    const QHash<qint64, QString> labels = await(provider().lineLabels(d));
    // Four delivery lines give two labels: two share one order line, and 9999 matches no order
    // line and is left out without an error.
    EXPECT_EQ(labels.size(), 2);
    EXPECT_EQ(labels.value(sale.lines[0]),
              translate("dlv.product_n", {{"id", QString::number(seed.coffee)}}));
    // The equality above would also hold if the translation dropped its id, so the number itself
    // is looked for.
    EXPECT_TRUE(labels.value(sale.lines[0]).contains(QString::number(seed.coffee)));
    EXPECT_EQ(labels.value(sale.lines[1]), "T-shirt rouge XL");
}

}  // namespace
}  // namespace kordavel::test
