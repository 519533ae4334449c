/*
 * Converts between JSON values and the types the carrier code works with. The checked readers
 * throw CarrierTypeError naming the value they expected, while decode reports a broken body
 * through its flag and text accepts every kind. A list of objects is read through the two simpler
 * readers, so one wrong element rejects the whole list.
 */
#include "core/services/carriers/carrier_json.h"

#include <QJsonDocument>
#include <QJsonParseError>

#include <cmath>

namespace kordavel::carrier_json {

QString shortest(double value) {
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

QString text(const QJsonValue& value) {
    switch (value.type()) {
        case QJsonValue::String:
            return value.toString();
        case QJsonValue::Double:
            return shortest(value.toDouble());
        case QJsonValue::Bool:
            return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
        case QJsonValue::Object:
            return QString::fromUtf8(
                QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
        case QJsonValue::Array:
            return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
        default:
            return {};
    }
}

QJsonObject object(const QJsonValue& value, const char* what) {
    if (!value.isObject())
        throw CarrierTypeError(QStringLiteral("Expected an object for %1").arg(what));
    return value.toObject();
}

QJsonArray array(const QJsonValue& value, const char* what) {
    if (!value.isArray())
        throw CarrierTypeError(QStringLiteral("Expected a list for %1").arg(what));
    return value.toArray();
}

QList<QJsonObject> objects(const QJsonValue& value, const char* what) {
    QList<QJsonObject> result;
    for (const QJsonValue& element : array(value, what)) result.append(object(element, what));
    return result;
}

qint64 integer(const QJsonValue& value, const char* what) {
    if (!value.isDouble() || !std::isfinite(value.toDouble()))
        throw CarrierTypeError(QStringLiteral("Expected a number for %1").arg(what));
    // The fraction is cut towards zero: 3.9 gives 3 and -3.9 gives -3.
    return static_cast<qint64>(std::trunc(value.toDouble()));
}

std::optional<QString> optionalText(const QJsonValue& value, const char* what) {
    if (value.isUndefined() || value.isNull()) return std::nullopt;
    // Stricter than text: the number 12 throws here, while text would give "12".
    if (!value.isString()) throw CarrierTypeError(QStringLiteral("Expected text for %1").arg(what));
    return value.toString();
}

QJsonValue decode(const QByteArray& body, bool* ok) {
    *ok = true;
    // An empty body and a broken one both give undefined; only the flag tells them apart.
    if (body.isEmpty()) return QJsonValue(QJsonValue::Undefined);
    // Wrapped, so that a bare number, text or null is read as well as an object or a list.
    QJsonParseError error;
    const QJsonDocument document =
        QJsonDocument::fromJson(QByteArray("[") + body + QByteArray("]"), &error);
    // The count catches bodies that parse only thanks to the brackets: "1,2" becomes a list of two
    // and a blank body a list of none, and both are refused.
    if (error.error != QJsonParseError::NoError || document.array().size() != 1) {
        *ok = false;
        return QJsonValue(QJsonValue::Undefined);
    }
    return document.array().first();
}

// Expects a list or an object; toObject turns another kind into an empty object, which is written
// as {}.
QByteArray encode(const QJsonValue& value) {
    if (value.isArray()) return QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    return QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
}

}  // namespace kordavel::carrier_json
