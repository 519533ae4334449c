#include "core/services/sync_service/tables/sync_tables.h"

namespace kordavel {

QList<SyncTableConfig> stockSyncConfigs() {
    return {};
}

}  // namespace kordavel
