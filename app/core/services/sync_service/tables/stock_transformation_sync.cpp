#include "core/services/sync_service/tables/stock_transformation_sync.h"

#include "core/services/database/db_definition/app_database.h"
#include "core/services/database/db_definition/tables/product.g.h"
#include "core/services/database/db_definition/tables/stock_recipe.g.h"
#include "core/services/sync_service/tables/stock_sync_wire.h"
#include "core/services/sync_service/tables/sync_fk_helpers.h"
#include "core/services/sync_service/tables/sync_wire.h"

namespace kordavel {

namespace {

const QString kStockTransformationSyncKey = QStringLiteral("stock_transformation");
const QString kStockTransformationLineSyncKey = QStringLiteral("stock_transformation_line");

std::optional<OrderedJson> stockTransformationToWire(SqlSession& s,
                                                     const StockTransformationData& row) {
    OrderedJson record = OrderedJson::object();
    sync_wire::putId(record, row.remoteID);
    record.insert(QStringLiteral("reference"), sync_wire::text(row.reference));
    // Nothing would ever link the transformation to its recipe again once sent without it.
    if (row.recipeID) {
        if (!stock_wire::putRequiredParent(s, record, QStringLiteral("recipe_id"),
                                           StockRecipe::sqlName(), *row.recipeID))
            return std::nullopt;
    }
    if (!record.contains(QStringLiteral("recipe_id")))
        record.insert(QStringLiteral("recipe_id"), OrderedJson());
    record.insert(QStringLiteral("transformation_date"),
                  sync_wire::dateTime(row.transformationDate));
    record.insert(QStringLiteral("notes"), sync_wire::text(row.notes));
    record.insert(QStringLiteral("created_by_user_id"), sync_wire::text(row.createdByUserId));
    record.insert(QStringLiteral("requires_signature"), row.requiresSignature.value_or(false));
    record.insert(QStringLiteral("signed_by_user_id"), sync_wire::text(row.signedByUserId));
    record.insert(QStringLiteral("signed_at"), sync_wire::dateTime(row.signedAt));
    record.insert(QStringLiteral("recipe_name"), sync_wire::text(row.recipeName));
    record.insert(QStringLiteral("outputs_pending"), row.outputsPending.value_or(false));
    record.insert(QStringLiteral("completed_at"), sync_wire::dateTime(row.completedAt));
    return record;
}

void applyPulledStockTransformation(SqlSession& s, const QJsonObject& json) {
    const PulledRecord record(kStockTransformationSyncKey, json);
    StockTransformationCompanion row;
    row.remoteID = std::optional<QString>(record.remoteId());
    row.reference = record.text(QStringLiteral("reference"));
    row.transformationDate = record.dateTime(QStringLiteral("transformation_date"));
    row.notes = record.text(QStringLiteral("notes"));
    row.createdByUserId = record.text(QStringLiteral("created_by_user_id"));
    row.requiresSignature =
        std::optional<bool>(record.flag(QStringLiteral("requires_signature")).value_or(false));
    row.signedByUserId = record.text(QStringLiteral("signed_by_user_id"));
    row.signedAt = stock_wire::lenientDateTime(record, QStringLiteral("signed_at"));
    row.recipeName = record.text(QStringLiteral("recipe_name"));
    row.outputsPending =
        std::optional<bool>(record.flag(QStringLiteral("outputs_pending")).value_or(false));
    row.completedAt = stock_wire::lenientDateTime(record, QStringLiteral("completed_at"));
    // A recipe not held here leaves the link this device has (none for a new row).
    row.recipeID = SyncFkHelpers::pulledReference(s, record, QStringLiteral("recipe_id"),
                                                  StockRecipe::sqlName());
    upsertPulled(s, syncSchemaOf<StockTransformation>(), row, record.remoteId());
}

std::optional<OrderedJson> stockTransformationLineToWire(SqlSession& s,
                                                         const StockTransformationLineData& row) {
    OrderedJson record = OrderedJson::object();
    sync_wire::putId(record, row.remoteID);
    if (!stock_wire::putRequiredParent(s, record, QStringLiteral("transformation_id"),
                                       StockTransformation::sqlName(), row.transformationID) ||
        !stock_wire::putRequiredParent(s, record, QStringLiteral("product_id"), Product::sqlName(),
                                       row.productID))
        return std::nullopt;
    record.insert(QStringLiteral("quantity"), sync_wire::decimal(row.quantity));
    record.insert(QStringLiteral("role"), sync_wire::enumeration(row.role));
    record.insert(QStringLiteral("unit_cost"), sync_wire::decimal(row.unitCost));
    record.insert(QStringLiteral("unit_of_mesure"), sync_wire::enumeration(row.unitOfMesure));
    return record;
}

void applyPulledStockTransformationLine(SqlSession& s, const QJsonObject& json) {
    const PulledRecord record(kStockTransformationLineSyncKey, json);
    const QString remoteId = record.remoteId();
    StockTransformationLineCompanion row;
    row.remoteID = std::optional<QString>(remoteId);
    row.quantity = record.decimalOrZero(QStringLiteral("quantity"));
    row.role = record.enumeration<StockMoveDirection>(QStringLiteral("role"));
    row.unitCost = record.decimal(QStringLiteral("unit_cost"));
    row.unitOfMesure = record.enumeration<UnitOfMesure>(QStringLiteral("unit_of_mesure"));
    // A bad value fails the record before a missing parent makes it wait.
    const std::optional<qint64> transformation = stock_wire::requiredParent(
        s, record, QStringLiteral("transformation_id"), StockTransformation::sqlName());
    const std::optional<qint64> product =
        stock_wire::requiredParent(s, record, QStringLiteral("product_id"), Product::sqlName());
    if (!transformation || !product) return;
    row.transformationID = *transformation;
    row.productID = *product;
    upsertPulled(s, syncSchemaOf<StockTransformationLine>(), row, remoteId);
}

}  // namespace

const SyncTableConfigOf<StockTransformationData>& stockTransformationSyncConfig() {
    static const SyncTableConfigOf<StockTransformationData> config = [] {
        auto c = standardSyncSlots<StockTransformation>(
            kStockTransformationSyncKey,
            [](AppDatabase& db) -> const TableInfo& { return db.stockTransformation(); });
        c.applyPulled = applyPulledStockTransformation;
        c.toWire = stockTransformationToWire;
        return c;
    }();
    return config;
}

const SyncTableConfigOf<StockTransformationLineData>& stockTransformationLineSyncConfig() {
    static const SyncTableConfigOf<StockTransformationLineData> config = [] {
        auto c = standardSyncSlots<StockTransformationLine>(
            kStockTransformationLineSyncKey,
            [](AppDatabase& db) -> const TableInfo& { return db.stockTransformationLine(); });
        c.applyPulled = applyPulledStockTransformationLine;
        c.toWire = stockTransformationLineToWire;
        return c;
    }();
    return config;
}

}  // namespace kordavel
