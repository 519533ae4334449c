#pragma once

#include "core/models/decimal/decimal.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

namespace kordavel::json {

// Strict readers of received and stored JSON: a member that is missing when required, or of
// another kind than expected, throws TypeError naming the member. "opt" readers accept a missing
// or null member.

QString requireString(const QJsonObject& object, const QString& key);
std::optional<QString> optString(const QJsonObject& object, const QString& key);
qint64 requireInt(const QJsonObject& object, const QString& key);
std::optional<qint64> optInt(const QJsonObject& object, const QString& key);
bool requireBool(const QJsonObject& object, const QString& key);
std::optional<bool> optBool(const QJsonObject& object, const QString& key);
QJsonArray requireArray(const QJsonObject& object, const QString& key);
std::optional<QJsonArray> optArray(const QJsonObject& object, const QString& key);
QJsonObject requireObject(const QJsonObject& object, const QString& key);
std::optional<QJsonObject> optObject(const QJsonObject& object, const QString& key);
// An element of an array that must be an object.
QJsonObject objectElement(const QJsonValue& value, const QString& what);
// An element of an array that must be text.
QString stringElement(const QJsonValue& value, const QString& what);

// The text of a scalar (a number is written in plain or exponent form, both readable as a
// decimal); none for null, missing, arrays and objects.
std::optional<QString> scalarText(const QJsonValue& value);
// The scalar's text read as a decimal; none when absent or unreadable.
std::optional<Decimal> lenientDecimal(const QJsonValue& value);
// The scalar's text read as an ISO-8601 date-time; none when absent or unreadable.
std::optional<QDateTime> lenientDateTime(const QJsonValue& value);

// Whether a JSON number holds an integer that fits in 64 bits.
bool isInteger(const QJsonValue& value);

QJsonValue optionalText(const std::optional<QString>& text);
QJsonValue optionalDecimal(const std::optional<Decimal>& value);

}  // namespace kordavel::json
