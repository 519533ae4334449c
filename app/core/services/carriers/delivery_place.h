#pragma once

#include <QJsonObject>
#include <QString>

namespace kordavel {

// A labelled point on the map, in degrees.
class DeliveryPlace {
  public:
    DeliveryPlace(QString label, double lat, double lng)
        : _label(std::move(label)), _lat(lat), _lng(lng) {}

    const QString& label() const { return _label; }
    double lat() const { return _lat; }
    double lng() const { return _lng; }

    QJsonObject toJson() const;
    // "lat" and "lng" must be numbers and "label" text or absent (std::invalid_argument
    // otherwise); a missing or blank label becomes the coordinates with five decimals.
    static DeliveryPlace fromJson(const QJsonObject& json);

    // A NaN coordinate never compares equal.
    bool operator==(const DeliveryPlace& other) const {
        return _lat == other._lat && _lng == other._lng && _label == other._label;
    }
    friend size_t qHash(const DeliveryPlace& place, size_t seed = 0) { return place.hash(seed); }
    size_t hash(size_t seed) const;

  private:
    QString _label;
    double _lat;
    double _lng;
};

}  // namespace kordavel
