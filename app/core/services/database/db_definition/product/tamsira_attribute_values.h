#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

namespace kordavel {

// The `TamsiraAttributes` column of articles and variants: a JSON object from attribute id to
// value. Writing drops null values and blank texts and stores nothing (NULL) when none is left.
std::optional<QString> tamsiraAttributeValuesToColumn(const QJsonObject& values);

// Reading is lenient: NULL, empty, malformed or non-object text gives no values, and null values
// are dropped.
QJsonObject tamsiraAttributeValuesFromColumn(const std::optional<QString>& text);

}  // namespace kordavel
