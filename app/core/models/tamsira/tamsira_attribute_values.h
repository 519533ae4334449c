#pragma once

#include "core/models/tamsira/tamsira_category.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>

namespace kordavel {

// The marketplace attribute values of a catalogue or a variant: a JSON object from attribute id
// (as text) to value, as the `TamsiraAttributes` columns hold it.
class TamsiraAttributeValues {
  public:
    // The stored text: null values and blank texts dropped; none when nothing is left.
    static std::optional<QString> encode(const QJsonObject& values);
    // Lenient: none, empty, malformed or non-object text gives no values; null values dropped.
    static QJsonObject decode(const std::optional<QString>& text);
    // False for null (or absent) and for a text that is blank once trimmed.
    static bool hasValue(const QJsonValue& value);
    // The required attributes, in their order, that the catalogue leaves without a value; an
    // attribute given per variant counts as filled when there are variants and every one of
    // them has a value for it.
    static QList<TamsiraAttribute> missingRequired(const QList<TamsiraAttribute>& attributes,
                                                   const QJsonObject& catalogueValues,
                                                   const QList<QJsonObject>& variantValues);
};

}  // namespace kordavel
