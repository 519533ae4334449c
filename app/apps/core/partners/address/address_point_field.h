#pragma once

#include "core/services/carriers/delivery_place.h"
#include "core/services/carriers/integration_stores.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace kordavel {

struct ScreenServices;

// What the map picker is asked: the delivery platform's access when its integration is enabled
// (none otherwise: the picker then neither searches places nor names a point, and sends
// nothing), the place to start from (none without a point), the text to search and the title.
struct DeliveryMapRequest {
    std::optional<DeliveryIntegration> platform{};
    std::optional<DeliveryPlace> start{};
    QString search{};
    QString title{};
};

// Opens the delivery map picker over `context`; the place chosen, or none when it was closed
// without a choice.
using DeliveryMapOpener = std::function<QCoro::Task<std::optional<DeliveryPlace>>(
    QWidget* context, DeliveryMapRequest request)>;

// How an address form reaches the map: the picker (empty when the application has none: the
// field then only shows and removes a point) and the stored delivery-platform access.
struct AddressMap {
    DeliveryMapOpener open{};
    std::function<QCoro::Task<std::optional<DeliveryIntegration>>()> platform{};
};

// The application's map for the address forms: the delivery platform's stored access and the
// delivery map picker.
AddressMap addressMapOf(ScreenServices& services);

// A point picked on the map, with the place's name when the map gave one.
struct MapPoint {
    double latitude = 0;
    double longitude = 0;
    std::optional<QString> label{};
};

// The map point of an address being entered: shows the point (a latitude and a longitude; one
// alone is no point) and lets the user place it on the map, move it or remove it. It owns no
// value: the form gives the point and the address's one-line label, and hears every change
// (none when the point is removed).
class AddressPointField : public QWidget {
    Q_OBJECT
  public:
    using OnChanged = std::function<void(const std::optional<MapPoint>& point)>;

    AddressPointField(std::optional<double> latitude, std::optional<double> longitude,
                      QString label, OnChanged onChanged, AddressMap map,
                      QWidget* parent = nullptr);

    // The form's point and label now.
    void setPoint(std::optional<double> latitude, std::optional<double> longitude);
    void setLabel(const QString& label);
    bool hasPoint() const { return _latitude && _longitude; }
    // Opens the map picker; completes once the choice (if any) was reported.
    QCoro::Task<void> pick();

    // The coordinates as the map writes an unnamed place: 5 decimals each, joined by ", ".
    static QString coordinatesText(double latitude, double longitude);

  protected:
    void changeEvent(QEvent* event) override;

  private:
    void render();

    std::optional<double> _latitude;
    std::optional<double> _longitude;
    QString _label;
    OnChanged _onChanged;
    AddressMap _map;
    QVBoxLayout* _column;
    QPushButton* _preview;
    QPushButton* _remove;
    QPushButton* _place;
};

}  // namespace kordavel
