/*
 * Reads members out of JSON objects in two manners. The require and opt readers check the kind
 * before converting and throw TypeError through wrongKind, so a bad member never turns silently
 * into Qt's default of zero, false or empty. The lenient readers pass through scalarText instead
 * and answer with nothing when a value cannot be read. Two small writers do the reverse for
 * optional values.
 */
#include "core/models/json/json_read.h"

#include "core/models/errors/model_errors.h"

#include <QLocale>

#include <cmath>

namespace kordavel::json {

namespace {

[[noreturn]] void wrongKind(const QString& key, const char* expected) {
    // Both values go into one arg call, so a key that itself contains "%2" is left as it is.
    throw TypeError(QStringLiteral("Member \"%1\" must be %2").arg(key, QLatin1String(expected)));
}

// QJsonObject::value gives Undefined for a key that does not exist, so a missing member and an
// explicit null are treated alike by the opt readers.
bool absent(const QJsonValue& value) {
    return value.isUndefined() || value.isNull();
}

}  // namespace

bool isInteger(const QJsonValue& value) {
    if (!value.isDouble()) return false;
    const double number = value.toDouble();
    // The test is on the value, not its spelling: 3.0 passes as 3, while 3.5 is refused.
    if (!std::isfinite(number) || std::trunc(number) != number) return false;
    // The bound sits a little under 2^63, about 9.223e18, because a double near that limit may
    // round up past what qint64 holds. Whole numbers between the two are refused as well.
    if (std::fabs(number) >= 9.2e18) return false;
    return true;
}

QString requireString(const QJsonObject& object, const QString& key) {
    const QJsonValue value = object.value(key);
    // A missing member arrives as Undefined and fails here too; an empty text is accepted.
    if (!value.isString()) wrongKind(key, "text");
    return value.toString();
}

std::optional<QString> optString(const QJsonObject& object, const QString& key) {
    const QJsonValue value = object.value(key);
    if (absent(value)) return std::nullopt;
    if (!value.isString()) wrongKind(key, "text or null");
    return value.toString();
}

qint64 requireInt(const QJsonObject& object, const QString& key) {
    const QJsonValue value = object.value(key);
    // The check has to come first, since toInteger answers 0 for a value that is not an integer.
    if (!isInteger(value)) wrongKind(key, "an integer");
    return value.toInteger();
}

std::optional<qint64> optInt(const QJsonObject& object, const QString& key) {
    const QJsonValue value = object.value(key);
    if (absent(value)) return std::nullopt;
    if (!isInteger(value)) wrongKind(key, "an integer or null");
    return value.toInteger();
}

bool requireBool(const QJsonObject& object, const QString& key) {
    const QJsonValue value = object.value(key);
    if (!value.isBool()) wrongKind(key, "a boolean");
    return value.toBool();
}

std::optional<bool> optBool(const QJsonObject& object, const QString& key) {
    const QJsonValue value = object.value(key);
    if (absent(value)) return std::nullopt;
    if (!value.isBool()) wrongKind(key, "a boolean or null");
    return value.toBool();
}

QJsonArray requireArray(const QJsonObject& object, const QString& key) {
    const QJsonValue value = object.value(key);
    if (!value.isArray()) wrongKind(key, "an array");
    return value.toArray();
}

std::optional<QJsonArray> optArray(const QJsonObject& object, const QString& key) {
    const QJsonValue value = object.value(key);
    if (absent(value)) return std::nullopt;
    if (!value.isArray()) wrongKind(key, "an array or null");
    return value.toArray();
}

QJsonObject requireObject(const QJsonObject& object, const QString& key) {
    const QJsonValue value = object.value(key);
    if (!value.isObject()) wrongKind(key, "an object");
    return value.toObject();
}

std::optional<QJsonObject> optObject(const QJsonObject& object, const QString& key) {
    const QJsonValue value = object.value(key);
    if (absent(value)) return std::nullopt;
    if (!value.isObject()) wrongKind(key, "an object or null");
    return value.toObject();
}

// The argument what takes the key's place in the message, so a bad element is reported under the
// name the caller gives for its array.
QJsonObject objectElement(const QJsonValue& value, const QString& what) {
    if (!value.isObject()) wrongKind(what, "an array of objects");
    return value.toObject();
}

QString stringElement(const QJsonValue& value, const QString& what) {
    if (!value.isString()) wrongKind(what, "an array of texts");
    return value.toString();
}

std::optional<QString> scalarText(const QJsonValue& value) {
    switch (value.type()) {
        case QJsonValue::String:
            return value.toString();
        case QJsonValue::Double:
            // Whole numbers are written from the integer, which keeps every digit and avoids an
            // exponent.
            if (isInteger(value)) return QString::number(value.toInteger());
            // The shortest form that reads back as the same double: 0.1 stays "0.1" without binary
            // rounding digits.
            return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
        case QJsonValue::Bool:
            return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
        default:
            return std::nullopt;
    }
}

std::optional<Decimal> lenientDecimal(const QJsonValue& value) {
    const auto text = scalarText(value);
    if (!text) return std::nullopt;
    // A JSON number 12.5 and the text "12.5" take the same path and give the same decimal.
    return Decimal::tryParse(*text);
}

std::optional<QDateTime> lenientDateTime(const QJsonValue& value) {
    const auto text = scalarText(value);
    if (!text) return std::nullopt;
    QDateTime parsed = QDateTime::fromString(*text, Qt::ISODateWithMs);
    // The form with milliseconds is tried first, then the one without; a text that fits neither
    // gives nothing instead of an error.
    if (!parsed.isValid()) parsed = QDateTime::fromString(*text, Qt::ISODate);
    if (!parsed.isValid()) return std::nullopt;
    return parsed;
}

QJsonValue optionalText(const std::optional<QString>& text) {
    // An absent text is written as an explicit null, which optString reads back as no value.
    return text ? QJsonValue(*text) : QJsonValue(QJsonValue::Null);
}

QJsonValue optionalDecimal(const std::optional<Decimal>& value) {
    // The decimal is stored as text, not as a JSON number, so its digits do not pass through a
    // double. lenientDecimal reads that text back.
    return value ? QJsonValue(value->toString()) : QJsonValue(QJsonValue::Null);
}

}  // namespace kordavel::json
