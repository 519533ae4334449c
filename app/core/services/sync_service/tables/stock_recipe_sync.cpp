/*
 * Describes recipes and their lines as wire tables and builds one sync config from each. A line
 * refers to its recipe and its product through stock_wire::parent, which makes it wait for both,
 * while a recipe refers to no other record.
 */
#include "core/services/sync_service/tables/stock_recipe_sync.h"

#include "core/services/database/db_definition/app_database.h"
#include "core/services/database/db_definition/tables/product.g.h"
#include "core/services/sync_service/tables/stock_sync_wire.h"

namespace kordavel {

namespace {

using namespace wire_field;

const WireTable& stockRecipeTable() {
    // No field has a fallback or a Required mode, so name, notes and active all follow the default
    // reading of their field kind.
    static const WireTable table{
        .syncKey = "stock_recipe",
        .sqlTable = "StockRecipe",
        .table = [](AppDatabase& db) -> const TableInfo& { return db.stockRecipe(); },
        // A null "active" is stored as null, not as the column's default.
        .fields = {text("name", "Name"), text("notes", "Notes"), flag("active", "Active")}};
    return table;
}

const WireTable& stockRecipeLineTable() {
    // The quantity falls back to zero, while role and unit have no fallback. Both parents are
    // looked up by the sqlName() of their generated table class, so the names follow the schema.
    static const WireTable table{
        .syncKey = "stock_recipe_line",
        .sqlTable = "StockRecipeLine",
        .table = [](AppDatabase& db) -> const TableInfo& { return db.stockRecipeLine(); },
        .fields = {stock_wire::parent("recipe_id", "Recipe_ID", StockRecipe::sqlName()),
                   stock_wire::parent("product_id", "Product_ID", Product::sqlName()),
                   decimalOrZero("quantity", "Quantity"),
                   enumeration<StockMoveDirection>("role", "Role"),
                   enumeration<UnitOfMesure>("unit_of_mesure", "UnitOfMesure")}};
    return table;
}

}  // namespace

const SyncTableConfigOf<SqlRow>& stockRecipeSyncConfig() {
    static const SyncTableConfigOf<SqlRow> config = wireSyncSlots(stockRecipeTable());
    return config;
}

const SyncTableConfigOf<SqlRow>& stockRecipeLineSyncConfig() {
    static const SyncTableConfigOf<SqlRow> config = wireSyncSlots(stockRecipeLineTable());
    return config;
}

// The list is a new copy on each call, but its pointers lead to the static tables and stay valid
// after the list is gone.
QList<const WireTable*> stockRecipeWireTables() {
    return {&stockRecipeTable(), &stockRecipeLineTable()};
}

}  // namespace kordavel
