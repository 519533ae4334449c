#pragma once

#include "core/services/database/db_definition/tables/stock_recipe.g.h"
#include "core/services/database/db_definition/tables/stock_recipe_line.g.h"
#include "core/services/sync_service/tables/sync_table_config.h"

#include <QList>

namespace kordavel {

// "stock_recipe": a repeatable transformation, named, with notes and an active flag.
const SyncTableConfigOf<SqlRow>& stockRecipeSyncConfig();
// "stock_recipe_line": a product a recipe consumes or produces. A line is never sent before its
// recipe and its product have server ids, and a pulled line whose recipe or product is not here
// yet waits for them.
const SyncTableConfigOf<SqlRow>& stockRecipeLineSyncConfig();

struct WireTable;
// The description of the records.
QList<const WireTable*> stockRecipeWireTables();

}  // namespace kordavel
