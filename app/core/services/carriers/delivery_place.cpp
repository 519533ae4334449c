/*
 * Writes a labelled map point as JSON, reads it back with type checks, and hashes it over the same
 * three fields that operator== compares, so equal places hash alike.
 */
#include "core/services/carriers/delivery_place.h"

#include <QHashFunctions>

#include <stdexcept>

namespace kordavel {

QJsonObject DeliveryPlace::toJson() const {
    return QJsonObject{{QStringLiteral("label"), _label},
                       {QStringLiteral("lat"), _lat},
                       {QStringLiteral("lng"), _lng}};
}

DeliveryPlace DeliveryPlace::fromJson(const QJsonObject& json) {
    const QJsonValue lat = json.value(QStringLiteral("lat"));
    const QJsonValue lng = json.value(QStringLiteral("lng"));
    // Absent, null and text values such as "36.7" all fail isDouble, so none of them turns into a
    // coordinate of 0.
    if (!lat.isDouble() || !lng.isDouble())
        throw std::invalid_argument("A place needs numeric \"lat\" and \"lng\"");
    const QJsonValue label = json.value(QStringLiteral("label"));
    if (!label.isUndefined() && !label.isString())
        throw std::invalid_argument("A place's \"label\" must be text");
    QString text = label.toString().trimmed();
    // Without a label, lat 36.75 and lng 3.06 give "36.75000, 3.06000".
    if (text.isEmpty())
        text = QStringLiteral("%1, %2").arg(QString::number(lat.toDouble(), 'f', 5),
                                            QString::number(lng.toDouble(), 'f', 5));
    return DeliveryPlace(std::move(text), lat.toDouble(), lng.toDouble());
}

size_t DeliveryPlace::hash(size_t seed) const {
    return qHashMulti(seed, _lat, _lng, _label);
}

}  // namespace kordavel
