/*
 * Adapts the product attribute column to `TamsiraAttributeValues`: its encode serves the writes
 * and its decode the reads, with no rule added here.
 */
#include "core/services/database/db_definition/product/tamsira_attribute_values.h"

#include "core/models/tamsira/tamsira_attribute_values.h"

namespace kordavel {

std::optional<QString> tamsiraAttributeValuesToColumn(const QJsonObject& values) {
    return TamsiraAttributeValues::encode(values);
}

QJsonObject tamsiraAttributeValuesFromColumn(const std::optional<QString>& text) {
    return TamsiraAttributeValues::decode(text);
}

}  // namespace kordavel
