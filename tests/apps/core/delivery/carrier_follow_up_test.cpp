// The carrier follow-up of a list page against the local carrier peer: what it asks, when, and
// what it moves.
#include "apps/core/delivery/application/carrier_follow_up_runner.h"
#include "core/services/carriers/integration_stores.h"
#include "tests/apps/core/delivery/delivery_fixture.h"

namespace kordavel::test {
namespace {

// Runs the carrier follow-up over a fetched page of outgoing deliveries and checks the requests
// that reached the local peer, the number of status steps applied, and the statuses, stock and
// marks left behind. A test saves an integration, creates deliveries whose reference decides which
// carrier is asked, and scripts the peer's answers before running. One runner lives for a whole
// test, because the time of the last question and the cannot-follow marks carry over from run to
// run. Tests move time with seams.clock, so the 120-second interval needs no real waiting.
class CarrierFollowUpTest : public DeliveryFixture {
  protected:
    static void SetUpTestSuite() { startPeers(); }
    void SetUp() override {
        DeliveryFixture::SetUp();
        configure();
        // The second figure is the reserved stock: the first test ships 3 of these 5 and expects 2
        // left.
        setLevels(seed.coffee, "40", "5", "0");
    }
    void connectPlatform(bool enabled = true) {
        await(DeliveryIntegrationStore(services->database, seams.clock)
                  .save({.apiKey = "platform-key", .enabled = enabled}));
    }
    void connectYalidine(bool enabled = true) {
        await(YalidineIntegrationStore(services->database, seams.clock)
                  .save({.apiId = "id",
                         .apiToken = "token",
                         .fromWilaya = "Alger",
                         .enabled = enabled}));
    }
    QList<DeliveryModel> listed() {
        await(provider().fetchDelivery(0, 10, DeliveryType::outgoing));
        return provider().state().deliveryList;
    }
    void TearDown() override {
        // The runner was built on *services, so it is destroyed before the base fixture tears
        // down.
        _runner.reset();
        DeliveryFixture::TearDown();
    }
    CarrierFollowUpRunner& runner() {
        if (!_runner) _runner = std::make_unique<CarrierFollowUpRunner>(*services);
        return *_runner;
    }

  private:
    std::unique_ptr<CarrierFollowUpRunner> _runner;
};

TEST_F(CarrierFollowUpTest, APlatformDeliveryPickedUpAndDeliveredIsShippedThenDoneOnceIn120s) {
    connectPlatform();
    const auto sale = order(OrderType::sell, {{seed.coffee, "3"}});
    // The two leading spaces matter: the scripted answer is for reference=DL777, so the reference
    // has to be trimmed before it is asked.
    const qint64 id =
        delivery(sale, DeliveryStatus::pending, DeliveryType::outgoing, {"3"}, {}, "  DL777");
    answer(R"({"method":"GET","path":"/api/v1/shipments","query":{"reference":"DL777"},
               "json":[{"id":"s1","reference":"DL777","status":"DELIVERED"}]})");
    // One DELIVERED answer takes a pending delivery through sent to done, and the run returns the
    // number of steps, not of deliveries.
    EXPECT_EQ(await(runner().run(provider(), listed())), 2);
    EXPECT_EQ(stored(id).state(), DeliveryStatus::done);
    // 5 reserved less the 3 shipped leaves 2; taking stock again on the done step would give -1.
    EXPECT_EQ(levels(seed.coffee).reserved, "2") << "shipped once, nothing moved on delivery";
    EXPECT_FALSE(runner().cannotFollow(id));
    const QJsonArray asked = carriers().requests();
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0]["headers"]["x-api-key"].toString(), "platform-key");
}

TEST_F(CarrierFollowUpTest, EachDeliveryIsAskedAtMostOnceIn120Seconds) {
    connectPlatform();
    const auto sale = order(OrderType::sell, {{seed.coffee, "3"}});
    delivery(sale, DeliveryStatus::pending, DeliveryType::outgoing, {"3"}, {}, "DL1");
    answer(
        R"({"path":"/api/v1/shipments","json":[{"id":"s1","reference":"DL1","status":"ASSIGNED"}]})");
    // The page is read once, so the three runs get the same pending model and only what the runner
    // remembers can hold a question back.
    const QList<DeliveryModel> page = listed();
    EXPECT_EQ(await(runner().run(provider(), page)), 0);
    seams.clock.advanceSeconds(60);
    await(runner().run(provider(), page));
    EXPECT_EQ(carriers().requests().size(), 1);
    // 60 + 61 = 121 seconds since the first question, just past the interval.
    seams.clock.advanceSeconds(61);
    await(runner().run(provider(), page));
    EXPECT_EQ(carriers().requests().size(), 2);
}

TEST_F(CarrierFollowUpTest, YalidineStatusesAndUnknownOrUnreachableShipments) {
    connectPlatform();
    connectYalidine();
    const auto sale =
        order(OrderType::sell, {{seed.coffee, "1"}, {seed.coffee, "1"}, {seed.coffee, "1"}});
    const qint64 delivered =
        delivery(sale, DeliveryStatus::sent, DeliveryType::outgoing, {"1"}, {}, "yal-AAA");
    // Both yal- and YAL- lead to Yalidine's parcel path, with the reference's case kept in the
    // request, while DL404 goes to the platform.
    const qint64 back =
        delivery(sale, DeliveryStatus::sent, DeliveryType::outgoing, {"1"}, {}, "YAL-BBB");
    const qint64 unknown =
        delivery(sale, DeliveryStatus::pending, DeliveryType::outgoing, {"1"}, {}, "DL404");
    answer(
        R"({"path":"/v1/parcels/yal-AAA","json":{"data":[{"tracking":"yal-AAA","last_status":"Livré"}]}})");
    answer(
        R"({"path":"/v1/parcels/YAL-BBB","json":{"data":[{"tracking":"YAL-BBB","last_status":"Retour vers vendeur"}]}})");
    answer(R"({"path":"/api/v1/shipments","json":[]})");
    // Of three deliveries one moves: Livré takes the first from sent to done, a return implies no
    // step, and an empty shipment list moves nothing.
    EXPECT_EQ(await(runner().run(provider(), listed())), 1);
    EXPECT_EQ(stored(delivered).state(), DeliveryStatus::done);
    EXPECT_EQ(stored(back).state(), DeliveryStatus::sent);
    EXPECT_TRUE(runner().cannotFollow(unknown));
    // A returned parcel was still found, so it is not marked although nothing moved.
    EXPECT_FALSE(runner().cannotFollow(back));

    // A carrier that fails marks the delivery too, and the run goes on.
    carriers().clearAnswers();
    answer(R"({"path":"/api/v1/shipments","status":500,"json":{"error":{"message":"down"}}})");
    // Within the 120 seconds the platform would not be asked again and the 500 answer would never
    // be met.
    seams.clock.advanceSeconds(121);
    EXPECT_EQ(await(runner().run(provider(), listed())), 0);
    EXPECT_TRUE(runner().cannotFollow(unknown));
}

TEST_F(CarrierFollowUpTest, AnUnusableIntegrationAsksNothingAndMarksNothing) {
    connectYalidine(false);
    const auto sale = order(OrderType::sell, {{seed.coffee, "1"}});
    const qint64 id =
        delivery(sale, DeliveryStatus::pending, DeliveryType::outgoing, {"1"}, {}, "yal-ZZZ");
    EXPECT_EQ(await(runner().run(provider(), listed())), 0);
    EXPECT_TRUE(carriers().requests().isEmpty());
    EXPECT_FALSE(runner().cannotFollow(id));
}

TEST_F(CarrierFollowUpTest, ASecondRunWhileOneWaitsDoesNothing) {
    connectPlatform();
    const auto sale = order(OrderType::sell, {{seed.coffee, "1"}});
    delivery(sale, DeliveryStatus::pending, DeliveryType::outgoing, {"1"}, {}, "DL9");
    answer(
        R"({"path":"/api/v1/shipments","hold":true,"json":[{"id":"s","reference":"DL9","status":"PICKED_UP"}]})");
    const QList<DeliveryModel> page = listed();
    // -1 cannot be a step count, so first >= 0 below means that the detached run has returned,
    // even if it moved nothing.
    int first = -1;
    startDetached([&]() -> QCoro::Task<void> { first = co_await runner().run(provider(), page); },
                  QStringLiteral("first run"));
    ASSERT_TRUE(settleUntil([&] { return runner().busy(); }));
    // 500 seconds is well past the interval, so the second run's 0 can only come from the first
    // one still being busy.
    seams.clock.advanceSeconds(500);
    EXPECT_EQ(await(runner().run(provider(), page)), 0);
    // The first run's answer waits for this moment.
    ASSERT_TRUE(settleUntil([&] { return carriers().held() > 0; }));
    carriers().release();
    ASSERT_TRUE(settleUntil([&] { return first >= 0; }));
    EXPECT_EQ(first, 1);
    EXPECT_FALSE(runner().busy());
    EXPECT_EQ(carriers().requests().size(), 1);
}

}  // namespace
}  // namespace kordavel::test
