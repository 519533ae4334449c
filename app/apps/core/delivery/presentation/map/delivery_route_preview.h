#pragma once

#include "core/components/basics/text_views.h"
#include "core/components/map/map_geometry.h"
#include "core/services/carriers/delivery_place.h"
#include "core/services/carriers/road_routing.h"

#include <QWidget>

#include <optional>

namespace kordavel {

class HttpClient;
class IconView;
class MapView;

// "45 s" reads "1 min", "59 min 40 s" "59 min", "61 min" "1 h 01".
QString routeDuration(qint64 seconds);

// The road from a pickup to a drop-off on a map, with the driver's position when known, and how
// long it is; without a route, the straight line and its geodesic length.
class DeliveryRoutePreview : public QWidget {
    Q_OBJECT
  public:
    DeliveryRoutePreview(HttpClient& http, DeliveryPlace pickup, DeliveryPlace dropoff,
                         std::optional<GeoPoint> driver, int height, QWidget* parent = nullptr);

    // A new pair of places asks for the route again; a new driver position alone only redraws.
    void setPlaces(DeliveryPlace pickup, DeliveryPlace dropoff);
    void setDriver(std::optional<GeoPoint> driver);

    bool loading() const { return _loading; }
    const std::optional<RoadRoute>& route() const { return _route; }
    QString caption() const;
    MapView* map() const { return _map; }
    // Route requests this preview has sent.
    int fetches() const { return _fetches; }

  private:
    void fetch();
    void redraw();

    HttpClient& _http;
    DeliveryPlace _pickup;
    DeliveryPlace _dropoff;
    std::optional<GeoPoint> _driver;
    std::optional<RoadRoute> _route;
    bool _loading = true;
    int _generation = 0;
    int _fetches = 0;
    MapView* _map;
    IconView* _icon;
    ElidedLabel* _caption;
};

// A small fixed map of one point; a tap runs the action (and the "Adjust" chip says so).
class DeliveryPlacePreview : public QWidget {
    Q_OBJECT
  public:
    DeliveryPlacePreview(HttpClient& http, DeliveryPlace place, std::function<void()> onTap = {},
                         QWidget* parent = nullptr);
    void setPlace(DeliveryPlace place);
    MapView* map() const { return _map; }

  protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    DeliveryPlace _place;
    std::function<void()> _onTap;
    MapView* _map;
};

}  // namespace kordavel
