#pragma once

#include "core/services/database/db_definition/tables/stock_adjustment.g.h"
#include "core/services/sync_service/tables/sync_table_config.h"

#include <QList>

namespace kordavel {

// "stock_adjustment": a counted correction of a variant's quantity, with its reason. Never sent
// before its product has a server id; a pulled adjustment whose product is not here yet waits.
const SyncTableConfigOf<SqlRow>& stockAdjustmentSyncConfig();

struct WireTable;
// The description of the records.
const WireTable& stockAdjustmentWireTable();

}  // namespace kordavel
