#pragma once

#include "core/services/database/db_definition/tables/stock_transformation.g.h"
#include "core/services/database/db_definition/tables/stock_transformation_line.g.h"
#include "core/services/sync_service/tables/sync_table_config.h"

#include <QList>

namespace kordavel {

// "stock_transformation": an executed transformation, with its signature and completion.
const SyncTableConfigOf<SqlRow>& stockTransformationSyncConfig();
// "stock_transformation_line": a product a transformation consumed or produced, at its cost.
// Never sent before its transformation and its product have server ids; a pulled line whose
// transformation or product is not here yet waits for them.
const SyncTableConfigOf<SqlRow>& stockTransformationLineSyncConfig();

struct WireTable;
// The description of the records.
QList<const WireTable*> stockTransformationWireTables();

}  // namespace kordavel
