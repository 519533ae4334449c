/*
 * Converts nullable column values to optionals and back, so that a missing value stays distinct
 * from one that is there. On the way in, an SQL NULL becomes an empty optional before any
 * conversion is tried; on the way out, an empty optional becomes no text at all. The functions
 * keep no state and can be called in any order.
 */
#include "core/services/management/document_values.h"

#include "core/helpers/async/failure.h"
#include "core/services/database/tables/table_support.h"
#include "core/services/database/type_converters/type_converters.h"

namespace kordavel {

namespace document_values {

std::optional<QString> text(const QVariant& value) {
    if (value.isNull()) return std::nullopt;
    return value.toString();
}

std::optional<qint64> id(const QVariant& value) {
    if (value.isNull()) return std::nullopt;
    return value.toLongLong();
}

std::optional<Decimal> decimal(const QVariant& value) {
    if (value.isNull()) return std::nullopt;
    const QString stored = value.toString();
    // Checked before parsing, because an empty text counts as a missing amount here and must not
    // reach the parser.
    if (stored.isEmpty()) return std::nullopt;
    return Decimal::parse(stored);
}

Decimal decimalOrZero(const QVariant& value) {
    // Only absence gives 0: a text such as "12.50" is still parsed, and one that is no decimal is
    // not turned into 0.
    return decimal(value).value_or(Decimal());
}

std::optional<QDateTime> dateTime(const QVariant& value) {
    if (value.isNull()) return std::nullopt;
    const QDateTime parsed = sql::parseDateTime(value.toString());
    if (!parsed.isValid()) return std::nullopt;
    return parsed;
}

std::optional<QList<qint64>> ids(const QVariant& value) {
    if (value.isNull()) return std::nullopt;
    return ListIDsConverter().fromSql(value.toString());
}

std::optional<QString> text(const std::optional<Decimal>& value) {
    if (!value) return std::nullopt;
    return value->toString();
}

std::optional<QString> text(const std::optional<QList<qint64>>& ids) {
    if (!ids) return std::nullopt;
    return ListIDsConverter().toSql(*ids);
}

std::optional<QDateTime> given(const QDateTime& value) {
    if (!value.isValid()) return std::nullopt;
    return value;
}

}  // namespace document_values

}  // namespace kordavel
