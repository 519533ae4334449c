/*
 * Shows delivery points on small maps. The route preview asks the routing server for the road
 * between pickup and drop-off, and draws a dashed straight line while the answer is pending or
 * when there is none. Every change of places, driver, language or route ends in redraw(), which
 * derives lines, markers, framing and caption from the fields. A generation counter shared by
 * fetch() and its callback drops answers for places that have since been replaced. The place
 * preview sends no route request: it centres one pin and turns a click or key press into the
 * action it was given.
 */
#include "apps/core/delivery/presentation/map/delivery_route_preview.h"

#include "core/components/basics/app_icons.h"
#include "core/components/map/map_view.h"
#include "core/components/map/tile_source.h"
#include "core/helpers/async/detached.h"
#include "core/helpers/theme/app_colors.h"
#include "core/services/config/config.h"
#include "core/services/localization/localization.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QVBoxLayout>

#include <algorithm>

namespace kordavel {

namespace {

// A coroutine keeps its by-value parameters and locals in its frame, so both points and the
// routing object survive the wait. The HttpClient is only referenced and has to outlive the
// request.
QCoro::Task<std::optional<RoadRoute>> routeBetween(HttpClient& http, GeoPoint from, GeoPoint to) {
    RoadRouting routing(Config::routingServer(), http);
    co_return co_await routing.route(from.lat, from.lng, to.lat, to.lng);
}

GeoPoint pointOf(const DeliveryPlace& place) {
    return {place.lat(), place.lng()};
}

}  // namespace

// Seconds are cut, not rounded: 7,500 s is 125 whole minutes and reads "2 h 05". The clamp matters
// only at the low end, where zero or negative input would otherwise show as no time at all.
QString routeDuration(qint64 seconds) {
    const qint64 minutes = seconds / 60;
    if (minutes < 60) return QStringLiteral("%1 min").arg(std::clamp<qint64>(minutes, 1, 59));
    return QStringLiteral("%1 h %2").arg(minutes / 60).arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

DeliveryRoutePreview::DeliveryRoutePreview(HttpClient& http, DeliveryPlace pickup,
                                           DeliveryPlace dropoff, std::optional<GeoPoint> driver,
                                           int height, QWidget* parent)
    : QWidget(parent),
      _http(http),
      _pickup(std::move(pickup)),
      _dropoff(std::move(dropoff)),
      _driver(driver) {
    setObjectName(QStringLiteral("deliveryRoutePreview"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    _map = new MapView(*TileSource::configured(http, this), this);
    _map->setObjectName(QStringLiteral("routePreviewMap"));
    _map->setGestures(MapView::drag | MapView::wheelZoom);
    _map->setCornerRadius(12);
    _map->setFixedHeight(height);
    column->addWidget(_map);
    auto* captionRow = new QHBoxLayout;
    _icon = new IconView(
        AppIcon::info, 18, [] { return AppColors::textSecondary(); }, this);
    _caption = new ElidedLabel(QString(), this);
    _caption->setObjectName(QStringLiteral("routePreviewCaption"));
    _caption->setColour([] { return AppColors::textSecondary(); });
    captionRow->addWidget(_icon);
    captionRow->addWidget(_caption, 1);
    column->addLayout(captionRow);
    followLanguage(this, [this] { redraw(); });
    // Has to stay last: fetch() redraws at once and so uses the map, the icon and the caption
    // label created above.
    fetch();
}

void DeliveryRoutePreview::setPlaces(DeliveryPlace pickup, DeliveryPlace dropoff) {
    // An unchanged pair keeps the route already loaded, so a caller may pass the same places
    // repeatedly without causing a request.
    if (pickup == _pickup && dropoff == _dropoff) return;
    _pickup = std::move(pickup);
    _dropoff = std::move(dropoff);
    fetch();
}

void DeliveryRoutePreview::setDriver(std::optional<GeoPoint> driver) {
    _driver = driver;
    // Redrawing also refits the view, so a new driver position moves the map back to show all the
    // points.
    redraw();
}

// The old route is dropped before the request, so the dashed line between the new places shows
// during the wait. A failed request and an answer without a road both leave the route empty and
// end in the same straight-line display.
void DeliveryRoutePreview::fetch() {
    _route.reset();
    _loading = true;
    const int generation = ++_generation;
    ++_fetches;
    redraw();
    startDetached(this, routeBetween(_http, pointOf(_pickup), pointOf(_dropoff)),
                  QStringLiteral("Route preview"),
                  [this, generation](Outcome<std::optional<RoadRoute>> outcome) {
                      // If places change twice, requests 2 and 3 may both be running. When 2
                      // answers, the counter is already 3, so its result is ignored and the
                      // loading state lasts until 3 answers.
                      if (generation != _generation) return;
                      _loading = false;
                      if (outcome.ok()) _route = outcome.value();
                      redraw();
                  });
}

QString DeliveryRoutePreview::caption() const {
    // Loading is tested first because the route is empty then too, and the straight-line text
    // would otherwise appear too early.
    if (_loading) return translate(QStringLiteral("deliveryp.route_loading"));
    if (!_route) {
        // The geodesic length comes in metres: 12,340 m is divided to 12.34 and shown as 12.3. The
        // road length below is already in kilometres.
        const double km = vincentyMetres(pointOf(_pickup), pointOf(_dropoff)) / 1000.0;
        return translate(QStringLiteral("deliveryp.route_straight"),
                         {{QStringLiteral("km"), QString::number(km, 'f', 1)}});
    }
    return translate(QStringLiteral("deliveryp.route_road"),
                     {{QStringLiteral("km"), QString::number(_route->distanceKm, 'f', 1)},
                      {QStringLiteral("time"), routeDuration(_route->duration)}});
}

void DeliveryRoutePreview::redraw() {
    const GeoPoint a = pointOf(_pickup);
    const GeoPoint b = pointOf(_dropoff);
    QList<MapLine> lines;
    // Collects each point that must be visible; the road's bends are added too, since a road can
    // leave the box spanned by its two ends.
    QList<GeoPoint> drawn{a, b};
    // A line needs two points, so a route with fewer falls back to the dashed line.
    if (_route && _route->points.size() >= 2) {
        MapLine road{.points = {},
                     .colour = [] { return AppColors::primary(); },
                     .width = 5,
                     .borderWidth = 1.5,
                     .border = [] { return AppColors::white(); }};
        for (const auto& [lat, lng] : _route->points) road.points.append({lat, lng});
        drawn += road.points;
        lines.append(road);
    } else {
        lines.append(MapLine{.points = {a, b},
                             .colour = [] { return AppColors::primary(); },
                             .width = 3,
                             .opacity = 0.6,
                             .dash = 8,
                             .gap = 6});
    }
    QList<MapMarker> markers{MapMarker{.at = a,
                                       .kind = MapMarker::Kind::circle,
                                       .fill = [] { return AppColors::primary(); },
                                       .size = 13,
                                       .letter = QStringLiteral("A")},
                             MapMarker{.at = b,
                                       .kind = MapMarker::Kind::circle,
                                       .fill = [] { return AppColors::danger(); },
                                       .size = 13,
                                       .letter = QStringLiteral("B")}};
    if (_driver) {
        markers.append(MapMarker{.at = *_driver,
                                 .kind = MapMarker::Kind::circle,
                                 .fill = [] { return AppColors::indigo(); },
                                 .size = 15,
                                 .scooter = true});
        drawn.append(*_driver);
    }
    _map->setLines(lines);
    _map->setMarkers(markers);
    _map->fitPoints(drawn, 32);
    _icon->setIcon(_route ? AppIcon::checkCircle : AppIcon::info);
    _caption->setText(caption());
}

DeliveryPlacePreview::DeliveryPlacePreview(HttpClient& http, DeliveryPlace place,
                                           std::function<void()> onTap, QWidget* parent)
    : QWidget(parent), _place(std::move(place)), _onTap(std::move(onTap)) {
    setObjectName(QStringLiteral("deliveryPlacePreview"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    _map = new MapView(*TileSource::configured(http, this), this);
    _map->setObjectName(QStringLiteral("placePreviewMap"));
    _map->setGestures(MapView::noGesture);
    _map->setCornerRadius(12);
    _map->setFixedHeight(120);
    // The whole surface is one touch target.
    _map->setAttribute(Qt::WA_TransparentForMouseEvents);
    column->addWidget(_map);
    // Without an action the widget stays a plain picture: no hand cursor, no keyboard focus and no
    // chip.
    if (_onTap) {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        // The chip is a child of the map, so it is transparent to the mouse as well, and a click
        // on it reaches this widget's release handler.
        auto* chip = new Pill(QString(),
                              Pill::Look{.text = [] { return AppColors::textPrimary(); },
                                         .fill = [] { return AppColors::surface(); },
                                         .outline = [] { return AppColors::border(); }},
                              _map);
        chip->setObjectName(QStringLiteral("placePreviewAdjust"));
        auto* corner = new QGridLayout(_map);
        corner->setContentsMargins(8, 8, 8, 8);
        corner->addWidget(chip, 0, 0, Qt::AlignBottom | Qt::AlignTrailing);
        // The accessible name is copied from the chip's text, so a language change has to rewrite
        // both, in this order.
        followLanguage(this, [this, chip] {
            chip->setText(translate(QStringLiteral("deliveryp.map_adjust")));
            setAccessibleName(chip->text());
        });
        chip->setText(translate(QStringLiteral("deliveryp.map_adjust")));
        setAccessibleName(chip->text());
    }
    // The parameter is taken by value, so the member is copied before setPlace() moves the copy
    // back into it.
    setPlace(_place);
}

void DeliveryPlacePreview::setPlace(DeliveryPlace place) {
    _place = std::move(place);
    const GeoPoint point = pointOf(_place);
    _map->setCamera(point, 15);
    _map->setMarkers({MapMarker{.at = point,
                                .kind = MapMarker::Kind::pin,
                                .fill = [] { return AppColors::danger(); },
                                .size = 36}});
    setToolTip(_place.label());
}

void DeliveryPlacePreview::mouseReleaseEvent(QMouseEvent* event) {
    // Qt sends the release to the widget that got the press, even when the pointer has left it.
    // The bounds test lets the user drag off the map to abandon the tap.
    if (event->button() == Qt::LeftButton && _onTap &&
        rect().contains(event->position().toPoint())) {
        event->accept();
        _onTap();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

// Keyboard counterpart of the tap. Returning without the base handler leaves the event accepted,
// so the key does not travel on to the parent.
void DeliveryPlacePreview::keyPressEvent(QKeyEvent* event) {
    if (_onTap && (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return)) {
        _onTap();
        return;
    }
    QWidget::keyPressEvent(event);
}

}  // namespace kordavel
