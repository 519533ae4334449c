/*
 * Describes executed transformations and their lines as wire tables and builds one sync config
 * from each. A transformation refers to its recipe by an ordinary reference, because it can exist
 * without one, whereas a line uses stock_wire::parent for both its transformation and its product.
 */
#include "core/services/sync_service/tables/stock_transformation_sync.h"

#include "core/services/database/db_definition/app_database.h"
#include "core/services/database/db_definition/tables/product.g.h"
#include "core/services/database/db_definition/tables/stock_recipe.g.h"
#include "core/services/sync_service/tables/stock_sync_wire.h"

namespace kordavel {

namespace {

using namespace wire_field;

// A flag sent as false when unset, and stored false for a record without it.
WireField falseByDefault(const QString& key, const QString& column) {
    // Two separate defaults are needed: the 0 passed to flag serves records that arrive without
    // the key, and pushFallback serves rows whose column is unset. Dropping either one would leave
    // that direction without its false.
    WireField field = flag(key, column, WireRead::Strict, 0);
    field.pushFallback = true;
    return field;
}

const WireTable& stockTransformationTable() {
    // The signature and completion dates are read with Lenient, while transformation_date keeps
    // the default mode. The recipe's name is a text field of its own, so it does not depend on the
    // recipe reference being resolved. Both flags go through falseByDefault, so an unset
    // RequiresSignature is sent as false.
    static const WireTable table{
        .syncKey = "stock_transformation",
        .sqlTable = "StockTransformation",
        .table = [](AppDatabase& db) -> const TableInfo& { return db.stockTransformation(); },
        .fields = {
            text("reference", "Reference"),
            // Nothing would ever link the transformation to its recipe again once sent without
            // it. A recipe not held here leaves the link this device has (none for a new row).
            reference("recipe_id", "Recipe_ID", StockRecipe::sqlName(), WirePush::Waits),
            dateTime("transformation_date", "TransformationDate"),
            text("notes", "Notes"),
            text("created_by_user_id", "CreatedByUserId"),
            falseByDefault("requires_signature", "RequiresSignature"),
            text("signed_by_user_id", "SignedByUserId"),
            dateTime("signed_at", "SignedAt", WireRead::Lenient),
            text("recipe_name", "RecipeName"),
            falseByDefault("outputs_pending", "OutputsPending"),
            dateTime("completed_at", "CompletedAt", WireRead::Lenient),
        }};
    return table;
}

const WireTable& stockTransformationLineTable() {
    // Unlike a recipe line, this one also carries a unit cost. That cost is a plain decimal and
    // not decimalOrZero, so an unknown cost is not turned into zero the way a missing quantity is.
    static const WireTable table{
        .syncKey = "stock_transformation_line",
        .sqlTable = "StockTransformationLine",
        .table = [](AppDatabase& db) -> const TableInfo& { return db.stockTransformationLine(); },
        .fields = {stock_wire::parent("transformation_id", "Transformation_ID",
                                      StockTransformation::sqlName()),
                   stock_wire::parent("product_id", "Product_ID", Product::sqlName()),
                   decimalOrZero("quantity", "Quantity"),
                   enumeration<StockMoveDirection>("role", "Role"),
                   decimal("unit_cost", "UnitCost"),
                   enumeration<UnitOfMesure>("unit_of_mesure", "UnitOfMesure")}};
    return table;
}

}  // namespace

const SyncTableConfigOf<SqlRow>& stockTransformationSyncConfig() {
    static const SyncTableConfigOf<SqlRow> config = wireSyncSlots(stockTransformationTable());
    return config;
}

// Built from the line table alone; the link to the transformation lies in the parent field, not in
// the config.
const SyncTableConfigOf<SqlRow>& stockTransformationLineSyncConfig() {
    static const SyncTableConfigOf<SqlRow> config = wireSyncSlots(stockTransformationLineTable());
    return config;
}

// Lists the transformation table before the line table that refers to it.
QList<const WireTable*> stockTransformationWireTables() {
    return {&stockTransformationTable(), &stockTransformationLineTable()};
}

}  // namespace kordavel
