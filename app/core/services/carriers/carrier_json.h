#pragma once

#include "core/errors/app_exception.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

namespace kordavel {

// An answer of a carrier or platform that has another shape than the one read.
class CarrierTypeError : public AppException {
  public:
    using AppException::AppException;
};

namespace carrier_json {

// The text form of a value: text as it is, a number in its shortest form (integers without a
// fraction), true or false; empty for null and absent values, JSON text for objects and lists.
QString text(const QJsonValue& value);
// The value as an object or a list; CarrierTypeError naming `what` otherwise.
QJsonObject object(const QJsonValue& value, const char* what);
QJsonArray array(const QJsonValue& value, const char* what);
// Every element of the list as an object.
QList<QJsonObject> objects(const QJsonValue& value, const char* what);
// A number truncated to an integer; CarrierTypeError otherwise.
qint64 integer(const QJsonValue& value, const char* what);
// Text or absent/null (none); CarrierTypeError for another kind.
std::optional<QString> optionalText(const QJsonValue& value, const char* what);
// The body as UTF-8 JSON: undefined when empty; `ok` false when it is not JSON.
QJsonValue decode(const QByteArray& body, bool* ok);
QByteArray encode(const QJsonValue& value);
// The shortest decimal text of a double ("36.75", "3").
QString shortest(double value);

}  // namespace carrier_json
}  // namespace kordavel
