/*
 * Works out what a parcel weighs by summing the quantities per order line, reading each product's
 * unit and catalogue weight in one query, and adding up quantity times unit weight. Order lines
 * whose product gives no usable weight are counted instead of stopping the sum, so a total can be
 * partial while that count is above 0. The result then offers a weight to the editor, behind one
 * stored by hand.
 */
#include "core/services/management/delivery/parcel_weight.h"

#include "core/models/business/product_catalog_model.h"
#include "core/models/business/unit_of_mesure.h"
#include "core/services/database/database.h"
#include "core/services/database/database_service.h"
#include "core/services/database/db_definition/app_database.h"
#include "core/services/localization/localization.h"
#include "core/services/management/document_values.h"
#include "core/services/management/product/stock_sql_values.h"

#include <QHash>

namespace kordavel {

std::optional<Decimal> ParcelWeight::unitWeight(std::optional<UnitOfMesure> unit,
                                                const std::optional<Decimal>& catalogueWeight) {
    // The unit goes first: a product sold by kg weighs 1 per unit, whatever its catalogue weight
    // says.
    if (unit && ProductWeight::fromUnit(unit))
        return convertUnitOfMesure(Decimal(1), *unit, UnitOfMesure::kg);
    if (catalogueWeight && *catalogueWeight > Decimal()) return catalogueWeight;
    return std::nullopt;
}

QCoro::Task<ParcelWeight> ParcelWeight::of(QList<DeliveryLineModel> lines,
                                           DatabaseService& database) {
    // The cast selects the overload that reads through a runner.
    co_return co_await of(std::move(lines), static_cast<SqlRunner&>(database.database()));
}

QCoro::Task<ParcelWeight> ParcelWeight::of(QList<DeliveryLineModel> lines, SqlRunner& in) {
    QList<qint64> orderLines;
    QHash<qint64, Decimal> quantities;
    for (const DeliveryLineModel& line : lines) {
        if (!line.orderLineID() || line.quantityToDeliver() <= Decimal()) continue;
        if (!quantities.contains(*line.orderLineID())) orderLines.append(*line.orderLineID());
        quantities[*line.orderLineID()] += line.quantityToDeliver();
    }
    if (orderLines.isEmpty()) co_return ParcelWeight(Decimal(), 0);

    const SqlRows rows = co_await in.select(
        QStringLiteral("SELECT ol.\"ID\" AS line, c.\"Product_type\" AS type, c.\"UnitOfMesure\" "
                       "AS unit, c.\"Weight\" AS weight FROM \"Order_line\" ol "
                       "INNER JOIN \"Product\" p ON p.\"ID\" = ol.\"Product_ID\" "
                       "INNER JOIN \"ProductCatalog\" c ON c.\"ID\" = p.\"ProductCatalog_ID\" "
                       "WHERE ol.\"ID\" IN (SELECT value FROM json_each(?)) ORDER BY ol.\"ID\""),
        idListJson(orderLines));
    Decimal total;
    int withoutWeight = 0;
    for (const SqlRow& row : rows) {
        // Services weigh nothing, so they are not counted as missing a weight either.
        if (row.value(QStringLiteral("type")).toString() == QLatin1String("service")) continue;
        const std::optional<QString> unitName =
            document_values::text(row.value(QStringLiteral("unit")));
        const std::optional<UnitOfMesure> unit =
            unitName ? enumFromName<UnitOfMesure>(*unitName) : std::nullopt;
        // An unreadable stored weight is no weight: the editor asks for one.
        const std::optional<QString> stored =
            document_values::text(row.value(QStringLiteral("weight")));
        const std::optional<Decimal> weight =
            unitWeight(unit, stored ? Decimal::tryParse(*stored) : std::nullopt);
        if (!weight) {
            ++withoutWeight;
            continue;
        }
        total += *weight * quantities.value(row.value(QStringLiteral("line")).toLongLong());
    }
    // Rounding waits for the full sum: three lines of 0.0004 give 0.001, but would give 0 if
    // rounded one by one.
    co_return ParcelWeight(total.round(3), withoutWeight);
}

std::optional<Decimal> ParcelWeight::proposed(const std::optional<Decimal>& stored) const {
    // Only presence is tested, so a stored 0 is returned as well.
    if (stored) return stored;
    if (_weight > Decimal()) return _weight;
    return std::nullopt;
}

QString ParcelWeight::missingWeightText() const {
    return translate(QStringLiteral("delivery.weight_missing"),
                     {{QStringLiteral("count"), QString::number(_linesWithoutWeight)}});
}

}  // namespace kordavel
