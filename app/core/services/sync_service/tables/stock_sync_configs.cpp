/*
 * Gathers the configs of products, deltas, recipes, transformations and adjustments into one list,
 * erasing their row type so that they share the type SyncTableConfig.
 */
#include "core/services/sync_service/tables/product_sync.h"
#include "core/services/sync_service/tables/stock_adjustment_sync.h"
#include "core/services/sync_service/tables/stock_delta_sync.h"
#include "core/services/sync_service/tables/stock_recipe_sync.h"
#include "core/services/sync_service/tables/stock_transformation_sync.h"
#include "core/services/sync_service/tables/sync_tables.h"

namespace kordavel {

QList<SyncTableConfig> stockSyncConfigs() {
    // Parents stand before the rows that name them: products before deltas, recipes before their
    // lines and before transformations, transformations before their lines.
    return {
        eraseRowType(productSyncConfig()),
        eraseRowType(stockDeltaSyncConfig()),
        eraseRowType(productCatalogSyncConfig()),
        eraseRowType(stockRecipeSyncConfig()),
        eraseRowType(stockRecipeLineSyncConfig()),
        eraseRowType(stockTransformationSyncConfig()),
        eraseRowType(stockTransformationLineSyncConfig()),
        eraseRowType(stockAdjustmentSyncConfig()),
    };
}

}  // namespace kordavel
