/*
 * Builds the two field kinds that stock records add to the common ones: a reference to an
 * indispensable parent, and a list of texts. The first only picks push and read modes, while the
 * second supplies its own conversion in both directions.
 */
#include "core/services/sync_service/tables/stock_sync_wire.h"

#include "core/services/database/type_converters/type_converters.h"

#include <QJsonArray>

namespace kordavel::stock_wire {

WireField parent(const QString& key, const QString& column, const QString& sqlTable) {
    return wire_field::reference(key, column, sqlTable, WirePush::WaitsUnlessGone,
                                 WireRead::RequiredOrSkipped);
}

WireField textList(const QString& key, const QString& column) {
    WireField field = wire_field::text(key, column);
    // The text field provides key and column; the Custom kind goes with the two conversions set
    // below.
    field.kind = WireKind::Custom;
    field.toWire = [column](SqlSession&, const SqlRow& row, bool&) -> std::optional<OrderedJson> {
        const SqlValue stored = row.value(column);
        // A stored null is not sent as an empty array, so "no list" and "empty list" stay apart.
        if (stored.isNull() || !stored.isValid()) return OrderedJson();
        OrderedJson array = OrderedJson::array();
        for (const QString& value : ListTagsConverter().fromSql(sql::readText(stored, column)))
            array.append(value);
        return array;
    };
    field.fromWire = [key](SqlSession&, const PulledRecord& record) -> std::optional<SqlValue> {
        const QJsonValue value = record.json().value(key);
        if (value.isNull() || value.isUndefined()) return SqlValue();
        if (!value.isArray()) record.fail(key, QStringLiteral("is not a list of texts"));
        QStringList texts;
        // The order of the elements is kept: ["a","b"] is stored as a,b.
        for (const QJsonValue element : value.toArray()) {
            if (!element.isString())
                record.fail(key, QStringLiteral("holds an element that is no text"));
            texts.append(element.toString());
        }
        return SqlValue(ListTagsConverter().toSql(texts));
    };
    return field;
}

}  // namespace kordavel::stock_wire
