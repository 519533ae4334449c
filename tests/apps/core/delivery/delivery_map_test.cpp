// The map picker, the route preview and the place preview over the local tile, platform and
// route peers.
#include "apps/core/delivery/presentation/map/delivery_map_picker.h"
#include "apps/core/delivery/presentation/map/delivery_route_preview.h"
#include "apps/core/partners/address/address_point_field.h"
#include "core/components/map/map_view.h"
#include "core/services/api/http_client.h"
#include "core/services/carriers/delivery_platform_api.h"
#include "core/services/carriers/road_routing.h"
#include "tests/apps/core/delivery/delivery_fixture.h"
#include "tests/support/widget_lookup.h"

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace kordavel::test {
namespace {

// Checks the map widgets of the deliveries and the small text helpers they use. The pickers and
// previews are real widgets whose requests go to local peers: a test sets the replies with
// answer(), lets the widget ask, and reads what was asked from carriers(). Name searches, point
// lookups and routes end asynchronously, so results are awaited, and the typing pause is stepped
// by hand through the timer. The fixture makes one platform client per test and takes windows,
// running tasks and client down in that order.
TEST(RouteDurationTest, MinutesUnderAnHourThenHoursAndMinutes) {
    // Seconds are cut down to whole minutes, with one minute as the least: 3580 s are 59.7 minutes
    // and give 59, 0 s give 1. From an hour on the minutes have two digits: 7325 s are 122
    // minutes, so 2 h 02.
    const QList<QPair<qint64, QString>> cases{
        {45, "1 min"}, {3580, "59 min"}, {3660, "1 h 01"}, {7325, "2 h 02"}, {0, "1 min"}};
    for (const auto& [seconds, text] : cases) EXPECT_EQ(routeDuration(seconds), text) << seconds;
    EXPECT_EQ(coordinatesLabel(36.7538, 3.0588), "36.75380, 3.05880");
}

class DeliveryMapTest : public DeliveryFixture {
  protected:
    static void SetUpTestSuite() { startPeers(); }
    void SetUp() override {
        DeliveryFixture::SetUp();
        configure();
        // Found routes are kept for the whole process. One left by an earlier test would be used
        // without a request and upset the request counts.
        RoadRouting::forgetCachedRoutes();
        _api = std::make_unique<DeliveryPlatformApi>(Config::velkarApi(), "key", services->http);
    }
    // The order matters: the pickers hold a plain pointer to the client, and tasks they started
    // may still be running. The windows go first, then the tasks are let finish, and only then is
    // the client released, before the fixture takes down the services it was built on.
    void TearDown() override {
        for (QWidget* window : owned) delete window;
        owned.clear();
        settleDetached();
        _api.reset();
        DeliveryFixture::TearDown();
    }
    DeliveryPlatformApi* api() { return _api.get(); }
    // With withApi false the picker gets a null client, which is the case of a shop without the
    // platform.
    DeliveryMapPicker* picker(std::optional<DeliveryPlace> initial, QString query,
                              bool withApi = true) {
        auto* made = own(new DeliveryMapPicker(nullptr, services->http, withApi ? api() : nullptr,
                                               plainText("Pickup"), initial, query));
        made->resize(760, 620);
        made->show();
        return made;
    }
    // Counts the recorded searches whatever their query; other requests to the peer are left out.
    int searches() {
        int n = 0;
        for (const QString& path : carriers().paths())
            n += path.startsWith("/api/v1/geocode/search");
        return n;
    }
    std::unique_ptr<DeliveryPlatformApi> _api;
};

TEST_F(DeliveryMapTest, AQueryOfThreeCharactersIsSearchedAtOnceAndOneResultPlacesThePin) {
    answer(
        R"({"path":"/api/v1/geocode/search","json":[{"label":"Rue Larbi Ben M'hidi, Oran","lat":35.6971,"lng":-0.6308}]})");
    // The blanks around the query do not count: three characters are left, enough to search
    // without waiting for the typing pause, and the request carries the trimmed text.
    DeliveryMapPicker* wide = picker(std::nullopt, QStringLiteral(" Ora "));
    ASSERT_TRUE(settleUntil([&] { return wide->pin().has_value(); }));
    EXPECT_EQ(carriers().paths().first(), "/api/v1/geocode/search?q=Ora");
    EXPECT_EQ(wide->label(), "Rue Larbi Ben M'hidi, Oran");
    EXPECT_EQ(wide->map()->zoom(), 16);
    EXPECT_NEAR(wide->map()->centre().lat, 35.6971, 1e-9);

    // The first picker's search is cleared from the record, so the count below belongs to the
    // two-character query alone.
    carriers().clearRequests();
    DeliveryMapPicker* narrow = picker(std::nullopt, QStringLiteral("Or"));
    // Long past any pause, every search the picker started has ended.
    timer.advance(1000);
    ASSERT_TRUE(settleDetached());
    EXPECT_FALSE(narrow->searching());
    EXPECT_EQ(searches(), 0);
    EXPECT_FALSE(narrow->pin().has_value());
    EXPECT_EQ(narrow->map()->zoom(), 11) << "Algiers at zoom 11 without a pin";
}

TEST_F(DeliveryMapTest, TypingSearchesOnceAfterAPauseAndWithAPinOneResultIsOnlyListed) {
    answer(
        R"({"path":"/api/v1/geocode/search","json":[{"label":"Tizi Ouzou","lat":36.7,"lng":4.05}]})");
    // The starting place puts a pin on the map from the beginning, which decides what a single
    // result may do later.
    DeliveryMapPicker* p = picker(DeliveryPlace("Chez moi", 36.75, 3.05), {});
    QLineEdit* search = shown<QLineEdit>(p, "mapPickerSearch");
    ASSERT_NE(search, nullptr);
    EXPECT_TRUE(search->text().isEmpty()) << "with a starting place the search starts empty";
    QTest::keyClicks(search, "Tizi");
    // One millisecond short of the 500 ms pause nothing may have been asked; the single
    // millisecond further down completes it.
    timer.advance(499);
    ASSERT_TRUE(settleDetached());
    EXPECT_FALSE(p->searching());
    EXPECT_EQ(searches(), 0);
    timer.advance(1);
    ASSERT_TRUE(settleUntil([&] { return !p->results().isEmpty(); }));
    EXPECT_EQ(searches(), 1) << "one search for four keystrokes";
    EXPECT_EQ(p->label(), "Chez moi") << "a pin already placed: the result is only listed";
    QListWidget* list = shown<QListWidget>(p, "mapPickerResults");
    ASSERT_NE(list, nullptr);
    // The click goes to the viewport because a list view takes its mouse events there, and
    // visualItemRect() gives the item's place in the viewport's coordinates.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualItemRect(list->item(0)).center());
    EXPECT_EQ(p->label(), "Tizi Ouzou");
    EXPECT_TRUE(p->results().isEmpty());
}

TEST_F(DeliveryMapTest, OnlyTheLatestTapNamesThePointAndABlankNameGivesTheCoordinates) {
    // The slow reply is good for one request only, so the first tap gets it, 400 ms late, and the
    // second tap gets the empty one. The replies thus arrive in the opposite order to the taps.
    answer(
        R"({"path":"/api/v1/geocode/reverse","delayMs":400,"times":1,"json":{"label":"Premier"}})");
    answer(R"({"path":"/api/v1/geocode/reverse","json":[]})");
    DeliveryMapPicker* p = picker(std::nullopt, {});
    QPushButton* confirm = shown<QPushButton>(p, "mapPickerConfirm");
    // Confirming needs a pin, and then also the end of the lookup: the button is still disabled
    // after the first tap, while its name is being fetched.
    EXPECT_FALSE(confirm->isEnabled());
    p->place({36.70, 3.00});
    EXPECT_TRUE(p->resolving());
    EXPECT_FALSE(confirm->isEnabled());
    p->place({36.7538, 3.0588});
    // The second answer comes first; the first one, later, changes nothing.
    ASSERT_TRUE(settleUntil([&] { return !p->resolving(); }));
    // The first answer has come too.
    ASSERT_TRUE(settleDetached());
    EXPECT_FALSE(p->resolving());
    // Had the late reply been taken, the label would now be "Premier". It stays blank, and the
    // widget shows the text for a point without an address.
    EXPECT_TRUE(p->label().trimmed().isEmpty());
    EXPECT_EQ(shown<ElidedLabel>(p, "mapPickerLabel")->text(),
              translate("deliveryp.map_no_address"));
    QTest::mouseClick(confirm, Qt::LeftButton);
    ASSERT_TRUE(p->picked().has_value());
    // The place handed over still gets a usable label: its coordinates, with five decimals.
    EXPECT_EQ(p->picked()->label(), "36.75380, 3.05880");
    EXPECT_EQ(p->picked()->lat(), 36.7538);
}

TEST_F(DeliveryMapTest, ATapOnTheMapPlacesThePinAndWithoutAPlatformTapsAloneWork) {
    // The query given here has no effect without a client: there is no search field, and a tap
    // sets the pin without any lookup.
    DeliveryMapPicker* p = picker(std::nullopt, QStringLiteral("Alger centre"), false);
    EXPECT_EQ(shown<QLineEdit>(p, "mapPickerSearch"), nullptr);
    MapView* map = p->map();
    const QPoint middle(map->width() / 2, map->height() / 2);
    QTest::mouseClick(map, Qt::LeftButton, {}, middle);
    ASSERT_TRUE(p->pin().has_value());
    EXPECT_FALSE(p->resolving());
    // The middle is rounded to whole pixels, so the pin may lie slightly off the map's centre; the
    // tolerance allows for that.
    EXPECT_NEAR(p->pin()->lat, map->centre().lat, 1e-3);
    EXPECT_TRUE(carriers().requests().isEmpty());
}

TEST_F(DeliveryMapTest, ThePickerIsADialogFrom600PixelsAndTheWholeWindowBelow) {
    // The two widths lie on either side of the limit, and 600 itself already gets the dialog.
    for (const int width : {599, 600}) {
        auto* window = own(new QWidget);
        window->resize(width, 700);
        window->show();
        // Starts with a place on purpose, so that the empty value at the end can only come from
        // the picker's answer.
        std::optional<DeliveryPlace> picked = DeliveryPlace("x", 0, 0);
        bool ended = false;
        // pickDeliveryPlace() ends only when the picker closes, so it runs detached while the test
        // works the picker. The task writes to locals of this loop by reference, hence the wait
        // for ended before the round is over.
        startDetached(
            [&, window]() -> QCoro::Task<void> {
                const MapPickRequest request{.title = plainText("Map")};
                picked = co_await pickDeliveryPlace(window, services->http, request);
                ended = true;
            },
            QStringLiteral("picker"));
        DeliveryMapPicker* shownPicker = nullptr;
        ASSERT_TRUE(settleUntil([&] {
            shownPicker = window->findChild<DeliveryMapPicker*>();
            return shownPicker && shownPicker->isVisible();
        }));
        if (width >= 600) {
            EXPECT_EQ(shownPicker->size(), QSize(760, 620));
        } else {
            EXPECT_TRUE(shownPicker->windowFlags() & Qt::FramelessWindowHint);
            EXPECT_EQ(shownPicker->width(), width);
        }
        QTest::mouseClick(shownPicker->findChild<QToolButton*>("mapPickerClose"), Qt::LeftButton);
        ASSERT_TRUE(settleUntil([&] { return ended; }));
        EXPECT_FALSE(picked.has_value()) << "closing answers none";
    }
}

// A partner's address reaches this picker: it starts on the address's point and the point
// confirmed comes back to the address form.
TEST_F(DeliveryMapTest, AnAddressPointIsPickedOnThisMap) {
    auto* window = own(new QWidget);
    window->resize(900, 700);
    window->show();
    // A list rather than a single value, so that a point reported twice, or not at all, would show
    // in its size.
    QList<std::optional<MapPoint>> reported;
    auto* field = new AddressPointField(
        36.75, 3.06, QStringLiteral("12 rue Didouche, Alger"),
        [&reported](const std::optional<MapPoint>& point) { reported.append(point); },
        addressMapOf(*services), window);
    field->show();
    bool ended = false;
    startDetached(
        [&, field]() -> QCoro::Task<void> {
            co_await field->pick();
            ended = true;
        },
        QStringLiteral("address point"));
    DeliveryMapPicker* shownPicker = nullptr;
    ASSERT_TRUE(settleUntil([&] {
        shownPicker = window->findChild<DeliveryMapPicker*>();
        return shownPicker && shownPicker->isVisible();
    }));
    ASSERT_TRUE(shownPicker->pin().has_value());
    EXPECT_NEAR(shownPicker->pin()->lat, 36.75, 1e-9);
    // Confirmed without moving the pin, so the point reported has to be the address's own,
    // unchanged.
    QTest::mouseClick(shownPicker->findChild<QPushButton*>("mapPickerConfirm"), Qt::LeftButton);
    ASSERT_TRUE(settleUntil([&] { return ended; }));
    ASSERT_EQ(reported.size(), 1);
    ASSERT_TRUE(reported.first().has_value());
    EXPECT_NEAR(reported.first()->latitude, 36.75, 1e-9);
    EXPECT_NEAR(reported.first()->longitude, 3.06, 1e-9);
}

TEST_F(DeliveryMapTest, TheRouteComesFromTheRouteServerOnceAndTheDriverAloneAsksNothing) {
    // The route server takes longitude before latitude, in its path and in its points, whereas
    // DeliveryPlace takes latitude first. A swap would ask for a path that has no reply set.
    answer(R"({"path":"/route/v1/driving/3.0588,36.7538;3.1,36.72","json":{"code":"Ok","routes":[
        {"distance":12340,"duration":1290,"geometry":{"coordinates":[[3.0588,36.7538],[3.08,36.73],[3.1,36.72]]}}]}})");
    const DeliveryPlace a("Dépôt", 36.7538, 3.0588), b("Client", 36.72, 3.1);
    auto* preview = own(new DeliveryRoutePreview(services->http, a, b, std::nullopt, 200));
    preview->resize(500, 260);
    preview->show();
    EXPECT_EQ(preview->caption(), translate("deliveryp.route_loading"));
    ASSERT_TRUE(settleUntil([&] { return !preview->loading(); }));
    // 12340 m are shown as 12.3 km, and 1290 s, 21.5 minutes, are cut to 21 min.
    EXPECT_EQ(preview->caption(),
              translate("deliveryp.route_road", {{"km", "12.3"}, {"time", "21 min"}}));
    ASSERT_EQ(preview->map()->lines().size(), 1);
    EXPECT_EQ(preview->map()->lines().first().points.size(), 3);
    // A dash of 0 is the solid line of a real route; the straight line used in its absence is
    // dashed.
    EXPECT_EQ(preview->map()->lines().first().dash, 0);
    EXPECT_EQ(preview->map()->markers().size(), 2);

    // The driver's position adds a third marker but does not change the two ends, so the route is
    // not fetched again.
    preview->setDriver(GeoPoint{36.73, 3.07});
    EXPECT_EQ(preview->fetches(), 1);
    EXPECT_EQ(preview->map()->markers().size(), 3);
    // The same two points again: the process keeps the route.
    auto* again = own(new DeliveryRoutePreview(services->http, a, b, std::nullopt, 180));
    ASSERT_TRUE(settleUntil([&] { return !again->loading(); }));
    int routed = 0;
    for (const QString& path : carriers().paths()) routed += path.startsWith("/route/");
    EXPECT_EQ(routed, 1);
    EXPECT_TRUE(again->route().has_value());
}

TEST_F(DeliveryMapTest, WithoutARouteTheStraightLineAndItsGeodesicLength) {
    // The 503 stands for a route server that is down. The preview must stop loading all the same
    // and fall back to the straight line.
    answer(R"({"path":"/route/v1/driving/3.0588,36.7538;-0.6308,35.6971","status":503,"json":{}})");
    auto* preview =
        own(new DeliveryRoutePreview(services->http, DeliveryPlace("Alger", 36.7538, 3.0588),
                                     DeliveryPlace("Oran", 35.6971, -0.6308), std::nullopt, 180));
    ASSERT_TRUE(settleUntil([&] { return !preview->loading(); }));
    EXPECT_FALSE(preview->route().has_value());
    // The expected length comes from the same geodesic function, turned into kilometres and shown
    // with one decimal.
    const double km = vincentyMetres({36.7538, 3.0588}, {35.6971, -0.6308}) / 1000;
    EXPECT_EQ(preview->caption(),
              translate("deliveryp.route_straight", {{"km", QString::number(km, 'f', 1)}}));
    ASSERT_EQ(preview->map()->lines().size(), 1);
    EXPECT_EQ(preview->map()->lines().first().dash, 8);
    EXPECT_EQ(preview->map()->lines().first().gap, 6);
}

TEST_F(DeliveryMapTest, ThePlacePreviewRunsItsActionOnATap) {
    int taps = 0;
    auto* preview = own(new DeliveryPlacePreview(services->http, DeliveryPlace("Ici", 36.75, 3.05),
                                                 [&taps] { ++taps; }));
    preview->resize(300, 120);
    preview->show();
    EXPECT_EQ(preview->map()->zoom(), 15);
    // The map inside takes no gestures, so it cannot be dragged or zoomed, and a tap on the
    // preview runs the action given to it.
    EXPECT_EQ(preview->map()->gestures(), MapView::noGesture);
    QTest::mouseClick(preview, Qt::LeftButton, {}, QPoint(150, 60));
    EXPECT_EQ(taps, 1);
    EXPECT_NE(shown<Pill>(preview, "placePreviewAdjust"), nullptr);
}

}  // namespace
}  // namespace kordavel::test
