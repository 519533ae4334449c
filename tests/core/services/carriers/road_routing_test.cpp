/*
 * Checks that a road route is fetched over HTTP, converted and cached, and that a failure comes
 * back as no route. The tests give the peer a scripted answer, ask through a new RoadRouting
 * object and then look at the result, the number of requests and the size of the cache. That cache
 * is shared by all RoadRouting objects, so it has to be emptied around each test.
 */
#include "core/services/carriers/road_routing.h"
#include "tests/core/services/carriers/carrier_fixture.h"

#include <QElapsedTimer>

namespace kordavel::test {
namespace {

const char* const kRoute =
    R"({"code": "Ok", "routes": [{"distance": 12345, "duration": 1234.6, "geometry":
        {"coordinates": [[3.0588, 36.7538], [3.1, 36.8]]}}]})";

class RoadRoutingTest : public CarrierPeerTest {
  protected:
    void SetUp() override {
        CarrierPeerTest::SetUp();
        // The cache outlives the objects made by routing(), so a route left by an earlier test
        // would be served without a request.
        RoadRouting::forgetCachedRoutes();
    }
    void TearDown() override {
        RoadRouting::forgetCachedRoutes();
        CarrierPeerTest::TearDown();
    }
    // Gives a new object per call, so anything remembered between two calls is in the shared
    // cache. The slash added to the base address must not end up doubled in the request path.
    RoadRouting routing(int timeoutMs = RoadRouting::kTimeoutMs) {
        return RoadRouting(peer().baseUrl() + "/", client, timeoutMs);
    }
    // Completes a rule with the one path these tests ask for, longitude before latitude, while
    // route() takes latitude first.
    void routeAnswer(const char* json) {
        QJsonObject rule = QJsonDocument::fromJson(json).object();
        rule.insert("path", "/route/v1/driving/3.0588,36.7538;3.1,36.8");
        peer().answer(rule);
    }
};

TEST_F(RoadRoutingTest, ARouteIsReadOnceAndThenServedFromTheCache) {
    QJsonObject rule{{"path", "/route/v1/driving/3.0588,36.7538;3.1,36.8"},
                     {"json", QJsonDocument::fromJson(kRoute).object()}};
    peer().answer(rule);
    const std::optional<RoadRoute> route = await(routing().route(36.7538, 3.0588, 36.8, 3.1));
    ASSERT_TRUE(route.has_value());
    EXPECT_DOUBLE_EQ(route->distanceKm, 12.345);
    EXPECT_EQ(route->duration, 1235);
    ASSERT_EQ(route->points.size(), 2);
    EXPECT_EQ(route->points[0], qMakePair(36.7538, 3.0588));
    const QJsonArray first = peer().requests();
    ASSERT_EQ(first.size(), 1);
    EXPECT_EQ(first[0]["path"].toString(),
              "/route/v1/driving/3.0588,36.7538;3.1,36.8?overview=full&geometries=geojson");

    // Asked through another object, yet the count of requests stays at 1.
    const std::optional<RoadRoute> again = await(routing().route(36.7538, 3.0588, 36.8, 3.1));
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(again->duration, 1235);
    EXPECT_EQ(peer().requests().size(), 1);
    // The points swapped are another key: asked again, and answered 404 here.
    EXPECT_EQ(await(routing().route(36.8, 3.1, 36.7538, 3.0588)), std::nullopt);
    EXPECT_EQ(peer().requests().size(), 2);
    // The unanswered lookup has left no entry behind.
    EXPECT_EQ(RoadRouting::cachedRoutes(), 1);
}

TEST_F(RoadRoutingTest, NoRouteIsNoneAndLeavesTheCacheEmpty) {
    // Covers error statuses, a code other than "Ok" even with a route listed, an empty list, a
    // distance that is text, a body that isn't JSON, a dropped connection, and an answer that
    // comes after 1500 ms when the limit is 300.
    const QList<const char*> answers = {
        R"({"status": 429, "json": {"code": "TooMany"}})",
        R"({"status": 500, "html": "<p>down</p>"})",
        R"({"json": {"code": "NoRoute", "routes": [{"distance": 1, "duration": 1}]}})",
        R"({"json": {"code": "Ok", "routes": []}})",
        R"({"json": {"code": "Ok", "routes": [{"distance": "far", "duration": 1, "geometry": {"coordinates": []}}]}})",
        R"({"body": "not json"})",
        R"({"drop": true})",
        R"({"delayMs": 1500, "json": {}})",
    };
    for (const char* a : answers) {
        // Without this the rule of the previous case, which has the same path, could still answer.
        peer().clearAnswers();
        routeAnswer(a);
        EXPECT_EQ(await(routing(300).route(36.7538, 3.0588, 36.8, 3.1)), std::nullopt) << a;
        // All the cases ask for the same two points, so a cached failure would also answer the
        // cases after it.
        EXPECT_EQ(RoadRouting::cachedRoutes(), 0) << a;
    }
    // A later call tries again.
    peer().clearAnswers();
    routeAnswer(QJsonDocument(QJsonObject{{"json", QJsonDocument::fromJson(kRoute).object()}})
                    .toJson()
                    .constData());
    EXPECT_TRUE(await(routing(300).route(36.7538, 3.0588, 36.8, 3.1)).has_value());
}

TEST_F(RoadRoutingTest, TheRoutesOwnTimeOutIsShorterThanTheClients) {
    // The client would wait 30 seconds and the answer comes after 2, so ending below 1.5 seconds
    // shows that the 200 ms limit given to routing() was the one applied.
    client.setTimeoutMs(30000);
    routeAnswer(R"({"delayMs": 2000, "json": {}})");
    QElapsedTimer watch;
    watch.start();
    EXPECT_EQ(await(routing(200).route(36.7538, 3.0588, 36.8, 3.1)), std::nullopt);
    EXPECT_LT(watch.elapsed(), 1500);
}

}  // namespace
}  // namespace kordavel::test
