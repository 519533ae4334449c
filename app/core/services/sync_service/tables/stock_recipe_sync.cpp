#include "core/services/sync_service/tables/stock_recipe_sync.h"

#include "core/services/database/db_definition/app_database.h"
#include "core/services/database/db_definition/tables/product.g.h"
#include "core/services/sync_service/tables/stock_sync_wire.h"
#include "core/services/sync_service/tables/sync_wire.h"

namespace kordavel {

namespace {

const QString kStockRecipeSyncKey = QStringLiteral("stock_recipe");
const QString kStockRecipeLineSyncKey = QStringLiteral("stock_recipe_line");

std::optional<OrderedJson> stockRecipeToWire(SqlSession&, const StockRecipeData& row) {
    OrderedJson record = OrderedJson::object();
    sync_wire::putId(record, row.remoteID);
    record.insert(QStringLiteral("name"), sync_wire::text(row.name));
    record.insert(QStringLiteral("notes"), sync_wire::text(row.notes));
    record.insert(QStringLiteral("active"), stock_wire::flag(row.active));
    return record;
}

void applyPulledStockRecipe(SqlSession& s, const QJsonObject& json) {
    const PulledRecord record(kStockRecipeSyncKey, json);
    StockRecipeCompanion row;
    row.remoteID = std::optional<QString>(record.remoteId());
    row.name = record.text(QStringLiteral("name"));
    row.notes = record.text(QStringLiteral("notes"));
    // Null is stored as null, not as the column's default.
    row.active = record.flag(QStringLiteral("active"));
    upsertPulled(s, syncSchemaOf<StockRecipe>(), row, record.remoteId());
}

std::optional<OrderedJson> stockRecipeLineToWire(SqlSession& s, const StockRecipeLineData& row) {
    OrderedJson record = OrderedJson::object();
    sync_wire::putId(record, row.remoteID);
    if (!stock_wire::putRequiredParent(s, record, QStringLiteral("recipe_id"),
                                       StockRecipe::sqlName(), row.recipeID) ||
        !stock_wire::putRequiredParent(s, record, QStringLiteral("product_id"), Product::sqlName(),
                                       row.productID))
        return std::nullopt;
    record.insert(QStringLiteral("quantity"), sync_wire::decimal(row.quantity));
    record.insert(QStringLiteral("role"), sync_wire::enumeration(row.role));
    record.insert(QStringLiteral("unit_of_mesure"), sync_wire::enumeration(row.unitOfMesure));
    return record;
}

void applyPulledStockRecipeLine(SqlSession& s, const QJsonObject& json) {
    const PulledRecord record(kStockRecipeLineSyncKey, json);
    const QString remoteId = record.remoteId();
    StockRecipeLineCompanion row;
    row.remoteID = std::optional<QString>(remoteId);
    row.quantity = record.decimalOrZero(QStringLiteral("quantity"));
    row.role = record.enumeration<StockMoveDirection>(QStringLiteral("role"));
    row.unitOfMesure = record.enumeration<UnitOfMesure>(QStringLiteral("unit_of_mesure"));
    // A bad value fails the record before a missing parent makes it wait.
    const std::optional<qint64> recipe =
        stock_wire::requiredParent(s, record, QStringLiteral("recipe_id"), StockRecipe::sqlName());
    const std::optional<qint64> product =
        stock_wire::requiredParent(s, record, QStringLiteral("product_id"), Product::sqlName());
    if (!recipe || !product) return;
    row.recipeID = *recipe;
    row.productID = *product;
    upsertPulled(s, syncSchemaOf<StockRecipeLine>(), row, remoteId);
}

}  // namespace

const SyncTableConfigOf<StockRecipeData>& stockRecipeSyncConfig() {
    static const SyncTableConfigOf<StockRecipeData> config = [] {
        auto c = standardSyncSlots<StockRecipe>(
            kStockRecipeSyncKey,
            [](AppDatabase& db) -> const TableInfo& { return db.stockRecipe(); });
        c.applyPulled = applyPulledStockRecipe;
        c.toWire = stockRecipeToWire;
        return c;
    }();
    return config;
}

const SyncTableConfigOf<StockRecipeLineData>& stockRecipeLineSyncConfig() {
    static const SyncTableConfigOf<StockRecipeLineData> config = [] {
        auto c = standardSyncSlots<StockRecipeLine>(
            kStockRecipeLineSyncKey,
            [](AppDatabase& db) -> const TableInfo& { return db.stockRecipeLine(); });
        c.applyPulled = applyPulledStockRecipeLine;
        c.toWire = stockRecipeLineToWire;
        return c;
    }();
    return config;
}

}  // namespace kordavel
