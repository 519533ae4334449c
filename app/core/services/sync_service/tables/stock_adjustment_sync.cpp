/*
 * Describes how a stock adjustment maps between its JSON record and its table row, and builds the
 * sync config from that one description. Both public functions lead to the same static table.
 */
#include "core/services/sync_service/tables/stock_adjustment_sync.h"

#include "core/services/database/db_definition/app_database.h"
#include "core/services/database/db_definition/tables/product.g.h"
#include "core/services/sync_service/tables/stock_sync_wire.h"

namespace kordavel {

namespace {

using namespace wire_field;

const WireTable& stockAdjustmentTable() {
    // Quantities go through decimalOrZero, so a missing one counts as zero, and the reason has
    // "other" as its fallback. The adjustment date is Required, so it has no such fallback. None
    // of the other stock tables sets idMayBeText.
    static const WireTable table{
        .syncKey = "stock_adjustment",
        .sqlTable = "StockAdjustment",
        .table = [](AppDatabase& db) -> const TableInfo& { return db.stockAdjustment(); },
        .fields = {stock_wire::parent("product_id", "Product_ID", Product::sqlName()),
                   dateTime("adjustment_date", "AdjustmentDate", WireRead::Required),
                   decimalOrZero("quantity_before", "QuantityBefore"),
                   decimalOrZero("quantity_after", "QuantityAfter"),
                   text("reason", "Reason", WireRead::Strict, QStringLiteral("other")),
                   text("note", "Note"), text("created_by_user_id", "CreatedByUserId")},
        .idMayBeText = true};
    return table;
}

}  // namespace

const SyncTableConfigOf<SqlRow>& stockAdjustmentSyncConfig() {
    static const SyncTableConfigOf<SqlRow> config = wireSyncSlots(stockAdjustmentTable());
    return config;
}

// Opens the file-local table to callers that need the description without the config.
const WireTable& stockAdjustmentWireTable() {
    return stockAdjustmentTable();
}

}  // namespace kordavel
