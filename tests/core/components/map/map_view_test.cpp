// The map widget against the local tile peer: the tiles it asks for, the disk cache, the camera,
// taps and what it draws.
#include "core/components/map/map_view.h"
#include "core/components/map/map_geometry.h"
#include "core/components/map/tile_source.h"
#include "core/helpers/theme/app_colors.h"
#include "core/services/api/http_client.h"
#include "tests/support/async.h"
#include "tests/support/local_peer.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace kordavel {
namespace {

using test::LocalPeer;

TEST(MapGeometryTest, WebMercatorPlacesTilesAndComesBack) {
    // Algiers at zoom 11 lies in tile (1041, 798), as the XYZ scheme numbers them.
    const QPointF world = mercator::toWorld({36.7538, 3.0588}, 11);
    // World coordinates are pixels, 256 to a tile. At zoom 11 the world is 2048 tiles wide, so
    // longitude 3.0588 falls at 183.0588 / 360 × 2048 = 1041.4, in column 1041.
    EXPECT_EQ(static_cast<int>(world.x() / 256), 1041);
    EXPECT_EQ(static_cast<int>(world.y() / 256), 798);
    const GeoPoint back = mercator::fromWorld(world, 11);
    EXPECT_NEAR(back.lat, 36.7538, 1e-9);
    EXPECT_NEAR(back.lng, 3.0588, 1e-9);
    // Latitudes beyond the projection's square world are held at its edge.
    EXPECT_NEAR(mercator::toWorld({89.9, 0}, 0).y(), 0, 1e-6);
}

TEST(MapGeometryTest, ZoomToFitKeepsEveryPointInside) {
    const QList<GeoPoint> points{{36.7538, 3.0588}, {35.6971, -0.6308}};  // Algiers, Oran
    const double zoom = mercator::zoomToFit(points, 400, 300, 1, 18);
    const QPointF a = mercator::toWorld(points[0], zoom), b = mercator::toWorld(points[1], zoom);
    // The width decides here: 3.6896 degrees of longitude take about 336 pixels at zoom 7 and 672
    // at zoom 8. The doubled distance below must exceed 400, which rules out a needlessly wide
    // view.
    EXPECT_LE(std::abs(a.x() - b.x()), 400);
    EXPECT_GT(std::abs(a.x() - b.x()) * 2, 400) << "one zoom further would still fit";
    // A single point has no extent and fits at any zoom, so the upper limit is returned.
    EXPECT_EQ(mercator::zoomToFit({points[0]}, 400, 300, 1, 18), 18);
}

TEST(MapGeometryTest, VincentyGivesTheGeodesicInWholeMetres) {
    // The classic check of the formula: Flinders Peak to Buninyong, 54 972.271 m.
    EXPECT_EQ(vincentyMetres({-37.95103342, 144.42486789}, {-37.65282114, 143.92649554}), 54972);
    // Equal points need care: Vincenty's formula divides by the sine of the angle between them,
    // which is zero here.
    EXPECT_EQ(vincentyMetres({36.75, 3.05}, {36.75, 3.05}), 0);
    // Algiers to Oran, about 353 km.
    EXPECT_NEAR(vincentyMetres({36.7538, 3.0588}, {35.6971, -0.6308}) / 1000, 353, 2);
}

// One peer serves the whole suite, while each test has its own client, cache folder, sources and
// views. No tile kept on disk by one test can therefore answer another.
class MapViewTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        _peer = std::make_unique<LocalPeer>(QStringLiteral("tiles"));
        if (!_peer->start()) {
            // The text is taken before the peer is dropped. With the pointer left null, SetUp
            // fails each test instead of using a peer that never started.
            const QString error = _peer->errorText();
            _peer.reset();
            FAIL() << error.toStdString();
        }
    }
    static void TearDownTestSuite() { _peer.reset(); }
    void SetUp() override {
        ASSERT_TRUE(_peer);
        // The peer outlives the test, so requests and prepared answers left by the previous one
        // would otherwise count in this one.
        _peer->clearRequests();
        _peer->clearAnswers();
    }
    void TearDown() override {
        // The views go before the wait, so that none of them is left to paint and ask for more
        // tiles during it.
        _views.clear();
        EXPECT_TRUE(test::settleDetached());
    }

    LocalPeer& peer() { return *_peer; }
    TileSource* source() {
        // Each call makes a new source on the same folder, which lets a test tell what comes from
        // the disk. The fixture owns it; the pointer holds until the test object is destroyed.
        auto* made = new TileSource(_http, peer().baseUrl(), _cache.path());
        _sources.emplace_back(made);
        return made;
    }
    MapView* view(TileSource& tiles, QSize size = {512, 512}) {
        auto* map = new MapView(tiles);
        map->resize(size);
        _views.emplace_back(map);
        return map;
    }
    // Lets the requests go and come back until `done` holds (at most 10 s).
    static bool settleUntil(const std::function<bool()>& done) {
        return QTest::qWaitFor(done, 10000);
    }

    // Members are destroyed in reverse order: views before the sources they draw from, and sources
    // before the folder and the client they were given. Keep this order when adding one.
    HttpClient _http{5000};
    QTemporaryDir _cache;
    std::vector<std::unique_ptr<TileSource>> _sources;
    std::vector<std::unique_ptr<MapView>> _views;
    static inline std::unique_ptr<LocalPeer> _peer;
};

TEST_F(MapViewTest, AsksForTheVisibleTilesOnceAndKeepsThemOnDisk) {
    TileSource* tiles = source();
    MapView* map = view(*tiles);
    // The centre lies 1041.4 tiles across, and the view reaches one tile to either side: from
    // 1040.4 to 1042.4, hence columns 1040 to 1042.
    map->setCamera({36.7538, 3.0588}, 11);
    map->show();
    // A 512-pixel view needs a 3 by 3 block of tiles around the centre's tile.
    ASSERT_TRUE(settleUntil([&] { return tiles->requestsSent() >= 9; }));
    // A request sent is not yet answered; the file shows that the centre tile has arrived and been
    // written.
    ASSERT_TRUE(settleUntil([&] { return QFile::exists(tiles->cacheFile(11, 1041, 798)); }));
    const QJsonArray requests = peer().requests();
    QStringList paths;
    for (const QJsonValue& request : requests) {
        paths << request["path"].toString();
        EXPECT_EQ(request["headers"]["user-agent"].toString(), "dz.norvane.kordavel");
    }
    EXPECT_TRUE(paths.contains("/tile/11/1041/798.png")) << paths.join(' ').toStdString();
    for (const QString& path : paths)
        EXPECT_TRUE(path.startsWith("/tile/11/")) << path.toStdString();
    EXPECT_EQ(paths.size(), QSet<QString>(paths.begin(), paths.end()).size())
        << "a tile was asked for twice";

    // Drawn: the centre is the peer's pale ground or its streets, not the empty grid colour.
    ASSERT_TRUE(settleUntil([&] { return tiles->tile(11, 1041, 798).has_value(); }));
    map->repaint();
    const QImage picture = map->grab().toImage();
    // Measured in the picture's own pixels, since a grab on a scaled screen is larger than the
    // widget's 512.
    const QColor centre = picture.pixelColor(picture.width() / 2 + 10, picture.height() / 2 + 10);
    EXPECT_GE(centre.red(), 225) << centre.name().toStdString();

    // Another source on the same folder reads the disk: no request at all.
    peer().clearRequests();
    TileSource* again = source();
    MapView* second = view(*again);
    second->setCamera({36.7538, 3.0588}, 11);
    second->show();
    second->repaint();
    // A request is sent while painting; whatever was sent has its answer before the peer is read.
    ASSERT_TRUE(settleUntil([&] { return again->requestsInFlight() == 0; }));
    // The count belongs to the new source alone, as the first has already sent nine or more.
    EXPECT_EQ(again->requestsSent(), 0);
    EXPECT_TRUE(peer().requests().isEmpty());
}

TEST_F(MapViewTest, DeeperThanTheServerScalesItsDeepestTiles) {
    TileSource* tiles = source();
    MapView* map = view(*tiles, {256, 256});
    // Two zooms beyond 19, a tile is drawn 4 times as large, 1024 pixels a side, so this 256-pixel
    // view touches four tiles at most.
    map->setCamera({36.7538, 3.0588}, 21);
    map->show();
    ASSERT_TRUE(settleUntil([&] { return tiles->requestsSent() >= 1; }));
    // The loop below would pass on an empty list, so at least one request must have reached the
    // peer.
    ASSERT_TRUE(settleUntil([&] { return !peer().requests().isEmpty(); }));
    for (const QString& path : peer().paths())
        EXPECT_TRUE(path.startsWith("/tile/19/")) << path.toStdString();
}

TEST_F(MapViewTest, AFailedOrBrokenTileIsNotKeptAndNotAskedAgainAtOnce) {
    const QPointF world = mercator::toWorld({36.7538, 3.0588}, 5);
    const int x = int(world.x() / 256), y = int(world.y() / 256);
    const QString path = QStringLiteral("/tile/5/%1/%2.png").arg(x).arg(y);
    // The status says success but the body is no image, so the status alone cannot decide whether
    // a tile is kept.
    peer().answer(QJsonObject{{"path", path}, {"status", 200}, {"body", "<html>busy</html>"}});
    TileSource* tiles = source();
    // The first call has nothing to give and starts the request. No view is involved, so nothing
    // else asks for tiles.
    EXPECT_FALSE(tiles->tile(5, x, y).has_value());
    ASSERT_TRUE(settleUntil([&] { return peer().paths().contains(path); }));
    // Once nothing is in flight the answer has been dealt with, so a missing file means it was
    // refused, not that it is late.
    ASSERT_TRUE(settleUntil([&] { return tiles->requestsInFlight() == 0; }));
    EXPECT_FALSE(QFile::exists(tiles->cacheFile(5, x, y)));
    // This second call is the one that would ask again. The wait after it gives such a request
    // time to reach the peer before the paths are counted.
    EXPECT_FALSE(tiles->tile(5, x, y).has_value());
    ASSERT_TRUE(settleUntil([&] { return tiles->requestsInFlight() == 0; }));
    EXPECT_EQ(peer().paths().count(path), 1) << "asked again within the retry delay";
}

TEST_F(MapViewTest, AServerThatIsNotHttpsIsNeverAsked) {
    TileSource tiles(_http, QStringLiteral("http://tiles.example.com"), _cache.path());
    EXPECT_FALSE(tiles.tile(3, 4, 2).has_value());
    // Nothing was even sent: the address is turned down beforehand, not after a failed request.
    EXPECT_EQ(tiles.requestsSent(), 0);
}

TEST_F(MapViewTest, ATapNamesThePointAndADragPansWithoutTapping) {
    TileSource* tiles = source();
    MapView* map = view(*tiles, {400, 300});
    map->setCamera({36.7538, 3.0588}, 14);
    map->show();
    QSignalSpy taps(map, &MapView::tapped);
    // The middle of the 400 by 300 view, so the point tapped must be the camera's centre.
    QTest::mouseClick(map, Qt::LeftButton, {}, QPoint(200, 150));
    ASSERT_EQ(taps.size(), 1);
    const GeoPoint tapped = taps.first().first().value<GeoPoint>();
    // At zoom 14 a pixel is 360 / (256 × 16384), about 0.000086 degrees of longitude, so the
    // tolerance is little more than one pixel.
    EXPECT_NEAR(tapped.lat, 36.7538, 1e-4);
    EXPECT_NEAR(tapped.lng, 3.0588, 1e-4);

    QTest::mousePress(map, Qt::LeftButton, {}, QPoint(200, 150));
    // A move has no button of its own; the left button is passed as held, which makes this a drag
    // 60 pixels to the right, worth about 0.005 degrees.
    QMouseEvent move(QEvent::MouseMove, QPointF(260, 150), map->mapToGlobal(QPointF(260, 150)),
                     Qt::NoButton, Qt::LeftButton, {});
    QCoreApplication::sendEvent(map, &move);
    QTest::mouseRelease(map, Qt::LeftButton, {}, QPoint(260, 150));
    EXPECT_EQ(taps.size(), 1) << "a drag is no tap";
    EXPECT_LT(map->centre().lng, 3.0588) << "dragging east shows what lies west";

    // Without the tap gesture a click says nothing; without drag the camera stays.
    map->setGestures(MapView::noGesture);
    // Read after the drag, so the comparison is with the panned centre, not the starting one.
    const GeoPoint before = map->centre();
    QTest::mouseClick(map, Qt::LeftButton, {}, QPoint(100, 100));
    // An angle delta of 120 is one notch of an ordinary wheel; neither centre nor zoom may react
    // to it.
    QWheelEvent wheel(QPointF(200, 150), map->mapToGlobal(QPointF(200, 150)), {}, {0, 120},
                      Qt::NoButton, {}, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(map, &wheel);
    EXPECT_EQ(taps.size(), 1);
    EXPECT_EQ(map->centre(), before);
    EXPECT_EQ(map->zoom(), 14);
}

TEST_F(MapViewTest, PinsStandOnTheirPointAndLinesAreDrawn) {
    TileSource* tiles = source();
    MapView* map = view(*tiles, {300, 300});
    map->setCamera({36.7538, 3.0588}, 14);
    const GeoPoint pin{36.7538, 3.0588};
    map->setMarkers({MapMarker{.at = pin, .fill = [] { return QColor(200, 0, 0); }, .size = 44}});
    map->setLines({MapLine{.points = {{36.75, 3.03}, {36.75, 3.09}},
                           .colour = [] { return QColor(0, 0, 220); },
                           .width = 5}});
    map->show();
    // No tile is awaited: the pin and the line must show whether or not the ground beneath them
    // has arrived.
    const QImage picture = map->grab().toImage();
    const QPointF at = map->positionOf(pin);
    EXPECT_NEAR(at.x(), 150, 0.5);
    // The pin's body sits above its tip, not below it.
    EXPECT_EQ(picture.pixelColor(int(at.x()), int(at.y()) - 8), QColor(200, 0, 0));
    EXPECT_NE(picture.pixelColor(int(at.x()), int(at.y()) + 8), QColor(200, 0, 0));
    // Midway along the line, about 14 pixels right of the pin's tip and 55 below it, so the pin
    // cannot cover the pixel read. The width of 5 absorbs the rounding to a whole pixel.
    const QPointF onLine = map->positionOf({36.75, 3.06});
    EXPECT_EQ(picture.pixelColor(onLine.toPoint()), QColor(0, 0, 220));
}

TEST_F(MapViewTest, FittingShowsEveryPointWithItsPadding) {
    TileSource* tiles = source();
    MapView* map = view(*tiles, {400, 200});
    const QList<GeoPoint> points{{36.7538, 3.0588}, {36.70, 3.20}};
    // With 32 pixels kept free on each side, the points have 336 by 136 pixels of the view to
    // share.
    map->fitPoints(points, 32);
    map->show();
    for (const GeoPoint& point : points) {
        const QPointF at = map->positionOf(point);
        EXPECT_GE(at.x(), 32 - 0.5);
        EXPECT_LE(at.x(), 400 - 32 + 0.5);
        EXPECT_GE(at.y(), 32 - 0.5);
        EXPECT_LE(at.y(), 200 - 32 + 0.5);
    }
    // Fitted again at a new size until the user moves the camera.
    map->resize(800, 400);
    EXPECT_GT(map->zoom(), 0);
    // The second point is the eastern one, so it is the one that would cross the right-hand
    // padding.
    const QPointF far = map->positionOf(points[1]);
    EXPECT_LE(far.x(), 800 - 32 + 0.5);
}

}  // namespace
}  // namespace kordavel
