#pragma once

#include "core/services/database/db_definition/tables/stock_delta.g.h"
#include "core/services/sync_service/tables/sync_table_config.h"

#include <QList>

namespace kordavel {

// "stock_delta": the signed changes of a variant's quantities that this device journalled, the
// only push-only table. A delta the back end acknowledged (it then holds a Remote_ID) is part of
// the back end's figures and is deleted after the chunk that carried it.
const SyncTableConfigOf<SqlRow>& stockDeltaSyncConfig();

struct WireTable;
// The description of the records.
const WireTable& stockDeltaWireTable();

}  // namespace kordavel
