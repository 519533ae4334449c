#pragma once

#include "core/components/basics/text_views.h"
#include "core/components/dialogs/app_dialog.h"
#include "core/components/map/map_geometry.h"
#include "core/services/carriers/delivery_place.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class QLineEdit;
class QListWidget;
class QPushButton;

namespace kordavel {

class BusyIndicator;
class DeliveryPlatformApi;
class HttpClient;
class IconView;
class MapView;
struct ScreenServices;

// The label of a point without one: its latitude and longitude with five decimals each.
QString coordinatesLabel(double lat, double lng);

// A dialog in which the user searches an address on the delivery platform or taps the map to
// place a point; confirming answers the point with its label. Without a platform client there
// is no search and no reverse look-up: taps alone.
class DeliveryMapPicker : public AppDialog {
    Q_OBJECT
  public:
    static constexpr int kSearchDelayMs = 500;
    static constexpr int kWideFrom = 600;

    DeliveryMapPicker(QWidget* parent, HttpClient& http, DeliveryPlatformApi* api, TextSource title,
                      std::optional<DeliveryPlace> initial, QString query);
    ~DeliveryMapPicker() override;

    // The chosen place once confirmed.
    std::optional<DeliveryPlace> picked() const { return _picked; }
    std::optional<GeoPoint> pin() const { return _pin; }
    QString label() const { return _label; }
    bool resolving() const { return _resolving; }
    bool searching() const { return _searching; }
    MapView* map() const { return _map; }
    QList<DeliveryPlace> results() const { return _results; }

    // The taps and the result rows, as the user gives them.
    void place(const GeoPoint& point);
    void select(const DeliveryPlace& place);

  private:
    void onQuery(const QString& text);
    void find(QString text);
    void showResults();
    void refresh();
    void confirm();

    DeliveryPlatformApi* _api;
    QLineEdit* _search = nullptr;
    BusyIndicator* _searchBusy = nullptr;
    QListWidget* _resultList = nullptr;
    MapView* _map;
    IconView* _barIcon;
    ElidedLabel* _barText;
    ElidedLabel* _barCoordinates;
    QPushButton* _confirm;
    std::optional<GeoPoint> _pin;
    QString _label;
    QList<DeliveryPlace> _results;
    bool _searching = false;
    bool _resolving = false;
    int _taps = 0;
    int _queryGeneration = 0;
    std::optional<DeliveryPlace> _picked;
};

struct MapPickRequest {
    // Search and reverse look-up; none: taps only.
    DeliveryPlatformApi* api = nullptr;
    std::optional<DeliveryPlace> initial = std::nullopt;
    // The address typed so far by the caller.
    QString query = {};
    TextSource title = {};
};

// Shows the picker (a 760 by 620 dialog from 600 pixels of window width, the whole window
// below) and answers the chosen place, or none when the user closes it.
QCoro::Task<std::optional<DeliveryPlace>> pickDeliveryPlace(QWidget* parent, HttpClient& http,
                                                            MapPickRequest request);

// The picker as one call for the screens of other areas (a partner's address point): from a
// parent widget and an optional starting point, the picked point with its address, or none.
// The platform's search is offered when its integration is usable.
using DeliveryPlacePicker = std::function<QCoro::Task<std::optional<DeliveryPlace>>(
    QWidget* parent, std::optional<DeliveryPlace> start)>;
DeliveryPlacePicker deliveryPlacePicker(ScreenServices& services, TextSource title);

}  // namespace kordavel
